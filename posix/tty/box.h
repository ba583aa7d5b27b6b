// The message box drawn on the terminal: the seams between its files.
//
//   layout.cpp  how wide text is, and where the box and its parts go
//   render.cpp  the box as the escape sequences that draw it
//   input.cpp   what the keys and clicks the terminal sends do to it
//   hold.cpp    the terminal taken from the console and given back
//   box.cpp     the box itself: shown, drawn again, waited on
#ifndef MERONG_TTY_BOX_H
#define MERONG_TTY_BOX_H

#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// layout.cpp

// Decodes the UTF-8 character at text[i] and moves i past it.
char32_t next_char(std::string_view text, size_t &i);
// Columns a character takes on a terminal: 0, 1 or 2.
int char_width(char32_t c);
// Columns UTF-8 text takes on a terminal.
int text_width(std::string_view utf8);

// A message box laid out on a terminal of cols x rows cells, in cells
// counted from 0. A box larger than the terminal is cut at its edges.
struct BoxLayout {
    int cols, rows;
    int left, top, width, height;
    std::vector<std::string> lines;         // the text, broken to fit
    int ok_row, ok_left, ok_right;          // the OK button: [ok_left, ok_right)
    int close_row, close_left, close_right; // the close mark
};
BoxLayout layout_box(std::string_view caption, std::string_view text, int cols, int rows);
// A caption as the title bar shows it: one line, its tabs and line feeds
// spaces.
std::string caption_line(std::string caption);

// render.cpp

// The box's rows, each where it goes, drawn in line-drawing characters or
// ASCII, in colours or in reverse video.
std::string render_box(const BoxLayout &box, std::string_view caption, bool unicode, bool colours);
// The cells the box covers, painted in the console's colours (`console`, an
// SGR sequence).
std::string blank_box(const BoxLayout &box, const std::string &console);
// The whole screen in the console's colours: erased where an erase fills
// with the colours in force, every cell painted where it does not.
std::string backdrop(int cols, int rows, const std::string &console, bool erase_fills);
// The box as one line, for a terminal that can do no more.
std::string line_box(std::string_view caption, std::string_view text);

// input.cpp

// What a chunk of terminal input does to a box laid out as given: the keys
// and the sequence at its start, *used bytes of it. A click is a press and a
// release on the same button of the box; `pressed` keeps where the press
// was, from one call to the next.
enum class BoxInput { none, dismiss, incomplete };
enum class BoxTarget { none, ok, close };
BoxInput box_input(std::string_view in, const BoxLayout &box, size_t *used, BoxTarget *pressed);

// hold.cpp

// The terminal in the box's hands, from construction to destruction: its
// modes as found are kept and the box's own set, and every signal that
// would end or stop the process while the box is up gives it back first.
class TerminalHold {
  public:
    // fd: the terminal, with its modes as found; enter and leave: what takes
    // its screen into the box and out of it.
    TerminalHold(int fd, const termios &found, std::string enter, std::string leave);
    ~TerminalHold();
    TerminalHold(const TerminalHold &) = delete;
    TerminalHold &operator=(const TerminalHold &) = delete;

    // What gives the screen back from now on (a box drawn over the console
    // blanks its own cells).
    static void set_leave(std::string leave);

    // Takes the terminal at first and again after a stop, and only in the
    // foreground. From the background, touching the terminal stops the
    // process (SIGTTOU), as it does any process, until it is continued; a
    // process that nothing can continue (its group orphaned) gets EIO, and
    // no box.
    enum class Taking { not_due, taken, impossible };
    static Taking take_when_due(bool first);
    // Whether the terminal was resized since this was last asked.
    static bool resized();
    // Waits for input, or for a lone Esc to be followed within a moment;
    // what ppoll says.
    int wait(bool lone_escape) const;

  private:
    sigset_t outside_; // the program's own mask
    sigset_t waiting_; // the mask while waiting for a key
};

#endif
