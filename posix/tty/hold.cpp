// The terminal taken from the console for the box, and given back as it was
// found: by the box once it is dismissed, and by a signal handler when the
// process is ended or stopped while the box is up.
#include "box.h"
#include "internal.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>

namespace {

// The terminal while the box holds it, where a signal handler can reach it.
// Handlers touch it with async-signal-safe calls only (write, tcsetattr,
// sigaction, sigprocmask, raise).
struct Held {
    int fd = -1;
    termios found, box_modes;
    // What takes the screen into the box and out of it. Changed only while
    // every signal is blocked, so that no handler reads it half changed.
    std::string enter, leave;
};
Held held;
// Set by the handlers, taken by the loop. Lock-free, so safe in a handler;
// read and cleared in one step, so that no signal is lost in between.
std::atomic<bool> in_box_modes{false}; // the terminal is the box's: to be given back
std::atomic<bool> resized{false};      // the box is to be drawn anew
std::atomic<bool> continued{false};    // back from a stop: taken again, drawn anew
static_assert(std::atomic<bool>::is_always_lock_free);

// What the box does with a signal while it is up. Any signal whose default
// action ends the process gives the terminal back first (the fatal ones too);
// a stop gives it back, and the box takes it again once continued.
const int ending_signals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,
                              SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE,
                              SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM,
                              SIGPROF, SIGIO,   SIGPWR,    SIGSYS};
const int stop_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

struct sigaction previous[NSIG];
bool ours[NSIG]; // a handler of the box's own is in place

// Async-signal-safe.
void give_back()
{
    if (!in_box_modes.exchange(false))
        return;
    write_all(held.fd, held.leave);
    tcsetattr(held.fd, TCSANOW, &held.found);
}

// Marked first, so that a signal that lands while the terminal is being
// taken gives back what was taken so far.
void take()
{
    in_box_modes = true;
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
    resized = true;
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

// Whether the process may use the terminal: it is in the foreground, or it
// would not be stopped for using it from the background (SIGTTOU ignored).
bool may_take(int fd)
{
    return tcgetpgrp(fd) == getpgrp() || !ours[SIGTTOU];
}

} // namespace

TerminalHold::TerminalHold(int fd, const termios &found, std::string enter, std::string leave)
{
    held.fd = fd;
    held.found = found;
    held.box_modes = found;
    // Keys one at a time, not echoed; Ctrl+C and the like still signal.
    held.box_modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    held.box_modes.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
    held.box_modes.c_cc[VMIN] = 1;
    held.box_modes.c_cc[VTIME] = 0;
    held.enter = std::move(enter);
    held.leave = std::move(leave);

    // Until all the handlers are in place, none runs.
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &outside_);
    install_handlers();
    // While waiting for a key, every signal the box handles comes through;
    // the others stay as the program had them.
    waiting_ = outside_;
    for (int signal = 1; signal < NSIG; signal++)
        if (ours[signal])
            sigdelset(&waiting_, signal);
    // While drawing, a resize waits for the wait (the box is drawn again
    // then); anything that ends or stops the process does not.
    sigset_t running = waiting_;
    sigaddset(&running, SIGWINCH);
    sigprocmask(SIG_SETMASK, &running, nullptr);
}

TerminalHold::~TerminalHold()
{
    // Given back once, with no handler to run meanwhile; then the program's
    // own handlers and mask.
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, nullptr);
    give_back();
    restore_handlers();
    close(held.fd);
    held.fd = -1;
    sigprocmask(SIG_SETMASK, &outside_, nullptr);
}

void TerminalHold::set_leave(std::string leave)
{
    sigset_t all, was;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &was);
    held.leave = std::move(leave);
    sigprocmask(SIG_SETMASK, &was, nullptr);
}

TerminalHold::Taking TerminalHold::take_when_due(bool first)
{
    if (!first && !continued.exchange(false))
        return Taking::not_due;
    while (!may_take(held.fd)) {
        if (tcsetattr(held.fd, TCSANOW, &held.found) != 0 && errno == EIO)
            return Taking::impossible;
        continued = false;
    }
    take();
    return Taking::taken;
}

bool TerminalHold::resized()
{
    return ::resized.exchange(false);
}

int TerminalHold::wait(bool lone_escape) const
{
    pollfd poll_tty = {held.fd, POLLIN, 0};
    timespec escape_wait = {0, 30 * 1000000L};
    return ppoll(&poll_tty, 1, lone_escape ? &escape_wait : nullptr, &waiting_);
}
