// Shared fixture for the QJ717 engine tests: a host bridge that records what
// the engine tells it, in-memory WAV images, sample and zone set-up, block
// rendering into the six outputs and pitch measurement.
#pragma once

#include "QJ717/qj717synth.h"
#include "PluginFramework/PatchManager/zorvpatchmanager.h"
#include "PluginFramework/SampleManager/zorvsamplemanager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace qj717
{
// The engine's private state, for tests only.
struct CZorvQJ717SynthTestAccess
{
    static int midiChannel(const CZorvQJ717Synth& s, int t) { return s.m_ptrMIDIchannel[t]; }
    static int loKey(const CZorvQJ717Synth& s, int t) { return s.m_ptrLoKey[t]; }
    static int hiKey(const CZorvQJ717Synth& s, int t) { return s.m_ptrHiKey[t]; }
    static int hiVel(const CZorvQJ717Synth& s, int t) { return s.m_ptrHiVel[t]; }
    static int midiReceived(const CZorvQJ717Synth& s, int t) { return s.m_ptrMIDIreceived[t]; }
    static const char* bankMagic(const CZorvQJ717Synth& s) { return s.m_strBankMagic; }
    static const char* keyMapMagic(const CZorvQJ717Synth& s) { return s.m_strKeyMapMagic; }
    static uint32_t awakeTimbres(const CZorvQJ717Synth& s) { return s.m_nAwakeTimbres; }
    // Every timbre renders the next block, as before timbres could sleep.
    static void wakeAll(CZorvQJ717Synth& s) { s.m_nAwakeTimbres = (1u << kNumSynths) - 1; }
};
} // namespace qj717

namespace qj717test
{
using Access = qj717::CZorvQJ717SynthTestAccess;
using namespace qj717;

struct RecordedCall
{
    std::string strWhat; // "program", "patch", "parameterChanged", "midi", "processParameterChanges"
    int a = 0, b = 0, c = 0, d = 0;
    double value = 0.0;
};

class RecordingHost : public CZorvAudioPluginHost
{
public:
    void programChanged(int nMulti) override { calls.push_back({"program", nMulti}); }
    void patchChanged(int nIndex) override { calls.push_back({"patch", nIndex}); }
    void parameterChanged() override
    {
        m_bParametersChanged = 1;
        calls.push_back({"parameterChanged"});
    }
    void processParameterChanges() override { nProcessCalls++; }
    void midiMessageReceived(int nChannel, int nCode, int nData1, int nData2, double dValue) override
    {
        calls.push_back({"midi", nChannel, nCode, nData1, nData2, dValue});
    }
    int getCurrentEditTimbre() override { return nEditTimbre; }

    int count(const std::string& strWhat) const
    {
        int n = 0;
        for (const RecordedCall& c : calls)
            n += c.strWhat == strWhat;
        return n;
    }
    std::vector<RecordedCall> calls;
    int nEditTimbre = 0;
    int nProcessCalls = 0;
};

// One block as the plug-in runs the engine (its renderEngine, inside the
// shell's hold of the engine lock): the host's tempo when it reports one
// (fTempo above -1), the block, then the parameter changes it reported.
inline void runBlock(CZorvQJ717Synth& synth, CZorvAudioPluginHost& host, int nFrames, float** outs,
                     bool bReplacing = true, double fTempo = -1.0)
{
    std::lock_guard<CZorvEngineLock> lock(synth.getEngineMutex());
    if (fTempo > -1.0)
        synth.setTempo(fTempo);
    synth.generate_synth(bReplacing, nFrames, outs);
    host.processParameterChanges();
}

// A RIFF WAVE image of 16-bit PCM.
inline std::vector<unsigned char> makeWav(const std::vector<int16_t>& samples, int nChannels, int nRate)
{
    std::vector<unsigned char> w;
    auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; i++) w.push_back((unsigned char)(v >> (8 * i))); };
    auto put16 = [&](uint16_t v) { w.push_back((unsigned char)v); w.push_back((unsigned char)(v >> 8)); };
    auto tag = [&](const char* s) { for (int i = 0; i < 4; i++) w.push_back((unsigned char)s[i]); };
    uint32_t nData = (uint32_t)(samples.size() * 2);
    tag("RIFF");
    put32(36 + nData);
    tag("WAVE");
    tag("fmt ");
    put32(16);
    put16(1);
    put16((uint16_t)nChannels);
    put32((uint32_t)nRate);
    put32((uint32_t)(nRate * nChannels * 2));
    put16((uint16_t)(nChannels * 2));
    put16(16);
    tag("data");
    put32(nData);
    for (int16_t s : samples)
        put16((uint16_t)s);
    return w;
}

inline std::vector<int16_t> sine(double fFrequency, int nRate, int nFrames, double fAmplitude = 16000.0)
{
    std::vector<int16_t> v((size_t)nFrames);
    for (int i = 0; i < nFrames; i++)
        v[(size_t)i] = (int16_t)std::lround(fAmplitude * std::sin(2.0 * M_PI * fFrequency * i / nRate));
    return v;
}

inline std::vector<int16_t> constant(int16_t nValue, int nFrames)
{
    return std::vector<int16_t>((size_t)nFrames, nValue);
}

// Frequency from the positive-going zero crossings (interpolated), in Hz.
inline double measureFrequency(const std::vector<float>& x, int nRate)
{
    double fFirst = -1.0, fLast = -1.0;
    int nCrossings = 0;
    for (size_t i = 1; i < x.size(); i++)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            double t = (double)(i - 1) + (double)(-x[i - 1]) / (double)(x[i] - x[i - 1]);
            if (fFirst < 0.0)
                fFirst = t;
            fLast = t;
            nCrossings++;
        }
    }
    if (nCrossings < 2)
        return 0.0;
    return (nCrossings - 1) * nRate / (fLast - fFirst);
}

