// A save made right after host writes, before the block that applies them:
// the project it stores reopens to what the instrument plays once that
// block has come, for writes that act on each other (a bound written past
// its partner, a patch selector and a value of its part, in either order)
// and for every parameter written at once.
#include "QJ717/qj717plugin.h"
#include "QJ717/qj717synth.h"
#include "PluginFramework/PatchManager/zorvpatchmanager.h"
#include "PluginFramework/SampleManager/zorvsamplemanager.h"
#include "macos/macservices.h"
#include "../qj717_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

extern "C" AEffect* main_macho(audioMasterCallback audioMaster);

using namespace qj717;

namespace
{
VstIntPtr host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

int bound(int t, int k)
{
    return kTimbreParamBase + kTimbreParamsPerTimbre * t + k;
}

int synthParam(int t, int k)
{
    return kFirstSynthParam + kNumSynthParams * t + k;
}

float patchValue(int p)
{
    return (float)p / 15.0f;
}

struct Probe
{
    int nChannel; // -1: part 1's, as the instrument holds it
    int nKey, nVelocity;
};

class SavedWrites : public ::testing::Test
{
protected:
    static constexpr int kBlock = 256;

    void SetUp() override
    {
        scope = new CMacServicesScope(services);
        for (int o = 0; o < 6; o++)
        {
            buffers[o].assign(kBlock, 0.0f);
            outs[o] = buffers[o].data();
        }
        // Every key map sounds its own pitch; patch 6 (part 6's) is stored
        // with its own filter, so that a part on the wrong patch or key map
        // sounds wrong.
        CZorvQJ717* builder = create();
        {
            std::lock_guard<CZorvEngineLock> lock(builder->getPtrSynth()->getEngineMutex());
            CZorvAudioPluginSampleManager* sm = builder->getPtrSynth()->getSampleManager();
            for (int k = 0; k < kNumKeyMaps; k++)
            {
                std::vector<unsigned char> w =
                    qj717test::makeWav(qj717test::sine(220.0 + 37.0 * k, 44100, 4000), 1, 44100);
                int id = -1;
                ASSERT_EQ(0, sm->load(id, w.data(), w.size(), "sine", kAudioFileFormatWAV));
                sm->setPlayMode(id, kPlayModeLoopCont);
                sm->createKeyMap(k)->createZone(id, 0, 127, 0, 127);
            }
        }
        builder->setParameterAutomated(synthParam(5, kSynthVCFCut), 0.35f);
        builder->setParameterAutomated(synthParam(5, kSynthVCFQ), 0.7f);
        ASSERT_EQ(0, builder->runEngineAction(CZorvQJ717::makeAction(CZorvQJ717::kStorePatch, {5, 5, 1})));
        base = chunk(builder);
        delete builder;
        ASSERT_FALSE(base.empty());
    }
    void TearDown() override
    {
        for (CZorvQJ717* p : made)
            delete p;
        delete scope;
    }
    CZorvQJ717* create()
    {
        AEffect* e = main_macho(host);
        return e ? static_cast<CZorvQJ717*>(static_cast<AudioEffect*>(e->object)) : nullptr;
    }
    static std::vector<unsigned char> chunk(CZorvQJ717* p, bool bPreset = false)
    {
        void* data = nullptr;
        const VstInt32 n = p->getChunk(&data, bPreset);
        return n > 0 ? std::vector<unsigned char>((unsigned char*)data, (unsigned char*)data + n)
                     : std::vector<unsigned char>();
    }
    // The base project, rendering.
    CZorvQJ717* open(const std::vector<unsigned char>& image)
    {
        CZorvQJ717* p = create();
        made.push_back(p);
        EXPECT_EQ(0, p->setChunk((void*)image.data(), (VstInt32)image.size(), false));
        p->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
        block(p);
        return p;
    }
    void block(CZorvQJ717* p)
    {
        p->processReplacing(nullptr, outs, kBlock);
        nBlocks[p]++;
    }
    static std::string display(CZorvQJ717* p, int i)
    {
        char text[kVstMaxParamStrLen] = {0};
        p->getParameterDisplay(i, text);
        return text;
    }
    static void midi(CZorvQJ717* p, int nStatus, int nData1, int nData2)
    {
        VstMidiEvent m = {};
        m.type = kVstMidiType;
        m.byteSize = sizeof(VstMidiEvent) - 8;
        m.midiData[0] = (char)nStatus;
        m.midiData[1] = (char)nData1;
        m.midiData[2] = (char)nData2;
        VstEvents events = {};
        events.numEvents = 1;
        vstEventList(events)[0] = reinterpret_cast<VstEvent*>(&m);
        p->processEvents(&events);
    }
    // Every output of nCount blocks after a note on nChannel.
    std::vector<float> sound(CZorvQJ717* p, int nChannel, int nKey, int nVelocity, int nCount)
    {
        midi(p, 0x90 | nChannel, nKey, nVelocity);
        std::vector<float> all;
        for (int b = 0; b < nCount; b++)
        {
            block(p);
            for (int o = 0; o < 6; o++)
                all.insert(all.end(), outs[o], outs[o] + kBlock);
        }
        return all;
    }

