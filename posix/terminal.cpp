// The terminal: what it can do, as its terminfo entry says (through
// ncurses' libtinfo) for the terminal named by TERM; its size; writing to it.
//
// Where there is no entry, the sequences of xterm and its kin, which nearly
// every terminal understands. GNU screen's entry claims an alternate screen
// that screen ignores unless it is configured to keep one: screen is known
// by the STY it sets, and given none.
#include "internal.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace {

const char *string_cap(const char *name)
{
    char *value = tigetstr(name);
    return value == nullptr || value == reinterpret_cast<char *>(-1) ? nullptr : value;
}

} // namespace

bool write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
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
        const char *smcup = string_cap("smcup"), *rmcup = string_cap("rmcup");
        caps.enter_alternate = smcup && rmcup ? smcup : "";
        caps.leave_alternate = smcup && rmcup ? rmcup : "";
        const char *civis = string_cap("civis"), *cnorm = string_cap("cnorm");
        caps.hide_cursor = civis && cnorm ? civis : "";
        caps.show_cursor = civis && cnorm ? cnorm : "";
        const char *sc = string_cap("sc"), *rc = string_cap("rc");
        caps.save_position = sc && rc ? sc
                                      : "\x1b"
                                        "7";
        caps.restore_position = sc && rc ? rc
                                         : "\x1b"
                                           "8";
        caps.colours = std::max(tigetnum("colors"), 0);
        caps.back_colour_erase = tigetflag("bce") > 0;
        // Given back: nothing of the entry is kept.
        del_curterm(cur_term);
        cur_term = nullptr;
    }
    if (in_screen) {
        caps.enter_alternate.clear();
        caps.leave_alternate.clear();
    }
    return caps;
}

const TerminalCaps &terminal_caps()
{
    // Looked up again only when the environment names another terminal.
    static std::string term = "\n";
    static bool in_screen = false;
    static TerminalCaps caps;
    const char *now = getenv("TERM");
    bool screen_now = getenv("STY") != nullptr;
    if (term != (now ? now : "") || in_screen != screen_now) {
        term = now ? now : "";
        in_screen = screen_now;
        caps = caps_for(term.c_str(), in_screen);
    }
    return caps;
}
