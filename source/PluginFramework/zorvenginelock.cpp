#include "PluginFramework/zorvenginelock.h"

#if defined(__linux__)
#include <climits>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#else
#include <chrono>
#include <thread>
#endif

namespace
{
#if defined(__linux__)
// The kernel compares the word with nExpected and sleeps only while it still
// holds it, so a wake between our exchange and the sleep is not lost.
void sleepWhile(std::atomic<uint32_t>& word, uint32_t nExpected)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, nExpected, nullptr, nullptr, 0);
}

void wakeOne(std::atomic<uint32_t>& word)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}
#else
// Without the kernel's help the waiter looks again after a short sleep.
void sleepWhile(std::atomic<uint32_t>& word, uint32_t nExpected)
{
    if (word.load(std::memory_order_relaxed) == nExpected)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void wakeOne(std::atomic<uint32_t>&)
{
}
#endif
} // namespace

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "the kernel sleeps on the state word itself");

void CZorvEngineLock::waitForLock()
{
    // Once a thread has slept here the state stays contended until the lock
    // is free again, so whoever unlocks next wakes the next sleeper.
    while (m_nState.exchange(kContended, std::memory_order_acquire) != kFree)
        sleepWhile(m_nState, kContended);
}

void CZorvEngineLock::wakeWaiter() noexcept
{
    wakeOne(m_nState);
}

uintptr_t CZorvEngineLock::threadTag() noexcept
{
    static thread_local char tag;
    return reinterpret_cast<uintptr_t>(&tag);
}
