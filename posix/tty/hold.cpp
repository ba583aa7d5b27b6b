// The terminal's modes and the signals while the box holds it: taken from
// the console for the box, and given back as they were found, by the box
// once it is gone (once the replies the terminal owes are in), and by a
// signal handler when the process is ended or stopped meanwhile.
#include "box.h"
#include "internal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <climits>

namespace {

// The terminal while the box holds it, where a signal handler can reach it.
// Handlers touch it with async-signal-safe calls only (read, write, poll,
// ppoll, clock_gettime, tcsetattr, sigaction, sigprocmask, raise).
struct Held {
    int fd = -1;
    termios found, box_modes;
    // What takes the screen into the box and out of it. Changed only while
    // every signal is blocked, so that no handler reads it half changed.
    std::string enter, leave;
    // Taken while the process was not in the foreground (it does not stop
    // for that): its modes are given back wherever the process is.
    bool taken_in_background = false;
};
Held held;
// Set by the handlers, taken by the loop. Lock-free, so safe in a handler;
// read and cleared in one step, so that no signal is lost in between.
std::atomic<bool> in_box_modes{false}; // the terminal is the box's: to be given back
std::atomic<bool> was_resized{false};  // the box is to be drawn anew
std::atomic<bool> continued{false};    // back from a stop: taken again, drawn anew
static_assert(std::atomic<bool>::is_always_lock_free);
// The box is gone, and the terminal still owes it replies: kept from echoing
// them, with the handlers in place, until they are in (settle_terminal()).
bool settling = false;

// What the box does with a signal while it is up. Any signal whose default
// action ends the process gives the terminal back first (the fatal ones too);
// a stop gives it back, and the box takes it again once continued.
const int ending_signals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,
                              SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE,
                              SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM,
                              SIGPROF, SIGIO,   SIGPWR,    SIGSYS};
const int stop_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU};
// What the loop acts on: held back but in the wait.
const int loop_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT, SIGWINCH};

// How long the screen's way back may take to go out. A terminal that does
// not read (a stalled link, output held by flow control) must not keep a
// process that is being ended from ending.
const int leave_wait_ms = 1000;

struct sigaction previous[NSIG];
bool ours[NSIG]; // a handler of the box's own is in place

// Async-signal-safe.
void give_back()
{
    if (!in_box_modes.exchange(false))
        return;
    // Replies still owed, read while the box's modes keep them from being
    // echoed: none reaches the shell.
    read_owed_replies(held.fd, LLONG_MAX, nullptr);
    // The box's screen, cursor and mouse state are the box's to undo, always.
    write_within(held.fd, held.leave, leave_wait_ms);
    // The modes only while the terminal is still the process's: when the
    // process was stopped with others (a make or a script that runs it),
    // the shell may have taken the terminal back already, and set its own.
    // The terminal itself tells, as it makes the change: from the
    // background, it refuses with SIGTTOU, let through for that to a handler
    // that does nothing. (Taken from the background, SIGTTOU being ignored,
    // the modes are given back from there.)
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

// Marked first, so that a signal that ends the process while the terminal
// is being taken gives back what was taken so far.
void take(bool in_background)
{
    held.taken_in_background = in_background;
    in_box_modes = true;
    // Keys typed before the box was there are not for it.
    tcsetattr(held.fd, TCSAFLUSH, &held.box_modes);
    write_all(held.fd, held.enter);
}

void default_action(int signal)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigaction(signal, &action, nullptr);
}

void handle(int signal, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    // Nothing else of ours runs inside a handler.
    sigfillset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

void set_mask(int how, int signal)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(how, &set, nullptr);
}

// A signal that ends the process: the terminal is given back, then the
// signal ends the process by its default action, with its own status.
void on_ending(int signal)
{
    give_back();
    default_action(signal);
    // Delivered as soon as this handler returns; a fault comes back at once
    // on its own.
    raise(signal);
}

void on_resize(int)
{
    was_resized = true;
}

// Ctrl+Z, or a background read or write of the terminal: the terminal is
// given back, then the process stops, by the signal's own default action,
// so that the shell says why. Once continued, the loop takes the terminal
// again, and only in the foreground: not here.
void on_stop(int signal)
{
    int saved_errno = errno;
    give_back();
    default_action(signal);
    set_mask(SIG_UNBLOCK, signal);
    raise(signal); // stopped here until continued
    // cppcheck-suppress unreachableCode ; raise() returns once continued
    set_mask(SIG_BLOCK, signal);
    handle(signal, on_stop);
    continued = true;
    errno = saved_errno;
}

// Continued after a stop that could not be caught (SIGSTOP): the shell may
// have set the terminal's modes to its own meanwhile.
void on_continue(int)
{
    continued = true;
}

