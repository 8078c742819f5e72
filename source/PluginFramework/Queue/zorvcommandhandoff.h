// Lock-free single-producer single-consumer hand-off of command records from
// the user-interface thread (on-screen keyboards, pad buttons) to the audio
// thread, which moves them into its engine part's own ring at the start of a
// block. The two threads never touch the same slot at the same time: the
// producer owns the slots between write and read index, the consumer the
// others, and each index is published with release and read with acquire.
#pragma once

#include "PluginFramework/zorvcommand.h"

#include <atomic>
#include <cstdint>

class CZorvQueue;

class CZorvCommandHandoff
{
public:
    // A power of two, so that the free-running indices wrap cleanly.
    static constexpr uint32_t kCapacity = 128;

    CZorvCommandHandoff() = default;
    CZorvCommandHandoff(const CZorvCommandHandoff&) = delete;
    CZorvCommandHandoff& operator=(const CZorvCommandHandoff&) = delete;

    // Producer side (one thread only). Returns false when the hand-off is
    // full: the command is dropped, nothing waits.
    bool post(const CZorvAudioPluginCommand& command);

    // Consumer side (one thread only). Returns false when nothing is waiting.
    bool take(CZorvAudioPluginCommand& command);

    // Consumer side: moves every waiting command into the ring, in order.
    // Bounded by the capacity; returns the number moved.
    int drainInto(CZorvQueue& queue);

    // Consumer side: true when nothing is waiting (a cheap check before
    // draining).
    bool isEmpty() const
    {
        return m_nWriteIndex.load(std::memory_order_acquire) == m_nReadIndex.load(std::memory_order_relaxed);
    }

    // Approximate from either side; exact when the other side is idle.
    uint32_t getCount() const;

private:
    CZorvAudioPluginCommand m_slots[kCapacity];
    std::atomic<uint32_t> m_nWriteIndex{0};
    std::atomic<uint32_t> m_nReadIndex{0};
};
