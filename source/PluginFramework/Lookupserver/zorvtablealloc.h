// Guarded allocation of the lookup server's tables (internal to the server).
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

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
