// What the instruction-counting and instance benchmarks share: the one
// function whose inside callgrind counts (bench/callgrind.sh and
// bench/peers.sh collect only within bench_measured*), the thread's CPU time
// and the heap in use. One source file of a benchmark program includes it.
#pragma once

#include <malloc.h>
#include <time.h>

#include <climits>
#include <cstdlib>
#include <cstring>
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

// Writes nMiB of heap once and frees it without giving it back to the system,
// so that what is allocated next lands on pages already written. Creating an
// instance then costs its own work alone, without the first write to each of
// its pages, whose price is the machine's (the kernel's fault and, in a
// virtual machine, the hypervisor's), not the instrument's.
inline void premapHeap(size_t nMiB)
{
    const size_t nChunk = (size_t)16 << 20;
    // The largest threshold glibc takes: blocks of up to 32 MiB come from the
    // heap too; and nothing freed is trimmed.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    mallopt(M_TOP_PAD, 0);
    void* ptrChunks[64];
    size_t n = 0;
    for (; n < nMiB / 16 && n < 64; n++)
    {
        ptrChunks[n] = std::malloc(nChunk);
        if (ptrChunks[n] == nullptr)
            break;
        std::memset(ptrChunks[n], 1, nChunk);
    }
    while (n > 0)
        std::free(ptrChunks[--n]);
}
