// Voices render whole runs between two commands. Blocks of one sample make
// every run one sample long, which each voice renders through its plain
// one-sample form (renderSample, its block diagram read sample by sample);
// longer blocks take the run forms (one voice, four voices' filters side by
// side, held voices sharing their moves) and must give the very same
// output, bit for bit, while filters, pitch and envelopes move inside the
// runs, players stop and voices end in them.
#include "qj717_testutil.h"

#include <algorithm>

using namespace qj717test;

namespace
{
struct TimedMidi
{
    int nTime; // absolute sample
    int nChannel, nCommand, nData1;
    double fValue;
    int nData2;
};
} // namespace

class Runs : public EngineFixture
{
protected:
    // A tone rich enough for the filters to change it.
    static std::vector<int16_t> tone(double fFrequency, int nFrames)
    {
        std::vector<int16_t> a = sine(fFrequency, kRate, nFrames, 9000.0);
        std::vector<int16_t> b = sine(fFrequency * 3.1, kRate, nFrames, 5000.0);
        for (size_t i = 0; i < a.size(); i++)
            a[i] = (int16_t)(a[i] + b[i]);
        return a;
    }

    // Builds the scene in a fresh engine and renders it in blocks of the
    // given sizes (used in turn); returns the six outputs end to end.
    // Timbre 0's two sections are of type fFirstType (a 24 dB low-pass, or
    // a band type whose resonance moves scale its band state).
    std::vector<float> play(std::vector<int> blockSizes, int nFrames, float fFirstType = 0.55f)
    {
        TearDown();
        SetUp();
        clearRecorded();
        // Timbre t plays key map t on MIDI channel t.
        addZone(0, loadSample(tone(220.0, kRate), 1, kRate, 60, kPlayModeLoopCont));
        addZone(1, loadSample(tone(330.0, 1000), 1, kRate, 60, kPlayModeOneShotCut)); // ends inside runs
        addZone(2, loadSample(tone(150.0, 2000), 1, 22050, 55, kPlayModeLoopEnd));   // plays out after note-off
        addZone(3, loadSample(tone(440.0, 5000), 1, kRate, 64, kPlayModeOneShotEnd));
        for (int t = 0; t < 4; t++)
        {
            setSynthParam(t, kSynthKeyMap, (float)t / 15.0f);
            setTimbreParam(t, kTimbreChannel, (float)t / 15.0f);
        }
        // Two sections with every modulation of cutoff, resonance and pitch.
        setSynthParam(0, kSynthVCFType, fFirstType);
        setSynthParam(0, kSynthVCFCut, 0.5f);
        setSynthParam(0, kSynthVCFQ, 0.6f);
        setSynthParam(0, kSynthVCFEG, 0.8f);
        setSynthParam(0, kSynthVCFLFO, 0.75f);
        setSynthParam(0, kSynthVCFQLFO, 0.7f);
        setSynthParam(0, kSynthVCFQEG, 0.3f);
        setSynthParam(0, kSynthVCFKey, 0.8f);
        setSynthParam(0, kSynthOsc1PMLFO, 0.6f);
        setSynthParam(0, kSynthOsc1PMEG, 0.4f);
        setSynthParam(0, kSynthLFOWave, 1.0f);
        setSynthParam(0, kSynthLFOFreq, 0.7f);
        setSynthParam(0, kSynthEG2Decy, 0.2f);
        setSynthParam(0, kSynthEG1Rels, 0.1f);
        // One section; envelopes scaled by velocity and the wheel, still
        // rising when the one-shot sample runs out.
        setSynthParam(1, kSynthVCFType, 0.15f);
        setSynthParam(1, kSynthEG1Attk, 0.3f);
        setSynthParam(1, kSynthEG2Attk, 0.2f);
        setSynthParam(1, kSynthMaxVoices, 0.04f); // two voices, played again from where they stopped
        setSynthParam(1, kSynthVCFEG, 0.9f);
        setSynthParam(1, kSynthEG1MMS, 0.4f);
        setSynthParam(1, kSynthEG1MMD, 0.5f);
        setSynthParam(1, kSynthEG2MMS, 0.7f);
        setSynthParam(1, kSynthEG2MMD, 0.6f);
        // No filter; an LFO whose depth follows the velocity the voices
        // leave behind (rendered sample by sample whatever the block).
        setSynthParam(2, kSynthLFOWave, 0.5f);
        setSynthParam(2, kSynthLFOFreq, 0.8f);
        setSynthParam(2, kSynthLFODMS, 0.4f);
        setSynthParam(2, kSynthLFODMD, 0.8f);
        setSynthParam(2, kSynthOsc1PMLFO, 0.7f);
        // Two sections on a mono output, bent only by the wheel.
        setSynthParam(3, kSynthVCFType, 1.0f);
        setSynthParam(3, kSynthVCFCut, 0.4f);
        setSynthParam(3, kSynthEG1Attk, 0.05f);
        setTimbreParam(3, kTimbreOutput, 0.5f);
        setTimbreParam(3, kTimbreVolume, 1.0f); // the mono output's factor takes effect

        std::vector<TimedMidi> events;
        for (int t = 0; t < 4; t++)
        {
            for (int k = 0; k < 6; k++)
            {
                int nOn = 37 * t + 613 * k;
                events.push_back({nOn, t, kNoteOnCommand, 48 + 7 * k + t, 0.0, 40 + 15 * k});
                events.push_back({nOn + 900 + 211 * t, t, kNoteOffCommand, 48 + 7 * k + t, 0.0, 0});
            }
            events.push_back({1500 + t, t, kControllerCommand, kPitchBendController, 0.8, 0});
            events.push_back({2900 + 5 * t, t, kControllerCommand, 1, 0.7, 0}); // the mod wheel
            events.push_back({3333, t, kControllerCommand, kPitchBendController, 0.3, 0});
        }
        // A cutoff change through its controller cooks the voices mid-block.
        events.push_back({2222, 0, kControllerCommand, 75 + kSynthVCFCut, 0.8, 0});

        // A host sends a block's events in time order (a queued command holds
        // back those behind it).
        std::stable_sort(events.begin(), events.end(),
                         [](const TimedMidi& a, const TimedMidi& b) { return a.nTime < b.nTime; });

        std::vector<float> out;
        int nDone = 0;
        for (size_t b = 0; nDone < nFrames; b++)
        {
            int n = std::min(blockSizes[b % blockSizes.size()], nFrames - nDone);
            for (const TimedMidi& e : events)
                if (e.nTime >= nDone && e.nTime < nDone + n)
                    midi(e.nChannel, e.nCommand, e.nData1, e.fValue, e.nData2, e.nTime - nDone);
            runBlock(*synth, host, n, outs);
            for (int o = 0; o < kNumQJ717Outputs; o++)
                recorded[o].insert(recorded[o].end(), buffers[o].begin(), buffers[o].begin() + n);
            nDone += n;
        }
        for (int o = 0; o < kNumQJ717Outputs; o++)
            out.insert(out.end(), recorded[o].begin(), recorded[o].end());
        return out;
    }
};

