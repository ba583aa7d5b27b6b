// MessageBoxA on the terminal: the box drawn over the console, modal until
// it is dismissed.
//
// The box takes the terminal's alternate screen where it has one, so that
// the console underneath comes back untouched, or else draws itself over the
// console in a rectangle of its own; it reads keys and mouse clicks until it
// is dismissed, and the keeper gives the terminal back as it found it, also
// when a signal ends or stops the process meanwhile (keeper.cpp).
#include "codepage_table.h"
#include "internal.h"
#include "label_table.h"
#include "tty.h"
#include "windows.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>

namespace {

// How long a lone Esc waits for what may follow it, before it counts as
// the key: the rest of a sequence comes at once.
const int escape_wait_ms = 30;

// The box as the terminal can show it: on a screen of its own, or over the
// console in its own rectangle, or as a line on a terminal that can do no
// more; in the terminal's character set and colours.
class BoxDrawing {
  public:
    // Why the box is drawn: on a terminal just taken, for a new size, or
    // again where it is (what the terminal answered says otherwise than was
    // thought, or the process was continued).
    enum class Why { taken, resized, again };

    BoxDrawing(std::string caption, std::string text, std::string ok, Measurement &measured)
        : caption_(std::move(caption)), text_(std::move(text)), ok_(std::move(ok)),
          measured_(measured), dumb_(terminal_is_dumb()), caps_(terminal_caps()),
          alternate_(!caps_.enter_alternate.empty()),
          // Around the box, the console's colours, as if it stood over it:
          // those the program set, or else, over the console, those the
          // terminal saved with the cursor as the box took it (DECRC gives
          // them back with the cursor), whatever an earlier program left.
          console_(console_coloured() || alternate_ ? console_sgr() : caps_.restore_position),
          // After the box, the colours set again where the program set them.
          colours_after_(console_coloured() ? console_sgr() : "")
    {
    }

    // The screen of its own (or the cursor kept, to come back to), the
    // cursor hidden, clicks reported.
    std::string enter() const
    {
        if (dumb_)
            return "";
        return (alternate_ ? caps_.enter_alternate : caps_.save_position) + caps_.hide_cursor +
               (caps_.mouse ? mouse_on : "");
    }

    // What gives the terminal back, with the box drawn as it is now.
    std::string leave() const
    {
        if (dumb_)
            return "\r\n";
        std::string out = (caps_.mouse ? mouse_off : "") + caps_.show_cursor;
        if (alternate_)
            return out + caps_.leave_alternate + colours_after_;
        return out + (drawn_ ? blank_box(box_, console_) : "") + caps_.restore_position +
               colours_after_;
    }

    // Draws the box for the terminal's size and what is known of it now.
    void draw(int fd, Why why)
    {
        if (dumb_) {
            if (why == Why::taken) {
                const std::string &charset = measured_.locales_rules().charset;
                write_all(fd, utf8_to_charset(charset, line_box(caption_, text_, label(charset))));
            }
            return;
        }
        if (why == Why::taken)
            drawn_ = false; // on a console given back meanwhile
        const TextRules earlier = rules_;
        rules_ = measured_.rules();
        int cols, rows;
        terminal_size(fd, cols, rows);
        // Over the console: the whole of a screen of its own. Without one,
        // the box's own rectangle, where an earlier box is blanked first;
        // and after a resize, when the terminal has moved the lines under
        // the box as it saw fit, the whole screen, with no piece of a box.
        // After a resize, every cell is written rather than erased: mlterm
        // drawing ambiguous characters two columns wide leaves cells of
        // what was there unpainted by an erase of the whole screen.
        std::string under;
        if (alternate_ || (why == Why::resized && drawn_)) {
            under = backdrop(cols, rows, console_, caps_.back_colour_erase && why != Why::resized);
        } else if (drawn_) {
            BoxLayout old = box_; // on what is left of the screen it was on
            old.cols = std::min(old.cols, cols);
            old.rows = std::min(old.rows, rows);
            // Drawn narrower than the terminal drew it, it reached further.
            bool reached = rules_.ambiguous_wide && !earlier.ambiguous_wide;
            under = blank_box(old, console_, reached ? old.width : 0);
        }
        const std::string caption = as_received(rules_.charset, caption_);
        box_ = layout_box(caption, as_received(rules_.charset, text_), cols, rows,
                          rules_.ambiguous_wide, label(rules_.charset));
        drawn_ = true;
        if (!alternate_)
            BoxHold::set_leave(leave());
        // The questions to the terminal still to be asked, where the box is
        // then drawn over them: on its second row where its first is the
        // screen's (a key can look like an answer from there).
        int asked_on = box_.top > 0 ? box_.top : box_.top + 1;
        Questions asked;
        if (asked_on < std::min(rows, box_.top + box_.height))
            asked = measured_.question(asked_on, box_.left, std::min(box_.width, cols - box_.left));
        const std::string &charset = rules_.charset;
        write_all(fd, utf8_to_charset(charset, under));
        if (asked.count > 0)
            ask(fd, asked_on, asked);
        write_all(fd, utf8_to_charset(charset, render_box(box_, caption, rules_.line_drawing,
                                                          caps_.colours >= 8)) +
                          park_cursor());
    }

