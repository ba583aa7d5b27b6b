// The terminal: what it can do, as its terminfo entry says (through
// ncurses' libtinfo) for the terminal named by TERM; its size; writing to it.
//
// Where there is no entry, the sequences of xterm and its kin, which nearly
// every terminal understands. GNU screen's entry claims an alternate screen
// that screen ignores unless it is configured to keep one, and screen holds
// a lone Esc back for as long as the mouse is reported: inside screen, the
// box does without both.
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
            long long left = deadline - monotonic_ms();
            if (left <= 0)
                return false;
            timeout = static_cast<int>(left);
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

// The parent of a process, from /proc; 0 where it cannot be read.
long parent_of(long pid)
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
    const char *after_name = strrchr(stat, ')');
    if (!after_name || strlen(after_name) < 4)
        return 0;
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

std::string paint_cells(int top, int left, int width, int height)
{
    std::string out;
    for (int y = top; y < top + height; y++)
        out += "\x1b[" + std::to_string(y + 1) + ";" + std::to_string(left + 1) + "H" +
               std::string(static_cast<size_t>(std::max(width, 0)), ' ');
    return out;
}

bool terminal_is_dumb()
{
    const char *term = getenv("TERM");
    return term && strcmp(term, "dumb") == 0;
}

TerminalCaps caps_for(const char *term, bool in_screen)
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
    if (in_screen) {
        caps.enter_alternate.clear();
        caps.leave_alternate.clear();
        caps.mouse = false;
    }
    return caps;
}

bool in_gnu_screen()
{
    // STY is screen's ("pid.tty.host"), TMUX tmux's ("socket,pid,session"),
    // and each passes the other's on: screen in tmux and tmux in screen
    // both have both. The nearer is the one whose server started the
    // process's forebears; in doubt, screen, whose way (no alternate
    // screen, no mouse) serves tmux too.
    const char *sty = getenv("STY"), *tmux = getenv("TMUX");
    if (!sty)
        return false;
    if (!tmux)
        return true;
    const char *comma = strchr(tmux, ',');
    long screen_pid = strtol(sty, nullptr, 10),
         tmux_pid = comma ? strtol(comma + 1, nullptr, 10) : 0;
    for (long pid = getppid(); pid > 1; pid = parent_of(pid)) {
        if (pid == screen_pid)
            return true;
        if (pid == tmux_pid)
            return false;
    }
    return true;
}

const TerminalCaps &terminal_caps()
{
    // Looked up again only when the environment names another terminal.
    static std::string term = "\n";
    static bool in_screen = false;
    static TerminalCaps caps;
    const char *now = getenv("TERM");
    bool screen_now = in_gnu_screen();
    if (term != (now ? now : "") || in_screen != screen_now) {
        term = now ? now : "";
        in_screen = screen_now;
        caps = caps_for(term.c_str(), in_screen);
    }
    return caps;
}