    // Sets the scene (each write with a block after it), makes the writes
    // with no block between them and saves at once; then checks that the
    // project reopens to what the instrument plays after its next block.
    // bEdited: the writes are the user's edits (setParameterAutomated), which
    // mark what they edit.
    void check(const std::vector<std::pair<int, float>>& scene, const std::vector<std::pair<int, float>>& writes,
               Probe probe, bool bMustSound, bool bEdited = false)
    {
        CZorvQJ717* p = open(base);
        if (bEdited)
        {
            // Edits are kept only while the memory is unprotected.
            CZorvQJ717::PatchView view;
            p->readPatchView(0, view);
            if (view.bMemoryProtected)
            {
                ASSERT_EQ(0, p->runEngineAction(CZorvQJ717::makeAction(CZorvQJ717::kToggleMemoryProtection)));
            }
            p->readPatchView(0, view);
            ASSERT_FALSE(view.bMemoryProtected);
            block(p);
        }
        for (auto [i, v] : scene)
        {
            p->setParameter(i, v);
            block(p);
        }
        for (auto [i, v] : writes)
        {
            if (bEdited)
                p->setParameterAutomated(i, v);
            else
                p->setParameter(i, v);
        }
        const std::vector<unsigned char> saved = chunk(p);
        const std::vector<unsigned char> preset = chunk(p, true);
        ASSERT_FALSE(saved.empty());
        ASSERT_FALSE(preset.empty());
        block(p);
        std::vector<float> values(kQJ717NumParams);
        std::vector<std::string> texts(kQJ717NumParams);
        for (int i = 0; i < kQJ717NumParams; i++)
            values[i] = p->getParameter(i);
        block(p);
        for (int i = 0; i < kQJ717NumParams; i++)
            texts[i] = display(p, i);

        CZorvQJ717* reopened = open(saved);
        int nDiffering = 0;
        for (int i = 0; i < kQJ717NumParams; i++)
        {
            const bool bSame = reopened->getParameter(i) == values[i] && display(reopened, i) == texts[i];
            nDiffering += bSame ? 0 : 1;
            EXPECT_TRUE(bSame) << "parameter " << i << ": " << values[i] << " \"" << texts[i] << "\" plays, "
                               << reopened->getParameter(i) << " \"" << display(reopened, i) << "\" reopens";
        }
        ASSERT_EQ(0, nDiffering);

        // The preset: part 1's patch (its key map is placed where there is
        // room, so its entry may differ).
        CZorvQJ717* presetOpened = open(base);
        ASSERT_EQ(0, presetOpened->setChunk((void*)preset.data(), (VstInt32)preset.size(), true));
        for (int k = 0; k < kNumSynthParams; k++)
        {
            if (k == kSynthKeyMap)
                continue;
            EXPECT_EQ(values[synthParam(0, k)], presetOpened->getParameter(synthParam(0, k))) << "preset entry " << k;
        }

        // The same blocks since the start, so that the sample clocks agree.
        while (nBlocks[reopened] < nBlocks[p])
            block(reopened);
        const int nChannel =
            probe.nChannel >= 0 ? probe.nChannel : std::clamp((int)std::floor(values[bound(0, kTimbreChannel)] * 15.0f), 0, 15);
        const std::vector<float> played = sound(p, nChannel, probe.nKey, probe.nVelocity, 6);
        const std::vector<float> heard = sound(reopened, nChannel, probe.nKey, probe.nVelocity, 6);
        float fPeak = 0.0f, fWorst = 0.0f;
        for (size_t n = 0; n < played.size(); n++)
        {
            fPeak = std::max(fPeak, std::fabs(played[n]));
            fWorst = std::max(fWorst, std::fabs(played[n] - heard[n]));
        }
        if (bMustSound)
        {
            EXPECT_GT(fPeak, 0.01f) << "the probe note is silent";
        }
        EXPECT_LE(fWorst, 1e-6f) << "the reopened project sounds otherwise (peak " << fPeak << ")";
    }

    CMacScriptedServices services;
    CMacServicesScope* scope = nullptr;
    std::vector<CZorvQJ717*> made;
    std::map<CZorvQJ717*, int> nBlocks;
    std::vector<unsigned char> base;
    std::vector<float> buffers[6];
    float* outs[6];
};
} // namespace

