#include "PluginFramework/zorvenginelock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
bool tryFromOtherThread(CZorvEngineLock& lock)
{
    bool bTaken = false;
    std::thread([&] {
        bTaken = lock.try_lock();
        if (bTaken)
            lock.unlock();
    }).join();
    return bTaken;
}
} // namespace

// The holder takes it again as often as it likes (an operation calling
// another); any other thread's try_lock fails until the last release.
TEST(ZorvEngineLock, RecursiveForTheHolderRefusedToOthersUntilFullyReleased)
{
    CZorvEngineLock lock;
    {
        std::lock_guard<CZorvEngineLock> outer(lock);
        EXPECT_FALSE(tryFromOtherThread(lock));
        {
            std::unique_lock<CZorvEngineLock> inner(lock, std::try_to_lock);
            EXPECT_TRUE(inner.owns_lock());
            std::lock_guard<CZorvEngineLock> innermost(lock);
            EXPECT_FALSE(tryFromOtherThread(lock));
        }
        EXPECT_FALSE(tryFromOtherThread(lock));
    }
    EXPECT_TRUE(tryFromOtherThread(lock));

    // Taken by try_lock (as a block takes it), the same holds.
    ASSERT_TRUE(lock.try_lock());
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
    EXPECT_FALSE(tryFromOtherThread(lock));
    lock.unlock();
    EXPECT_TRUE(tryFromOtherThread(lock));
}

// try_lock in its two steps: the free lock only, refused to its holder
// too, who takes it again with try_lock_again; unlock_free lets go of a
// lock taken free once the further takes are given back.
TEST(ZorvEngineLock, TryLockFreeThenAgainAsTryLockInTwoSteps)
{
    CZorvEngineLock lock;
    ASSERT_TRUE(lock.try_lock_free());
    EXPECT_FALSE(tryFromOtherThread(lock));
    EXPECT_FALSE(lock.try_lock_free());
    EXPECT_TRUE(lock.try_lock_again());
    lock.unlock();
    EXPECT_FALSE(tryFromOtherThread(lock));
    lock.unlock_free();
    EXPECT_TRUE(tryFromOtherThread(lock));

    // Neither step takes a lock another thread holds.
    std::lock_guard<CZorvEngineLock> held(lock);
    bool bFree = true, bAgain = true;
    std::thread([&] {
        bFree = lock.try_lock_free();
        bAgain = lock.try_lock_again();
    }).join();
    EXPECT_FALSE(bFree);
    EXPECT_FALSE(bAgain);
}

// An operation waiting for the lock goes on only once the holder lets go,
// and then sees what the holder wrote; whether the holder took it with
// try_lock (a block), try_lock_free (let go by unlock_free) or lock
// (another operation).
TEST(ZorvEngineLock, LockWaitsForTheHolderAndSeesItsWrites)
{
    enum Holder { kTries, kTakesFree, kLocks };
    for (Holder holder : {kTries, kTakesFree, kLocks})
    {
        SCOPED_TRACE(holder == kTries ? "held by try_lock" : holder == kTakesFree ? "held by try_lock_free" : "held by lock");
        CZorvEngineLock lock;
        int nValue = 0; // guarded by the lock
        if (holder == kTries)
            ASSERT_TRUE(lock.try_lock());
        else if (holder == kTakesFree)
            ASSERT_TRUE(lock.try_lock_free());
        else
            lock.lock();
        std::atomic<bool> bStarted{false}, bTaken{false};
        int nSeen = -1;
        std::thread waiter([&] {
            bStarted.store(true);
            std::lock_guard<CZorvEngineLock> guard(lock);
            bTaken.store(true);
            nSeen = nValue;
            nValue = 2;
        });
        while (!bStarted.load())
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(bTaken.load());
        nValue = 1;
        if (holder == kTakesFree)
            lock.unlock_free();
        else
            lock.unlock();
        waiter.join();
        EXPECT_TRUE(bTaken.load());
        EXPECT_EQ(nSeen, 1);
        std::lock_guard<CZorvEngineLock> guard(lock);
        EXPECT_EQ(nValue, 2);
    }
}

// Operations on several threads (nested, as they nest) and a block thread
// that only try_locks: no update is lost and no two holders overlap.
TEST(ZorvEngineLock, ContendedHoldersNeverOverlap)
{
    CZorvEngineLock lock;
    // Guarded by the lock.
    long nOperations = 0;
    int nInside = 0;
    bool bOverlap = false;
    constexpr int kThreads = 3, kRounds = 2000;
    std::atomic<bool> bStop{false};
    std::thread block([&] {
        while (!bStop.load())
        {
            if (lock.try_lock())
            {
                bOverlap |= ++nInside != 1;
                --nInside;
                lock.unlock();
            }
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> operations;
    for (int t = 0; t < kThreads; t++)
        operations.emplace_back([&] {
            for (int r = 0; r < kRounds; r++)
            {
                std::lock_guard<CZorvEngineLock> outer(lock);
                std::lock_guard<CZorvEngineLock> inner(lock);
                bOverlap |= ++nInside != 1;
                nOperations++;
                --nInside;
            }
        });
    for (std::thread& t : operations)
        t.join();
    bStop.store(true);
    block.join();
    std::lock_guard<CZorvEngineLock> guard(lock);
    EXPECT_FALSE(bOverlap);
    EXPECT_EQ(nOperations, (long)kThreads * kRounds);
}
