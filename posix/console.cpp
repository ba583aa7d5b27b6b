// The console: standard output, its colours and "cls", which erases with
// the colours in force (colours.cpp), as a Windows console fills with its
// current attribute.
#include "internal.h"
#include "windows.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <climits>

namespace {

const HANDLE stdout_handle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(STDOUT_FILENO + 1));

void ignore_signal(int) {}

// Before main: make sure the standard descriptors are open, so that nothing
// opened later (the terminal, a display connection) lands on one of them
// and takes output meant for a closed one. And let a write to a pipe with no
// reader fail, as it does on Windows, instead of killing the process: a
// handler rather than SIG_IGN, so that a command started by system() gets
// the default back.
__attribute__((constructor)) void start_up()
{
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            int null = open("/dev/null", O_RDWR);
            if (null >= 0 && null != fd) {
                dup2(null, fd);
                close(null);
            }
        }
    }
    struct sigaction action = {};
    action.sa_handler = ignore_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &action, nullptr);
}

} // namespace

std::string clear_screen(int fd)
{
    std::string clear = console_coloured() ? console_sgr() : "";
    if (terminal_caps().back_colour_erase || !console_coloured()) {
        // Erase the screen and the scrollback in the colours in force.
        clear += "\x1b[2J\x1b[3J";
    } else {
        // A terminal that erases in its default colours: every cell is
        // written, in the colours in force.
        int cols, rows;
        terminal_size(fd, cols, rows);
        clear += "\x1b[3J" + paint_cells(0, 0, cols, rows);
    }
    return clear + "\x1b[H";
}

bool console_is_terminal()
{
    return isatty(STDOUT_FILENO) && !terminal_is_dumb();
}

extern "C" HANDLE GetStdHandle(DWORD nStdHandle)
{
    return nStdHandle == STD_OUTPUT_HANDLE ? stdout_handle : INVALID_HANDLE_VALUE;
}

extern "C" BOOL SetConsoleTextAttribute(HANDLE hConsoleOutput, WORD wAttributes)
{
    console_turn(monotonic_ms());
    if (hConsoleOutput != stdout_handle || !console_is_terminal())
        return FALSE;
    // What was written before keeps the colours it was written in.
    fflush(stdout);
    if (!write_all(STDOUT_FILENO, attribute_sgr(wAttributes)))
        return FALSE;
    set_console_attribute(wAttributes);
    return TRUE;
}

// The program's system() (linked with --wrap=system, which gives these two
// their names): the command interpreter's built-in "cls" here, anything else
// to the C library's.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" int __real_system(const char *command);
extern "C" int __wrap_system(const char *command)
{
    if (command && strcmp(command, "cls") == 0) {
        console_turn(monotonic_ms());
        fflush(stdout);
        if (console_is_terminal())
            write_all(STDOUT_FILENO, clear_screen(STDOUT_FILENO));
        return 0;
    }
    // Another command gets the terminal as it was found, whatever it is
    // still owed.
    console_turn(LLONG_MAX);
    return __real_system(command);
}
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
