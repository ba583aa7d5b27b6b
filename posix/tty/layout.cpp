// How wide text is on a terminal, and where the box and its parts go.
#include "box.h"

#include <algorithm>
#include <iterator>

namespace {

// Lines of the text, broken at spaces (or anywhere, in a word too long) so
// that none is wider than width columns. Tabs stop every four columns.
std::vector<std::string> break_lines(std::string_view text, int width)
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
        int w = char_width(c);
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

char32_t next_char(std::string_view text, size_t &i)
{
    unsigned char c = static_cast<unsigned char>(text[i++]);
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    char32_t code = more ? c & (0x3F >> more) : c;
    for (; more > 0 && i < text.size(); more--)
        code = (code << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    return code;
}

int char_width(char32_t c)
{
    struct Range {
        char32_t first, last;
    };
    static const Range zero[] = {
        {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
        {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1160, 0x11FF}, {0x1AB0, 0x1AFF},
        {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
    };
    static const Range wide[] = {
        {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x2E80, 0x303E},
        {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
        {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
        {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F},
        {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
    };
    auto in = [c](const auto &ranges) {
        return std::any_of(std::begin(ranges), std::end(ranges),
                           [c](const Range &r) { return c >= r.first && c <= r.last; });
    };
    return in(zero) ? 0 : in(wide) ? 2 : 1;
}

int text_width(std::string_view utf8)
{
    int width = 0;
    for (size_t i = 0; i < utf8.size();)
        width += char_width(next_char(utf8, i));
    return width;
}

BoxLayout layout_box(std::string_view caption, std::string_view text, int cols, int rows)
{
    BoxLayout box = {};
    box.cols = cols;
    box.rows = rows;
    // Borders and a margin of two on each side; the text is broken to fit
    // the terminal.
    const int room = std::max(1, cols - 6);
    box.lines = break_lines(text, room);
    // Whatever a break left, no line is wider than the room: cut it there.
    for (size_t n = 0; n < box.lines.size(); n++) {
        std::string &line = box.lines[n];
        int used = 0;
        for (size_t i = 0; i < line.size();) {
            size_t start = i;
            int w = char_width(next_char(line, i));
            if (used + w > room && used > 0) {
                std::string rest = line.substr(start);
                line.erase(start); // before the insertion moves the line
                box.lines.insert(box.lines.begin() + static_cast<long>(n) + 1, std::move(rest));
                break;
            }
            used += w;
        }
    }
    int content = 6; // "[ OK ]"
    for (const std::string &line : box.lines)
        content = std::max(content, text_width(line));
    // The title bar: corner, " caption ", the close mark "[X]", " ", corner.
    int title = text_width(caption) + 8;
    box.width = std::min(std::max({content + 6, title, 24}), cols);
    box.height = static_cast<int>(box.lines.size()) + 5;
    box.left = (cols - box.width) / 2;
    box.top = std::max(0, (rows - box.height) / 2);
    box.ok_row = box.top + box.height - 2;
    box.ok_left = box.left + (box.width - 6) / 2;
    box.ok_right = box.ok_left + 6;
    box.close_row = box.top;
    box.close_right = box.left + box.width - 2;
    box.close_left = box.close_right - 3;
    // A button that cannot be drawn whole, between the borders and on the
    // screen, is not drawn and cannot be clicked: keys still dismiss.
    if (box.width < 8 || box.ok_row >= rows)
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
