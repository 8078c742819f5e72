// Guarded allocation of the lookup server's tables (internal to the server).
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "PluginFramework/zorvmemoryguard.h"

namespace zorvlookup
{
// Allocates nCount zeroed elements with nothrow new and tests the memory
// guard. Null on failure, with the guard re-armed and nothing kept. (Tests
// provoke failures through the allocation seam they link, which replaces the
// global allocation functions of the test binary.)
template <class T>
T* allocateTable(uint64_t nCount)
{
    if (nCount == 0 || nCount > SIZE_MAX / sizeof(T))
        return nullptr;
    T* ptr = new (std::nothrow) T[(size_t)nCount]();
    // The guard's handler may have released its reserve to let this one
    // succeed: the operation still fails, so a later one has a reserve again.
    if (ptr == nullptr || g_checkMemoryAllocation() == 0)
    {
        delete[] ptr;
        return nullptr;
    }
    return ptr;
}

// nBytes bytes as allocateTable gives them, but not cleared: for a table
// that its builder writes whole, where clearing first would write every
// page twice.
inline unsigned char* allocateBytes(uint64_t nBytes)
{
    if (nBytes == 0 || nBytes > SIZE_MAX)
        return nullptr;
    unsigned char* ptr = new (std::nothrow) unsigned char[(size_t)nBytes];
    if (ptr == nullptr || g_checkMemoryAllocation() == 0)
    {
        delete[] ptr;
        return nullptr;
    }
    return ptr;
}

// Asks the system to back nBytes at ptr with large pages where it can (the
// whole large pages inside): a table of tens of MiB then costs a few dozen
// first-write faults instead of thousands, and few address translations
// when read at scattered rows. Only advice: the table works either way.
inline void adviseLargePages(void* ptr, size_t nBytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const uintptr_t nPage = 4096;
    const uintptr_t nFrom = ((uintptr_t)ptr + nPage - 1) & ~(nPage - 1);
    const uintptr_t nTo = ((uintptr_t)ptr + nBytes) & ~(nPage - 1);
    if (nTo > nFrom)
        madvise((void*)nFrom, nTo - nFrom, MADV_HUGEPAGE);
#else
    (void)ptr;
    (void)nBytes;
#endif
}

// Frees a table and clears the pointer to it.
template <class T>
void freeTable(T*& ptr)
{
    delete[] ptr;
    ptr = nullptr;
}

// Frees nCount tables and the array that holds them, and clears its pointer.
template <class T>
void freeTables(T**& ptr, int nCount)
{
    if (ptr == nullptr)
        return;
    for (int i = 0; i < nCount; i++)
        delete[] ptr[i];
    freeTable(ptr);
}
}