inline double rms(const std::vector<float>& x, size_t nFrom = 0, size_t nTo = SIZE_MAX)
{
    if (nTo > x.size())
        nTo = x.size();
    double s = 0.0;
    for (size_t i = nFrom; i < nTo; i++)
        s += (double)x[i] * x[i];
    return nTo > nFrom ? std::sqrt(s / (double)(nTo - nFrom)) : 0.0;
}

class EngineFixture : public ::testing::Test
{
protected:
    static constexpr int kRate = 44100;
    static constexpr int kBlock = 256;

    void SetUp() override
    {
        synth = new CZorvQJ717Synth(&host);
        ASSERT_EQ(0, synth->init(kRate, kBlock));
        ASSERT_EQ(0, synth->reset(kRate, kBlock));
        for (int o = 0; o < kNumQJ717Outputs; o++)
        {
            buffers[o].assign(kBlock, 0.0f);
            outs[o] = buffers[o].data();
        }
        host.calls.clear();
    }
    void TearDown() override { delete synth; }

    // The engine at another host rate, as a resume brings it, under the
    // lock.
    void resetAt(int nRate)
    {
        std::lock_guard<CZorvEngineLock> lock(synth->getEngineMutex());
        ASSERT_EQ(0, synth->reset(nRate, kBlock));
    }

    CZorvAudioPluginPatchManager* pm() { return synth->getPatchManager(); }
    CZorvAudioPluginSampleManager* sm() { return synth->getSampleManager(); }
    CZorvQJ717Timbre* timbre(int t) { return synth->getTimbre(t); }

    // Loads a WAV image into the sample manager; returns the slot (left half).
    int loadSample(const std::vector<int16_t>& samples, int nChannels = 1, int nRate = kRate, int nRoot = 60,
                   ePlayMode mode = kPlayModeLoopCont)
    {
        std::vector<unsigned char> image = makeWav(samples, nChannels, nRate);
        int nID = -1;
        EXPECT_EQ(0, sm()->load(nID, image.data(), image.size(), "test", kAudioFileFormatWAV));
        if (nID < 0)
            return nID;
        sm()->setRootNote(nID, nRoot);
        sm()->setPlayMode(nID, mode);
        PLAYBACKINFO* p = sm()->getSampleInfo(nID);
        // Loop the whole sample so sustained notes keep sounding.
        sm()->setLoopEnd(nID, p->dwEndOffset);
        sm()->setLoopStart(nID, 0);
        return nID;
    }

    // A zone in key map nKeyMap (created when missing).
    void addZone(int nKeyMap, int nSample, int nLowNote = 0, int nHighNote = 127, int nLowVel = 0, int nHighVel = 127)
    {
        CZorvAudioPluginKeyMap* km = sm()->getPtrKeyMap(nKeyMap);
        if (km == nullptr)
            km = sm()->createKeyMap(nKeyMap);
        ASSERT_NE(nullptr, km);
        ASSERT_NE(nullptr, km->createZone(nSample, nLowNote, nHighNote, nLowVel, nHighVel));
    }

    // Writes a parameter as the host would (mode 2) and cooks, under the lock.
    void setParam(int nIndex, float fValue, int nMode = 2)
    {
        std::lock_guard<CZorvEngineLock> lock(synth->getEngineMutex());
        pm()->setVSTparameter(nIndex, fValue, nMode);
        synth->cookParameters(false);
    }
    void setSynthParam(int t, int k, float fValue) { setParam(kFirstSynthParam + kNumSynthParams * t + k, fValue); }
    void setTimbreParam(int t, int k, float fValue)
    {
        setParam(kTimbreParamBase + kTimbreParamsPerTimbre * t + k, fValue);
    }
    CZorvAudioPluginParameter* param(int nIndex) { return pm()->getPtrCurrentVSTparameters()[nIndex]; }
    CZorvAudioPluginParameter* synthParam(int t, int k) { return param(kFirstSynthParam + kNumSynthParams * t + k); }
    std::string display(int nIndex)
    {
        char s[CZorvAudioPluginParameter::kTextBufferSize];
        param(nIndex)->getParameterDisplay(s);
        return s;
    }

    // Renders nFrames through the engine (as the audio thread would) and
    // appends every output to the recorded channels.
    void render(int nFrames)
    {
        while (nFrames > 0)
        {
            int n = nFrames < kBlock ? nFrames : kBlock;
            runBlock(*synth, host, n, outs);
            for (int o = 0; o < kNumQJ717Outputs; o++)
                recorded[o].insert(recorded[o].end(), buffers[o].begin(), buffers[o].begin() + n);
            nFrames -= n;
        }
    }
    void clearRecorded()
    {
        for (auto& r : recorded)
            r.clear();
    }
    void midi(int nChannel, int nCommand, int nData1, double fValue, int nData2, int nDelta = 0)
    {
        synth->sendGlobalCommand(nChannel, nCommand, nData1, fValue, nData2, nDelta);
    }

    RecordingHost host;
    CZorvQJ717Synth* synth = nullptr;
    std::vector<float> buffers[kNumQJ717Outputs];
    float* outs[kNumQJ717Outputs];
    std::vector<float> recorded[kNumQJ717Outputs];
};

} // namespace qj717test
