// The terminal: what it can do, as its terminfo entry says (through
// ncurses' libtinfo) for the terminal named by TERM; its size; writing to it.
//
// Where there is no entry, the sequences of xterm and its kin, which nearly
// every terminal understands. GNU screen's entry claims an alternate screen
// that screen ignores unless it is configured to keep one, and screen holds
// a lone Esc back for as long as the mouse is reported: inside screen, the
// box does without both, and without the mouse wherever screen is on the
// way to the user. mosh has one screen, though its TERM says xterm.
#include "internal.h"

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <term.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace {

// What tputs() gives, collected: it calls back a character at a time.
std::string *collected = nullptr;
int collect(int c)
{
    *collected += static_cast<char>(c);
    return c;
}

// A string of the entry as the terminal is to get it: through the library's
// own output function, which turns the delays the entry asks for ("$<50>")
// into padding at the terminal's speed. Empty where the entry has none.
std::string string_cap(const char *name)
{
    const char *value = tigetstr(name);
    std::string out;
    if (value == nullptr || value == reinterpret_cast<char *>(-1))
        return out;
    collected = &out;
    tputs(value, 1, collect);
    collected = nullptr;
    return out;
}

// Writes what it can of bytes until the deadline (a CLOCK_MONOTONIC time
// in milliseconds, or -1 for none); false when not all of it went out.
bool write_until(int fd, std::string_view bytes, long long deadline)
{
    bool refused = false; // room was said to be there, and none was
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
            refused = false;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || errno != EAGAIN)
            return false;
        // A descriptor that does not block: wait until there is room. A
        // terminal whose output is stopped says there is and takes nothing:
        // wait a little then, rather than spin.
        int timeout = -1;
        if (deadline >= 0) {
            timeout = time_left(deadline);
            if (timeout == 0)
                return false;
        }
        if (refused) {
            const timespec moment = {0, 10 * 1000000L};
            nanosleep(&moment, nullptr);
        }
        pollfd room = {fd, POLLOUT, 0};
        if (poll(&room, 1, timeout) == 0)
            return false;
        refused = true;
    }
    return true;
}

// The parent of a process, and its name (its command, cut to 15 bytes),
// from /proc; 0 where they cannot be read.
long parent_of(long pid, std::string *name)
{
    char path[32], stat[512];
    snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    FILE *f = fopen(path, "re");
    if (!f)
        return 0;
    size_t n = fread(stat, 1, sizeof stat - 1, f);
    fclose(f);
    stat[n] = '\0';
    // "pid (name) state ppid ...", where the name may hold anything.
    const char *name_start = strchr(stat, '('), *after_name = strrchr(stat, ')');
    if (!name_start || !after_name || after_name < name_start || strlen(after_name) < 4)
        return 0;
    name->assign(name_start + 1, after_name);
    return strtol(after_name + 4, nullptr, 10); // past ") S ", the state
}

} // namespace

bool write_all(int fd, std::string_view bytes)
{
    return write_until(fd, bytes, -1);
}

bool write_within(int fd, std::string_view bytes, int milliseconds)
{
    return write_until(fd, bytes, monotonic_ms() + milliseconds);
}

void terminal_size(int fd, int &cols, int &rows)
{
    winsize size = {};
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        cols = size.ws_col;
        rows = size.ws_row;
    } else {
        cols = 80;
        rows = 24;
    }
}

std::string cursor_to(int row, int column)
{
    return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

std::string paint_cells(int top, int left, int width, int height)
{
    std::string out;
    for (int y = top; y < top + height; y++)
        out += cursor_to(y, left) + std::string(static_cast<size_t>(std::max(width, 0)), ' ');
    return out;
}

bool terminal_is_dumb()
{
    const char *term = getenv("TERM");
    return term && strcmp(term, "dumb") == 0;
}

TerminalCaps caps_for(const char *term, Nearest nearest, bool screen_between)
{
    TerminalCaps caps;
    int error = 0;
    if (term && *term && setupterm(term, STDOUT_FILENO, &error) == 0) {
        // Each of a pair, or neither.
        auto pair = [](std::string &on, std::string &off, const char *on_name,
                       const char *off_name) {
            on = string_cap(on_name);
            off = string_cap(off_name);
            // tputs fills the strings through its callback, which cppcheck
            // does not follow.
            // cppcheck-suppress knownConditionTrueFalse
            if (on.empty() || off.empty()) {
                on.clear();
                off.clear();
            }
        };
        pair(caps.enter_alternate, caps.leave_alternate, "smcup", "rmcup");
        pair(caps.hide_cursor, caps.show_cursor, "civis", "cnorm");
        std::string sc, rc;
        pair(sc, rc, "sc", "rc");
        if (!sc.empty()) {
            caps.save_position = sc;
            caps.restore_position = rc;
        }
        caps.colours = std::max(tigetnum("colors"), 0);
        caps.back_colour_erase = tigetflag("bce") > 0;
        // Nothing of the entry is kept: the process holds no terminfo data.
        del_curterm(cur_term);
        cur_term = nullptr;
    }
    if (nearest != Nearest::terminal) {
        caps.enter_alternate.clear();
        caps.leave_alternate.clear();
    }
    // screen holds a lone Esc back while the mouse is reported, whoever
    // asked for it: a tmux inside screen passes the request on.
    if (nearest == Nearest::screen || screen_between)
        caps.mouse = false;
    return caps;
}

Nearest nearest_terminal()
{
    // STY is screen's ("pid.tty.host"), TMUX tmux's ("socket,pid,session"),
    // and each passes the other's on: screen in tmux and tmux in screen
    // both have both. mosh sets neither, but its server is a forebear, and
    // it sets NCURSES_NO_UTF8_ACS. The nearest is the one whose server is
    // the nearest forebear; in doubt, screen, whose way (no alternate
    // screen, no mouse) serves tmux too.
    const char *sty = getenv("STY"), *tmux = getenv("TMUX");
    const char *comma = tmux ? strchr(tmux, ',') : nullptr;
    long screen_pid = sty ? strtol(sty, nullptr, 10) : -1,
         tmux_pid = comma ? strtol(comma + 1, nullptr, 10) : -1;
    std::string name;
    for (long pid = getppid(), parent; pid > 1; pid = parent) {
        if (pid == screen_pid)
            return Nearest::screen;
        if (pid == tmux_pid)
            return Nearest::terminal;
        parent = parent_of(pid, &name);
        if (name == "mosh-server")
            return Nearest::mosh;
    }
    if (sty)
        return Nearest::screen;
    if (!tmux && getenv("NCURSES_NO_UTF8_ACS"))
        return Nearest::mosh;
    return Nearest::terminal;
}

const TerminalCaps &terminal_caps()
{
    // Looked up again only when the environment names another terminal.
    static std::string term = "\n";
    static Nearest nearest = Nearest::terminal;
    static bool screen_between = false;
    static TerminalCaps caps;
    const char *now = getenv("TERM");
    Nearest nearest_now = nearest_terminal();
    bool screen_now = getenv("STY") != nullptr;
    if (term != (now ? now : "") || nearest != nearest_now || screen_between != screen_now) {
        term = now ? now : "";
        nearest = nearest_now;
        screen_between = screen_now;
        caps = caps_for(term.c_str(), nearest, screen_between);
    }
    return caps;
}
