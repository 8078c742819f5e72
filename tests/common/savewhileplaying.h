// A host that autosaves while it plays: one thread saves the instrument's
// state over and over while the audio thread renders at real-time pace.
#pragma once

#include "tests/common/realtimepace.h"

#include <atomic>
#include <thread>

struct SaveWhilePlaying
{
    int nSilent = 0;      // blocks that came out all zeros
    int nDuringSaves = 0; // blocks rendered while a save ran
    int nSaves = 0;
    int nDiffering = 0;   // saves whose bytes differed from the reference
};

// saveMatches saves once and answers whether the bytes are the reference's;
// renderSilent renders a block and answers true when it was all zeros.
template <class FSave, class FRender>
SaveWhilePlaying saveWhilePlaying(FSave saveMatches, FRender renderSilent, int nBlocks, int nFrames, int nRate)
{
    std::atomic<bool> stop{false};
    std::atomic<bool> playing{false}, saving{false};
    std::atomic<int> nSaves{0}, nDiffering{0};
    std::thread saver([&] {
        // The first save comes once the host plays.
        while (!playing.load())
            std::this_thread::yield();
        while (!stop.load())
        {
            saving = true;
            const bool bSame = saveMatches();
            saving = false;
            nSaves++;
            if (!bSame)
                nDiffering++;
        }
    });
    SaveWhilePlaying result;
    result.nSilent = silentBlocksAtRealTimePace(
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
