// Clears an engine's ready flag for the length of an operation (a load, a
// save, a program change) and restores the value it found when the operation
// ends, on every path. Restoring rather than setting the flag keeps an
// instance that was not ready (a failed reset) silent afterwards.
#pragma once

#include <atomic>

class CZorvReadyHold
{
public:
    explicit CZorvReadyHold(std::atomic<int>& bReady) : m_bReady(bReady), m_bPrevious(bReady.exchange(0)) {}
    ~CZorvReadyHold() { m_bReady.store(m_bPrevious); }
    CZorvReadyHold(const CZorvReadyHold&) = delete;
    CZorvReadyHold& operator=(const CZorvReadyHold&) = delete;

private:
    std::atomic<int>& m_bReady;
    int m_bPrevious;
};
