// The signals while the terminal is held. A signal that ends the process
// gives the terminal back first, then ends the process by its own default
// action, with its own status; a stop gives it back, then stops. Continues
// and resizes only leave a mark for the box's loop, which acts on them
// where it waits (the loop, not the handler, takes the terminal again).
#include "tty.h"

#include <errno.h>

#include <atomic>

namespace {

// Any signal whose default action ends the process (the fatal ones too).
const int ending_signals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,
                              SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE,
                              SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM,
                              SIGPROF, SIGIO,   SIGPWR,    SIGSYS};
const int stop_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

void (*giving_back)(bool flushed) = nullptr;
struct sigaction previous[NSIG];
bool ours[NSIG]; // a handler of ours is in place

// Set by the handlers, taken by the loop. Lock-free, so safe in a handler;
// read and cleared in one step, so that no signal is lost in between.
std::atomic<bool> was_resized{false};
std::atomic<bool> was_continued{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void default_action(int signal)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigaction(signal, &action, nullptr);
}

void handle(int signal, void (*handler)(int, siginfo_t *, void *))
{
    struct sigaction action = {};
    action.sa_sigaction = handler;
    // Nothing else of ours runs inside a handler; and what the program was
    // doing (writing its console) goes on where it was.
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    sigaction(signal, &action, nullptr);
}

void set_mask(int how, int signal)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(how, &set, nullptr);
}

// Whether the signal came from a key typed on the terminal (Ctrl+C, Ctrl+\,
// Ctrl+Z), which flushes what waits in the terminal's input unless its
// modes say NOFLSH, rather than from kill() or a hang-up. (Linux sends the
// terminal's signals from the kernel; elsewhere they may not say so, and
// nothing is taken for flushed.)
bool from_a_flushing_key(int signal, const siginfo_t *info)
{
    return (signal == SIGINT || signal == SIGQUIT || signal == SIGTSTP) && info &&
           info->si_code == SI_KERNEL;
}

// (The handler's signature is sigaction's: nothing of it can be const.)
// cppcheck-suppress constParameterCallback
void on_ending(int signal, siginfo_t *info, void *)
{
    giving_back(from_a_flushing_key(signal, info));
    default_action(signal);
    // Delivered as soon as this handler returns; a fault comes back at once
    // on its own.
    raise(signal);
}

void on_resize(int, siginfo_t *, void *)
{
    was_resized = true;
}

// Ctrl+Z, or a background read or write of the terminal: stopped by the
// signal's own default action, so that the shell says why.
// (The handler's signature is sigaction's: nothing of it can be const.)
// cppcheck-suppress constParameterCallback
void on_stop(int signal, siginfo_t *info, void *)
{
    int saved_errno = errno;
    giving_back(from_a_flushing_key(signal, info));
    default_action(signal);
    set_mask(SIG_UNBLOCK, signal);
    raise(signal); // stopped here until continued
    // cppcheck-suppress unreachableCode ; raise() returns once continued
    set_mask(SIG_BLOCK, signal);
    handle(signal, on_stop);
    was_continued = true;
    errno = saved_errno;
}

// Continued after a stop that could not be caught (SIGSTOP): the shell may
// have set the terminal's modes to its own meanwhile.
void on_continue(int, siginfo_t *, void *)
{
    was_continued = true;
}

} // namespace

void install_handlers(void (*give_back)(bool flushed))
{
    giving_back = give_back;
    auto install = [](int signal, void (*handler)(int, siginfo_t *, void *), bool even_if_ignored) {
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
    was_continued = false;
    was_resized = false;
}

void restore_handlers()
{
    for (int signal = 1; signal < NSIG; signal++) {
        if (ours[signal])
            sigaction(signal, &previous[signal], nullptr);
        ours[signal] = false;
    }
}

bool stops_handled()
{
    return ours[SIGTTOU];
}

bool take_continued()
{
    return was_continued.exchange(false);
}

bool take_resized()
{
    return was_resized.exchange(false);
}
