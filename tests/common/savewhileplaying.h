// A host that autosaves while it plays: one thread saves the instrument's
// state every so often while the audio thread renders at real-time pace.
#pragma once

#include "tests/common/realtimepace.h"

#include <atomic>
#include <chrono>
#include <thread>

struct SaveWhilePlaying
{
    int nSilent = 0;      // blocks that came out all zeros
    int nDuringSaves = 0; // blocks rendered while a save ran
    int nSaves = 0;       // saves made while the host played
    int nDiffering = 0;   // saves whose bytes differed from the reference
    // The positive control: the saver worked beside the blocks, in many
    // saves (short ones) or across many blocks (long ones).
    bool saverActed() const { return nSaves >= 10 || nDuringSaves > 30; }
};

// The save periods a host's autosave uses in the tests: a busy host's 20 ms
// and a hostile one's 1 ms.
constexpr int kAutosavePeriodsMicroseconds[] = {20000, 1000};

// saveMatches saves once and answers whether the bytes are the reference's
// (an idle instance's); renderSilent renders a block and answers true when it
// was all zeros. A save starts every nSavePeriod microseconds (or as soon as
// the one before ends, when it took longer).
template <class FSave, class FRender>
SaveWhilePlaying saveWhilePlaying(FSave saveMatches, FRender renderSilent, int nBlocks, int nFrames, int nRate,
                                  int nSavePeriodMicroseconds)
{
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> stop{false};
    std::atomic<bool> playing{false}, saving{false};
    std::atomic<int> nSaves{0}, nDiffering{0};
    std::thread saver([&] {
        // The first save comes once the host plays.
        while (!playing.load())
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        auto due = Clock::now();
        while (!stop.load())
        {
            saving = true;
            const bool bSame = saveMatches();
            saving = false;
            nSaves++;
            if (!bSame)
                nDiffering++;
            due += std::chrono::microseconds(nSavePeriodMicroseconds);
            std::this_thread::sleep_until(due);
        }
    });
    SaveWhilePlaying result;
    // The host plays until the saver worked beside it (saverActed; a loaded
    // machine may starve the saver for a while), at most ten runs.
    auto saverActed = [&] {
        SaveWhilePlaying sofar;
        sofar.nDuringSaves = result.nDuringSaves;
        sofar.nSaves = nSaves.load();
        return sofar.saverActed();
    };
    for (int nRun = 0; nRun < 10 && (nRun == 0 || !saverActed()); nRun++)
        result.nSilent += silentBlocksAtRealTimePace(
            [&] {
                result.nDuringSaves += saving.load() ? 1 : 0;
                const bool bSilent = renderSilent();
                playing = true;
                return bSilent;
            },
            nBlocks, nFrames, nRate);
    stop = true;
    saver.join();
    result.nSaves = nSaves.load();
    result.nDiffering = nDiffering.load();
    return result;
}
