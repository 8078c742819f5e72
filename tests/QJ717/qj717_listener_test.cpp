// What a listener hears from QJ717's samples: the pitch of every key at the
// keyboard's ends for any file rate at any host rate, loops that keep their
// pitch and their phase, the last frame of a sample, a timbre whose Output
// the host writes first, and a file whose loop cannot play.
#include "qj717_testutil.h"

#include "../common/sinefit.h"

#include <algorithm>

using namespace qj717test;
using zorvtest::centsBetween;
using zorvtest::fittedFrequency;

namespace
{
// A WAV image with one smpl loop (first and last frame of the loop).
std::vector<unsigned char> wavWithLoop(const std::vector<int16_t>& samples, int nRate, uint32_t nLoopStart,
                                       uint32_t nLoopEnd)
{
    std::vector<unsigned char> w = makeWav(samples, 1, nRate);
    std::vector<unsigned char> smpl;
    auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; i++) smpl.push_back((unsigned char)(v >> (8 * i))); };
    for (char c : {'s', 'm', 'p', 'l'})
        smpl.push_back((unsigned char)c);
    put32(36 + 24);
    for (uint32_t v : {0u, 0u, 0u, 60u, 0u, 0u, 0u, 1u, 0u})   // unity note 60, one loop
        put32(v);
    for (uint32_t v : {0u, 0u, nLoopStart, nLoopEnd, 0u, 0u})   // forward loop
        put32(v);
    w.insert(w.end(), smpl.begin(), smpl.end());
    const uint32_t nRiff = (uint32_t)w.size() - 8;
    for (int i = 0; i < 4; i++)
        w[4 + i] = (unsigned char)(nRiff >> (8 * i));
    return w;
}
} // namespace

class Listener : public EngineFixture
{
protected:
    // A fresh engine at the host rate.
    void startAt(int nRate)
    {
        delete synth;
        synth = new CZorvQJ717Synth(&host);
        ASSERT_EQ(0, synth->init(nRate, kBlock));
        ASSERT_EQ(0, synth->reset(nRate, kBlock));
        clearRecorded();
    }
    // Holds the key, lets the attack pass, and returns the next nFrames of
    // the left output.
    std::vector<float> hold(int nKey, int nFrames, int nSkip = 4096)
    {
        midi(0, kNoteOnCommand, nKey, 0.0, 100);
        render(nSkip);
        clearRecorded();
        render(nFrames);
        return recorded[0];
    }
};

TEST_F(Listener, EveryKeyAtTheKeyboardsEndsIsInTuneAtEveryRate)
{
    // A 330 Hz sine, one second of it (a whole number of periods) looped,
    // root 60: key k must sound 330 x 2^((k - 60) / 12) Hz. Keys 0 and 127
    // step through the file at 1/32 and 48 times its own speed.
    const int nHostRates[] = {44100, 48000, 96000};
    const int nFileRates[] = {22050, 44100, 48000, 96000};
    const int nKeys[] = {0, 21, 108, 127};
    const double kTolerance = 1.0;   // cents
    for (int nHost : nHostRates)
        for (int nFile : nFileRates)
            for (int nKey : nKeys)
            {
                startAt(nHost);
                addZone(0, loadSample(sine(330.0, nFile, nFile), 1, nFile, 60, kPlayModeLoopCont));
                const double fWant = 330.0 * std::pow(2.0, (nKey - 60) / 12.0);
                const double fCents = centsBetween(fittedFrequency(hold(nKey, nHost), nHost), fWant);
                EXPECT_NEAR(fCents, 0.0, kTolerance)
                    << "host " << nHost << " Hz, file " << nFile << " Hz, key " << nKey;
            }
}

TEST_F(Listener, SingleCycleLoopKeepsPitchAndPhaseWhenTransposed)
{
    // One 100-frame cycle at 44100 Hz (441 Hz) is the whole sample and its
    // loop, ending on the last frame. Transposed, each wrap must carry the
    // position's fraction: no pitch error, and between consecutive output
    // samples no step larger than the sine's own largest step.
    std::vector<int16_t> cycle = sine(441.0, kRate, 100, 20000.0);
    const int nSteps[] = {-12, 7, 12, 24};
    for (int nSemitones : nSteps)
    {
        startAt(kRate);
        const int nSample = loadSample(cycle, 1, kRate, 60, kPlayModeLoopCont);
        ASSERT_EQ(sm()->getSampleInfo(nSample)->dwLoopEnd, 99u);
        addZone(0, nSample);
        const double fWant = 441.0 * std::pow(2.0, nSemitones / 12.0);
        const std::vector<float> y = hold(60 + nSemitones, kRate);
        EXPECT_NEAR(centsBetween(fittedFrequency(y, kRate), fWant), 0.0, 1.0) << nSemitones;

        float fPeak = 0.0f, fLargestStep = 0.0f;
        for (size_t i = 1; i < y.size(); i++)
        {
            fPeak = std::max(fPeak, std::fabs(y[i]));
            fLargestStep = std::max(fLargestStep, std::fabs(y[i] - y[i - 1]));
        }
        // A sine of peak A at f moves at most 2 A sin(pi f / rate) per sample.
        const double fOwnStep = 2.0 * fPeak * std::sin(M_PI * fWant / kRate);
        EXPECT_LE(fLargestStep, fOwnStep * 1.02) << nSemitones;
    }
}

