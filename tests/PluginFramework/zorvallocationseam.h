// Test seam for allocation failure. Linux overcommits memory, so a real
// failed allocation is impractical to provoke; a test binary that links
// zorv_allocation_seam gets its own global operator new, which can be told to
// fail the next allocations of at least a given size. A simulated failure
// behaves as the standard allocator does: it calls the installed new-handler
// and retries, and with no handler left it throws (or returns null for the
// nothrow forms).
#pragma once

#include <cstddef>

// The next nCount allocation attempts of nMinimumSize bytes or more fail
// (each retry after the new-handler counts as an attempt). Smaller
// allocations are never affected.
void zorvFailAllocations(int nCount, size_t nMinimumSize);
// The same after nSkip such attempts have succeeded.
void zorvFailAllocationsAfter(int nSkip, int nCount, size_t nMinimumSize);

// Simulated failures not yet used.
int zorvPendingAllocationFailures();
