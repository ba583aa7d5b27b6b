// What the keys and clicks a terminal sends do to a box: Enter, Space and
// Esc dismiss it, and so does a click on one of its buttons; the terminal's
// replies, told apart by the conversation's parser (conversation.cpp), are
// never keys; every other key and sequence is read whole and passed over.
#include "box.h"

#include <algorithm>

namespace {

// The longest control sequence a terminal sends for a key or a click, with
// room to spare: anything longer is no sequence of ours.
const size_t longest_sequence = 32;

// What is under a cell of the box that a click can press.
BoxTarget target_at(const BoxLayout &box, int row, int column)
{
    if (row == box.ok_row && column >= box.ok_left && column < box.ok_right)
        return BoxTarget::ok;
    if (row == box.close_row && column >= box.close_left && column < box.close_right)
        return BoxTarget::close;
    return BoxTarget::none;
}

// A mouse report: "\e[<b;x;yM" or "...m" (SGR) or "\e[Mbxy" (X10). A click,
// as on Windows, is the first button pressed and released on the same
// button of the box, OK or the close mark.
BoxInput mouse_report(std::string_view in, const BoxLayout &box, size_t *used, BoxTarget *pressed)
{
    int button, x, y;
    bool release;
    if (in[2] == 'M') {
        if (in.size() < 6)
            return BoxInput::incomplete;
        *used = 6;
        // X10 reports a release as button 3, whichever button it was.
        button = static_cast<unsigned char>(in[3]) - 32;
        release = button == 3;
        if (release)
            button = 0;
        x = static_cast<unsigned char>(in[4]) - 32;
        y = static_cast<unsigned char>(in[5]) - 32;
    } else {
        int values[3] = {0, 0, 0}, n = 0;
        size_t i = 3;
        for (; i < in.size(); i++) {
            char c = in[i];
            if (c >= '0' && c <= '9') {
                if (n < 3)
                    values[n] = std::min(values[n] * 10 + (c - '0'), 100000);
            } else if (c == ';') {
                n++;
            } else {
                break;
            }
        }
        if (i >= in.size())
            return in.size() < longest_sequence ? BoxInput::incomplete
                                                : (*used = i, BoxInput::none);
        if (in[i] != 'M' && in[i] != 'm') {
            *used = i; // not a report: what stopped it is read on its own
            return BoxInput::none;
        }
        *used = i + 1;
        if (n != 2)
            return BoxInput::none;
        button = values[0];
        x = values[1];
        y = values[2];
        release = in[i] == 'm';
    }
    // Only the first button, with no modifier and no wheel.
    if (button != 0)
        return BoxInput::none;
    BoxTarget under = target_at(box, y - 1, x - 1);
    if (!release) {
        *pressed = under;
        return BoxInput::none;
    }
    bool clicked = under != BoxTarget::none && under == *pressed;
    *pressed = BoxTarget::none;
    return clicked ? BoxInput::dismiss : BoxInput::none;
}

} // namespace

BoxInput box_input(std::string_view in, const BoxLayout &box, size_t *used, BoxReading *reading)
{
    *used = 1;
    if (in.empty())
        return BoxInput::incomplete;
    char c = in[0];
    if (c == '\r' || c == '\n' || c == ' ')
        return BoxInput::dismiss;
    if (c != '\x1b')
        return BoxInput::none;
    // A lone Esc, or the start of a sequence that is yet to come.
    if (in.size() == 1)
        return BoxInput::incomplete;
    // Esc, then another key that dismisses (a terminal may hold a lone Esc
    // back and send it with the next key): one dismissal.
    if (in[1] == '\x1b' || in[1] == '\r' || in[1] == '\n' || in[1] == ' ')
        return BoxInput::dismiss;
    if (in[1] == 'O') { // SS3: a function key; "\eOM" is keypad Enter
        if (in.size() < 3)
            return BoxInput::incomplete;
        unsigned char final = static_cast<unsigned char>(in[2]);
        if (final < 0x40 || final > 0x7E) {
            *used = 2; // cut short: what follows is a key of its own
            return BoxInput::none;
        }
        *used = 3;
        return final == 'M' ? BoxInput::dismiss : BoxInput::none;
    }
    if (in[1] != '[') {
        *used = 2; // Alt and a key
        return BoxInput::none;
    }
    if (in.size() >= 3 && (in[2] == '<' || in[2] == 'M'))
        return mouse_report(in, box, used, &reading->pressed);
    switch (read_reply(in, used, &reading->reported_column)) {
    case Reply::cursor:
        return BoxInput::report;
    case Reply::attributes:
        return BoxInput::attributes;
    case Reply::incomplete:
        return BoxInput::incomplete;
    case Reply::none:
        break;
    }
    // Any other control sequence: parameters and intermediates, then a final
    // byte. Anything else cuts it short, and is read as a key of its own.
    for (size_t i = 2; i < in.size(); i++) {
        unsigned char b = static_cast<unsigned char>(in[i]);
        if (b >= 0x40 && b <= 0x7E) {
            *used = i + 1;
            return BoxInput::none;
        }
        if (b < 0x21 || b > 0x3F || i >= longest_sequence) {
            *used = i;
            return BoxInput::none;
        }
    }
    return BoxInput::incomplete;
}
