// The part filter under fast modulation: one held note of a 441 Hz saw
// through every filter type, at 44.1 and 96 kHz.
// - The cutoff moving: resonance up to the top, the LFO's waves at up to its
//   fastest rate with both signs of depth, and retriggered filter envelopes
//   sweeping the whole cutoff range. No sample that is not finite, and no
//   peak above 3 times the loudest peak the same note reaches with the
//   cutoff held anywhere in the range the modulation sweeps.
// - The resonance moving, with the cutoff held low, in the middle and high:
//   the LFO's square and saw (which jump) over the whole resonance range,
//   and the resonance's controller jumping from one end to the other. No
//   sample that is not finite, and no peak above twice the loudest peak the
//   note reaches with the resonance held anywhere in its range: a band
//   filter whose state is carried into a much wider band at the old
//   narrow band's level rings out at many times its held peak.
#include "qj717_testutil.h"

#include <algorithm>
#include <map>
#include <tuple>

using namespace qj717test;

namespace
{
class FilterModulation : public EngineFixture
{
protected:
    void at(int nRate)
    {
        resetAt(nRate);
        m_nRate = nRate;
        if (m_bLoaded)
            return;
        m_bLoaded = true;
        std::vector<int16_t> saw(4410);
        for (size_t i = 0; i < saw.size(); i++)
            saw[i] = (int16_t)(-16000 + 320 * (int)(i % 100));
        addZone(0, loadSample(saw, 1, kRate));
    }
    // The VCF type n, Q value and the cutoff as parameter values.
    void filter(int nType, float fQ, float fCutoff)
    {
        setSynthParam(0, kSynthVCFType, ((float)nType + 0.5f) / 10.0f);
        setSynthParam(0, kSynthVCFQ, fQ);
        setSynthParam(0, kSynthVCFCut, fCutoff);
    }
    // Plays key 60 for nFrames (retriggered every nRetrigger frames when
    // above 0); answers the largest magnitude of output 0, and counts the
    // samples that are not finite.
    double play(int nFrames, int& nBad, int nRetrigger = 0)
    {
        clearRecorded();
        midi(0, kNoteOnCommand, 60, 0.0, 100);
        for (int nDone = 0; nDone < nFrames;)
        {
            const int n = nRetrigger > 0 ? std::min(nRetrigger, nFrames - nDone) : nFrames;
            render(n);
            nDone += n;
            if (nRetrigger > 0)
            {
                synth->panic();
                midi(0, kNoteOnCommand, 60, 0.0, 100);
            }
        }
        synth->panic();
        render(kBlock);
        double fPeak = 0.0;
        nBad = 0;
        for (float v : recorded[0])
        {
            if (!std::isfinite(v))
                nBad++;
            else
                fPeak = std::max(fPeak, (double)std::fabs(v));
        }
        return fPeak;
    }
    // The loudest peak with the cutoff held, over the whole range (every
    // sweep below covers it), cutoff steps of a semitone and a half.
    double heldPeak(int nType, float fQ)
    {
        const auto key = std::make_tuple(nType, fQ, m_nRate);
        auto it = m_held.find(key);
        if (it != m_held.end())
            return it->second;
        setSynthParam(0, kSynthVCFLFO, 0.5f);
        setSynthParam(0, kSynthVCFEG, 0.5f);
        double fPeak = 0.0;
        for (int nStep = 0; nStep <= 484; nStep += 6)
        {
            filter(nType, fQ, (float)((nStep + 0.5) / 484.0));
            int nBad = 0;
            fPeak = std::max(fPeak, play(m_nRate * 3 / 20, nBad));
            EXPECT_EQ(0, nBad);
        }
        m_held[key] = fPeak;
        return fPeak;
    }

    // The loudest peak with the cutoff at fCutoff and the resonance held,
    // over its whole range (every move below covers it) in steps of 4.
    double heldResonancePeak(int nType, float fCutoff)
    {
        const auto key = std::make_tuple(nType, fCutoff, m_nRate);
        auto it = m_heldQ.find(key);
        if (it != m_heldQ.end())
            return it->second;
        setSynthParam(0, kSynthVCFLFO, 0.5f);
        setSynthParam(0, kSynthVCFQLFO, 0.5f);
        setSynthParam(0, kSynthVCFEG, 0.5f);
        double fPeak = 0.0;
        for (int nStep = 0; nStep <= 128; nStep += 4)
        {
            filter(nType, (float)((nStep + 0.5) / 128.0), fCutoff);
            int nBad = 0;
            fPeak = std::max(fPeak, play(m_nRate * 3 / 20, nBad));
            EXPECT_EQ(0, nBad);
        }
        m_heldQ[key] = fPeak;
        return fPeak;
    }

    int m_nRate = kRate;
    bool m_bLoaded = false;
    std::map<std::tuple<int, float, int>, double> m_held;
    std::map<std::tuple<int, float, int>, double> m_heldQ;
};

const float kQs[] = {0.6f, 1.0f};
} // namespace