TEST_F(Runs, LongRunsSoundTheSameAsSampleBySample)
{
    const int nFrames = 6000;
    // The low-pass 24, then band-pass 24 and notch 24.
    for (float fFirstType : {0.55f, 0.75f, 0.85f})
    {
        SCOPED_TRACE(testing::Message() << "timbre 0's VCF Type " << fFirstType);
        std::vector<float> reference = play({1}, nFrames, fFirstType);
        // Every timbre sounds in the scene: the stereo pair and mono 2.
        EXPECT_GT(rms(std::vector<float>(reference.begin(), reference.begin() + nFrames)), 0.01);
        EXPECT_GT(rms(std::vector<float>(reference.begin() + 3 * nFrames, reference.begin() + 4 * nFrames)), 0.01);
        for (const std::vector<int>& sizes :
             {std::vector<int>{kBlock}, std::vector<int>{97, 256, 13, 64, 200}, std::vector<int>{32},
              std::vector<int>{16, 23, 32, 17, 31, 8}})
        {
            std::vector<float> runs = play(sizes, nFrames, fFirstType);
            ASSERT_EQ(reference.size(), runs.size());
            size_t nDiffer = 0;
            for (size_t i = 0; i < runs.size(); i++)
                nDiffer += runs[i] != reference[i];
            EXPECT_EQ(0u, nDiffer) << "blocks of " << sizes[0];
        }
    }
}

