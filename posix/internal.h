// What the files of the POSIX stand-in share with each other, beyond the
// Win32 functions of windows.h.
#ifndef MERONG_INTERNAL_H
#define MERONG_INTERNAL_H

#include <cstdint>
#include <string>
#include <string_view>

// terminal.cpp: what the terminal can do, its size, writing to it

// Writes all of bytes, through interruptions, waiting for room on a
// descriptor that does not block; false when it cannot. Async-signal-safe.
bool write_all(int fd, std::string_view bytes);
// The same, giving up after the milliseconds given: a terminal that stops
// reading holds nobody up for longer. Async-signal-safe.
bool write_within(int fd, std::string_view bytes, int milliseconds);
// The size of the terminal on fd; 80x24 where it does not say.
void terminal_size(int fd, int &cols, int &rows);
// What moves the cursor to a cell, counted from 0.
std::string cursor_to(int row, int column);
// What writes every cell of a rectangle (counted from 0) in the colours in
// force: a space in each, so that a terminal that erases in its default
// colours shows them too.
std::string paint_cells(int top, int left, int width, int height);
// Whether TERM says the terminal cannot move its cursor or show colours.
bool terminal_is_dumb();

// What a terminal can do. The defaults are xterm's, for a terminal that has
// no terminfo entry.
struct TerminalCaps {
    std::string enter_alternate = "\x1b[?1049h", leave_alternate = "\x1b[?1049l"; // or none
    std::string hide_cursor = "\x1b[?25l", show_cursor = "\x1b[?25h";             // or none
    std::string save_position = "\x1b"
                                "7",
                restore_position = "\x1b"
                                   "8";
    int colours = 8;
    bool back_colour_erase = true; // an erase fills with the background in force
    bool mouse = true;             // clicks can be reported without getting in the way
};
// The terminal nearest the program, where it is not what TERM says: GNU
// screen and mosh keep no alternate screen (and screen holds a lone Esc back
// while the mouse is reported).
enum class Nearest { terminal, screen, mosh };
// For the terminal TERM names, the nearest as given; `screen_between`: GNU
// screen somewhere between the program and the user.
TerminalCaps caps_for(const char *term, Nearest nearest, bool screen_between = false);
// Which terminal is the nearest, from the environment and the process's
// forebears.
Nearest nearest_terminal();
// For the terminal the environment names, looked up once.
const TerminalCaps &terminal_caps();

// colours.cpp: the console's colours, as the terminal shows them

// The SGR sequence that shows a console attribute, e.g. 0x1F -> "\e[0;97;44m".
std::string attribute_sgr(uint16_t attribute);
// The attribute in force on the console, from now on.
void set_console_attribute(uint16_t attribute);
// The SGR of the attribute in force on the console, or "\e[0m" when the
// program has set none.
std::string console_sgr();
// Whether the program has set the console's colours.
bool console_coloured();

// console.cpp: standard output as a console

// What empties the screen of the terminal on fd and fills all of it with the
// colours in force (every cell written, where the terminal would erase in
// its default colours), cursor home.
std::string clear_screen(int fd);
// Whether standard output is a terminal that understands colours and clears.
bool console_is_terminal();

// codepage.cpp: the ANSI code page, and text in it

// The locale name that decides text handling: LC_ALL, LC_CTYPE, then LANG.
const char *locale_name();
// The locale name that decides the language of messages: LC_ALL,
// LC_MESSAGES, then LANG.
const char *messages_locale();
// The character set a terminal in that locale expects, as the C library
// has it, e.g. "UTF-8" or "EUC-KR"; "" where the locale says nothing of it:
// the C locale, a locale that cannot be loaded, and a character set that
// cannot carry escape sequences.
std::string charset_for_locale(const char *locale);
// Narrow text in a code page as UTF-8. Bytes that mean nothing in the code
// page become U+FFFD, and control characters other than line breaks and
// tabs are dropped, so that no text can drive the terminal.
std::string narrow_to_utf8(unsigned codepage, std::string_view text);
// Narrow text in the ANSI code page of the environment's locale, as UTF-8.
std::string ansi_to_utf8(const char *text);
// UTF-8 text in another character set, with what it lacks approximated.
std::string utf8_to_charset(const std::string &charset, std::string_view text);
// UTF-8 text as a terminal reading that character set gets it: what the
// character set lacks approximated (transliteration can make text wider:
// "½" is " 1/2 " in ISO-8859-15), in UTF-8 again.
std::string as_received(const std::string &charset, std::string_view text);

// clock.cpp

// Milliseconds on a clock that does not jump. Async-signal-safe.
long long monotonic_ms();
// Milliseconds left until a time on that clock, 0 once it has come.
// Async-signal-safe.
int time_left(long long deadline);

// The message box's front ends (msgbox.cpp chooses): each returns IDOK once
// the box is dismissed, and 0 when it has nowhere to show it.

// msgbox_desktop.cpp: a window on the desktop.
int desktop_message_box(const std::string &caption, const std::string &text);
// tty/box.cpp: a box drawn on the controlling terminal.
int tty_message_box(const std::string &caption, const std::string &text);

// tty/keeper.cpp: the program goes back to its console (to colour it, clear
// it, run a command, sleep): the terminal, where the keeper holds it, is
// given back as it was found once it owes the box's questions nothing, its
// replies read meanwhile until `until` (on monotonic_ms()'s clock) at most.
void console_turn(long long until);

#endif
