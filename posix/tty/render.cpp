// The box as the escape sequences that draw it on the terminal: its rows,
// in line-drawing characters or ASCII, in colours or in reverse video; and
// what is under it.
#include "internal.h"
#include "tty.h"

#include <algorithm>
#include <climits>

namespace {

struct Style {
    const char *title, *body, *button;
};
// Bright white on blue for the title bar and the button, black on grey for
// the rest; where there are no colours, the title bar and the button in
// reverse video, the button bold too.
const Style colour_style = {"\x1b[0;97;44m", "\x1b[0;30;47m", "\x1b[0;97;44m"};
const Style mono_style = {"\x1b[0;7m", "\x1b[0m", "\x1b[0;1;7m"};

struct Glyphs {
    const char *top_left, *top_right, *bottom_left, *bottom_right, *horizontal, *vertical;
};
const Glyphs unicode_glyphs = {"┌", "┐", "└", "┘", "─", "│"};
const Glyphs ascii_glyphs = {"+", "+", "+", "+", "-", "|"};

// One row of the box, cell by cell, cut at the terminal's right edge.
class Row {
  public:
    Row(int left, int cols, bool ambiguous_wide)
        : column_(left), cols_(cols), ambiguous_wide_(ambiguous_wide)
    {
    }
    // Adds text up to the column stop at most.
    void add(const char *sgr, std::string_view text, int stop = INT_MAX)
    {
        if (sgr != sgr_) {
            out_ += sgr;
            sgr_ = sgr;
        }
        for (size_t i = 0; i < text.size();) {
            size_t start = i;
            int w = char_width(next_char(text, i), ambiguous_wide_);
            if (column_ + w > std::min(cols_, stop))
                return;
            out_.append(text.substr(start, i - start));
            column_ += w;
        }
    }
    void repeat(const char *sgr, std::string_view text, int times)
    {
        for (int i = 0; i < times; i++)
            add(sgr, text);
    }
    int column() const { return column_; }
    const std::string &bytes() const { return out_; }

  private:
    std::string out_;
    const char *sgr_ = nullptr;
    int column_, cols_;
    bool ambiguous_wide_;
};

} // namespace

std::string render_box(const BoxLayout &box, std::string_view caption, bool line_drawing,
                       bool colours)
{
    const Style &style = colours ? colour_style : mono_style;
    const Glyphs &g = line_drawing ? unicode_glyphs : ascii_glyphs;
    const int right = box.left + box.width - (box.framed ? 1 : 0); // the right border's column
    std::string out;
    for (int r = 0; r < box.height; r++) {
        int y = box.top + r;
        Row row(box.left, box.cols, box.ambiguous_wide);
        if (box.framed && r == 0) {
            row.add(style.title, g.top_left);
            row.add(style.title, " ");
            row.add(style.title, caption, box.close_left - 1);
            row.repeat(style.title, " ", box.close_left - row.column());
            row.add(style.title, "[X]");
            row.repeat(style.title, " ", right - row.column());
            row.add(style.title, g.top_right);
        } else if (box.framed && r == box.height - 1) {
            row.add(style.body, g.bottom_left);
            row.repeat(style.body, g.horizontal, box.width - 2);
            row.add(style.body, g.bottom_right);
        } else {
            if (box.framed)
                row.add(style.body, g.vertical);
            size_t line = static_cast<size_t>(y - box.text_top);
            if (y >= box.text_top && line < box.lines.size()) {
                row.repeat(style.body, " ", box.text_left - row.column());
                row.add(style.body, box.lines[line], right);
            }
            if (y == box.ok_row) {
                row.repeat(style.body, " ", box.ok_left - row.column());
                row.add(style.button, box.ok);
            }
            row.repeat(style.body, " ", right - row.column());
            if (box.framed)
                row.add(style.body, g.vertical);
        }
        out += cursor_to(y, box.left) + row.bytes();
    }
    return out;
}

std::string blank_box(const BoxLayout &box, const std::string &console, int extra)
{
    return console + paint_cells(box.top, box.left,
                                 std::min(box.width + extra, box.cols - box.left),
                                 std::min(box.height, box.rows - box.top));
}

std::string backdrop(int cols, int rows, const std::string &console, bool erase_fills)
{
    return console + (erase_fills ? "\x1b[2J" : paint_cells(0, 0, cols, rows));
}

std::string line_box(std::string_view caption, std::string_view text, std::string_view ok)
{
    std::string line = "\r\n";
    line += caption;
    line += ": ";
    for (char c : text)
        line += c == '\n' || c == '\t' ? ' ' : c;
    line += "  [ ";
    line += ok;
    return line + " ] ";
}
