// The terminal, and the message box drawn on it: the seams between the
// files of this folder.
//
//   who reads the terminal
//     tokens.cpp   its input as keys, clicks and replies, a byte at a time
//     reader.cpp   the one reader: every byte read there; what is owed
//   who holds it
//     keeper.cpp   taken for a box, held while needed, given back
//     signals.cpp  what ends or stops the process while it is held
//   who draws the box
//     measure.cpp  what the terminal does with text, asked of it
//     width.cpp    how many columns text takes
//     layout.cpp   where the box and its parts go
//     render.cpp   the box as the escape sequences that draw it
//     input.cpp    what keys and clicks do to it
//     box.cpp      the box itself: shown, drawn again, waited on
//
// (Who writes the terminal is terminal.cpp, beside this folder.)
#ifndef MERONG_TTY_H
#define MERONG_TTY_H

#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Every signal blocked for as long as it lives, then the caller's mask
// again (or another): what a handler shares with the rest is touched only
// so.
class AllBlocked {
  public:
    AllBlocked()
    {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &caller_);
        after_ = caller_;
    }
    ~AllBlocked() { sigprocmask(SIG_SETMASK, &after_, nullptr); }
    AllBlocked(const AllBlocked &) = delete;
    AllBlocked &operator=(const AllBlocked &) = delete;
    const sigset_t &caller() const { return caller_; }
    // The mask to leave with, instead of the caller's.
    void leave_with(const sigset_t &mask) { after_ = mask; }

  private:
    sigset_t caller_, after_;
};

// tokens.cpp

enum class Key { other, enter, space, escape };

// A key, a mouse report, a reply, or another of the terminal's reports, as
// the terminal sent it.
struct Token {
    // report: a focus report ("\e[I", "\e[O"), or the marks around a paste
    // ("\e[200~", "\e[201~"): the terminal's own, typed by nobody.
    enum class Kind { key, mouse, cursor_report, attributes, report };
    Kind kind = Kind::key;
    Key key = Key::other;
    int row = 0, column = 0; // reports and clicks: the cell, counted from 1
    int button = 0;          // clicks: the button and modifiers, as reported
    bool release = false;
    char bytes[32] = {}; // the bytes of a key, as read (cut short)
    unsigned char size = 0;
};

// Reads the terminal's input a byte at a time, whatever pieces it comes in.
// Async-signal-safe.
class Tokenizer {
  public:
    enum class Fed { nothing, token, token_and_again };
    // Takes a byte: a token ended by it, or none yet. A byte that cuts a
    // sequence short ends it (as a key passed over) and is to be fed again,
    // on its own.
    Fed feed(char c, Token *token);
    // The sequence under way ended here: a lone Esc is the Esc key, anything
    // longer a key passed over; false where none is under way.
    bool flush(Token *token);
    bool lone_escape() const { return state_ == State::escape; }

  private:
    enum class State { ground, escape, ss3, csi, x10 };
    void start(State state, char c);
    void append(char c);
    void begin_sequence();
    Token as_key(Key key);
    Token finish(char final);
    State state_ = State::ground;
    char bytes_[sizeof Token::bytes] = {};
    size_t size_ = 0, length_ = 0; // kept, and read
    // A control sequence's first three values, their count less one, and
    // what it starts with ("?", "<").
    int values_[3] = {}, count_ = 0;
    bool empty_value_ = true, odd_ = false;
    char marker_ = 0;
};

// reader.cpp

// A byte of the terminal on fd, read where one is there (the descriptor
// does not block): a key, a click or a report of the terminal's it ended
// (token), or none (read: it was part of a sequence, or a reply, which
// pays what is owed or is passed over); nothing to read; or the terminal
// gone. Tokens ended and not yet taken come first, without a read.
enum class ReadStatus { token, read, nothing, gone };
ReadStatus read_token(int fd, Token *token);
// Whether a token is there to take without a read.
bool token_ready();
// When an Esc that has come alone so far was read (on monotonic_ms()'s
// clock), whoever read it; -1 where none has.
long long lone_escape_since();
// The sequence under way ended as it stands (see Tokenizer::flush).
bool end_sequence(Token *token);

// Questions to go out: `count` cursor position reports owed, each the
// answer to a question asked on `row` (counted from 0), tagged; then
// device attributes (alone, where `count` is 0). Waited for from now, and
// again from when they are out (questions_sent()). Async-signal-safe.
void owe(int row, const int *tags, int count);
void questions_sent();
// Whether the terminal has answered a device attributes request this run:
// it answers, and the next will be answered too.
bool terminal_answers();
// Whether replies are still owed, and their time has not passed; and until
// when. Async-signal-safe.
bool replies_owed();
long long replies_owed_until();
// The answers that have come, in order: the column each report said,
// counted from 1, or 0 where none came (device attributes came first, or
// the time passed). Taken once.
struct Answer {
    int tag, column;
};
int take_answers(Answer *out, int room);
// Reads the terminal until nothing is owed or `until` has come (and then
// what has come already); the keys read meanwhile are kept. Call with
// every signal blocked; `waiting`, the mask to wait with (nullptr: as it
// is).
void read_owed_replies(int fd, long long until, const sigset_t *waiting);
// The keys among the tokens no reader has taken, and a sequence under way
// where it is no reply, kept so.
void keep_unread_keys();
// Those, and every key that waits to be read on fd now, kept so.
void keep_waiting_keys(int fd);
// Every key read and not taken by a box, dropped: what a key that flushes
// the terminal's input (Ctrl+C, Ctrl+\, Ctrl+Z) drops of what waits there.
void drop_keys();
// What was kept, given back to the terminal's input where the system
// allows it, before what waits to be read there.
void give_back_keys(int fd);

