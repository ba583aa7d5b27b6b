// The keeper of the terminal, for the whole run: it takes the terminal for
// a box, holds it while the box is up, from one box to the next, and while
// the terminal still owes replies to the box's questions, and gives it back
// as it found it whenever the program goes back to its console (to colour
// it, clear it, run a command, sleep), and whatever ends or stops the
// process meanwhile (signals.cpp).
//
// Keys typed while a box is up are the box's, and those typed ahead as one
// box goes go to the next, when it follows at once. Keys typed while the
// program was at its console (before a box came, or while it slept) are
// not a box's: they are kept, and given back to the terminal's input with
// the terminal, for whoever reads it next (reader.cpp).
#include "internal.h"
#include "tty.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <climits>

namespace {

// The terminal while it is held, where a signal handler can reach it.
// Handlers touch it with async-signal-safe calls only.
struct Held {
    int fd = -1;
    termios found, box_modes;
    // What takes the screen into the box and out of it, while a box is up.
    // Changed only while every signal is blocked, so that no handler reads
    // it half changed.
    std::string enter, leave;
    // Taken while the process was not in the foreground (it does not stop
    // for that): its modes are given back wherever the process is.
    bool taken_in_background = false;
};
Held held;
// The terminal is in the box's modes, to be given back. Lock-free: the
// handlers read it.
std::atomic<bool> in_box_modes{false};
static_assert(std::atomic<bool>::is_always_lock_free);
// The keeper holds the terminal: it is open, and the handlers are ours.
bool holding = false;
// Keys typed now are a box's: one is up, or the last one has gone and
// nothing but the next has come since.
bool after_box = false;

// How long the screen's way back may take to go out. A terminal that does
// not read (a stalled link, output held by flow control) must not keep a
// process that is being ended from ending.
const int leave_wait_ms = 1000;

bool in_foreground(int fd)
{
    return tcgetpgrp(fd) == getpgrp();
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

// The modes as found, where the terminal is still the process's: when the
// process was stopped with others (a make or a script that runs it), the
// shell may have taken the terminal back already, and set its own. The
// terminal itself tells, as it makes the change: from the background, it
// refuses with SIGTTOU, let through for that to a handler that does
// nothing. (Taken from the background, SIGTTOU being ignored, the modes are
// given back from there.) Async-signal-safe.
void restore_modes()
{
    if (held.taken_in_background) {
        tcsetattr(held.fd, TCSANOW, &held.found);
        return;
    }
    struct sigaction refuse = {}, was;
    refuse.sa_handler = [](int) {};
    sigfillset(&refuse.sa_mask);
    sigaction(SIGTTOU, &refuse, &was);
    sigset_t only, mask;
    sigemptyset(&only);
    sigaddset(&only, SIGTTOU);
    sigprocmask(SIG_UNBLOCK, &only, &mask);
    tcsetattr(held.fd, TCSANOW, &held.found);
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    sigaction(SIGTTOU, &was, nullptr);
}

// The terminal given back: the screen at once, then, with the box's modes
// still keeping the terminal from echoing, the replies still owed (the
// second and a half they are waited for, at most) and the keys read with
// them, given back to its input; then its modes. Async-signal-safe: the
// handlers call it.
void give_back()
{
    if (!in_box_modes.exchange(false))
        return;
    write_within(held.fd, held.leave, leave_wait_ms);
    read_owed_replies(held.fd, LLONG_MAX, nullptr);
    give_back_keys(held.fd);
    restore_modes();
}

// The screen taken for a box. Keys typed while the program was at its
// console are not the box's: they are kept for the terminal's next reader.
// From now on, what is typed is the box's, and the next one's.
void enter_box()
{
    if (!after_box) {
        AllBlocked all;
        keep_waiting_keys(held.fd);
        after_box = true;
    }
    write_all(held.fd, held.enter);
}

// Marked first, so that a signal that ends the process while the terminal
// is being taken gives back what was taken so far.
void take(bool in_background)
{
    held.taken_in_background = in_background;
    in_box_modes = true;
    tcsetattr(held.fd, TCSANOW, &held.box_modes);
    enter_box();
}

// The handlers gone, the terminal closed: nothing of it is held.
void release()
{
    restore_handlers();
    close(held.fd);
    held.fd = -1;
    holding = false;
}

// Whatever way the program ends, the terminal as it was found.
void at_exit()
{
    console_turn(LLONG_MAX);
}

} // namespace

BoxHold::BoxHold(std::string enter, std::string leave)
{
    if (!holding) {
        termios found;
        int terminal = open_terminal(found);
        if (terminal < 0)
            return;
        held.fd = terminal;
        held.found = found;
        held.box_modes = found;
        // Keys one at a time, not echoed; Ctrl+C and the like still signal.
        // A carriage return still reads as a line feed: after a stop that
        // could not be caught (SIGSTOP), a shell that keeps the modes it
        // finds reads the next command right, though it is not echoed.
        held.box_modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
        held.box_modes.c_iflag &= ~static_cast<tcflag_t>(IXON | INLCR | IGNCR);
        held.box_modes.c_cc[VMIN] = 1;
        held.box_modes.c_cc[VTIME] = 0;
        // Writes wait in poll(), where a signal that ends the process comes
        // through, and the way back waits there for a while only. (This
        // descriptor is the keeper's own: nobody else's terminal changes.)
        fcntl(terminal, F_SETFL, fcntl(terminal, F_GETFL) | O_NONBLOCK);
        static bool registered = false;
        if (!registered)
            registered = atexit(at_exit) == 0;
        keys_can_be_given_back(); // looked up here, where a handler cannot be
        AllBlocked all;
        install_handlers(give_back);
        holding = true;
    }
    AllBlocked all;
    held.enter = std::move(enter);
    held.leave = std::move(leave);
    outside_ = all.caller();
    working_ = outside_;
    // What the loop acts on is held back but in the wait, so that none
    // lands between the check of what is due and the wait.
    for (int signal : {SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT, SIGWINCH})
        sigaddset(&working_, signal);
    fd_ = held.fd;
    all.leave_with(working_);
}

BoxHold::~BoxHold()
{
    if (fd_ < 0)
        return;
    {
        AllBlocked all;
        if (in_box_modes)
            write_within(held.fd, held.leave, leave_wait_ms);
        held.leave.clear();
    }
    sigprocmask(SIG_SETMASK, &outside_, nullptr);
}

void BoxHold::set_leave(std::string leave)
{
    AllBlocked all;
    held.leave = std::move(leave);
}

BoxHold::Due BoxHold::due(bool first)
{
    if (!first && !take_continued())
        return take_resized() ? Due::resized : Due::nothing;
    if (!first && in_box_modes) {
        // Continued, and nothing was given back: a continue alone, or after
        // a stop that could not be caught, where a shell may have set its
        // own modes meanwhile. Nothing of the console is kept again; the
        // modes are the box's again, in the foreground, and the box is
        // drawn again.
        if (!in_foreground(held.fd))
            return Due::nothing;
        tcsetattr(held.fd, TCSANOW, &held.box_modes);
        take_resized();
        return Due::continued;
    }
    if (first && in_box_modes) {
        // The terminal still in the box's modes, the last box's.
        take_resized();
        enter_box();
        return Due::taken;
    }
    // From the background, wait to be brought to the foreground: touching
    // the terminal stops the process (SIGTTOU) until it is continued, with
    // the stops let through for that while.
    while (stops_handled() && !in_foreground(held.fd)) {
        sigprocmask(SIG_SETMASK, &outside_, nullptr);
        int touched = tcsetattr(held.fd, TCSANOW, &held.found);
        int error = errno;
        sigprocmask(SIG_SETMASK, &working_, nullptr);
        if (touched != 0 && error == EIO)
            return Due::impossible;
    }
    take_continued();
    take_resized(); // drawn for the size it has now
    take(!in_foreground(held.fd));
    return Due::taken;
}

int BoxHold::wait(int timeout_ms) const
{
    pollfd poll_tty = {held.fd, POLLIN, 0};
    timespec timeout = {timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
    return ppoll(&poll_tty, 1, timeout_ms < 0 ? nullptr : &timeout, &outside_);
}

void console_turn(long long until)
{
    after_box = false;
    if (!holding)
        return;
    AllBlocked all;
    if (in_box_modes) {
        // Signals come through while it waits, as they would outside.
        keep_unread_keys();
        read_owed_replies(held.fd, until, &all.caller());
        if (in_box_modes && replies_owed())
            return;
    }
    give_back();
    release();
}
