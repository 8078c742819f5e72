// The engine lock every instrument owns: recursive for the thread that holds
// it, with the standard lock, try_lock and unlock, so std::lock_guard and
// std::unique_lock take it as they take a mutex.
//
// The audio thread try_locks it once per block and never waits. With the
// lock free that costs a compare-and-swap and a store, and the unlock an
// exchange, where a library recursive mutex costs a few dozen instructions:
// at short blocks that difference is a good part of an idle block.
//
// Only threads other than the audio thread call lock(); one that finds the
// lock held marks it contended and sleeps in the kernel until an unlock
// wakes it. An unlock that finds the mark issues the wake (it never waits
// for anything itself), so a block ending while an operation waits costs
// the audio thread that one call.
//
// Acquire on taking the lock, release on giving it up: what one holder
// wrote is seen by the next, and the thread sanitizer follows that.
//
// The lock also remembers whether its last holder left the engine asleep
// (silent, and changing nothing until something reaches it): a block that
// finds the engine so marks it (markAsleep, before it lets go), and the
// next blocks read asleep() and only write zeros, without taking the lock.
// Whatever may wake the engine ends the mark: every take of the lock (an
// operation, a lifecycle call, a getter, the block itself), and wake() from
// whatever reaches the engine without the lock (a key from the on-screen
// keyboard, a recorded write, a MIDI event, a save's request).
#pragma once

#include <atomic>
#include <cstdint>

#if defined(__has_builtin)
#if __has_builtin(__builtin_thread_pointer)
#define ZORV_HAS_THREAD_POINTER 1
#endif
#endif

class CZorvEngineLock
{
public:
    CZorvEngineLock() = default;
    CZorvEngineLock(const CZorvEngineLock&) = delete;
    CZorvEngineLock& operator=(const CZorvEngineLock&) = delete;

    // The free lock is the case to be quick for: the owner is looked at only
    // when it is taken.
    bool try_lock() noexcept { return try_lock_free() || takeAgain(); }

    // try_lock in its two steps, for a block whose common case should make
    // no call: the free lock only, then (when that fails) once more by the
    // thread that holds it already.
    bool try_lock_free() noexcept
    {
        uint32_t nState = kFree;
        if (!m_nState.compare_exchange_strong(nState, kHeld, std::memory_order_acquire, std::memory_order_relaxed))
            return false;
        take();
        return true;
    }
    bool try_lock_again() noexcept { return takeAgain(); }
    // unlock for a holder that took the free lock and has given back every
    // further take: there is no count to look at.
    void unlock_free() noexcept
    {
        m_nOwner.store(0, std::memory_order_relaxed);
        if (m_nState.exchange(kFree, std::memory_order_release) == kContended)
            wakeWaiter();
    }

    // Not on the audio thread: may sleep until the holder lets go.
    void lock()
    {
        if (try_lock())
            return;
        waitForLock();
        take();
    }

    // The holder, the engine asleep: blocks may skip it until a wake. A
    // block marks, then looks once more at what wakes the engine; a source
    // publishes its news, then wakes. A full fence between the two steps on
    // each side (the sources publish with release stores, the block reads
    // with acquire loads) means the block either sees the news or the
    // source's wake comes after the mark and clears it.
    void markAsleep() noexcept
    {
        m_bAsleep.store(true);
        fullFence();
    }
    bool asleep() const noexcept { return m_bAsleep.load(std::memory_order_acquire); }
    // Any thread, after it published what should wake the engine.
    void wake() noexcept
    {
        fullFence();
        m_bAsleep.store(false);
    }

    void unlock() noexcept
    {
        if (m_nAgain != 0)
        {
            --m_nAgain;
            return;
        }
        unlock_free();
    }

private:
    enum : uint32_t
    {
        kFree = 0,
        kHeld = 1,
        kContended = 2 // held, and a thread may be sleeping in lock()
    };

    // Distinct for every running thread, and never 0. Only the thread
    // itself ever stores its own value, so reading it back as the owner
    // means this thread holds the lock.
    static uintptr_t currentThread() noexcept
    {
#ifdef ZORV_HAS_THREAD_POINTER
        return reinterpret_cast<uintptr_t>(__builtin_thread_pointer());
#else
        return threadTag();
#endif
    }
    static uintptr_t threadTag() noexcept;
    // The thread sanitizer does not model fences (GCC warns of them there);
    // its builds check races, which the atomics already order, not this.
    static void fullFence() noexcept
    {
#if !defined(__SANITIZE_THREAD__)
        std::atomic_thread_fence(std::memory_order_seq_cst);
#endif
    }

    // A holder may change the engine: the asleep mark ends with every take
    // (read first: most takes, the blocks', find it clear already).
    void take() noexcept
    {
        m_nOwner.store(currentThread(), std::memory_order_relaxed);
        if (m_bAsleep.load(std::memory_order_relaxed))
            m_bAsleep.store(false, std::memory_order_relaxed);
    }
    // When this thread holds the lock already: once more.
    bool takeAgain() noexcept
    {
        if (m_nOwner.load(std::memory_order_relaxed) != currentThread())
            return false;
        ++m_nAgain;
        return true;
    }
    // Sleeps until the lock is this thread's (marked contended meanwhile).
    void waitForLock();
    void wakeWaiter() noexcept;

    std::atomic<uint32_t> m_nState{kFree};
    std::atomic<uintptr_t> m_nOwner{0};
    // The owner's, under the lock: how many more times it took the lock than
    // the first. Back at 0 whenever the lock is free.
    uint32_t m_nAgain = 0;
    std::atomic<bool> m_bAsleep{false};
};
