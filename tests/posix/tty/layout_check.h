// What a box laid out for a terminal `cols` wide holds, whatever its caption,
// text and the terminal's rows: read by the unit tests and by the layout
// fuzz target alike.
#ifndef MERONG_LAYOUT_CHECK_H
#define MERONG_LAYOUT_CHECK_H

#include "tty.h"

#include <algorithm>
#include <string>

// The first thing the box gets wrong, or "" when it gets nothing wrong.
inline std::string broken_layout(const BoxLayout &box, int cols)
{
    // Within the borders, where there are borders.
    const int left = box.left + (box.framed ? 1 : 0),
              right = box.left + box.width - (box.framed ? 1 : 0);
    const int room = box.framed ? std::max(1, cols - 6) : cols;
    for (size_t n = 0; n < box.lines.size(); n++) {
        // (A wide character alone may not fit a room of one column.)
        int width = text_width(box.lines[n], box.ambiguous_wide);
        if (width > room && width != 2)
            return "a line wider than its room: " + box.lines[n];
        int row = box.text_top + static_cast<int>(n);
        if (box.text_left < left || (width != 2 && box.text_left + width > right) ||
            row < box.top || row >= box.top + box.height - (box.framed ? 1 : 0))
            return "a line beyond the borders: " + box.lines[n];
        if (row == box.ok_row && box.text_left + width > box.ok_left)
            return "a line under the button: " + box.lines[n];
    }
    if (box.left < 0 || box.left + box.width > cols)
        return "the box beyond the screen's sides";
    if (box.top < 0 || box.top + box.height > box.rows)
        return "the box beyond the screen's top or bottom";
    // The buttons lie between the borders, or are not there; the OK button
    // is there wherever the screen is as wide as it.
    if (box.ok_row >= 0 && (box.ok_left < left || box.ok_right > right || box.ok_row < box.top ||
                            box.ok_row >= box.top + box.height))
        return "OK beyond the borders";
    if (box.ok_row < 0 && text_width(box.ok, box.ambiguous_wide) <= cols)
        return "no OK button, though the screen is as wide as it";
    if (box.close_row >= 0 && (!box.framed || box.close_left < box.left + 2 ||
                               box.close_right > box.left + box.width - 1))
        return "the close mark beyond the borders";
    return "";
}

#endif
