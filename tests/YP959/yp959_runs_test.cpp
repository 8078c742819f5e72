// The engine renders a block in runs between command times: envelopes a
// stage at a time, pitch once per run unless gliding. Calling generate_synth
// frame by frame is rendering sample by sample; the block form must give the
// very same output, bit for bit, while notes start, glide, retrigger and end
// inside blocks, the bend and controllers move, programs change, the volume
// ramps and the blocker's tail plays out.
#include "yp959_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace yp959;
using namespace yp959test;

namespace {

struct Timed
{
    int nTime, nType, nData1;
    double fValue;
    int nData2;
};

// A bass line with everything that can happen inside a block, over 1.5 s.
std::vector<Timed> script()
{
    std::vector<Timed> s;
    const int notes[] = {36, 48, 36, 39, 43, 36, 46, 41, 36, 60};
    int t = 37;
    for (int n = 0; n < 40; ++n)
    {
        const int note = notes[n % 10];
        s.push_back({t, kNoteOnCommand, note, 0.0, 100});
        // Every third note slides into the next (legato), the rest end.
        if (n % 3 != 2)
            s.push_back({t + 900 + 31 * (n % 7), kNoteOffCommand, note, 0.0, 0});
        if (n % 5 == 1)
            s.push_back({t + 400, kControllerCommand, kPitchBendCommand, 0.25 + 0.05 * n, 0});
        if (n % 4 == 3)
            s.push_back({t + 300, kControllerCommand, kControllerChangeCommand, (n % 8) / 7.0, 78}); // cutoff
        if (n % 6 == 0)
            s.push_back({t + 200, kControllerCommand, kControllerChangeCommand, (n % 9) / 8.0, 84}); // volume
        if (n % 7 == 4)
            s.push_back({t + 500, kControllerCommand, kControllerChangeCommand, 1.0 - (n % 3) / 2.0, 82}); // glide
        if (n == 11)
            s.push_back({t + 250, kControllerCommand, kControllerChangeCommand, 1.0, 83}); // retrigger
        if (n == 17)
            s.push_back({t + 600, kControllerCommand, kProgramChangeCommand, 5.0 / 31.0, 0});
        if (n == 23)
            s.push_back({t + 650, kControllerCommand, kAllNotesOffCommand, 0.0, 0});
        if (n == 29)
            s.push_back({t + 100, kControllerCommand, kControllerChangeCommand, 1.0, 75}); // square
        // A pause now and then, long enough for the voice and tail to end.
        t += n % 10 == 9 ? 30000 : 1433 + 97 * (n % 4);
    }
    return s;
}

// Renders the script in blocks of nBlock; each command is queued in the
// block it falls in, at its offset.
std::vector<float> play(int nBlock, bool bRuns, bool bAccumulate)
{
    Engine e;
    e.set(kResonance, 0.8f);
    e.set(kEnvMod, 0.7f);
    e.set(kDecay, 0.2f);
    e.set(kGlideTime, 0.2f);
    const std::vector<Timed> s = script();
    const int nTotal = s.back().nTime + 44100;
    std::vector<float> out;
    std::vector<float> l(nBlock), r(nBlock);
    size_t next = 0;
    for (int pos = 0; pos < nTotal; pos += nBlock)
    {
        while (next < s.size() && s[next].nTime < pos + nBlock)
        {
            const Timed& c = s[next++];
            e.send(c.nType, c.nData1, c.fValue, c.nData2, c.nTime - pos);
        }
        for (int i = 0; i < nBlock; ++i)
            l[i] = r[i] = bAccumulate ? 0.25f * (float)(i % 3) : 7.0f;
        if (bRuns)
            e.synth->generate_block(nBlock, l.data(), r.data(), bAccumulate);
        else
        {
            for (int i = 0; i < nBlock; ++i)
            {
                float fl, fr;
                e.synth->generate_synth(i, fl, fr);
                l[i] = bAccumulate ? l[i] + fl : fl;
                r[i] = bAccumulate ? r[i] + fr : fr;
            }
            e.synth->flushGlobalQueue();
        }
        EXPECT_EQ(l, r);
        out.insert(out.end(), l.begin(), l.end());
    }
    return out;
}

} // namespace

TEST(YP959Runs, BlockInRunsMatchesSampleBySampleToTheBit)
{
    // Runs read the oscillator in pairs inside the filter's pass, or step by
    // step in a pass of its own: both forms must match.
    const bool bInPairs = CZorvOscillator::isInPairs();
    for (int nBlock : {1, 13, 64, 512, 2048})
        for (bool bAccumulate : {false, true})
        {
            const std::vector<float> frames = play(nBlock, false, bAccumulate);
            CZorvOscillator::setInPairs(nBlock % 2 == 0 && bInPairs);
            const std::vector<float> runs = play(nBlock, true, bAccumulate);
            CZorvOscillator::setInPairs(bInPairs);
            ASSERT_EQ(frames.size(), runs.size());
            size_t nFirst = 0;
            while (nFirst < frames.size() && frames[nFirst] == runs[nFirst])
                ++nFirst;
            EXPECT_EQ(nFirst, frames.size()) << "block " << nBlock << (bAccumulate ? " added" : "")
                                             << ": first difference at sample " << nFirst;
            // The line really sounds, glides and falls silent.
            EXPECT_GT(*std::max_element(frames.begin(), frames.end()), 0.05f);
            if (!bAccumulate)
            {
                EXPECT_GT(std::count(frames.begin(), frames.end(), 0.0f), 20000) << "silent in the pauses";
            }
        }
}