// A timbre without voices, commands or ramps sleeps: its blocks are passed
// over and its LFO catches up on the samples it owes when it wakes. Long idle
// stretches (the LFO's rate taken from the wheel, its depth from aftertouch)
// between notes must leave the LFO, and so the notes that follow, exactly
// where rendering sample by sample with every timbre awake leaves them.
class IdleTimbres : public EngineFixture
{
protected:
    bool m_bKeepAwake = false;
    bool m_bSlept = false;

    std::vector<float> play(std::vector<int> blockSizes, int nFrames, int& nPhase, double& fLFO)
    {
        TearDown();
        SetUp();
        clearRecorded();
        std::vector<int16_t> a = sine(220.0, kRate, kRate, 9000.0);
        addZone(0, loadSample(a, 1, kRate, 60, kPlayModeLoopCont));
        setSynthParam(0, kSynthVCFType, 0.15f);
        setSynthParam(0, kSynthVCFLFO, 0.9f);
        setSynthParam(0, kSynthOsc1PMLFO, 0.8f);
        setSynthParam(0, kSynthLFOWave, 0.5f);
        setSynthParam(0, kSynthLFOFreq, 0.6f);
        setSynthParam(0, kSynthLFORMS, 0.7f);   // rate follows the wheel
        setSynthParam(0, kSynthLFORMD, 0.6f);
        setSynthParam(0, kSynthLFODMS, 1.0f);   // depth follows aftertouch
        setSynthParam(0, kSynthLFODMD, 0.5f);
        const std::vector<TimedMidi> events = {
            {700, 0, kControllerCommand, 1, 0.4, 0},                       // the wheel, while idle
            {1900, 0, kControllerCommand, kAftertouchController, 0.6, 0},
            {4100, 0, kNoteOnCommand, 60, 0.0, 100},
            {4900, 0, kNoteOffCommand, 60, 0.0, 0},
            {8000, 0, kControllerCommand, 1, 0.9, 0},
            {11111, 0, kNoteOnCommand, 64, 0.0, 90},
        };
        int nDone = 0;
        for (size_t b = 0; nDone < nFrames; b++)
        {
            int n = std::min(blockSizes[b % blockSizes.size()], nFrames - nDone);
            for (const TimedMidi& e : events)
                if (e.nTime >= nDone && e.nTime < nDone + n)
                    midi(e.nChannel, e.nCommand, e.nData1, e.fValue, e.nData2, e.nTime - nDone);
            if (m_bKeepAwake)
                Access::wakeAll(*synth);
            runBlock(*synth, host, n, outs);
            m_bSlept |= (Access::awakeTimbres(*synth) & 1u) == 0;
            for (int o = 0; o < 2; o++)
                recorded[o].insert(recorded[o].end(), buffers[o].begin(), buffers[o].begin() + n);
            nDone += n;
        }
        nPhase = timbre(0)->getLFO().getPhase();
        fLFO = timbre(0)->getModSourceTable()[kModSourceLFO];
        std::vector<float> out = recorded[0];
        out.insert(out.end(), recorded[1].begin(), recorded[1].end());
        return out;
    }
};

TEST_F(IdleTimbres, BlocksOfIdleSoundTheSameAsSampleBySample)
{
    const int nFrames = 13000;
    int nPhase = 0;
    double fLFO = 0.0;
    m_bKeepAwake = true;
    std::vector<float> reference = play({1}, nFrames, nPhase, fLFO);
    m_bKeepAwake = false;
    EXPECT_GT(rms(std::vector<float>(reference.begin() + 4200, reference.begin() + 4800)), 0.01);
    for (const std::vector<int>& sizes :
         {std::vector<int>{1}, std::vector<int>{kBlock}, std::vector<int>{97, 256, 13, 64, 200, 1, 2},
          std::vector<int>{32}, std::vector<int>{16, 23, 32, 17, 31, 8}})
    {
        int nRunPhase = 0;
        double fRunLFO = 0.0;
        m_bSlept = false;
        std::vector<float> runs = play(sizes, nFrames, nRunPhase, fRunLFO);
        EXPECT_TRUE(m_bSlept) << "blocks of " << sizes[0];
        ASSERT_EQ(reference.size(), runs.size());
        size_t nDiffer = 0;
        for (size_t i = 0; i < runs.size(); i++)
            nDiffer += runs[i] != reference[i];
        EXPECT_EQ(0u, nDiffer) << "blocks of " << sizes[0];
        EXPECT_EQ(nPhase, nRunPhase) << "blocks of " << sizes[0];
        EXPECT_EQ(fLFO, fRunLFO) << "blocks of " << sizes[0];
    }
}

