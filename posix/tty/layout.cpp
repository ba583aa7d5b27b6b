// Where the box and its parts go on the terminal, and its text broken into
// lines that fit.
#include "tty.h"

#include <algorithm>

namespace {

// Lines of the text, broken at spaces (or anywhere, in a word too long) so
// that none is wider than width columns. Tabs stop every four columns.
std::vector<std::string> break_lines(std::string_view text, int width, bool ambiguous_wide)
{
    std::vector<std::string> lines(1);
    int used = 0;
    size_t space = std::string::npos; // in the last line, after its last space
    int after_space = 0;              // columns after that space
    for (size_t i = 0; i < text.size();) {
        size_t start = i;
        char32_t c = next_char(text, i);
        std::string &line = lines.back();
        if (c == '\n') {
            lines.emplace_back();
            used = 0;
            space = std::string::npos;
            continue;
        }
        std::string glyph(text.substr(start, i - start));
        int w = char_width(c, ambiguous_wide);
        if (c == '\t') {
            w = 4 - used % 4;
            glyph.assign(static_cast<size_t>(w), ' ');
        }
        if (used + w > width && used > 0) {
            if (space != std::string::npos && c != ' ') {
                std::string rest = line.substr(space);
                line.erase(space);
                while (!line.empty() && line.back() == ' ')
                    line.pop_back();
                lines.push_back(rest);
                used = after_space;
            } else {
                lines.emplace_back();
                used = 0;
            }
            space = std::string::npos;
            if (c == ' ')
                continue;
        }
        lines.back() += glyph;
        used += w;
        after_space += w;
        if (c == ' ' || c == '\t') {
            space = lines.back().size();
            after_space = 0;
        }
    }
    return lines;
}

// The lines of the text for a room of that many columns: broken to fit,
// and whatever a break left too wide cut there.
std::vector<std::string> lines_for(std::string_view text, int room, bool ambiguous_wide)
{
    std::vector<std::string> lines = break_lines(text, room, ambiguous_wide);
    for (size_t n = 0; n < lines.size(); n++) {
        std::string &line = lines[n];
        int used = 0;
        for (size_t i = 0; i < line.size();) {
            size_t start = i;
            int w = char_width(next_char(line, i), ambiguous_wide);
            if (used + w > room && used > 0) {
                std::string rest = line.substr(start);
                line.erase(start); // before the insertion moves the line
                lines.insert(lines.begin() + static_cast<long>(n) + 1, std::move(rest));
                break;
            }
            used += w;
        }
    }
    return lines;
}

// A line cut to `room` columns.
std::string cut(const std::string &line, int room, bool ambiguous_wide)
{
    int used = 0;
    for (size_t i = 0; i < line.size();) {
        size_t start = i;
        used += char_width(next_char(line, i), ambiguous_wide);
        if (used > room)
            return line.substr(0, start);
    }
    return line;
}

int widest(const std::vector<std::string> &lines, bool ambiguous_wide)
{
    int width = 0;
    for (const std::string &line : lines)
        width = std::max(width, text_width(line, ambiguous_wide));
    return width;
}

} // namespace

BoxLayout layout_box(std::string_view caption, std::string_view text, int cols, int rows,
                     bool ambiguous_wide, std::string_view ok)
{
    BoxLayout box = {};
    box.cols = cols;
    box.rows = rows;
    box.ambiguous_wide = ambiguous_wide;
    box.ok = "[ ";
    box.ok += ok;
    box.ok += " ]";
    // A label the terminal is too narrow for is "OK", as Windows' own.
    if (text_width(box.ok, ambiguous_wide) > cols)
        box.ok = "[ OK ]";
    const int button = text_width(box.ok, ambiguous_wide); // the label and four

    // The box as Windows draws it: a title bar with the caption and the
    // close mark, the text with a margin of two, the button, a frame around
    // them; its text broken to fit the terminal's width. Where the screen
    // has too few rows, the blank rows go first, then the frame and its
    // caption; then the text is cut short, a line at a time: the button
    // stays, drawn whole.
    box.lines = lines_for(text, std::max(1, cols - 6), ambiguous_wide);
    const int count = static_cast<int>(box.lines.size());
    box.framed = button + 2 <= cols && count + 3 <= rows;
    box.padded = box.framed && count + 5 <= rows;
    if (box.framed) {
        // The title bar: corner, " caption ", the close mark "[X]", " ", corner.
        int title = text_width(caption, ambiguous_wide) + 8;
        box.width = std::min(
            std::max({widest(box.lines, ambiguous_wide) + 6, button + 6, title, 24}), cols);
        box.height = count + (box.padded ? 5 : 3);
        box.text_top = box.padded ? 2 : 1;
        box.text_left = 3;
        box.ok_row = box.height - 2;
    } else {
        // Text and button alone, the text as wide as the screen, and cut
        // short to leave the button its row; on one row, beside it.
        box.lines = lines_for(text, cols, ambiguous_wide);
        if (rows == 1) {
            std::string line = cut(box.lines.front(), cols - button - 2, ambiguous_wide);
            box.lines = {line};
            int used = text_width(line, ambiguous_wide);
            box.width = std::min(cols, used + (used > 0 ? 2 : 0) + button);
            box.height = 1;
            box.ok_row = 0;
        } else {
            box.lines.resize(std::min(box.lines.size(), static_cast<size_t>(rows - 1)));
            box.width = std::min(cols, std::max(widest(box.lines, ambiguous_wide), button));
            box.height = static_cast<int>(box.lines.size()) + 1;
            box.ok_row = box.height - 1;
        }
    }
    box.left = (cols - box.width) / 2;
    box.top = std::max(0, (rows - box.height) / 2);
    box.text_top += box.top;
    box.text_left += box.left;
    box.ok_row += box.top;
    box.ok_left = rows == 1 && !box.framed ? box.left + box.width - button
                                           : box.left + (box.width - button) / 2;
    box.ok_right = box.ok_left + button;
    if (box.framed) {
        box.close_row = box.top;
        box.close_right = box.left + box.width - 2;
        box.close_left = box.close_right - 3;
    } else {
        box.close_row = box.close_left = box.close_right = -1;
    }
    // A button wider than the screen cannot be drawn whole: it is not drawn
    // and cannot be clicked; keys still dismiss.
    if (button > cols)
        box.ok_row = box.ok_left = box.ok_right = -1;
    return box;
}

std::string caption_line(std::string caption)
{
    std::replace_if(
        caption.begin(), caption.end(), [](char c) { return c == '\t' || c == '\n'; }, ' ');
    return caption;
}