    // Draws the box again where the terminal has said otherwise than was
    // thought of it (and asks it what is then to be asked).
    void follow_measurement(int fd)
    {
        if (!dumb_ && measured_.rules() != rules_)
            draw(fd, Why::again);
    }

    // Draws the box again where it is, after a continue that took nothing
    // from it: whatever ran meanwhile may have left the alternate screen or
    // shown the cursor, so the screen of its own is taken again, but the
    // cursor kept when the box came is not kept a second time, from inside
    // the box.
    void draw_again(int fd)
    {
        if (dumb_)
            return;
        write_all(fd, alternate_ ? enter() : caps_.hide_cursor + (caps_.mouse ? mouse_on : ""));
        draw(fd, Why::again);
    }

    // A resize redraws a box; a line stays as it is.
    bool follows_size() const { return !dumb_; }
    // Whether the box has the terminal report clicks.
    bool reports_clicks() const { return !dumb_ && caps_.mouse; }
    const BoxLayout &layout() const { return box_; }

  private:
    // The OK button's label in the messages' language, where the terminal's
    // character set has it; "OK" where it does not.
    std::string label(const std::string &charset) const
    {
        return as_received(charset, ok_) == ok_ ? ok_ : "OK";
    }

    // The questions, owed from before they go out, so that whatever ends
    // the box as they do reads their replies: written with every signal
    // held back, where the terminal has room for them at once (as it nearly
    // always has), so that nothing ends the box between the two; waited
    // for from when they are out.
    static void ask(int fd, int row, const Questions &asked)
    {
        ssize_t sent;
        {
            AllBlocked all;
            owe(row, asked.tags, asked.count);
            sent = write(fd, asked.bytes.data(), asked.bytes.size());
        }
        if (sent < static_cast<ssize_t>(asked.bytes.size()))
            write_all(fd, std::string_view(asked.bytes)
                              .substr(static_cast<size_t>(std::max<ssize_t>(sent, 0))));
        questions_sent();
    }

    // Where the cursor waits: where the terminal hides it, at the top left
    // corner, where xterm, shrunk and grown again, keeps the console's
    // earlier lines (it keeps the rows up to a cursor low on the alternate
    // screen, and drops those above); where it cannot, on the OK button, as
    // a focused button shows it.
    std::string park_cursor() const
    {
        if (caps_.hide_cursor.empty() && box_.ok_row >= 0)
            return cursor_to(box_.ok_row, box_.ok_left + 2);
        return cursor_to(0, 0);
    }

