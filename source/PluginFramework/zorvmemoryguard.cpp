#include "PluginFramework/zorvmemoryguard.h"

#include "macos/macalerts.h"

#include <mutex>
#include <new>

int g_bMemoryAllocationStatus = 1;
char* g_ptrMemoryCushion = NULL;

namespace {

const char kOutOfMemoryTitle[] = "Out of Memory";
const char kCannotContinueText[] =
    "The plugin is not able to continue, please increase the memory allocated to your host program in Finder";
const char kMightContinueText[] =
    "The plugin could not complete the requested operation but might be able to continue. Please increase the "
    "memory allocated to your host program in Finder";

// Instances that hold the guard, and the handler that was installed before
// the first of them, restored when the last one goes.
int g_nInstances = 0;
std::new_handler g_previousNewHandler = NULL;
// Serialises installation and release between instances created and
// destroyed on different threads. The handler itself never takes it: it may
// run inside an allocation made while the lock is held.
std::mutex g_installMutex;

void installHandler()
{
    std::new_handler previous = std::set_new_handler(g_memoryAllocationFailed);
    (void)previous;
}

} // namespace

void g_initialiseMemoryManager()
{
    std::lock_guard<std::mutex> lock(g_installMutex);
    if (g_nInstances++ > 0)
        return;
    g_previousNewHandler = std::set_new_handler(g_memoryAllocationFailed);
    g_bMemoryAllocationStatus = 1;
    // nothrow: when even the retry after the handler fails, the reserve is
    // simply not there, and construction goes on.
    g_ptrMemoryCushion = new (std::nothrow) char[kMemoryCushionSize];
    if (g_bMemoryAllocationStatus == 0 || g_ptrMemoryCushion == NULL)
        macStopAlertC(kOutOfMemoryTitle, kCannotContinueText);
}

void g_memoryAllocationFailed()
{
    if (g_bMemoryAllocationStatus != 1) {
        // Not armed: step aside so that the allocator does not call this
        // handler over and over; it fails the allocation instead.
        std::set_new_handler(g_previousNewHandler);
        return;
    }
    // The reserve goes first, so that showing the alert (which may itself
    // need memory) can succeed, and the failing allocation gets its retry.
    delete[] g_ptrMemoryCushion;
    g_ptrMemoryCushion = NULL;
    g_bMemoryAllocationStatus = 0;
    // Removing itself hands later failures in this arming to the handler
    // that was there before (normally none: the allocation then fails).
    std::set_new_handler(g_previousNewHandler);
    macStopAlertC(kOutOfMemoryTitle, kMightContinueText);
}

int g_checkMemoryAllocation()
{
    if (g_bMemoryAllocationStatus != 0)
        return g_bMemoryAllocationStatus;
    // Re-arm without a new reserve; only while some instance holds the guard.
    if (g_nInstances > 0)
        installHandler();
    g_bMemoryAllocationStatus = 1;
    g_ptrMemoryCushion = NULL;
    return 0;
}

void g_freeMemoryCushion()
{
    std::lock_guard<std::mutex> lock(g_installMutex);
    if (g_nInstances <= 0)
        return;
    if (--g_nInstances > 0)
        return;
    delete[] g_ptrMemoryCushion;
    g_ptrMemoryCushion = NULL;
    std::set_new_handler(g_previousNewHandler);
    g_previousNewHandler = NULL;
    g_bMemoryAllocationStatus = 1;
}

int g_getMemoryManagerInstances()
{
    return g_nInstances;
}
