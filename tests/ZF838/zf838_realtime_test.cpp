// The drum machine under a hostile host at real-time pace: parameter writes
// at one a millisecond from another thread, display polling and a host
// saving the kit over and over never cost a block of sound, and a display
// read while the audio thread cooks is always a whole text.
#include "zf838_testutil.h"
#include "tests/common/busyengine.h"
#include "tests/common/realtimepace.h"
#include "tools/pictures/artwork.h"
#include "tests/common/savewhileplaying.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>

using namespace zf838;
using namespace zf838test;

namespace {

// A pad holding a long steady sample, struck once: it sounds for seconds.
void strikeLongPad(Instance& inst, TempDir& dir, CMacScriptedServices& services)
{
    inst.loadPad(0, dir.file("long.wav", makeWav(std::vector<int>(44100 * 4, 12000))), services);
    inst.midi({midiEvent(0x90, 36, 100)});
}

} // namespace

TEST(ZF838RealTime, ParameterWritesAndDisplayPollingNeverSilenceABlock)
{
    CMacScriptedServices services;
    TempDir dir;
    Instance inst(services);
    strikeLongPad(inst, dir, services);

    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop.load(); i++)
        {
            // Filter cutoff and pan of the sounding pad, and another pad's level.
            inst.plugin->setParameter(kVCFCut, 0.5f + 0.5f * (float)(i % 50) / 50.0f);
            inst.plugin->setParameter(kPan, (float)(i % 100) / 100.0f);
            inst.plugin->setParameter(kParamsPerPad + kLevel, (float)(i % 10) / 10.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::thread poller([&] {
        char text[64];
        while (!stop.load())
        {
            for (int p = 0; p < kNumParameters; p++)
            {
                inst.plugin->getParameterName(p, text);
                inst.plugin->getParameterLabel(p, text);
                inst.plugin->getParameterDisplay(p, text);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(33));
        }
    });
    std::vector<std::vector<float>> out;
    const int nSilent = silentBlocksAtRealTimePace(
        [&] {
            out = inst.render(256);
            return allZero(out[0]);
        },
        200, 256, 44100);
    stop = true;
    writer.join();
    poller.join();
    EXPECT_EQ(0, nSilent);
}

namespace {

// A host autosaving the kit every nPeriod microseconds while a long pad
// sounds, with the other pads holding nFrames each. An idle instance with
// the same pads gives the bytes every save must write.
void autosaveWhilePlaying(int nFrames, int nPeriod)
{
    CMacScriptedServices services;
    TempDir dir;
    const std::string path = dir.file("full.wav", makeWav(std::vector<int>(nFrames, -9000)));
    const std::string longPath = dir.file("long.wav", makeWav(std::vector<int>(44100 * 4, 12000)));
    Instance inst(services), idle(services);
    for (Instance* i : {&inst, &idle})
    {
        for (int p = 1; p < kNumPads; p++)
            i->loadPad(p, path, services);
        i->loadPad(0, longPath, services);
    }
    void* data = nullptr;
    const VstInt32 n = idle.plugin->getChunk(&data, false);
    ASSERT_GT(n, 0);
    const std::vector<unsigned char> reference((unsigned char*)data, (unsigned char*)data + n);
    inst.midi({midiEvent(0x90, 36, 100)});
    ASSERT_FALSE(allZero(inst.render(256)[0]));

    const SaveWhilePlaying run = saveWhilePlaying(
        [&] {
            void* ptrKit = nullptr;
            const VstInt32 nSize = inst.plugin->getChunk(&ptrKit, false);
            return nSize == n && std::memcmp(ptrKit, reference.data(), (size_t)n) == 0;
        },
        [&] { return allZero(inst.render(256)[0]); }, 300, 256, 44100, nPeriod);
    EXPECT_EQ(0, run.nSilent) << nPeriod;
    EXPECT_TRUE(run.saverActed()) << "the saver hardly worked while the host played: " << run.nSaves << " saves, "
                                  << run.nDuringSaves << " blocks during one, " << nPeriod;
    EXPECT_EQ(0, run.nDiffering) << "a save while playing wrote other bytes";
    // The struck pad still sounds on its voice.
    EXPECT_FALSE(inst.synth().getList(kPadListBase).isEmpty());
    EXPECT_FALSE(allZero(inst.render(256)[0]));
}

} // namespace

TEST(ZF838RealTime, AutosavesEvery20And1MillisecondsNeverSilenceABlock)
{
    for (const int nPeriod : kAutosavePeriodsMicroseconds)
        autosaveWhilePlaying(1 << 12, nPeriod);
}

TEST(ZF838RealTime, SavingAKitWithLongPadsNeverSilencesABlock)
{
    // Writing the pads takes several blocks' time.
    autosaveWhilePlaying(1 << 20, kAutosavePeriodsMicroseconds[1]);
}

TEST(ZF838RealTime, PadsStruckWhileTheEngineIsBusyLeaveNoneSounding)
{
    // 3,000 strikes and releases while a long load holds the engine: none
    // of them is still held afterwards, so none sounds (no burst of them).
    CMacScriptedServices services;
    TempDir dir;
    Instance inst(services);
    const std::string path = dir.file("long.wav", makeWav(std::vector<int>(44100 * 4, 12000)));
    for (int p = 0; p < kNumPads; p++)
        inst.loadPad(p, path, services);
    ASSERT_TRUE(allZero(inst.render(256)[0]));
    BusyEngine load(BusyEngine::holding(inst.synth().getMutex()));
    EXPECT_EQ(0, playAndReleaseWhileBusy(
                     3000, 36, kNumPads, [&](const std::vector<VstMidiEvent>& events) { inst.midi(events); },
                     [&] { return allZero(inst.render(256)[0]); }));
    load.release();
    for (int b = 0; b < 4; b++)
        EXPECT_TRUE(allZero(inst.render(256)[0])) << b;
}

TEST(ZF838RealTime, DisplaysReadWhileTheAudioThreadCooksAreWhole)
{
    CMacScriptedServices services;
    Instance inst(services);
    // The two texts the cutoff shows for the two values written below.
    char text[64];
    std::set<std::string> allowed;
    for (float v : {0.1f, 0.9f})
    {
        inst.plugin->setParameter(kVCFCut, v);
        inst.settle();
        inst.plugin->getParameterDisplay(kVCFCut, text);
        allowed.insert(text);
    }
    ASSERT_EQ(2u, allowed.size());

    std::atomic<bool> stop{false};
    std::thread audio([&] {
        for (int i = 0; !stop.load(); i++)
        {
            inst.plugin->setParameter(kVCFCut, (i & 1) ? 0.9f : 0.1f);
            inst.render(32);
        }
    });
    for (int n = 0; n < 20000; n++)
    {
        inst.plugin->getParameterDisplay(kVCFCut, text);
        ASSERT_EQ(1u, allowed.count(text)) << "read '" << text << "'";
    }
    stop = true;
    audio.join();
}

TEST(ZF838RealTime, AHostOpeningTheEditorTwiceGetsOneWindowAndNoLeak)
{
    // A second open without a close: the first window is closed, not left
    // behind (the sanitizer build's leak check sees a lost frame).
    zorvpictures::installCodedPictures("zf838");
    {
        CMacScriptedServices services;
        Instance inst(services);
        ASSERT_NE(inst.plugin, nullptr);
        EXPECT_EQ(1, inst.plugin->dispatcher(effEditOpen, 0, 0, nullptr, 0.0f));
        EXPECT_EQ(1, inst.plugin->dispatcher(effEditOpen, 0, 0, nullptr, 0.0f));
        EXPECT_TRUE(inst.editor().isOpen());
        inst.plugin->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
        inst.plugin->dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
        EXPECT_FALSE(inst.editor().isOpen());
    }
    zorvpictures::uninstallPictures();
}

namespace {

// The kit a host's save hands out, as bytes.
std::vector<unsigned char> savedKit(Instance& inst)
{
    void* data = nullptr;
    const VstInt32 n = inst.plugin->getChunk(&data, false);
    if (n <= 0 || data == nullptr)
        return {};
    return std::vector<unsigned char>((unsigned char*)data, (unsigned char*)data + n);
}

float keptValue(const std::vector<unsigned char>& kit, int nIndex)
{
    const size_t n = kKitValuesOffset + 4 * (size_t)nIndex;
    const uint32_t nBits =
        (uint32_t)kit[n] | (uint32_t)kit[n + 1] << 8 | (uint32_t)kit[n + 2] << 16 | (uint32_t)kit[n + 3] << 24;
    float f;
    std::memcpy(&f, &nBits, 4);
    return f;
}

struct Write
{
    int nIndex;
    float fValue;
};

} // namespace

// A host rendering, or stopped without suspending, saves right after a write
// no block has applied yet: the kit holds what the engine makes of that write
// (Global's copies, the Solo rules moving Mutes and Solos), the same bytes a
// save after the next block writes.
TEST(ZF838RealTime, ASaveBeforeTheNextBlockHoldsWhatTheWriteChangesBeside)
{
    const float fPad2 = 2.5f / 15.0f; // the selector on pad 2
    struct Case
    {
        const char* strName;
        std::vector<Write> before, writes;
    };
    const Case cases[] = {
        {"Solo on", {}, {{3 * kParamsPerPad + kSolo, 1.0f}}},
        {"Solo off, another soloed", {{3 * kParamsPerPad + kSolo, 1.0f}, {5 * kParamsPerPad + kSolo, 1.0f}},
         {{3 * kParamsPerPad + kSolo, 0.0f}}},
        {"Solo off, none left", {{3 * kParamsPerPad + kSolo, 1.0f}}, {{3 * kParamsPerPad + kSolo, 0.0f}}},
        {"Mute on the soloed pad", {{3 * kParamsPerPad + kSolo, 1.0f}}, {{3 * kParamsPerPad + kMute, 1.0f}}},
        {"Mute on a soloed pad, another soloed",
         {{3 * kParamsPerPad + kSolo, 1.0f}, {5 * kParamsPerPad + kSolo, 1.0f}},
         {{3 * kParamsPerPad + kMute, 1.0f}}},
        {"Mute on a muted pad", {{3 * kParamsPerPad + kSolo, 1.0f}}, {{4 * kParamsPerPad + kMute, 0.0f}}},
        {"Solo then Mute", {}, {{3 * kParamsPerPad + kSolo, 1.0f}, {6 * kParamsPerPad + kMute, 0.0f}}},
        {"Global on", {{kSelector, fPad2}, {2 * kParamsPerPad + kVCFCut, 0.25f}}, {{kGlobal, 1.0f}}},
        {"Global on, the selected pad's setting", {{kSelector, fPad2}, {kGlobal, 1.0f}},
         {{2 * kParamsPerPad + kVCFCut, 0.25f}, {2 * kParamsPerPad + kDrive, 0.75f}}},
        {"Global on, another pad's setting", {{kSelector, fPad2}, {kGlobal, 1.0f}},
         {{4 * kParamsPerPad + kVCFCut, 0.25f}}},
        {"Global on, the selected pad's Pan", {{kSelector, fPad2}, {kGlobal, 1.0f}},
         {{2 * kParamsPerPad + kPan, 0.25f}}},
        {"Global on again", {{kSelector, fPad2}, {kGlobal, 1.0f}, {4 * kParamsPerPad + kVCFCut, 0.25f}},
         {{kGlobal, 1.0f}}},
        {"a selector move under Global", {{kSelector, fPad2}, {kGlobal, 1.0f}, {4 * kParamsPerPad + kVCFCut, 0.25f}},
         {{kSelector, 4.5f / 15.0f}, {4 * kParamsPerPad + kVCFQ, 0.5f}}},
    };
    for (const Case& c : cases)
    {
        CMacScriptedServices services;
        Instance inst(services);
        ASSERT_NE(inst.plugin, nullptr);
        inst.plugin->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
        inst.render(64);
        for (const Write& w : c.before)
            inst.plugin->setParameter(w.nIndex, w.fValue);
        inst.render(64);
        for (const Write& w : c.writes)
            inst.plugin->setParameter(w.nIndex, w.fValue);
        const std::vector<unsigned char> early = savedKit(inst);
        inst.render(64);
        const std::vector<unsigned char> late = savedKit(inst);
        ASSERT_FALSE(late.empty()) << c.strName;
        ASSERT_EQ(late.size(), early.size()) << c.strName;
        for (int i = 0; i < kNumParameters; i++)
            EXPECT_EQ(keptValue(late, i), keptValue(early, i)) << c.strName << ", parameter " << i;
        EXPECT_TRUE(late == early) << c.strName;
    }
}
