// The time that waits are measured on: a clock that does not jump.
#include "internal.h"

#include <time.h>

#include <climits>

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
