// What the keys and clicks a terminal sends do to a box: Enter, Space and
// Esc dismiss it, and so does a click on one of its buttons; every other
// key is passed over. (The terminal's replies never come here: the reader
// keeps them apart.)
#include "tty.h"

namespace {

// What is under a cell of the box that a click can press.
BoxTarget target_at(const BoxLayout &box, int row, int column)
{
    if (row == box.ok_row && column >= box.ok_left && column < box.ok_right)
        return BoxTarget::ok;
    if (row == box.close_row && column >= box.close_left && column < box.close_right)
        return BoxTarget::close;
    return BoxTarget::none;
}

} // namespace

bool dismisses(const Token &token, const BoxLayout &box, BoxTarget *pressed)
{
    if (token.kind == Token::Kind::key)
        return token.key != Key::other;
    if (token.kind != Token::Kind::mouse)
        return false;
    // A click, as on Windows, is the first button pressed and released on
    // the same button of the box, OK or the close mark; with no modifier
    // and no wheel.
    if (token.button != 0)
        return false;
    BoxTarget under = target_at(box, token.row - 1, token.column - 1);
    if (!token.release) {
        *pressed = under;
        return false;
    }
    bool clicked = under != BoxTarget::none && under == *pressed;
    *pressed = BoxTarget::none;
    return clicked;
}