TEST_F(FilterModulation, LFOOnTheCutoffStaysBounded)
{
    // LFO waves: saw, square, triangle, sine; rates 4.8 Hz and 20 Hz (the
    // fastest).
    const float kWaves[] = {0.25f, 0.5f, 0.75f, 1.0f};
    const float kRates[] = {0.7f, 1.0f};
    for (int nRate : {44100, 96000})
    {
        at(nRate);
        for (int nType = 1; nType <= 10; nType++)
            for (float fQ : kQs)
            {
                const double fHeld = heldPeak(nType, fQ);
                ASSERT_GT(fHeld, 0.0);
                for (float fWave : kWaves)
                    for (float fLFORate : kRates)
                        for (float fDepth : {1.0f, 0.0f})
                        {
                            SCOPED_TRACE(testing::Message() << nRate << " Hz, type " << nType << ", Q " << fQ
                                                            << ", wave " << fWave << ", rate " << fLFORate
                                                            << ", depth " << (fDepth > 0.5f ? "+" : "-") << "100%");
                            filter(nType, fQ, 0.5f);
                            setSynthParam(0, kSynthVCFEG, 0.5f);
                            setSynthParam(0, kSynthLFOWave, fWave);
                            setSynthParam(0, kSynthLFOFreq, fLFORate);
                            setSynthParam(0, kSynthVCFLFO, fDepth);
                            int nBad = 0;
                            const double fPeak = play(nRate * 3 / 5, nBad);
                            EXPECT_EQ(0, nBad);
                            EXPECT_LE(fPeak, 3.0 * fHeld) << "held " << fHeld;
                        }
                setSynthParam(0, kSynthVCFLFO, 0.5f);
            }
    }
}

TEST_F(FilterModulation, FastEnvelopeSweepsStayBounded)
{
    for (int nRate : {44100, 96000})
    {
        at(nRate);
        // The envelope opens at once and closes within a few ms, retriggered
        // 20 times a second.
        setSynthParam(0, kSynthEG2Attk, 0.0f);
        setSynthParam(0, kSynthEG2Decy, 0.02f);
        setSynthParam(0, kSynthEG2Sust, 0.0f);
        setSynthParam(0, kSynthEG2Rels, 0.0f);
        for (int nType = 1; nType <= 10; nType++)
            for (float fQ : kQs)
            {
                const double fHeld = heldPeak(nType, fQ);
                for (float fDepth : {1.0f, 0.0f})
                {
                    SCOPED_TRACE(testing::Message() << nRate << " Hz, type " << nType << ", Q " << fQ << ", depth "
                                                    << (fDepth > 0.5f ? "+" : "-") << "100%");
                    // From the bottom up, or from the top down.
                    filter(nType, fQ, fDepth > 0.5f ? 0.0f : 1.0f);
                    setSynthParam(0, kSynthVCFLFO, 0.5f);
                    setSynthParam(0, kSynthVCFEG, fDepth);
                    int nBad = 0;
                    const double fPeak = play(nRate * 3 / 5, nBad, nRate / 20);
                    EXPECT_EQ(0, nBad);
                    EXPECT_LE(fPeak, 3.0 * fHeld) << "held " << fHeld;
                }
            }
    }
}

TEST_F(FilterModulation, ResonanceMovesStayBounded)
{
    // How the resonance moves: the LFO (square or saw, 4.8 Hz or the
    // fastest 20 Hz, both signs of full depth) from the middle of the range,
    // or its controller (CC 83) jumping between the ends every 11 ms, at an
    // offset inside a block.
    struct Move
    {
        float fWave, fRate, fDepth;
        bool bController;
    };
    const Move moves[] = {
        {0.5f, 0.7f, 1.0f, false},  {0.5f, 0.7f, 0.0f, false},  {0.5f, 1.0f, 1.0f, false},
        {0.5f, 1.0f, 0.0f, false},  {0.25f, 0.7f, 1.0f, false}, {0.25f, 0.7f, 0.0f, false},
        {0.25f, 1.0f, 1.0f, false}, {0.25f, 1.0f, 0.0f, false}, {0.0f, 0.0f, 0.5f, true},
    };
    for (int nRate : {44100, 96000})
    {
        at(nRate);
        for (int nType = 1; nType <= 10; nType++)
            for (float fCutoff : {0.25f, 0.5f, 0.75f})
            {
                const double fHeld = heldResonancePeak(nType, fCutoff);
                ASSERT_GT(fHeld, 0.0);
                for (const Move& m : moves)
                {
                    testing::Message what;
                    what << nRate << " Hz, type " << nType << ", cutoff " << fCutoff;
                    if (m.bController)
                        what << ", CC 83 jumps";
                    else
                        what << ", LFO wave " << m.fWave << ", rate " << m.fRate << ", depth "
                             << (m.fDepth > 0.5f ? "+" : "-") << "100%";
                    SCOPED_TRACE(what);
                    filter(nType, 0.5f, fCutoff);
                    setSynthParam(0, kSynthVCFLFO, 0.5f);
                    setSynthParam(0, kSynthVCFEG, 0.5f);
                    setSynthParam(0, kSynthLFOWave, m.fWave);
                    setSynthParam(0, kSynthLFOFreq, m.fRate);
                    setSynthParam(0, kSynthVCFQLFO, m.bController ? 0.5f : m.fDepth);
                    int nBad = 0;
                    double fPeak;
                    if (!m.bController)
                        fPeak = play(nRate * 3 / 5, nBad);
                    else
                    {
                        clearRecorded();
                        midi(0, kNoteOnCommand, 60, 0.0, 100);
                        const int nJump = nRate / 90;
                        for (int j = 0; j < 50; j++)
                        {
                            const bool bTop = (j & 1) == 0;
                            midi(0, kControllerCommand, 83, bTop ? 1.0 : 0.0, bTop ? 127 : 0, 37);
                            render(nJump);
                        }
                        synth->panic();
                        render(kBlock);
                        fPeak = 0.0;
                        for (float v : recorded[0])
                        {
                            if (!std::isfinite(v))
                                nBad++;
                            else
                                fPeak = std::max(fPeak, (double)std::fabs(v));
                        }
                    }
                    EXPECT_EQ(0, nBad);
                    EXPECT_LE(fPeak, 2.0 * fHeld) << "held " << fHeld << ", " << fPeak / fHeld << " times";
                }
                setSynthParam(0, kSynthVCFQLFO, 0.5f);
            }
    }
}