// signals.cpp

// Handlers in place for every signal that would end or stop the process
// (but those it ignores or handles itself): each calls `give_back` first,
// saying whether a key typed on the terminal that flushes its input sent
// it. Continues and resizes are marked, for the box's loop.
void install_handlers(void (*give_back)(bool flushed));
void restore_handlers();
// Whether the stops are handled (the process was not started ignoring
// them).
bool stops_handled();
// Whether the process was continued, or the terminal resized, since last
// asked.
bool take_continued();
bool take_resized();

// keeper.cpp

// The terminal in a box's hands, from construction to destruction: taken
// in the box's modes (where the keeper does not hold it already), and
// every signal that would end or stop the process gives it back first. The
// screen is given back on destruction; the rest when the program goes back
// to its console (console_turn()).
//
// The loop that waits for keys acts on stops, continues and resizes: these
// are held back everywhere but in the wait, so that none lands between the
// check of what is due and the wait; anything that ends the process comes
// through at any time. Signals the program itself blocks stay blocked.
class BoxHold {
  public:
    // enter and leave: what takes the screen into the box and out of it;
    // clicks: whether entering has clicks reported.
    BoxHold(std::string enter, std::string leave, bool clicks);
    ~BoxHold();
    BoxHold(const BoxHold &) = delete;
    BoxHold &operator=(const BoxHold &) = delete;

    // Whether there is a terminal to draw on; its descriptor.
    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }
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
    // Whether the terminal is still the process's, but another process
    // group has it (a read from here fails): what is due then waits for it.
    bool in_background() const;

  private:
    int fd_ = -1;
    sigset_t outside_; // the program's own mask
    sigset_t working_; // stops, continues and resizes held back too
};

// measure.cpp

// How the terminal shows text.
struct TextRules {
    std::string charset; // what it reads: "UTF-8", or another that iconv knows
    bool line_drawing;   // it draws the frame's line-drawing characters one column wide
    bool ambiguous_wide; // it draws characters of ambiguous width two columns wide
    bool operator==(const TextRules &) const = default;
};

// Questions to the terminal, as they go out, and the tags of the cursor
// position reports that answer them, in order.
struct Questions {
    std::string bytes;
    int tags[2] = {};
    int count = 0;
};

// What the terminal does with text: guessed from the locale at first, then
// asked of the terminal itself. One a run: see measurement().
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
    // The questions still to ask, written at a cell that the box then
    // draws over, on a row other than the first, `room` columns from the
    // right edge, and the device attributes request after them; none where
    // there is none to ask now, or no room.
    Questions question(int row, int column, int room);
    // Whether answers to the questions asked are still to come.
    bool awaiting() const;
    // The answer to a question (its tag): the column the cursor reported,
    // counted from 1; 0 where none came, and the locale decides.
    void answer(int question, int column);

  private:
    enum { encoding, width };
    const std::string locale_charset_; // "" where the locale names none
    const bool east_asian_;
    bool asked_[2] = {}, answered_[2] = {};
    int base_ = 0;              // the column the questions were asked at
    int utf8_ = -1, wide_ = -1; // as answered: -1 while unknown
    bool silent_ = false;       // a question went unanswered: the locale decides
};
// The run's measurement, from the environment's locale.
Measurement &measurement();

// width.cpp

// Decodes the UTF-8 character at text[i] and moves i past it.
char32_t next_char(std::string_view text, size_t &i);
// Columns a character takes on a terminal: 0, 1 or 2. Characters of
// ambiguous width take two where the terminal draws them so.
int char_width(char32_t c, bool ambiguous_wide = false);
// Columns UTF-8 text takes on a terminal.
int text_width(std::string_view utf8, bool ambiguous_wide = false);

// layout.cpp

// A message box laid out on a terminal of cols x rows cells, in cells
// counted from 0, within the screen: framed, with its caption, where that
// fits; else its text and button alone.
struct BoxLayout {
    int cols, rows;
    bool ambiguous_wide; // as the terminal draws characters of ambiguous width
    bool framed;         // a title bar, with the caption and the close mark, and borders
    bool padded;         // a blank row above the text and below it
    int left, top, width, height;
    std::vector<std::string> lines;         // the text, broken to fit
    int text_top, text_left;                // where its first line goes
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

// What a key or a click does to a box laid out as given: whether it
// dismisses it. A click is a press and a release on the same button of the
// box; where the press was is kept in *pressed from one call to the next.
enum class BoxTarget { none, ok, close };
bool dismisses(const Token &token, const BoxLayout &box, BoxTarget *pressed);

#endif
