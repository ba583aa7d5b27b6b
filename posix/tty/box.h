// The message box drawn on the terminal: the seams between its files.
//
//   width.cpp         how many columns text takes
//   conversation.cpp  what the terminal is asked, what it owes, its replies
//   layout.cpp        where the box and its parts go
//   render.cpp        the box as the escape sequences that draw it
//   input.cpp         what the keys and clicks the terminal sends do to it
//   hold.cpp          the terminal's modes and the signals, while the box holds it
//   box.cpp           the box itself: shown, drawn again, waited on
#ifndef MERONG_TTY_BOX_H
#define MERONG_TTY_BOX_H

#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// width.cpp

// Decodes the UTF-8 character at text[i] and moves i past it.
char32_t next_char(std::string_view text, size_t &i);
// Columns a character takes on a terminal: 0, 1 or 2. Characters of
// ambiguous width take two where the terminal draws them so.
int char_width(char32_t c, bool ambiguous_wide = false);
// Columns UTF-8 text takes on a terminal.
int text_width(std::string_view utf8, bool ambiguous_wide = false);

// conversation.cpp

// How the terminal shows text.
struct TextRules {
    std::string charset; // what it reads: "UTF-8", or another that iconv knows
    bool line_drawing;   // it draws the frame's line-drawing characters one column wide
    bool ambiguous_wide; // it draws characters of ambiguous width two columns wide
    bool operator==(const TextRules &) const = default;
};

// What the terminal does with text: guessed from the locale at first, then
// asked of the terminal itself, as editors do. The questions go out with a
// box (a character in doubt written, then where the cursor went asked for),
// and the answers come back among the keys. Where none comes while replies
// are owed, the locale decides for good. One a run: see measurement().
class Measurement {
  public:
    explicit Measurement(const char *locale);
    // What is known now. Until it is known whether the terminal reads
    // UTF-8, text goes out as plain ASCII, which every terminal reads alike.
    TextRules rules() const;
    // What the locale says, for a terminal that cannot be asked.
    TextRules locales_rules() const;
    // Whether a question is still to be asked: the first, or the width of
    // line-drawing characters once the terminal is known to read UTF-8.
    bool to_ask() const;
    // The questions still to ask, written at a cell the box then draws
    // over, `room` columns from the right edge, and the device attributes
    // request after them; "" where there is none to ask now, or no room.
    // The replies are owed from then on.
    std::string question(int row, int column, int room);
    // Whether answers to the questions asked are still to come.
    bool awaiting() const;
    // An answer: the column the cursor reported, counted from 1. Whatever
    // cannot be an answer to the question is passed over.
    void answer(int column);
    // Nothing more is owed: what was not answered, the locale decides.
    void give_up();

  private:
    enum class Question { encoding, width };
    const std::string locale_charset_; // "" where the locale names none
    const bool east_asian_;
    Question questions_[2] = {}; // asked and not yet answered, in order
    int pending_ = 0;
    int base_ = 0; // the column the questions were asked at
    bool asked_encoding_ = false, asked_width_ = false;
    int utf8_ = -1, wide_ = -1; // as answered: -1 while unknown
    bool silent_ = false;       // no answer came: the locale decides
};
// The run's measurement, from the environment's locale.
Measurement &measurement();

// A reply of the terminal at the start of its input: a cursor position
// report ("\e[row;columnR", its column in *column) or the primary device
// attributes ("\e[?...c"), *used bytes; none, or the start of one cut short.
// Async-signal-safe.
enum class Reply { none, cursor, attributes, incomplete };
Reply read_reply(std::string_view in, size_t *used, int *column);
// Whether the terminal still owes replies: a device attributes reply is to
// come, and the time it is waited for has not passed; and until when.
// Async-signal-safe.
bool replies_owed();
long long replies_owed_until();
// The questions have gone out: the replies are waited for from now.
void questions_sent();
// A reply read among the keys: what it pays of what is owed.
void reply_read(Reply reply);
// Reads the terminal on fd, until nothing is owed or `until` has come (and
// then what has come already): the owed replies, a byte at a time, so that
// what comes after them is left for the next reader. Call with every
// signal blocked; `waiting`, the mask to wait with (nullptr: as it is).
// Async-signal-safe.
void read_owed_replies(int fd, long long until, const sigset_t *waiting);
// The start of a reply the box read and had no end of yet, for
// read_owed_replies() to go on from.
void keep_partial_reply(std::string_view start);
// The columns of the cursor position reports read_owed_replies() read.
std::vector<int> take_heard_replies();

// layout.cpp