void install_handlers()
{
    auto install = [](int signal, void (*handler)(int), bool even_if_ignored) {
        sigaction(signal, nullptr, &previous[signal]);
        // A signal the process was started to ignore stays ignored, and one
        // it handles itself stays its own.
        if (previous[signal].sa_handler != SIG_DFL && !even_if_ignored)
            return;
        handle(signal, handler);
        ours[signal] = true;
    };
    for (int signal : ending_signals)
        install(signal, on_ending, false);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; signal++)
        install(signal, on_ending, false);
    for (int signal : stop_signals)
        install(signal, on_stop, false);
    install(SIGCONT, on_continue, true);
    install(SIGWINCH, on_resize, true);
}

void restore_handlers()
{
    for (int signal = 1; signal < NSIG; signal++) {
        if (ours[signal])
            sigaction(signal, &previous[signal], nullptr);
        ours[signal] = false;
    }
}

bool in_foreground(int fd)
{
    return tcgetpgrp(fd) == getpgrp();
}

// The handlers gone, the terminal closed: nothing of the box is left.
void release()
{
    restore_handlers();
    close(held.fd);
    held.fd = -1;
}

} // namespace

TerminalHold::TerminalHold(int fd, const termios &found, std::string enter, std::string leave)
{
    held.fd = fd;
    held.found = found;
    held.box_modes = found;
    // Keys one at a time, not echoed; Ctrl+C and the like still signal. A
    // carriage return still reads as a line feed: after a stop that could
    // not be caught (SIGSTOP), a shell that keeps the modes it finds reads
    // the next command right, though it is not echoed.
    held.box_modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    held.box_modes.c_iflag &= ~static_cast<tcflag_t>(IXON | INLCR | IGNCR);
    held.box_modes.c_cc[VMIN] = 1;
    held.box_modes.c_cc[VTIME] = 0;
    held.enter = std::move(enter);
    held.leave = std::move(leave);
    // Writes wait in poll(), where a signal that ends the process comes
    // through, and the way back waits there for a while only. (This
    // descriptor is the box's own: nobody else's terminal changes.)
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    {
        // Until all the handlers are in place, none runs.
        AllBlocked all;
        install_handlers();
        outside_ = all.caller();
    }
    working_ = outside_;
    for (int signal : loop_signals)
        sigaddset(&working_, signal);
    sigprocmask(SIG_SETMASK, &working_, nullptr);
}

TerminalHold::~TerminalHold()
{
    {
        // With no handler to run meanwhile: the screen given back at once,
        // the modes once nothing more is owed.
        AllBlocked all;
        if (in_box_modes)
            write_within(held.fd, held.leave, leave_wait_ms);
        held.leave.clear();
        if (in_box_modes && replies_owed()) {
            settling = true;
        } else {
            give_back();
            release();
        }
    }
    sigprocmask(SIG_SETMASK, &outside_, nullptr);
}

void TerminalHold::set_leave(std::string leave)
{
    AllBlocked all;
    held.leave = std::move(leave);
}

TerminalHold::Due TerminalHold::due(bool first)
{
    if (!first && !continued.exchange(false))
        return was_resized.exchange(false) ? Due::resized : Due::nothing;
    if (!first && in_box_modes) {
        // Continued, and nothing was given back: a continue alone, or after
        // a stop that could not be caught, where a shell may have set its
        // own modes meanwhile. Nothing of the console is kept again; the
        // modes are the box's again, in the foreground, and the box is
        // drawn again.
        if (!in_foreground(held.fd))
            return Due::nothing;
        tcsetattr(held.fd, TCSANOW, &held.box_modes);
        was_resized = false;
        return Due::continued;
    }
    // From the background, wait to be brought to the foreground: touching
    // the terminal stops the process (SIGTTOU) until it is continued, with
    // the stops let through for that while.
    bool stops_on_background = ours[SIGTTOU];
    while (stops_on_background && !in_foreground(held.fd)) {
        sigprocmask(SIG_SETMASK, &outside_, nullptr);
        int touched = tcsetattr(held.fd, TCSANOW, &held.found);
        int error = errno;
        sigprocmask(SIG_SETMASK, &working_, nullptr);
        if (touched != 0 && error == EIO)
            return Due::impossible;
    }
    continued = false;
    was_resized = false; // drawn for the size it has now
    take(!in_foreground(held.fd));
    return Due::taken;
}

int TerminalHold::wait(int timeout_ms) const
{
    pollfd poll_tty = {held.fd, POLLIN, 0};
    timespec timeout = {timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
    return ppoll(&poll_tty, 1, timeout_ms < 0 ? nullptr : &timeout, &outside_);
}

void settle_terminal(long long until)
{
    if (!settling)
        return;
    AllBlocked all;
    if (in_box_modes) {
        // Signals come through while it waits, as they would outside.
        read_owed_replies(held.fd, until, &all.caller());
        if (in_box_modes && replies_owed())
            return;
    }
    give_back();
    release();
    settling = false;
}
