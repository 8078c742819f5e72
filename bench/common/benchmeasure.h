// What the instruction-counting and instance benchmarks share: the one
// function whose inside callgrind counts (bench/callgrind.sh and
// bench/peers.sh collect only within bench_measured*), the thread's CPU time
// and the heap in use. One source file of a benchmark program includes it.
#pragma once

#include <malloc.h>
#include <time.h>

#include <functional>

extern "C" __attribute__((noinline)) inline void bench_measured(const std::function<void()>& work)
{
    work();
    asm volatile("" ::: "memory");
}

// CPU seconds of the calling thread.
inline double threadSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

// Heap in use (main arena and mapped blocks), in MiB.
inline double heapMiB()
{
    struct mallinfo2 m = mallinfo2();
    return (double)(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}
