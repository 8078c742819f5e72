#include "PluginFramework/Queue/zorvcommandhandoff.h"

#include "PluginFramework/Queue/zorvqueue2.h"

static_assert((CZorvCommandHandoff::kCapacity & (CZorvCommandHandoff::kCapacity - 1)) == 0,
              "the hand-off capacity must be a power of two");

// The indices run freely and wrap modulo 2^32; their difference is the number
// of waiting commands, and the slot is the index modulo the capacity.

bool CZorvCommandHandoff::post(const CZorvAudioPluginCommand& command)
{
    const uint32_t nWrite = m_nWriteIndex.load(std::memory_order_relaxed);
    const uint32_t nRead = m_nReadIndex.load(std::memory_order_acquire);
    if (nWrite - nRead >= kCapacity)
        return false;
    m_slots[nWrite & (kCapacity - 1)] = command;
    // Publishes the slot: the consumer's acquire load of the write index sees
    // the record complete.
    m_nWriteIndex.store(nWrite + 1, std::memory_order_release);
    return true;
}

bool CZorvCommandHandoff::take(CZorvAudioPluginCommand& command)
{
    const uint32_t nRead = m_nReadIndex.load(std::memory_order_relaxed);
    const uint32_t nWrite = m_nWriteIndex.load(std::memory_order_acquire);
    if (nRead == nWrite)
        return false;
    command = m_slots[nRead & (kCapacity - 1)];
    // Hands the slot back to the producer only after it was read.
    m_nReadIndex.store(nRead + 1, std::memory_order_release);
    return true;
}

int CZorvCommandHandoff::drainInto(CZorvQueue& queue)
{
    int nMoved = 0;
    CZorvAudioPluginCommand command;
    // Commands posted while draining wait for the next block, so the loop
    // is bounded by the capacity.
    while (nMoved < (int)kCapacity && take(command)) {
        queue.push(command);
        ++nMoved;
    }
    return nMoved;
}

uint32_t CZorvCommandHandoff::getCount() const
{
    return m_nWriteIndex.load(std::memory_order_acquire) - m_nReadIndex.load(std::memory_order_acquire);
}
