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

} // namespace

BoxLayout layout_box(std::string_view caption, std::string_view text, int cols, int rows,
                     bool ambiguous_wide, std::string_view ok)
{
    BoxLayout box = {};
    box.cols = cols;
    box.rows = rows;
    box.ambiguous_wide = ambiguous_wide;
    // Borders and a margin of two on each side; the text is broken to fit
    // the terminal.
    const int room = std::max(1, cols - 6);
    box.lines = break_lines(text, room, ambiguous_wide);
    // Whatever a break left, no line is wider than the room: cut it there.
    for (size_t n = 0; n < box.lines.size(); n++) {
        std::string &line = box.lines[n];
        int used = 0;
        for (size_t i = 0; i < line.size();) {
            size_t start = i;
            int w = char_width(next_char(line, i), ambiguous_wide);
            if (used + w > room && used > 0) {
                std::string rest = line.substr(start);
                line.erase(start); // before the insertion moves the line
                box.lines.insert(box.lines.begin() + static_cast<long>(n) + 1, std::move(rest));
                break;
            }
            used += w;
        }
    }
    box.ok = "[ ";
    box.ok += ok;
    box.ok += " ]";
    const int button = text_width(box.ok, ambiguous_wide); // the label and four
    int content = button;
    for (const std::string &line : box.lines)
        content = std::max(content, text_width(line, ambiguous_wide));
    // The title bar: corner, " caption ", the close mark "[X]", " ", corner.
    int title = text_width(caption, ambiguous_wide) + 8;
    box.width = std::min(std::max({content + 6, title, 24}), cols);
    box.height = static_cast<int>(box.lines.size()) + 5;
    box.left = (cols - box.width) / 2;
    box.top = std::max(0, (rows - box.height) / 2);
    box.ok_row = box.top + box.height - 2;
    box.ok_left = box.left + (box.width - button) / 2;
    box.ok_right = box.ok_left + button;
    box.close_row = box.top;
    box.close_right = box.left + box.width - 2;
    box.close_left = box.close_right - 3;
    // A button that cannot be drawn whole, between the borders and on the
    // screen, is not drawn and cannot be clicked: keys still dismiss.
    if (box.width < button + 2 || box.ok_row >= rows)
        box.ok_row = box.ok_left = box.ok_right = -1;
    if (box.width < 7)
        box.close_row = box.close_left = box.close_right = -1;
    return box;
}

std::string caption_line(std::string caption)
{
    std::replace_if(
        caption.begin(), caption.end(), [](char c) { return c == '\t' || c == '\n'; }, ' ');
    return caption;
}
