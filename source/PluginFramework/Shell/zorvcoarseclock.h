// The kernel's coarse monotonic clock, in microseconds: a few instructions
// to read (no system call), so a block can afford it; it moves in ticks of a
// few milliseconds (coarseTickMicroseconds, read once: call it before a
// block may, so that no block meets the first read's guard).
#pragma once

#include <algorithm>
#include <cstdint>
#include <ctime>

inline int64_t coarseMicroseconds()
{
    // Filled by the call (which cannot fail for this clock): no zeroing.
    timespec t;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return (int64_t)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

inline int64_t coarseTickMicroseconds()
{
    static const int64_t s_nTick = [] {
        timespec t{};
        clock_getres(CLOCK_MONOTONIC_COARSE, &t);
        return std::max<int64_t>(1000, (int64_t)t.tv_sec * 1000000 + t.tv_nsec / 1000);
    }();
    return s_nTick;
}
