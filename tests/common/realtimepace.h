// Drives an instrument as a host's audio thread does: one block every
// block-length of wall-clock time, while the test's other threads do their
// work. Counts the blocks that came out entirely silent.
#pragma once

#include <chrono>
#include <thread>

// renderBlock renders one block and answers true when it was all zeros.
template <class FRender>
int silentBlocksAtRealTimePace(FRender renderBlock, int nBlocks, int nFrames, int nRate)
{
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::microseconds((long long)nFrames * 1000000LL / nRate);
    auto due = Clock::now();
    int nSilent = 0;
    for (int b = 0; b < nBlocks; b++)
    {
        nSilent += renderBlock() ? 1 : 0;
        due += period;
        std::this_thread::sleep_until(due);
    }
    return nSilent;
}
