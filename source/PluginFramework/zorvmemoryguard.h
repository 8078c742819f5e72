// The memory guard lets a plug-in survive the first failed allocation of a
// large block and tell the user about it: a new-handler that reports the
// failure and releases a 1 MiB reserve so that the failing allocation can be
// retried, a status flag that the caller tests after each large allocation,
// and a call that re-arms the handler after the caller abandoned its work.
//
// Protocol of a guarded operation:
//     T* ptr = new (std::nothrow) T[n];         // never throws
//     // Check first: the check also re-arms the guard after a failure,
//     // which must happen even when the retry failed too (ptr null).
//     if (g_checkMemoryAllocation() == 0 || ptr == NULL) {
//         delete[] ptr;                         // or keep it, caller's choice
//         return kMyOperationsFailureCode;      // the guard is re-armed
//     }
//
// The guard is process-wide and counted: every plug-in instance calls
// g_initialiseMemoryManager once when it is constructed and
// g_freeMemoryCushion once when it is destroyed. The first installation takes
// the reserve and installs the handler, remembering the handler that was
// there before; the last release frees the reserve and restores that handler,
// so an unloaded bundle leaves nothing of itself behind.
//
// Not for the audio thread (alerts, allocation).
#pragma once

#include <cstddef>

// 1 while no allocation failure has been reported since the handler was last
// armed; 0 after the handler ran.
extern int g_bMemoryAllocationStatus;
// The reserve, held only to be released on the first failure; null when none.
extern char* g_ptrMemoryCushion;

constexpr size_t kMemoryCushionSize = 1048576;

// Installs the guard for one more instance (see above). When the reserve
// cannot be obtained, shows "Out of Memory" / "The plugin is not able to
// continue, ..." after the handler's own alert; the plug-in goes on.
void g_initialiseMemoryManager();

// The new-handler. On the first failure since it was armed: frees the
// reserve, clears the status, removes itself (the handler that was installed
// before the guard takes over again) and shows "Out of Memory" / "The plugin
// could not complete the requested operation but might be able to continue.
// ...". The allocator then retries.
void g_memoryAllocationFailed();

// Returns the status. When it is 0, re-arms the guard (handler installed,
// status 1, no new reserve) and returns 0.
int g_checkMemoryAllocation();

// Releases one instance's installation: the last one frees the reserve and
// restores the handler that was installed before the guard. Does nothing
// when no instance holds the guard.
void g_freeMemoryCushion();

// Number of instances that hold the guard.
int g_getMemoryManagerInstances();