TEST_F(SavedWrites, WritesThatActOnEachOtherReopenAsTheInstrumentPlaysThem)
{
    struct Case
    {
        const char* strWhat;
        std::vector<std::pair<int, float>> scene, writes;
        Probe probe;
        bool bEdited = false;
    };
    const std::vector<Case> kCases = {
        // Start Key is held at End Key (38): the part plays 38 alone.
        {"End Key, then Start Key past it", {}, {{bound(0, kTimbreEndKey), 0.3f}, {bound(0, kTimbreStartKey), 0.8f}},
         {0, 38, 100}},
        {"Start Key, then End Key below it", {}, {{bound(0, kTimbreStartKey), 0.6f}, {bound(0, kTimbreEndKey), 0.2f}},
         {0, 76, 100}},
        {"End Vel, then Start Vel past it", {}, {{bound(0, kTimbreEndVel), 0.3f}, {bound(0, kTimbreStartVel), 0.5f}},
         {0, 60, 38}},
        // Part 6 moves to patch 8 first: a patch that two parts play with
        // different values is stored from the higher part alone.
        {"a part's patch, then its cutoff", {{5, patchValue(7)}},
         {{0, patchValue(5)}, {synthParam(0, kSynthVCFCut), 0.8f}}, {0, 60, 100}},
        {"a part's cutoff, then its patch", {{5, patchValue(7)}},
         {{synthParam(0, kSynthVCFCut), 0.8f}, {0, patchValue(5)}}, {0, 60, 100}},
        // Part 2 plays patch 1 with an unsaved cutoff; part 1 leaves
        // patch 1, which every part on it recalls.
        {"a patch left that another part plays edited",
         {{0, patchValue(1)}, {synthParam(1, kSynthVCFCut), 0.3f}},
         {{0, patchValue(5)}},
         {1, 60, 100}},
        {"a patch chosen twice, a value between", {},
         {{0, patchValue(5)}, {synthParam(0, kSynthVCFQ), 0.1f}, {0, patchValue(2)}}, {0, 60, 100}},
        // The user's edit marks patch 1 edited: part 1 leaving it, the memory
        // unprotected, stores the edit, which part 2, on it too, recalls (a
        // host's write is not stored).
        {"an edited cutoff, its patch left where another part plays it", {{1, patchValue(0)}},
         {{synthParam(0, kSynthVCFCut), 0.8f}, {0, patchValue(5)}}, {1, 60, 100}, true},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.strWhat);
        check(c.scene, c.writes, c.probe, true, c.bEdited);
    }
}

TEST_F(SavedWrites, EveryParameterWrittenAtOnceReopensAsTheInstrumentPlaysIt)
{
    std::vector<int> order(kQJ717NumParams);
    for (int i = 0; i < kQJ717NumParams; i++)
        order[i] = i;
    std::mt19937 random(717);
    std::shuffle(order.begin(), order.end(), random);
    // Each part ends on a patch of its own (a patch two parts play with
    // different values is stored from the higher part alone).
    std::vector<int> patches(kNumSynths);
    for (int t = 0; t < kNumSynths; t++)
        patches[t] = t;
    std::shuffle(patches.begin(), patches.end(), random);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    std::vector<std::pair<int, float>> writes;
    for (int i : order)
        writes.push_back({i, i < kNumSynths ? patchValue(patches[i]) : value(random)});
    // The probe plays on part 1's channel as written; its range may
    // exclude it.
    check({}, writes, {-1, 60, 100}, false);
}

// Blocks publish only what they changed; the bank a save hands the host is
// still, byte for byte, the one a file save stores from what plays (two
// parts on one patch, unsaved edits, a renamed patch, values moved by MIDI).
TEST_F(SavedWrites, AChunksBankIsTheOneAFileSaveStores)
{
    CZorvQJ717* p = open(base);
    const std::vector<std::pair<int, float>> kWrites = {
        {1, patchValue(0)},
        {synthParam(0, kSynthVCFCut), 0.2f},
        {synthParam(1, kSynthVCFQ), 0.9f},
        {bound(2, kTimbreEndKey), 0.4f},
        {bound(2, kTimbreStartKey), 0.7f},
        {kMasterVolumeParam, 0.6f},
        {synthParam(15, kSynthLFOSync), 1.0f},
    };
    for (auto [i, v] : kWrites)
    {
        p->setParameter(i, v);
        block(p);
    }
    midi(p, 0xB2, 7, 90);                  // part 3's volume
    midi(p, 0xB3, 75 + kSynthVCFCut, 20); // part 4's cutoff
    block(p);
    CZorvEngineAction rename = CZorvQJ717::makeAction(CZorvQJ717::kRenamePatch, {4});
    rename.strText = "Renamed";
    ASSERT_EQ(0, p->runEngineAction(rename));
    p->setParameter(synthParam(4, kSynthVCFQ), 0.25f);
    block(p);

    const std::vector<unsigned char> saved = chunk(p);
    std::vector<unsigned char> stored;
    {
        std::lock_guard<CZorvEngineLock> lock(p->getPtrSynth()->getEngineMutex());
        CZorvAudioPluginPatchManager copy(*p->getPtrSynth()->getPatchManager());
        stored.resize(copy.getSizeBank());
        ASSERT_GE(saved.size(), stored.size());
        copy.filesaveBank(stored.data(), saved.data());
    }
    EXPECT_TRUE(std::equal(stored.begin(), stored.end(), saved.begin()));
}
