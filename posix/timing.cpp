// Sleep, and the time that waits are measured on: a clock that does not
// jump.
#include "internal.h"
#include "windows.h"

#include <errno.h>
#include <time.h>

#include <climits>

extern "C" void Sleep(DWORD dwMilliseconds)
{
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += dwMilliseconds / 1000;
    deadline.tv_nsec += static_cast<long>(dwMilliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec++;
        deadline.tv_nsec -= 1000000000L;
    }
    // The terminal's late replies, read meanwhile.
    settle_terminal(monotonic_ms() + dwMilliseconds);
    // A signal that interrupts the wait does not shorten it.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

long long monotonic_ms()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

int time_left(long long deadline)
{
    long long left = deadline - monotonic_ms();
    return left <= 0 ? 0 : left > INT_MAX ? INT_MAX : static_cast<int>(left);
}
