// The system's calls that a block must never make, counted when the audio
// thread makes them inside the instrument (tests/common/hostrhythm.h). Delete
// is replaced too, so that allocation and release stay one pair (malloc and
// free) under the sanitizers.
#include "tests/common/hostrhythm.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>

namespace hostrhythm {

thread_local bool t_bInInstrument = false;
std::atomic<int> g_nAllocations{0};
std::atomic<int> g_nYields{0};
std::atomic<int> g_nSleeps{0};

} // namespace hostrhythm

extern "C" int sched_yield()
{
    if (hostrhythm::t_bInInstrument)
        hostrhythm::g_nYields++;
    return (int)syscall(SYS_sched_yield);
}

extern "C" int nanosleep(const struct timespec* ptrWant, struct timespec* ptrLeft)
{
    if (hostrhythm::t_bInInstrument)
        hostrhythm::g_nSleeps++;
    return (int)syscall(SYS_nanosleep, ptrWant, ptrLeft);
}

extern "C" int clock_nanosleep(clockid_t clock, int nFlags, const struct timespec* ptrWant, struct timespec* ptrLeft)
{
    if (hostrhythm::t_bInInstrument)
        hostrhythm::g_nSleeps++;
    // The system call sets errno; the library call answers the error.
    return syscall(SYS_clock_nanosleep, clock, nFlags, ptrWant, ptrLeft) == -1 ? errno : 0;
}

namespace {

void* allocate(size_t nSize)
{
    if (hostrhythm::t_bInInstrument)
        hostrhythm::g_nAllocations++;
    return std::malloc(nSize == 0 ? 1 : nSize);
}

} // namespace

void* operator new(size_t nSize)
{
    if (void* p = allocate(nSize))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t nSize)
{
    if (void* p = allocate(nSize))
        return p;
    throw std::bad_alloc();
}
void* operator new(size_t nSize, const std::nothrow_t&) noexcept { return allocate(nSize); }
void* operator new[](size_t nSize, const std::nothrow_t&) noexcept { return allocate(nSize); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
