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

// An operation waiting for the lock goes on only once the holder lets go,
// and then sees what the holder wrote; whether the holder took it with
// try_lock (a block) or lock (another operation).
TEST(ZorvEngineLock, LockWaitsForTheHolderAndSeesItsWrites)
{
    for (bool bHolderTries : {true, false})
    {
        SCOPED_TRACE(bHolderTries ? "held by try_lock" : "held by lock");
        CZorvEngineLock lock;
        int nValue = 0; // guarded by the lock
        if (bHolderTries)
            ASSERT_TRUE(lock.try_lock());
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