TEST_F(Listener, TheLastFrameOfASampleIsPlayed)
{
    // 64 frames at 10000 and a last frame of 20000, at its own rate: the
    // output's loudest sample is the last frame (twice the one before it),
    // and silence follows it.
    std::vector<int16_t> samples = constant(10000, 64);
    samples.back() = 20000;
    startAt(kRate);
    const int nSample = loadSample(samples, 1, kRate, 60, kPlayModeOneShotEnd);
    ASSERT_EQ(sm()->getSampleInfo(nSample)->dwEndOffset, 63u);
    addZone(0, nSample);
    auto sounding = [](const std::vector<float>& y) { return std::count_if(y.begin(), y.end(), [](float v) { return v != 0.0f; }); };
    midi(0, kNoteOnCommand, 60, 0.0, 127);
    render(256);
    const std::vector<float> y = recorded[0];
    const size_t nPeak = std::max_element(y.begin(), y.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); }) - y.begin();
    ASSERT_GE(nPeak, 62u);
    // Twice the frame before, times the attack's rise over one sample.
    EXPECT_NEAR(y[nPeak] / y[nPeak - 1], 2.0, 0.1);
    for (size_t i = nPeak + 1; i < y.size(); i++)
        ASSERT_EQ(y[i], 0.0f) << i - nPeak;
    EXPECT_EQ(0, timbre(0)->getNumActiveVoices());

    // An end offset inside the sample is its last frame too: frames 41 to 63
    // are left out, frame 40 is played.
    sm()->setEndOffset(nSample, 40);
    clearRecorded();
    midi(0, kNoteOnCommand, 60, 0.0, 127);
    render(256);
    EXPECT_EQ(sounding(recorded[0]), sounding(y) - 23);
}

TEST_F(Listener, OutputWrittenBeforeAnyAudioLeavesTheTimbreSounding)
{
    // A host restoring its parameters writes every one, Output included,
    // before the first block.
    const struct
    {
        float fOutput;
        int nChannel;   // where the timbre sounds
    } cases[] = {{0.0f, 0}, {0.25f, 2}, {1.0f, 5}};
    for (const auto& c : cases)
    {
        startAt(kRate);
        setTimbreParam(0, kTimbreOutput, c.fOutput);
        setTimbreParam(0, kTimbreVolume, 0.8f);
        setTimbreParam(0, kTimbreOutput, c.fOutput);
        addZone(0, loadSample(sine(441.0, kRate, kRate), 1, kRate, 60, kPlayModeLoopCont));
        midi(0, kNoteOnCommand, 60, 0.0, 100);
        render(8192);
        EXPECT_GT(rms(recorded[c.nChannel], 4096), 0.05) << c.fOutput;
    }
}

TEST_F(Listener, RewritingAParameterWithItsValueChangesNothingAudible)
{
    // The same scene twice; the second time the host writes Output, Volume,
    // Pan and the filter type again with the values they hold while the note
    // sounds (through a filter, whose state a needless flush would cut).
    const int nRewritten[] = {kTimbreParamBase + kTimbreOutput, kTimbreParamBase + kTimbreVolume,
                              kTimbreParamBase + kTimbrePan, kFirstSynthParam + kSynthVCFType};
    std::vector<float> takes[2];
    for (int nTake = 0; nTake < 2; nTake++)
    {
        startAt(kRate);
        setTimbreParam(0, kTimbreOutput, 0.25f);
        setSynthParam(0, kSynthVCFType, 0.3f);
        setSynthParam(0, kSynthVCFCut, 0.5f);
        addZone(0, loadSample(sine(441.0, kRate, kRate), 1, kRate, 60, kPlayModeLoopCont));
        midi(0, kNoteOnCommand, 60, 0.0, 100);
        render(4096);
        if (nTake == 1)
            for (int nIndex : nRewritten)
                setParam(nIndex, param(nIndex)->getFloatParameter());
        render(4096);
        takes[nTake] = recorded[2];
    }
    ASSERT_GT(rms(takes[0], 4096), 0.01);
    EXPECT_EQ(takes[0], takes[1]);
}

TEST_F(Listener, AReversedLoopInTheFilePlaysTheWholeSampleNotDC)
{
    // smpl loop 900..10: once a one-frame loop on frame 900 (about -0.13 of
    // full scale here) held while the key is down.
    startAt(kRate);
    std::vector<int16_t> samples = sine(440.0, kRate, 1000, 20000.0);
    std::vector<unsigned char> image = wavWithLoop(samples, kRate, 900, 10);
    int nSample = -1;
    ASSERT_EQ(0, sm()->load(nSample, image.data(), image.size(), "reversed", kAudioFileFormatWAV));
    addZone(0, nSample);
    midi(0, kNoteOnCommand, 60, 0.0, 100);
    render(4096);   // the sample lasts 1000 frames; the key stays down
    const std::vector<float>& y = recorded[0];
    EXPECT_GT(rms(y, 0, 1000), 0.05);
    double fSum = 0.0;
    for (size_t i = 1200; i < y.size(); i++)
        fSum += y[i];
    EXPECT_EQ(rms(y, 1200), 0.0);
    EXPECT_EQ(fSum, 0.0);
}
