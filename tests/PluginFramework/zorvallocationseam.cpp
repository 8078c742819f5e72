/*
 * Replaces the test binary's global new and delete with malloc/free versions that can be told to
 * fail. zorvFailAllocationsAfter sets shared atomic counters. Each allocation attempt of at least
 * the minimum size first uses up a skip, then a failure. A failed attempt calls the new-handler
 * and retries, or else throws or returns null.
 */
#include "tests/PluginFramework/zorvallocationseam.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<int> g_nSkips{0};
std::atomic<int> g_nFailures{0};
std::atomic<size_t> g_nMinimumSize{0};

// One attempt: true when this attempt is to fail.
bool failThisAttempt(size_t nSize)
{
    if (nSize < g_nMinimumSize.load())
        return false;
    int nSkip = g_nSkips.load();
    while (nSkip > 0) {
        if (g_nSkips.compare_exchange_weak(nSkip, nSkip - 1))
            return false;
    }
    int n = g_nFailures.load();
    while (n > 0) {
        if (g_nFailures.compare_exchange_weak(n, n - 1))
            return true;
    }
    return false;
}

void* allocate(size_t nSize, bool bThrow)
{
    // Size zero becomes one byte, so new(0) still returns a distinct non-null pointer.
    if (nSize == 0)
        nSize = 1;
    for (;;) {
        void* ptr = failThisAttempt(nSize) ? NULL : std::malloc(nSize);
        if (ptr != NULL)
            return ptr;
        std::new_handler handler = std::get_new_handler();
        if (handler == NULL) {
            if (bThrow)
                throw std::bad_alloc();
            return NULL;
        }
        handler();
    }
}

} // namespace

void zorvFailAllocations(int nCount, size_t nMinimumSize)
{
    zorvFailAllocationsAfter(0, nCount, nMinimumSize);
}

void zorvFailAllocationsAfter(int nSkip, int nCount, size_t nMinimumSize)
{
    // Failures are cleared before the other settings change, so an allocation running meanwhile
    // cannot take old failures under the new size and skip settings.
    g_nFailures = 0;
    g_nMinimumSize = nMinimumSize;
    g_nSkips = nSkip;
    g_nFailures = nCount;
}

int zorvPendingAllocationFailures()
{
    return g_nFailures.load();
}

// Replacements of the global allocation functions for this test binary.
// Delete is replaced too, so that allocation and release stay one pair
// (malloc and free) under AddressSanitizer.
void* operator new(size_t nSize) { return allocate(nSize, true); }
void* operator new[](size_t nSize) { return allocate(nSize, true); }
// The catch is needed because a new-handler may throw, and this form must not throw.
void* operator new(size_t nSize, const std::nothrow_t&) noexcept
{
    try {
        return allocate(nSize, false);
    } catch (...) {
        return NULL;
    }
}
void* operator new[](size_t nSize, const std::nothrow_t&) noexcept
{
    try {
        return allocate(nSize, false);
    } catch (...) {
        return NULL;
    }
}
void operator delete(void* ptr) noexcept { std::free(ptr); }
void operator delete[](void* ptr) noexcept { std::free(ptr); }
void operator delete(void* ptr, size_t) noexcept { std::free(ptr); }
void operator delete[](void* ptr, size_t) noexcept { std::free(ptr); }
void operator delete(void* ptr, const std::nothrow_t&) noexcept { std::free(ptr); }
void operator delete[](void* ptr, const std::nothrow_t&) noexcept { std::free(ptr); }