// Held notes (both envelopes in sustain) of one timbre take their cutoff,
// resonance and pitch moves from a series the timbre's first voice works out
// for the run. Chords of held notes, with and without key tracking (which
// makes each voice's series its own), across pitch bends and an envelope
// depth, must sound exactly as sample by sample.
class HeldChords : public EngineFixture
{
protected:
    // Timbre 2 (one section) with key tracking too: its four-voice groups
    // then filter side by side on four cutoff series of their own.
    bool m_bOneSectionKeyed = false;
    // Timbre 1 plays nine notes whose velocities repeat, on a sine LFO, so
    // that voices of a group share some series and not others, and a group
    // may find the series it needs left by a later lane of the group before
    // (which that group's later lanes must not then overwrite); timbre 2's
    // LFO steps more than one table entry a sample; timbre 3's LFO rate
    // follows the mod wheel, which moves.
    bool m_bMixedSeries = false;
    // Each timbre plays one note: a voice alone in its part works its held
    // moves out without a series.
    bool m_bLoneNotes = false;
    // Timbre 2 without a filter: its voices render one at a time and share
    // only their pitch moves.
    bool m_bThirdUnfiltered = false;
    // Timbres 0, 2 and 3 on a sine LFO at its fastest, which reaches a new
    // table entry at nearly every sample: their held moves are looked for
    // at every sample of a run, not where the LFO's value moved.
    bool m_bFastSines = false;

    void expectRunsAsSampleBySample();

    std::vector<float> play(std::vector<int> blockSizes, int nFrames)
    {
        TearDown();
        SetUp();
        clearRecorded();
        std::vector<int16_t> a = sine(220.0, kRate, kRate, 9000.0);
        std::vector<int16_t> b = sine(690.0, kRate, kRate, 5000.0);
        for (size_t i = 0; i < a.size(); i++)
            a[i] = (int16_t)(a[i] + b[i]);
        const int nSample = loadSample(a, 1, kRate, 60, kPlayModeLoopCont);
        for (int t = 0; t < 4; t++)
        {
            addZone(t, nSample);
            setSynthParam(t, kSynthKeyMap, (float)t / 15.0f);
            setTimbreParam(t, kTimbreChannel, (float)t / 15.0f);
            setSynthParam(t, kSynthVCFType, t == 2 ? 0.15f : 0.55f);
            setSynthParam(t, kSynthVCFCut, 0.45f);
            setSynthParam(t, kSynthVCFQ, 0.4f);
            setSynthParam(t, kSynthVCFLFO, 0.85f);
            setSynthParam(t, kSynthVCFQLFO, 0.8f);
            setSynthParam(t, kSynthVCFEG, 0.7f);    // EG2 sits at its sustain level
            setSynthParam(t, kSynthVCFQEG, 0.65f);
            setSynthParam(t, kSynthOsc1PMLFO, 0.9f);
            setSynthParam(t, kSynthOsc1PMEG, 0.6f);
            setSynthParam(t, kSynthEG2Sust, 0.6f);
            setSynthParam(t, kSynthLFOWave, 0.5f);
            setSynthParam(t, kSynthLFOFreq, 0.75f);
        }
        // Timbre 3's voices share one series: its four-voice groups filter
        // side by side.
        setSynthParam(0, kSynthVCFKey, 0.9f);       // every voice its own series
        if (m_bOneSectionKeyed)
            setSynthParam(2, kSynthVCFKey, 0.2f);
        if (m_bThirdUnfiltered)
            setSynthParam(2, kSynthVCFType, 0.0f);
        if (m_bMixedSeries)
        {
            setSynthParam(1, kSynthLFOWave, 1.0f); // a sine: steps move inside runs
            setSynthParam(2, kSynthLFOFreq, 0.95f);
            setSynthParam(3, kSynthLFORMS, 0.4f);
            setSynthParam(3, kSynthLFORMD, 0.5f);
        }
        if (m_bFastSines)
            for (int t : {0, 2, 3})
            {
                setSynthParam(t, kSynthLFOWave, 1.0f);
                setSynthParam(t, kSynthLFOFreq, 1.0f);
            }
        setSynthParam(1, kSynthEG2MMS, 0.4f);        // EG2 scaled by velocity: voices differ
        setSynthParam(1, kSynthEG2MMD, 0.7f);
        const int kRepeated[9] = {50, 50, 50, 90, 90, 50, 90, 50, 90};
        std::vector<TimedMidi> events;
        for (int t = 0; t < 4; t++)
        {
            const bool bRepeated = m_bMixedSeries && t == 1;
            const int nNotes = m_bLoneNotes ? 1 : t == 3 || bRepeated ? 9 : 5;
            for (int k = 0; k < nNotes; k++)
            {
                const int nVelocity = bRepeated ? kRepeated[k] : 50 + 9 * k;
                events.push_back({5 + 300 * k + t, t, kNoteOnCommand, 48 + 5 * k + t, 0.0, nVelocity});
                events.push_back({4700 + 90 * k, t, kNoteOffCommand, 48 + 5 * k + t, 0.0, 0});
            }
        }
        if (m_bMixedSeries)
            events.push_back({3500, 3, kControllerCommand, kModWheelController, 0.8, 0});
        events.push_back({2100, 2, kControllerCommand, kPitchBendController, 0.9, 0});
        events.push_back({3100, 0, kControllerCommand, kPitchBendController, 0.2, 0});
        std::stable_sort(events.begin(), events.end(),
                         [](const TimedMidi& x, const TimedMidi& y) { return x.nTime < y.nTime; });
        int nDone = 0;
        for (size_t i = 0; nDone < nFrames; i++)
        {
            int n = std::min(blockSizes[i % blockSizes.size()], nFrames - nDone);
            for (const TimedMidi& e : events)
                if (e.nTime >= nDone && e.nTime < nDone + n)
                    midi(e.nChannel, e.nCommand, e.nData1, e.fValue, e.nData2, e.nTime - nDone);
            runBlock(*synth, host, n, outs);
            for (int o = 0; o < 2; o++)
                recorded[o].insert(recorded[o].end(), buffers[o].begin(), buffers[o].begin() + n);
            nDone += n;
        }
        std::vector<float> out = recorded[0];
        out.insert(out.end(), recorded[1].begin(), recorded[1].end());
        return out;
    }
};

