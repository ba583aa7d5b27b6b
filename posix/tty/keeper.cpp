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
// the terminal, for whoever reads it next (reader.cpp), but where a key
// that flushes the terminal's input (Ctrl+C, Ctrl+\, Ctrl+Z) ended or
// stopped the program: what was typed before it is dropped, as the
// terminal drops what waits in its queue. Once the terminal is given back,
// its input holds what it would have held had the program never read it.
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
    // What takes the screen into the box and out of it, while a box is up,
    // and whether the box has clicks reported. Changed only while every
    // signal is blocked, so that no handler reads it half changed.
    std::string enter, leave;
    bool clicks = false;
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
// Clicks have been reported since the terminal was taken.
bool clicks_reported = false;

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
// nothing. Async-signal-safe.
void restore_modes()
{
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

// Clicks reported until the box's screen was left may still be on their
// way: the terminal sends them until it has read that they are no longer
// wanted. Where it answers device attributes, it is asked for them once
// more as the program goes back to its console, and what comes before the
// answer is read with the replies owed, so that no click is left for the
// terminal's next reader. (Not when a signal ends or stops the program: the
// shell may be taking the terminal back already, as it does from a make or
// a script that runs the program, and the answer would be the shell's.)
void confirm_clicks_stopped()
{
    if (!clicks_reported || !terminal_answers())
        return;
    clicks_reported = false;
    owe(0, nullptr, 0);
    write_within(held.fd, "\x1b[c", leave_wait_ms);
    questions_sent();
}

// The terminal given back: the screen at once, then, with the box's modes
// still keeping the terminal from echoing, the replies still owed (the
// second and a half they are waited for, at most) and the keys read with
// them, given back to its input; then its modes. Where a key that flushes
// the terminal's input ended or stopped the program (`flushed`), the keys
// typed before it are dropped. Async-signal-safe: the handlers call it.
void give_back(bool flushed)
{
    if (!in_box_modes.exchange(false))
        return;
    if (flushed && !(held.found.c_lflag & NOFLSH))
        drop_keys();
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
    if (held.clicks)
        clicks_reported = true;
    write_all(held.fd, held.enter);
}

// Marked first, so that a signal that ends the process while the terminal
// is being taken gives back what was taken so far.
void take()
{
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

// Whether the process can be stopped for its terminal: not where whoever
// started it blocked or ignored SIGTTOU.
bool stoppable(const sigset_t &mask)
{
    return stops_handled() && !sigismember(&mask, SIGTTOU);
}

} // namespace

BoxHold::BoxHold(std::string enter, std::string leave, bool clicks)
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
        AllBlocked all;
        install_handlers(give_back);
        holding = true;
    }
    AllBlocked all;
    held.enter = std::move(enter);
    held.leave = std::move(leave);
    held.clicks = clicks;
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
    const bool continued = take_continued();
    if (in_box_modes && in_foreground(held.fd)) {
        if (first) {
            // The terminal still in the box's modes, the last box's.
            take_resized();
            enter_box();
            return Due::taken;
        }
        if (!continued)
            return take_resized() ? Due::resized : Due::nothing;
        // Continued, and nothing was given back: a continue alone, or after
        // a stop that could not be caught, where a shell may have set its
        // own modes meanwhile. Nothing of the console is kept again; the
        // modes are the box's again, and the box is drawn again.
        tcsetattr(held.fd, TCSANOW, &held.box_modes);
        take_resized();
        return Due::continued;
    }
    // In the background with the terminal in the box's modes: stopped by a
    // signal that could not be caught, then continued there (bg). The shell
    // has taken the terminal, with modes of its own: it is the shell's, and
    // nothing is written to it nor set on it from here.
    in_box_modes = false;
    // From the background, wait to be brought to the foreground. Where the
    // process can be stopped for its terminal, touching the terminal stops
    // it (SIGTTOU) until it is continued, with the stops let through for
    // that while; a process that nothing can continue (its group orphaned)
    // gets EIO, and no box. Where it cannot (whoever started it blocked or
    // ignored SIGTTOU), it looks again four times a second, touching
    // nothing.
    while (!in_foreground(held.fd)) {
        if (tcgetpgrp(held.fd) < 0)
            return Due::impossible; // no longer the controlling terminal
        sigprocmask(SIG_SETMASK, &outside_, nullptr);
        int touched = 0, error = 0;
        if (stoppable(outside_)) {
            touched = tcsetattr(held.fd, TCSANOW, &held.found);
            error = errno;
        } else {
            const timespec quarter = {0, 250 * 1000000L};
            nanosleep(&quarter, nullptr);
        }
        sigprocmask(SIG_SETMASK, &working_, nullptr);
        if (touched != 0 && error == EIO)
            return Due::impossible;
    }
    take_continued();
    take_resized(); // drawn for the size it has now
    take();
    return Due::taken;
}

bool BoxHold::in_background() const
{
    pid_t group = tcgetpgrp(fd_);
    return group >= 0 && group != getpgrp();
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
        confirm_clicks_stopped();
        read_owed_replies(held.fd, until, &all.caller());
        if (in_box_modes && replies_owed())
            return;
    }
    give_back(false);
    release();
}