// A message box laid out on a terminal of cols x rows cells, in cells
// counted from 0. A box larger than the terminal is cut at its edges.
struct BoxLayout {
    int cols, rows;
    bool ambiguous_wide; // as the terminal draws characters of ambiguous width
    int left, top, width, height;
    std::vector<std::string> lines;         // the text, broken to fit
    std::string ok;                         // the OK button as drawn: "[ OK ]", "[ 확인 ]"
    int ok_row, ok_left, ok_right;          // the OK button: [ok_left, ok_right)
    int close_row, close_left, close_right; // the close mark
};
// `ok` is the OK button's label, in the messages' language.
BoxLayout layout_box(std::string_view caption, std::string_view text, int cols, int rows,
                     bool ambiguous_wide = false, std::string_view ok = "OK");
// A caption as the title bar shows it: one line, its tabs and line feeds
// spaces.
std::string caption_line(std::string caption);

// render.cpp

// The box's rows, each where it goes, drawn in line-drawing characters or
// ASCII, in colours or in reverse video.
std::string render_box(const BoxLayout &box, std::string_view caption, bool line_drawing,
                       bool colours);
// The cells the box covers, painted in the console's colours (`console`, an
// SGR sequence), `extra` columns wider on the right.
std::string blank_box(const BoxLayout &box, const std::string &console, int extra = 0);
// The whole screen in the console's colours: erased where an erase fills
// with the colours in force, every cell painted where it does not.
std::string backdrop(int cols, int rows, const std::string &console, bool erase_fills);
// The box as one line, for a terminal that can do no more.
std::string line_box(std::string_view caption, std::string_view text, std::string_view ok = "OK");

// input.cpp

// What a chunk of terminal input does to a box laid out as given: the keys
// and the sequence at its start, *used bytes of it. A click is a press and a
// release on the same button of the box; where the press was is kept from
// one call to the next. A cursor position report is an answer to the
// measurement's question, and device attributes end what is owed: neither
// is ever a key.
enum class BoxInput { none, dismiss, report, attributes, incomplete };
enum class BoxTarget { none, ok, close };
struct BoxReading {
    BoxTarget pressed = BoxTarget::none;
    int reported_column = 0; // of the last report
};
BoxInput box_input(std::string_view in, const BoxLayout &box, size_t *used, BoxReading *reading);

// hold.cpp

// Every signal blocked for as long as it lives, then the caller's mask
// again: what a handler shares with the rest is touched only so.
class AllBlocked {
  public:
    AllBlocked()
    {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &caller_);
    }
    ~AllBlocked() { sigprocmask(SIG_SETMASK, &caller_, nullptr); }
    AllBlocked(const AllBlocked &) = delete;
    AllBlocked &operator=(const AllBlocked &) = delete;
    const sigset_t &caller() const { return caller_; }

  private:
    sigset_t caller_;
};

// The terminal in the box's hands, from construction to destruction: its
// modes as found are kept and the box's own set, and every signal that
// would end or stop the process while the box is up gives it back first.
//
// The loop that waits for keys acts on stops, continues and resizes: these
// are held back everywhere but in the wait, so that none lands between the
// check of what is due and the wait; anything that ends the process comes
// through at any time. Signals the program itself blocks stay blocked.
class TerminalHold {
  public:
    // fd: the terminal, with its modes as found; enter and leave: what takes
    // its screen into the box and out of it.
    TerminalHold(int fd, const termios &found, std::string enter, std::string leave);
    // Gives the screen back at once, and the modes too unless the terminal
    // still owes replies: then it is kept from echoing them, and the
    // handlers stay, until settle_terminal() finds nothing more owed.
    ~TerminalHold();
    TerminalHold(const TerminalHold &) = delete;
    TerminalHold &operator=(const TerminalHold &) = delete;

    // What gives the screen back from now on (a box drawn over the console
    // blanks its own cells).
    static void set_leave(std::string leave);

    // What is due before the next wait: the terminal taken, at first and
    // again after a stop, and only in the foreground; the box drawn again
    // after a continue that took nothing from it (a continue alone, or one
    // after a stop that could not be caught); or drawn again for a new
    // size. From the background, touching the terminal stops the process
    // (SIGTTOU), as it does any process, until it is continued; a process
    // that nothing can continue (its group orphaned) gets EIO, and no box.
    enum class Due { nothing, taken, continued, resized, impossible };
    Due due(bool first);
    // Waits for input, up to timeout_ms (-1: no limit), letting the signals
    // the box acts on through; what ppoll says.
    int wait(int timeout_ms) const;

  private:
    sigset_t outside_; // the program's own mask
    sigset_t working_; // stops, continues and resizes held back too
};

#endif