TEST_F(HeldChords, RunsSoundTheSameAsSampleBySample)
{
    struct Scene
    {
        const char* strName;
        bool bKeyed, bMixed, bLone, bUnfiltered, bFast;
    };
    for (const Scene& scene : {Scene{"one section, shared", false, false, false, false, false},
                               Scene{"one section, key tracked", true, false, false, false, false},
                               Scene{"series shared in part, fast and modulated LFOs", false, true, false, false,
                                     false},
                               Scene{"one note a part", true, true, true, false, false},
                               Scene{"no filter, pitch series shared", false, true, false, true, false},
                               Scene{"no filter, one note a part", false, false, true, true, false},
                               Scene{"fast sines, shared and key tracked", false, false, false, false, true},
                               Scene{"fast sines, one note a part", false, false, true, false, true}})
    {
        SCOPED_TRACE(scene.strName);
        m_bOneSectionKeyed = scene.bKeyed;
        m_bMixedSeries = scene.bMixed;
        m_bLoneNotes = scene.bLone;
        m_bThirdUnfiltered = scene.bUnfiltered;
        m_bFastSines = scene.bFast;
        expectRunsAsSampleBySample();
    }
}

void HeldChords::expectRunsAsSampleBySample()
{
    const int nFrames = 6000;
    std::vector<float> reference = play({1}, nFrames);
    EXPECT_GT(rms(std::vector<float>(reference.begin() + 1500, reference.begin() + 4500)), 0.01);
    for (const std::vector<int>& sizes :
         {std::vector<int>{kBlock}, std::vector<int>{97, 256, 13, 64, 200}, std::vector<int>{32},
          std::vector<int>{16, 23, 32, 17, 31, 8}})
    {
        std::vector<float> runs = play(sizes, nFrames);
        ASSERT_EQ(reference.size(), runs.size());
        size_t nDiffer = 0;
        for (size_t i = 0; i < runs.size(); i++)
            nDiffer += runs[i] != reference[i];
        EXPECT_EQ(0u, nDiffer) << "blocks of " << sizes[0];
    }
}
