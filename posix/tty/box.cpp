// MessageBoxA on the terminal: the box drawn over the console, modal until
// it is dismissed.
//
// The box takes the terminal's alternate screen where it has one, so that
// the console underneath comes back untouched, or else draws itself over the
// console in a rectangle of its own; it reads keys and mouse clicks until it
// is dismissed, and gives the terminal back as it found it, also when a
// signal ends or stops the process meanwhile (hold.cpp).
#include "box.h"
#include "codepage_table.h"
#include "internal.h"
#include "windows.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Locales whose terminals may draw line-drawing characters two columns
// wide: those of the East Asian code pages.
bool east_asian(const char *locale)
{
    unsigned codepage = codepage_for_locale(locale);
    return codepage == 932 || codepage == 936 || codepage == 949 || codepage == 950;
}

// The controlling terminal, on a descriptor clear of the standard ones
// (whatever is open), and its modes as found; -1 where there is none.
int open_terminal(termios &found)
{
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 && fd <= 2) {
        int high = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        close(fd);
        fd = high;
    }
    if (fd >= 0 && tcgetattr(fd, &found) != 0) {
        close(fd);
        fd = -1;
    }
    return fd;
}

// The box as the terminal can show it: on a screen of its own, or over the
// console in its own rectangle, or as a line on a terminal that can do no
// more; in the terminal's character set and colours.
class BoxDrawing {
  public:
    BoxDrawing(std::string caption, std::string text)
        : caption_(std::move(caption)), text_(std::move(text)),
          charset_(charset_for_locale(locale_name())),
          // Line-drawing characters where they take one column: in UTF-8, but
          // not in an East Asian locale, where a terminal may give them two.
          unicode_(charset_ == "UTF-8" && !east_asian(locale_name())), dumb_(terminal_is_dumb()),
          caps_(terminal_caps()), alternate_(!caps_.enter_alternate.empty()),
          // Around the box, the console's colours, as if it stood over it.
          console_(console_sgr())
    {
    }

    // The screen of its own (or the cursor kept, to come back to), the
    // cursor hidden, clicks reported.
    std::string enter() const
    {
        if (dumb_)
            return "";
        return (alternate_ ? caps_.enter_alternate : caps_.save_position) + caps_.hide_cursor +
               mouse_on;
    }

    // What gives the terminal back, with the box drawn as it is now.
    std::string leave() const
    {
        if (dumb_)
            return "\r\n";
        std::string out = mouse_off + caps_.show_cursor;
        if (alternate_)
            return out + caps_.leave_alternate + console_;
        return out + (drawn_ ? blank_box(box_, console_) : "") + caps_.restore_position + console_;
    }

    // Draws the box for the terminal's size now.
    void draw(int fd)
    {
        if (dumb_) {
            write_all(fd, utf8_to_charset(charset_, line_box(caption_, text_)));
            return;
        }
        int cols, rows;
        terminal_size(fd, cols, rows);
        // Over the console: the whole of a screen of its own, or just the
        // box's own rectangle, where an earlier one is blanked first.
        std::string under;
        if (alternate_) {
            under = backdrop(cols, rows, console_, caps_.back_colour_erase);
        } else if (drawn_) {
            BoxLayout earlier = box_; // on what is left of the screen it was on
            earlier.cols = std::min(earlier.cols, cols);
            earlier.rows = std::min(earlier.rows, rows);
            under = blank_box(earlier, console_);
        }
        box_ = layout_box(caption_, text_, cols, rows);
        drawn_ = true;
        if (!alternate_)
            TerminalHold::set_leave(leave());
        write_all(fd, utf8_to_charset(charset_, under + render_box(box_, caption_, unicode_,
                                                                   caps_.colours >= 8)));
    }

    // A resize redraws a box; a line stays as it is.
    bool follows_size() const { return !dumb_; }
    const BoxLayout &layout() const { return box_; }

  private:
    static constexpr const char *mouse_on = "\x1b[?1000h\x1b[?1006h";
    static constexpr const char *mouse_off = "\x1b[?1006l\x1b[?1000l";
    const std::string caption_, text_, charset_;
    const bool unicode_, dumb_;
    const TerminalCaps &caps_;
    const bool alternate_;
    const std::string console_;
    BoxLayout box_ = {};
    bool drawn_ = false;
};

} // namespace

int tty_message_box(const std::string &caption_text, const std::string &text)
{
    const std::string caption = caption_line(caption_text);
    termios found;
    int fd = open_terminal(found);
    if (fd < 0)
        return 0;
    BoxDrawing drawing(caption, text);
    TerminalHold hold(fd, found, drawing.enter(), drawing.leave());

    // Read until dismissed, drawing the box anew after a stop or a resize.
    std::string pending;
    BoxTarget pressed = BoxTarget::none;
    for (bool first = true;; first = false) {
        TerminalHold::Taking taking = TerminalHold::take_when_due(first);
        if (taking == TerminalHold::Taking::impossible)
            return 0;
        bool again = taking == TerminalHold::Taking::taken;
        if (TerminalHold::resized() && drawing.follows_size())
            again = true;
        if (again) {
            drawing.draw(fd);
            pressed = BoxTarget::none;
        }
        int ready = hold.wait(pending == "\x1b");
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            return IDOK; // a lone Esc
        char buffer[256];
        ssize_t n = ready > 0 ? read(fd, buffer, sizeof buffer) : -1;
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return 0; // the terminal is gone
        pending.append(buffer, static_cast<size_t>(n));
        for (;;) {
            size_t used;
            BoxInput input = box_input(pending, drawing.layout(), &used, &pressed);
            if (input == BoxInput::incomplete)
                break;
            pending.erase(0, used);
            if (input == BoxInput::dismiss)
                return IDOK;
        }
    }
}