    static constexpr const char *mouse_on = "\x1b[?1000h\x1b[?1006h";
    static constexpr const char *mouse_off = "\x1b[?1006l\x1b[?1000l";
    const std::string caption_, text_, ok_;
    Measurement &measured_;
    const bool dumb_;
    const TerminalCaps &caps_;
    const bool alternate_;
    const std::string console_, colours_after_;
    TextRules rules_ = {};
    BoxLayout box_ = {};
    bool drawn_ = false;
};

// The earlier of a timeout in milliseconds (-1 for none) and one left
// until a deadline.
int sooner(int timeout, long long deadline)
{
    int left = time_left(deadline);
    return timeout < 0 ? left : std::min(timeout, left);
}

} // namespace

int tty_message_box(const std::string &caption_text, const std::string &text)
{
    const std::string caption = caption_line(caption_text);
    Measurement &measured = measurement();
    // The OK button as Windows in the messages' language labels it.
    const char *ok = labels_for_language(parse_locale_name(messages_locale())).ok;
    BoxDrawing drawing(caption, text, ok, measured);
    BoxHold hold(drawing.enter(), drawing.leave(), drawing.reports_clicks());
    if (!hold.ok())
        return 0;
    const int fd = hold.fd();

    // What the terminal has answered, wherever it was read.
    auto take_in_answers = [&] {
        Answer answers[8];
        AllBlocked all;
        int n = take_answers(answers, static_cast<int>(std::size(answers)));
        for (int i = 0; i < n; i++)
            measured.answer(answers[i].tag, answers[i].column);
    };
    // Read until dismissed, drawing the box anew after a stop or a resize,
    // and where the terminal answers otherwise than was thought. Once
    // dismissed, the box goes at once: what the terminal still owes is read
    // after it, and whatever was typed after the dismissal is left where
    // it is, for the next box.
    BoxTarget pressed = BoxTarget::none;
    bool dismissed = false;
    // The answers taken in; once none is awaited, the box drawn again where
    // they say otherwise than was thought, while it is up.
    auto follow_answers = [&] {
        take_in_answers();
        if (!dismissed && !measured.awaiting())
            drawing.follow_measurement(fd);
    };
    for (bool first = true; !dismissed; first = false) {
        BoxHold::Due due = hold.due(first);
        if (due == BoxHold::Due::impossible)
            return 0;
        if (due == BoxHold::Due::taken) {
            take_in_answers(); // read while the box was away, or after an earlier box
            drawing.draw(fd, BoxDrawing::Why::taken);
            pressed = BoxTarget::none;
        } else if (due == BoxHold::Due::continued) {
            drawing.draw_again(fd);
            pressed = BoxTarget::none;
        } else if (due == BoxHold::Due::resized && drawing.follows_size()) {
            drawing.draw(fd, BoxDrawing::Why::resized);
            pressed = BoxTarget::none;
        }

        if (!token_ready()) {
            // A lone Esc (read here, or left by the last box) is the key once
            // nothing has followed it for a while; it may be the start of a
            // reply while replies are owed, whose rest can come later than a
            // key's would.
            const long long escape_since = lone_escape_since();
            int timeout = -1;
            if (escape_since >= 0)
                timeout = sooner(timeout, replies_owed() ? replies_owed_until()
                                                         : escape_since + escape_wait_ms);
            if (measured.awaiting())
                timeout = sooner(timeout, replies_owed_until());
            int ready = hold.wait(timeout);
            if (ready < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (ready < 0)
                return 0;
            if (ready == 0) {
                Token key;
                if (escape_since >= 0 && !replies_owed() &&
                    monotonic_ms() >= escape_since + escape_wait_ms) {
                    AllBlocked all;
                    if (lone_escape_since() >= 0 && end_sequence(&key)) // the Esc key
                        dismissed = dismisses(key, drawing.layout(), &pressed);
                }
                follow_answers();
                continue;
            }
        }
        Token token;
        ReadStatus status;
        {
            AllBlocked all;
            status = read_token(fd, &token);
        }
        if (status == ReadStatus::gone && !hold.in_background())
            return 0; // the terminal is gone
        if (status == ReadStatus::token)
            dismissed = dismisses(token, drawing.layout(), &pressed);
        follow_answers();
    }
    return IDOK;
}
