// The QJ717 plug-in object as a host drives it: the entry rules, identity,
// MIDI parsing, rate changes, rendering with and without a ready engine,
// chunks (and refused chunks), parameter changes reported after a block, and
// the file dialogs through the scripted provider.
#include "tests/platform/macos/writefailureseam.h"
#include "tests/common/scratchfolder.h"
#include "QJ717/qj717plugin.h"
#include "QJ717/qj717editor.h"
#include "QJ717/qj717synth.h"
#include "PluginFramework/PatchManager/zorvpatchmanager.h"
#include "PluginFramework/SampleManager/zorvsamplemanager.h"
#include "PluginFramework/zorverrors.h"
#include "macos/macfiles.h"
#include "macos/macservices.h"
#include "../qj717_testutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

extern "C" AEffect* main_macho(audioMasterCallback audioMaster);

using namespace qj717;

namespace
{
std::string g_strProduct = "zorvtest";
VstIntPtr g_nVersion = 2400;
VstTimeInfo g_timeInfo;
bool g_bTempo = false;
int g_nAutomates = 0;
// Set while the test is inside processEvents or processReplacing: host calls
// other than the time query made meanwhile.
bool g_bInBlock = false;
int g_nCallsFromBlocks = 0;

VstIntPtr testHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float)
{
    if (g_bInBlock && opcode != audioMasterGetTime)
        g_nCallsFromBlocks++;
    switch (opcode)
    {
    case audioMasterVersion:
        return g_nVersion;
    case audioMasterGetProductString:
        std::strncpy(static_cast<char*>(ptr), g_strProduct.c_str(), 63);
        return 1;
    case audioMasterGetTime:
        return g_bTempo ? reinterpret_cast<VstIntPtr>(&g_timeInfo) : 0;
    case audioMasterAutomate:
        g_nAutomates++;
        return 0;
    default:
        return 0;
    }
}

class Plugin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_strProduct = "zorvtest";
        g_nVersion = 2400;
        g_bTempo = false;
        g_nAutomates = 0;
        g_nCallsFromBlocks = 0;
        scope = new CMacServicesScope(services);
        plugin = create();
        ASSERT_NE(nullptr, plugin);
        for (int o = 0; o < 6; o++)
        {
            buffers[o].assign(256, 0.0f);
            outs[o] = buffers[o].data();
        }
    }
    void TearDown() override
    {
        for (CZorvQJ717* p : extra)
            delete p;
        delete plugin;
        delete scope;
    }
    CZorvQJ717* create()
    {
        AEffect* e = main_macho(testHost);
        return e ? static_cast<CZorvQJ717*>(static_cast<AudioEffect*>(e->object)) : nullptr;
    }
    CZorvQJ717Synth* synth() { return plugin->getPtrSynth(); }
    VstIntPtr dispatch(VstInt32 op, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0)
    {
        AEffect* e = plugin->getAeffect();
        return e->dispatcher(e, op, index, value, ptr, opt);
    }
    void sendMidi(std::vector<std::vector<unsigned char>> messages, int nDelta = 0)
    {
        std::vector<VstMidiEvent> ev(messages.size());
        std::vector<VstEvent*> ptrs;
        for (size_t i = 0; i < messages.size(); i++)
        {
            std::memset(&ev[i], 0, sizeof(VstMidiEvent));
            ev[i].type = kVstMidiType;
            ev[i].byteSize = sizeof(VstMidiEvent) - 8;
            ev[i].deltaFrames = nDelta;
            for (size_t b = 0; b < messages[i].size() && b < 3; b++)
                ev[i].midiData[b] = (char)messages[i][b];
            ptrs.push_back(reinterpret_cast<VstEvent*>(&ev[i]));
        }
        std::vector<unsigned char> storage(sizeof(VstEvents) + ptrs.size() * sizeof(VstEvent*));
        VstEvents* events = reinterpret_cast<VstEvents*>(storage.data());
        events->numEvents = (VstInt32)ptrs.size();
        for (size_t i = 0; i < ptrs.size(); i++)
            vstEventList(*events)[i] = ptrs[i];
        g_bInBlock = true;
        dispatch(effProcessEvents, 0, 0, events);
        g_bInBlock = false;
    }
    void renderBlock(int n = 256)
    {
        g_bInBlock = true;
        plugin->processReplacing(nullptr, outs, n);
        g_bInBlock = false;
    }
    void hostIdle() { dispatch(effIdle); }
    // A looping sine zone on key map 0 over the whole keyboard.
    int addSine(CZorvQJ717* p, double f = 441.0, int nKeyMap = 0)
    {
        std::lock_guard<CZorvEngineLock> lock(p->getPtrSynth()->getEngineMutex());
        CZorvAudioPluginSampleManager* sm = p->getPtrSynth()->getSampleManager();
        std::vector<unsigned char> w = qj717test::makeWav(qj717test::sine(f, 44100, 8000), 1, 44100);
        int id = -1;
        EXPECT_EQ(0, sm->load(id, w.data(), w.size(), "sine", kAudioFileFormatWAV));
        sm->setPlayMode(id, kPlayModeLoopCont);
        CZorvAudioPluginKeyMap* km = sm->getPtrKeyMap(nKeyMap) ? sm->getPtrKeyMap(nKeyMap) : sm->createKeyMap(nKeyMap);
        km->createZone(id, 0, 127, 0, 127);
        return id;
    }
    std::vector<unsigned char> chunk(CZorvQJ717* p, bool bPreset)
    {
        void* data = nullptr;
        VstInt32 n = p->getChunk(&data, bPreset);
        return n > 0 ? std::vector<unsigned char>((unsigned char*)data, (unsigned char*)data + n)
                     : std::vector<unsigned char>();
    }
    // A project saved with part 1's LFO synced to 1/2 (4.81 Hz when it runs
    // free), opened in a new instance.
    void openSyncedLFOProject(CZorvQJ717*& opened)
    {
        plugin->setParameter(kFirstSynthParam + kSynthLFOWave, 1.0f);
        plugin->setParameter(kFirstSynthParam + kSynthLFOSync, 1.0f);
        plugin->setParameter(kFirstSynthParam + kSynthLFOFreq, 0.7f); // 1/2 synced, 4.81 Hz free
        renderBlock();
        std::vector<unsigned char> bank = chunk(plugin, false);

        opened = create();
        extra.push_back(opened);
        ASSERT_EQ(0, opened->setChunk(bank.data(), (VstInt32)bank.size(), false));
    }
    // Synth parameter k's display, part 1.
    static std::string synthDisplay(CZorvQJ717* p, int k)
    {
        char text[kVstMaxParamStrLen] = {0};
        p->getParameterDisplay(kFirstSynthParam + k, text);
        return std::string(text);
    }
    void renderBlocks(CZorvQJ717* p, int nBlocks)
    {
        for (int b = 0; b < nBlocks; b++)
        {
            g_bInBlock = true;
            p->processReplacing(nullptr, outs, 256);
            g_bInBlock = false;
        }
    }
    // The host reports a tempo from its next block on.
    static void hostTempo(double fTempo)
    {
        g_bTempo = true;
        g_timeInfo = VstTimeInfo{};
        g_timeInfo.tempo = fTempo;
        g_timeInfo.flags = kVstTempoValid;
    }
    // Runs what while another thread holds the instance's engine lock.
    void whileAnotherThreadHolds(CZorvQJ717* p, const std::function<void()>& what)
    {
        std::mutex m;
        std::condition_variable cv;
        bool bHeld = false, bDone = false;
        std::thread holder([&] {
            std::lock_guard<CZorvEngineLock> lock(p->getPtrSynth()->getEngineMutex());
            std::unique_lock<std::mutex> l(m);
            bHeld = true;
            cv.notify_all();
            cv.wait(l, [&] { return bDone; });
        });
        {
            std::unique_lock<std::mutex> l(m);
            cv.wait(l, [&] { return bHeld; });
        }
        what();
        {
            std::lock_guard<std::mutex> l(m);
            bDone = true;
        }
        cv.notify_all();
        holder.join();
    }
    std::string tempPath(const char* strName) { return scratch.file(strName); }
    ScratchFolder scratch;

    CMacScriptedServices services;
    CMacServicesScope* scope = nullptr;
    CZorvQJ717* plugin = nullptr;
    std::vector<CZorvQJ717*> extra;
    std::vector<float> buffers[6];
    float* outs[6];
};
} // namespace

TEST_F(Plugin, EntryAsksTheHostFirst)
{
    g_nVersion = 0;
    EXPECT_EQ(nullptr, main_macho(testHost));
    g_nVersion = 2400;
    g_strProduct = "Fruity Wrapper";
    CZorvQJ717* p = create();
    ASSERT_NE(nullptr, p);
    extra.push_back(p);
    EXPECT_EQ(0, p->getAeffect()->numPrograms);
    g_strProduct = "Fruity Wrapper 2";
    p = create();
    extra.push_back(p);
    EXPECT_EQ(1, p->getAeffect()->numPrograms);
    EXPECT_EQ(1, plugin->getAeffect()->numPrograms);
}

TEST_F(Plugin, IdentityAndPins)
{
    AEffect* e = plugin->getAeffect();
    EXPECT_EQ(('Z' << 24) | ('v' << 16) | ('1' << 8) | '0', e->uniqueID);
    EXPECT_EQ(705, e->numParams);
    EXPECT_EQ(0, e->numInputs);
    EXPECT_EQ(6, e->numOutputs);
    EXPECT_TRUE(e->flags & effFlagsIsSynth);
    EXPECT_TRUE(e->flags & effFlagsCanReplacing);
    EXPECT_TRUE(e->flags & effFlagsProgramChunks);
    EXPECT_TRUE(e->flags & effFlagsHasEditor);
    EXPECT_FALSE(e->flags & effFlagsHasVu);

    char text[256] = {0};
    dispatch(effGetVendorString, 0, 0, text);
    EXPECT_STREQ("Ostravine", text);
    dispatch(effGetEffectName, 0, 0, text);
    EXPECT_STREQ("QJ717", text);
    dispatch(effGetProductString, 0, 0, text);
    EXPECT_STREQ("QJ717", text);
    EXPECT_EQ(1, dispatch(effGetVendorVersion));

    const char* yes[] = {"receiveVstEvents", "receiveVstMidiEvent", "receiveVstTimeInfo"};
    for (const char* s : yes)
        EXPECT_EQ(1, plugin->canDo(const_cast<char*>(s)));
    const char* no[] = {"receiveVstEvent", "receiveVstTimeInfo2", "sendVstEvents", ""};
    for (const char* s : no)
        EXPECT_EQ(-1, plugin->canDo(const_cast<char*>(s)));

    const char* labels[] = {"QJ717 L", "QJ717 R", "QJ717 1", "QJ717 2", "QJ717 3", "QJ717 4"};
    for (int i = 0; i < 6; i++)
    {
        VstPinProperties pin;
        std::memset(&pin, 0, sizeof(pin));
        ASSERT_TRUE(plugin->getOutputProperties(i, &pin));
        EXPECT_STREQ(labels[i], pin.label);
        EXPECT_TRUE(pin.flags & kVstPinIsActive);
        EXPECT_EQ(i < 2, (pin.flags & kVstPinIsStereo) != 0);
    }
    VstPinProperties pin;
    EXPECT_FALSE(plugin->getOutputProperties(6, &pin));
    EXPECT_FALSE(plugin->getOutputProperties(-1, &pin));
    EXPECT_FALSE(plugin->getProgramNameIndexed(0, 16, text));
    EXPECT_TRUE(plugin->getProgramNameIndexed(0, 15, text));
    EXPECT_STREQ("Multi 16", text);
    dispatch(effGetParamName, 55, 0, text);
    EXPECT_STREQ("T05 Pan", text);
}

TEST_F(Plugin, MidiBytesBecomeEngineCommands)
{
    struct Case
    {
        std::vector<unsigned char> msg;
        int command, data1, data2;
        double value;
    };
    const Case cases[] = {
        {{0x92, 60, 100}, kNoteOnCommand, 60, 100, 0.0},
        {{0x92, 60, 0}, kNoteOffCommand, 60, 0, 0.0},
        {{0x83, 61, 64}, kNoteOffCommand, 61, 64, 0.0},
        {{0xB0, 7, 127}, kControllerCommand, 7, 0, 1.0},
        {{0xB0, 7, 64}, kControllerCommand, 7, 0, (double)(64.0f * (1.0f / 127.0f))},
        {{0xE0, 0x00, 0x40}, kControllerCommand, kPitchBendController, 0, 0.5},
        {{0xE0, 0x7F, 0x7F}, kControllerCommand, kPitchBendController, 0, 16383.0 / 16384.0},
        {{0xD0, 127}, kControllerCommand, kAftertouchController, 0, 1.0},
        {{0xA5, 12, 127}, kControllerCommand, kAftertouchController, 0, 1.0},
        {{0xC0, 15}, kControllerCommand, kProgramChangeController, 0, 1.0},
        {{0x9F, 0xFF, 0xFF}, kNoteOnCommand, 127, 127, 0.0}, // data bytes masked
    };
    for (const Case& c : cases)
    {
        sendMidi({c.msg}, 17);
        ASSERT_EQ(1, plugin->getPendingEventCount());
        const CZorvQJ717::PendingEvent& e = plugin->getPendingEvent(0);
        EXPECT_EQ(c.msg[0] & 15, e.nChannel);
        EXPECT_EQ(c.command, e.nCommand);
        EXPECT_EQ(c.data1, e.nData1);
        EXPECT_EQ(c.data2, e.nData2);
        EXPECT_EQ(c.value, e.fValue);
        EXPECT_EQ(17, e.nTime);
        renderBlock();
        EXPECT_EQ(0, plugin->getPendingEventCount());
    }
    sendMidi({{0xC0, 16}, {0xF0, 1, 2}, {0x40, 1, 2}});
    EXPECT_EQ(0, plugin->getPendingEventCount());
}

TEST_F(Plugin, NotesPlayThroughTheBlockAndLateOffsetsAreHeldToIt)
{
    addSine(plugin);
    sendMidi({{0x90, 60, 100}}, 5000); // past the block: plays at its last sample
    renderBlock();
    EXPECT_EQ(1, synth()->getTimbre(0)->getNumActiveVoices());
    sendMidi({{0x80, 60, 0}}, 10);
    renderBlock();
    EXPECT_EQ(3, synth()->getTimbre(0)->getVoice(0)->getEG1().queryPhase());
}

TEST_F(Plugin, SampleRatesTheTablesCannotServeLeaveTheInstanceSilent)
{
    addSine(plugin);
    plugin->setSampleRate(44100.7f); // same integer rate: nothing
    EXPECT_EQ(1, synth()->queryState());
    services.clearCalls();
    plugin->setSampleRate(22050.0f);
    ASSERT_FALSE(services.calls().empty());
    EXPECT_EQ("Fatal Error!", services.calls().back().title);
    EXPECT_EQ("ERROR: This sample rate cannot be supported!", services.calls().back().text);
    EXPECT_EQ(0, synth()->queryState());
    plugin->setProgram(0);
    EXPECT_EQ(0, synth()->queryState());
    sendMidi({{0x90, 60, 100}});
    for (auto& b : buffers)
        std::fill(b.begin(), b.end(), 1.0f);
    renderBlock();
    for (auto& b : buffers)
        EXPECT_EQ(0.0, qj717test::rms(b));
    // process (accumulating) leaves the host's buffers alone.
    plugin->process(nullptr, outs, 256);
    EXPECT_EQ(0.0, qj717test::rms(buffers[0]));
    std::fill(buffers[0].begin(), buffers[0].end(), 0.5f);
    plugin->process(nullptr, outs, 256);
    EXPECT_EQ(0.5f, buffers[0][10]);

    for (float rate : {48000.0f, 96000.0f, 44100.0f})
    {
        plugin->setSampleRate(rate);
        EXPECT_EQ(1, synth()->queryState()) << rate;
        EXPECT_EQ((int)rate, synth()->getSampleRate());
    }
    // The note held back while silent still plays.
    renderBlock();
    EXPECT_GT(qj717test::rms(buffers[0]), 0.0);
}

TEST_F(Plugin, BlockIsSilentWhileAnotherThreadHoldsTheEngine)
{
    addSine(plugin);
    sendMidi({{0x90, 60, 100}});
    renderBlock();
    whileAnotherThreadHolds(plugin, [&] {
        for (auto& b : buffers)
            std::fill(b.begin(), b.end(), 1.0f);
        renderBlock();
        for (auto& b : buffers)
            EXPECT_EQ(0.0, qj717test::rms(b));
    });
    renderBlock();
    EXPECT_GT(qj717test::rms(buffers[0]), 0.0);
}

// With every timbre asleep a block only zeros and counts its frames. At
// every length it zeros exactly its frames of every output (what lies
// beyond stays as the host left it), adds nothing when the host
// accumulates, and moves the engine's sample clock on by its length, the
// first blocks running the engine and the later ones skipping it; a thread
// holding the engine itself renders the same. While another thread holds
// it, or the engine is not ready, the block is the same zeros and counts
// nothing.
TEST_F(Plugin, IdleBlocksZeroExactlyTheirFramesAtEveryLength)
{
    const int kGuard = 8;
    // One block each way; the frames past n of every output must keep the
    // host's value, the first n hold zeros (replacing) or that value.
    auto expectBlock = [&](int n, bool bRendered) {
        SCOPED_TRACE("block of " + std::to_string(n));
        for (bool bReplacing : {true, false})
        {
            const float fHost = bReplacing ? 1.0f : 0.5f;
            for (auto& b : buffers)
                std::fill(b.begin(), b.end(), fHost);
            const uint64_t nClock = synth()->getSampleClock();
            if (bReplacing)
                plugin->processReplacing(nullptr, outs, n);
            else
                plugin->process(nullptr, outs, n);
            EXPECT_EQ(nClock + (bRendered ? (uint64_t)n : 0u), synth()->getSampleClock());
            size_t nWrong = 0;
            for (const auto& b : buffers)
                for (int i = 0; i < n + kGuard; i++)
                    nWrong += b[i] != (i < n && bReplacing ? 0.0f : fHost);
            EXPECT_EQ(0u, nWrong) << (bReplacing ? "replacing" : "accumulating");
        }
    };
    std::vector<int> lengths;
    for (int n = 0; n <= 40; n++)
        lengths.push_back(n);
    for (int n : {47, 64, 100, 256 - kGuard})
        lengths.push_back(n);
    for (int pass = 0; pass < 2; pass++)
        for (int n : lengths)
            expectBlock(n, true);
    ASSERT_TRUE(synth()->isAsleep());
    {
        std::lock_guard<CZorvEngineLock> lock(synth()->getEngineMutex());
        for (int n : {7, 16, 32, 100})
            expectBlock(n, true);
    }
    whileAnotherThreadHolds(plugin, [&] {
        for (int n : {7, 16, 32, 100})
            expectBlock(n, false);
    });

    plugin->setSampleRate(22050.0f);
    ASSERT_EQ(0, synth()->queryState());
    for (int n : {7, 16, 32, 100})
        expectBlock(n, false);
}

TEST_F(Plugin, FreshInstancesShowTheTextsHostsHaveAlwaysRead)
{
    // What a host reads of a new instance, the first of the process and a
    // later one alike: every name, label, display and value, at the opening
    // rate and after a rate change (the envelope times are whole
    // milliseconds of the rate's samples).
    struct Synth
    {
        const char* strName;
        const char* strLabel;
        const char* strDisplay;
        const char* strDisplayAt96k;
        float fValue;
    };
    const Synth kSynth[35] = {
        {"KeyMap", "", nullptr, nullptr, 0.0f},     {"Osc1 Trn", "Semitones", "+0", "+0", 0.5f},
        {"Osc1 Det", "Cents", "+0", "+0", 0.5f},    {"Osc1 PM ratio", "", "1", "1", 0.5f},
        {"Osc1 PM EG", "%", "+0.0", "+0.0", 0.5f},  {"Osc1 PM LFO", "%", "+0.0", "+0.0", 0.5f},
        {"VCF Type", "", "OFF", "OFF", 0.0f},       {"VCF Cut", "%", "100.0", "100.0", 1.0f},
        {"VCF Q", "%", "0.0", "0.0", 0.0f},         {"VCF EG", "%", "+0.0", "+0.0", 0.5f},
        {"VCF LFO", "%", "+0.0", "+0.0", 0.5f},     {"VCF Key", "%", "+0.0", "+0.0", 0.5f},
        {"VCF Q EG", "%", "+0.0", "+0.0", 0.5f},    {"VCF Q LFO", "%", "+0.0", "+0.0", 0.5f},
        {"EG1 Attk", "Ms", "0", "1", 0.0f},         {"EG1 Decy", "Ms", "0", "1", 0.0f},
        {"EG1 Sust", "%", "100.0", "100.0", 1.0f},  {"EG1 Rels", "Ms", "10", "10", 0.0f},
        {"EG1 MMS", "", "OFF", "OFF", 0.0f},        {"EG1 MMD", "%", "0.0", "0.0", 0.0f},
        {"EG2 Attk", "Ms", "0", "1", 0.0f},         {"EG2 Decy", "Ms", "0", "1", 0.0f},
        {"EG2 Sust", "%", "100.0", "100.0", 1.0f},  {"EG2 Rels", "Ms", "10", "10", 0.0f},
        {"EG2 MMS", "", "OFF", "OFF", 0.0f},        {"EG2 MMD", "%", "0.0", "0.0", 0.0f},
        {"LFO Wave", "", "OFF     ", "OFF     ", 0.0f}, {"LFO Sync", "", "N/A", "N/A", 0.0f},
        {"LFO Freq", "Hz", "0.01", "0.01", 0.0f},   {"LFO RMS", "", "OFF", "OFF", 0.0f},
        {"LFO RMD", "%", "0.0", "0.0", 0.0f},       {"LFO DMS", "", "OFF", "OFF", 0.0f},
        {"LFO DMD", "%", "0.0", "0.0", 0.0f},       {"MaxVoices", "Voices", "32", "32", 1.0f},
        {"BendRange", "Semitones", "+2", "+2", 0.12f},
    };
    struct Entry
    {
        std::string strName, strLabel, strDisplay, strDisplayAt96k;
        float fValue;
    };
    std::vector<Entry> expected;
    char strText[64];
    for (int t = 0; t < 16; t++)
    {
        std::snprintf(strText, sizeof(strText), "Patch %d", t + 1);
        expected.push_back({"T" + std::string(t < 9 ? "0" : "") + std::to_string(t + 1) + "Patch", "", strText,
                            strText, (float)t / 15.0f});
    }
    const char* kTimbreNames[8] = {"Channel", "Start Key", "End Key", "Start Vel", "End Vel", "Output", "Volume", "Pan"};
    const char* kTimbreDisplays[8] = {nullptr, "0", "127", "0", "127", "Stereo", "100.0", "+0.0"};
    const float kTimbreValues[8] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.5f};
    for (int t = 0; t < 16; t++)
        for (int k = 0; k < 8; k++)
        {
            std::snprintf(strText, sizeof(strText), "T%02d%s", t + 1, kTimbreNames[k]);
            Entry e{strText, k >= 6 ? "%" : "", kTimbreDisplays[k] ? kTimbreDisplays[k] : std::to_string(t + 1), "",
                    k == 0 ? (float)t / 15.0f : kTimbreValues[k]};
            e.strDisplayAt96k = e.strDisplay;
            expected.push_back(e);
        }
    // Two names have always been spelt this way.
    expected[55].strName = "T05 Pan";
    expected[69].strName = "T0Output";
    expected.push_back({"Master Volume", "%", "100.0", "100.0", 1.0f});
    for (int t = 0; t < 16; t++)
        for (const Synth& s : kSynth)
        {
            std::snprintf(strText, sizeof(strText), "T%02d%s", t + 1, s.strName);
            const std::string strKeyMap = std::to_string(t + 1);
            expected.push_back({strText, s.strLabel, s.strDisplay ? s.strDisplay : strKeyMap,
                                s.strDisplayAt96k ? s.strDisplayAt96k : strKeyMap,
                                s.strDisplay ? s.fValue : (float)t / 15.0f});
        }
    ASSERT_EQ(705u, expected.size());

    CZorvQJ717* later = create();
    ASSERT_NE(nullptr, later);
    extra.push_back(later);
    for (CZorvQJ717* p : {plugin, later})
    {
        char strName[64], strLabel[64], strDisplay[64];
        for (int i = 0; i < 705; i++)
        {
            const Entry& e = expected[i];
            p->getParameterName(i, strName);
            p->getParameterLabel(i, strLabel);
            p->getParameterDisplay(i, strDisplay);
            EXPECT_EQ(e.strName, strName) << i;
            EXPECT_EQ(e.strLabel, strLabel) << i;
            EXPECT_EQ(e.strDisplay, strDisplay) << i;
            EXPECT_EQ(e.fValue, p->getParameter(i)) << i;
            // The editor reads the same texts.
            p->getParameterText(i, strDisplay);
            EXPECT_EQ(e.strDisplay, strDisplay) << i;
        }
        p->setSampleRate(96000.0f);
        for (int i = 0; i < 705; i++)
        {
            p->getParameterDisplay(i, strDisplay);
            EXPECT_EQ(expected[i].strDisplayAt96k, strDisplay) << i;
        }
        p->setSampleRate(44100.0f);
    }
}

TEST_F(Plugin, BlockSizeChangesLeaveTheEngineAsAResetWould)
{
    auto readAll = [](CZorvQJ717* p) {
        std::vector<std::string> state;
        char text[kVstMaxParamStrLen];
        for (int i = 0; i < 705; i++)
        {
            p->getParameterDisplay(i, text);
            state.push_back(std::to_string(p->getParameter(i)) + "|" + text);
        }
        p->getProgramName(text);
        state.push_back(text);
        return state;
    };
    // Opened as a host opens it, with and without a tempo from the host: the
    // host's block size follows the constructor's reset. What the host then
    // reads is what a real reset leaves (two rate changes force one).
    for (bool bTempo : {false, true})
    {
        g_bTempo = bTempo;
        g_timeInfo = VstTimeInfo{};
        g_timeInfo.tempo = 120.0;
        g_timeInfo.flags = kVstTempoValid;
        CZorvQJ717* p = create();
        ASSERT_NE(nullptr, p);
        extra.push_back(p);
        p->setBlockSize(128);
        EXPECT_EQ(128, p->getPtrSynth()->getBlockSize());
        const std::vector<std::string> opened = readAll(p);
        p->setSampleRate(48000.0f);
        p->setSampleRate(44100.0f);
        EXPECT_EQ(opened, readAll(p)) << "tempo " << bTempo;
    }
    g_bTempo = false;

    // Later the change resets: an unsaved edit goes back to the stored
    // program and sounding notes stop.
    const std::vector<std::string> opened = readAll(plugin);
    const float fStored = plugin->getParameter(kMasterVolumeParam);
    plugin->setParameter(kMasterVolumeParam, fStored < 0.5f ? 0.9f : 0.1f);
    addSine(plugin);
    sendMidi({{0x90, 60, 100}});
    renderBlock();
    ASSERT_NE(fStored, plugin->getParameter(kMasterVolumeParam));
    ASSERT_EQ(1, synth()->getTimbre(0)->getNumActiveVoices());
    dispatch(effSetBlockSize, 0, 64);
    EXPECT_EQ(64, synth()->getBlockSize());
    EXPECT_EQ(fStored, plugin->getParameter(kMasterVolumeParam));
    EXPECT_EQ(opened, readAll(plugin));
    EXPECT_EQ(0, synth()->getTimbre(0)->getNumActiveVoices());
}

TEST_F(Plugin, ParameterWritesAreClampedAndReported)
{
    CZorvQJ717editor* ed = plugin->getPtrEditor();
    ASSERT_NE(nullptr, ed);
    ed->open(nullptr);
    plugin->setParameter(22, 2.0f);
    EXPECT_EQ(1.0f, plugin->getParameter(22));
    plugin->setParameter(23, NAN);
    EXPECT_EQ(0.5f, plugin->getParameter(23)); // the default
    EXPECT_EQ(23, ed->getLastParameterIndex());
    plugin->setParameterAutomated(22, 0.25f);
    EXPECT_EQ(1, g_nAutomates);
    renderBlock(0); // the next block applies the recorded writes
    EXPECT_TRUE(plugin->getPtrSynth()->getPatchManager()->getMultiPatchEditStatus(0));

    // A MIDI controller marks it; the block stores the value and the host's
    // next idle call reports it to the editor (never the audio thread, nor a
    // getter).
    plugin->processParameterChanges();
    EXPECT_EQ(23, ed->getLastParameterIndex());
    sendMidi({{0xB0, 7, 127}});
    renderBlock();
    EXPECT_EQ(1.0f, plugin->getParameter(22));
    EXPECT_EQ(23, ed->getLastParameterIndex());
    char text[64];
    plugin->getParameterDisplay(22, text);
    EXPECT_EQ(23, ed->getLastParameterIndex());
    plugin->dispatcher(effIdle, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(22, ed->getLastParameterIndex());
    EXPECT_EQ(1.0f, ed->getLastParameterValue());
    EXPECT_EQ(0, plugin->m_bParametersChanged);
}

TEST_F(Plugin, EditorHearsNotesAndPatchChanges)
{
    CZorvQJ717editor* ed = plugin->getPtrEditor();
    ed->open(nullptr);
    ed->m_nCurrentEditTimbre = 3;
    // The block only records what the editor shows; the host's next idle
    // call tells it, in the order played.
    sendMidi({{0x93, 60, 100}});
    renderBlock();
    EXPECT_EQ(0.0f, ed->getMIDILamp(3)) << "told from inside the block";
    hostIdle();
    EXPECT_EQ(1.0f, ed->getMIDILamp(3));
    sendMidi({{0x83, 60, 0}});
    renderBlock();
    EXPECT_EQ(1.0f, ed->getMIDILamp(3)) << "told from inside the block";
    hostIdle();
    EXPECT_EQ(0.0f, ed->getMIDILamp(3));
    // A note played and released within one block leaves the lamp off.
    sendMidi({{0x93, 62, 100}, {0x83, 62, 0}});
    renderBlock();
    hostIdle();
    EXPECT_EQ(0.0f, ed->getMIDILamp(3));
    // The keyboard plays on the edit timbre's channel, through a block too.
    ed->keyboardNoteOn(64, 90);
    renderBlock();
    EXPECT_EQ(0.0f, ed->getMIDILamp(3)) << "told from inside the block";
    hostIdle();
    EXPECT_EQ(1.0f, ed->getMIDILamp(3));
    // A program change switches timbre 3's patch; the editor redraws it
    // after the block, from the host's idle call.
    int nBefore = ed->getPatchRedraws();
    sendMidi({{0xC3, 9}});
    renderBlock();
    EXPECT_EQ(9, synth()->getCurrentSynthPatch(3));
    EXPECT_EQ(nBefore, ed->getPatchRedraws()) << "told from inside the block";
    hostIdle();
    EXPECT_GT(ed->getPatchRedraws(), nBefore);
    EXPECT_EQ(9, ed->getLastPatchShown());
    EXPECT_EQ(0, g_nCallsFromBlocks);
    int nMulti = ed->getMultiRedraws();
    plugin->setProgram(0);
    EXPECT_EQ(nMulti + 1, ed->getMultiRedraws());
}

TEST_F(Plugin, BankAndPatchChunksRoundTrip)
{
    addSine(plugin, 441.0, 0);
    addSine(plugin, 882.0, 5);
    plugin->setParameter(kFirstSynthParam + kSynthVCFCut, 0.3f);
    plugin->setParameter(22 + 8 * 2, 0.4f);
    std::vector<unsigned char> bank = chunk(plugin, false);
    ASSERT_FALSE(bank.empty());
    EXPECT_EQ(0, std::memcmp(bank.data(), "Zv10100B", 8));

    CZorvQJ717* other = create();
    extra.push_back(other);
    ASSERT_EQ(0, other->setChunk(bank.data(), (VstInt32)bank.size(), false));
    EXPECT_EQ(bank, chunk(other, false));
    EXPECT_EQ(0.3f, other->getParameter(kFirstSynthParam + kSynthVCFCut));
    EXPECT_EQ(0.4f, other->getParameter(22 + 16));

    std::vector<unsigned char> patch = chunk(plugin, true);
    ASSERT_FALSE(patch.empty());
    EXPECT_EQ(0, std::memcmp(patch.data(), "Zv10100M", 8));
    CZorvQJ717* third = create();
    extra.push_back(third);
    ASSERT_EQ(0, third->setChunk(patch.data(), (VstInt32)patch.size(), true));
    EXPECT_EQ(patch, chunk(third, true));
}

// A host opens a project before it knows its tempo: a bank saved with the
// LFO synced to 1/2 runs free until the first tempo, then follows it.
TEST_F(Plugin, SyncedLFOFromAChunkEngagesAtTheFirstTempo)
{
    addSine(plugin);
    CZorvQJ717* opened = nullptr;
    ASSERT_NO_FATAL_FAILURE(openSyncedLFOProject(opened));
    CZorvQJ717Timbre* t = opened->getPtrSynth()->getTimbre(0);
    auto display = [&](int k) { return synthDisplay(opened, k); };
    // The LFO's rate over four blocks, from how far its phase moved.
    auto measuredRate = [&] {
        const CZorvOscillator& lfo = t->getLFO();
        const uint32_t nBefore = (uint32_t)lfo.getPhase();
        renderBlocks(opened, 4);
        const double fCycles = (double)(((uint32_t)lfo.getPhase() - nBefore) & (uint32_t)lfo.getPhaseMask()) /
                               ((double)(uint32_t)lfo.getPhaseMask() + 1.0);
        return fCycles * 44100.0 / 1024.0;
    };
    VstMidiEvent note = {};
    note.type = kVstMidiType;
    note.byteSize = sizeof(VstMidiEvent) - 8;
    note.midiData[0] = (char)0x90;
    note.midiData[1] = 60;
    note.midiData[2] = 100;
    VstEvents events = {};
    events.numEvents = 1;
    vstEventList(events)[0] = reinterpret_cast<VstEvent*>(&note);
    opened->processEvents(&events);

    EXPECT_NEAR(4.81, measuredRate(), 0.05);
    EXPECT_EQ("N/A", display(kSynthLFOSync));
    EXPECT_EQ("4.81", display(kSynthLFOFreq));

    hostTempo(120.0);
    measuredRate(); // the first block with the tempo
    EXPECT_NEAR(4.0, measuredRate(), 0.05);
    EXPECT_EQ("ON", display(kSynthLFOSync));
    EXPECT_EQ("1/2", display(kSynthLFOFreq));
    EXPECT_FLOAT_EQ(0.7f, opened->getParameter(kFirstSynthParam + kSynthLFOFreq));

    // A host that stops reporting the tempo leaves the LFO at the last one.
    g_bTempo = false;
    EXPECT_NEAR(4.0, measuredRate(), 0.05);
}

// The same project with no note played: the engine falls silent before the
// host reports a tempo, yet the first tempo still engages the sync, and the
// engine then sleeps as any silent one does.
TEST_F(Plugin, SyncedLFOFromAChunkEngagesAtTheFirstTempoWithNoNotePlayed)
{
    CZorvQJ717* opened = nullptr;
    ASSERT_NO_FATAL_FAILURE(openSyncedLFOProject(opened));
    auto display = [&](int k) { return synthDisplay(opened, k); };
    renderBlocks(opened, 100);
    EXPECT_EQ("N/A", display(kSynthLFOSync));
    EXPECT_EQ("4.81", display(kSynthLFOFreq));

    hostTempo(120.0);
    renderBlocks(opened, 100);
    EXPECT_EQ("ON", display(kSynthLFOSync));
    EXPECT_EQ("1/2", display(kSynthLFOFreq));
    EXPECT_TRUE(opened->getPtrSynth()->getEngineMutex().asleep());
}

TEST_F(Plugin, EachChunkLoadOrSaveRedrawsTheEditorOnce)
{
    CZorvQJ717editor* ed = plugin->getPtrEditor();
    ed->open(nullptr);
    addSine(plugin);
    for (bool bPreset : {false, true})
    {
        int n = ed->getMultiRedraws();
        std::vector<unsigned char> image = chunk(plugin, bPreset);
        ASSERT_FALSE(image.empty());
        // The editor hears of a save from the host's next idle call, not
        // from inside the save.
        EXPECT_EQ(n, ed->getMultiRedraws()) << "save, preset " << bPreset;
        plugin->dispatcher(effIdle, 0, 0, nullptr, 0.0f);
        EXPECT_EQ(n + 1, ed->getMultiRedraws()) << "save, preset " << bPreset;
        ASSERT_EQ(0, plugin->setChunk(image.data(), (VstInt32)image.size(), bPreset));
        EXPECT_EQ(n + 2, ed->getMultiRedraws()) << "load, preset " << bPreset;
        // A refused image is one load too: the editor shows what stayed.
        std::vector<unsigned char> junk(64, 0xAB);
        EXPECT_EQ(1, plugin->setChunk(junk.data(), (VstInt32)junk.size(), bPreset));
        EXPECT_EQ(n + 3, ed->getMultiRedraws()) << "refused, preset " << bPreset;
    }
}

TEST_F(Plugin, SavingChunksLeavesSoundingNotesSounding)
{
    addSine(plugin);
    sendMidi({{0x90, 60, 100}, {0x90, 67, 100}});
    renderBlock();
    ASSERT_EQ(2, synth()->getTimbre(0)->getNumActiveVoices());
    for (bool bPreset : {false, true, false})
    {
        ASSERT_FALSE(chunk(plugin, bPreset).empty());
        EXPECT_EQ(1, synth()->queryState());
        renderBlock();
        EXPECT_EQ(2, synth()->getTimbre(0)->getNumActiveVoices()) << "preset " << bPreset;
        EXPECT_GT(qj717test::rms(buffers[0]), 0.0) << "preset " << bPreset;
    }
}

TEST_F(Plugin, RefusedChunksChangeNothing)
{
    addSine(plugin);
    plugin->setParameter(22, 0.4f);
    std::vector<unsigned char> bank = chunk(plugin, false);
    std::vector<unsigned char> patch = chunk(plugin, true);

    std::vector<std::vector<unsigned char>> bad;
    bad.push_back({});
    bad.push_back(std::vector<unsigned char>(bank.begin(), bank.begin() + 7));
    bad.push_back(std::vector<unsigned char>(bank.begin(), bank.end() - 1)); // truncated
    std::vector<unsigned char> garbage(bank.size(), 0xAB);
    bad.push_back(garbage);
    std::vector<unsigned char> endTag = bank;
    endTag[endTag.size() - 1] ^= 1; // closing tag of the sample bank image
    bad.push_back(endTag);
    for (const auto& b : bad)
    {
        std::vector<unsigned char> copy = b.empty() ? std::vector<unsigned char>(1, 0) : b;
        EXPECT_EQ(kZorvRefused, plugin->setChunk(copy.data(), (VstInt32)b.size(), false));
        EXPECT_EQ(kZorvRefused, plugin->setChunk(copy.data(), (VstInt32)b.size(), true));
    }
    // A bank handed over as a preset, and a preset as a bank.
    EXPECT_EQ(1, plugin->setChunk(bank.data(), (VstInt32)bank.size(), true));
    EXPECT_EQ(1, plugin->setChunk(patch.data(), (VstInt32)patch.size(), false));
    EXPECT_EQ(bank, chunk(plugin, false));
    EXPECT_EQ(1, synth()->queryState());
    EXPECT_NE(nullptr, synth()->getSampleManager()->getSampleInfo(0, 60, 100));
}

TEST_F(Plugin, FileDialogsExportAndImportBanksAndPatches)
{
    addSine(plugin);
    plugin->setParameter(22, 0.6f);
    std::string path = tempPath("bank.717");
    services.pushPath(path);
    EXPECT_EQ(0, plugin->runFileAction(CZorvQJ717::kExportBank, 0));
    std::vector<unsigned char> bank = chunk(plugin, false);
    std::ifstream f(path, std::ios::binary);
    std::vector<unsigned char> file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bank, file);
    bool bSawWrite = false;
    for (const MacServiceCall& c : services.calls())
        if (c.kind == MacServiceCall::kFileWrite)
        {
            bSawWrite = true;
            EXPECT_EQ(macFourCC("Q717"), c.fileType);
        }
    EXPECT_TRUE(bSawWrite);

    // A failed write keeps the old file and tells the user.
    macSetWriteFailureForTesting(true);
    plugin->setParameter(22, 0.1f);
    services.clearCalls();
    services.pushPath(path);
    EXPECT_EQ(1, plugin->runFileAction(CZorvQJ717::kExportBank, 0));
    macSetWriteFailureForTesting(false);
    bool bAlert = false;
    for (const MacServiceCall& c : services.calls())
        bAlert |= c.kind == MacServiceCall::kStopAlert && c.title == "File Error" &&
                  c.text == "ERROR: File could not be saved.";
    EXPECT_TRUE(bAlert);
    std::ifstream g(path, std::ios::binary);
    std::vector<unsigned char> kept((std::istreambuf_iterator<char>(g)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bank, kept);

    // The bank file through the patch dialog loads as a bank.
    CZorvQJ717* other = create();
    extra.push_back(other);
    services.pushPath(path);
    EXPECT_EQ(0, other->runFileAction(CZorvQJ717::kImportPatch, 0));
    EXPECT_EQ(0.6f, other->getParameter(22));
    EXPECT_EQ(bank, chunk(other, false));

    // A file with neither tag changes nothing.
    std::string junk = tempPath("junk.717");
    {
        std::ofstream j(junk, std::ios::binary);
        j << "not a QJ717 file at all";
    }
    services.pushPath(junk);
    EXPECT_EQ(1, other->runFileAction(CZorvQJ717::kImportBank, 0));
    EXPECT_EQ(1, other->getPtrSynth()->queryState());
    EXPECT_EQ(bank, chunk(other, false));
    services.pushCancel();
    EXPECT_EQ(0, other->runFileAction(CZorvQJ717::kImportBank, 0));
}

TEST_F(Plugin, PatchFileOverAKeyMapWithSamplesAsksFirst)
{
    addSine(plugin);
    std::string path = tempPath("patch.717");
    services.pushPath(path);
    ASSERT_EQ(0, synth()->exportPatch());

    // Cancel: nothing loaded, the samples stay.
    services.clearCalls();
    services.pushPath(path);
    services.pushAlertButton(3);
    EXPECT_EQ(0, synth()->importPatch());
    bool bAsked = false;
    for (const MacServiceCall& c : services.calls())
        bAsked |= c.kind == MacServiceCall::kResourceAlert && c.alertId == 128;
    EXPECT_TRUE(bAsked);
    EXPECT_EQ(1, synth()->getSampleManager()->getPtrKeyMap(0)->getNumZones());
    EXPECT_EQ(1, synth()->queryState());

    // Replace: the key map is cleared and loaded again from the file.
    services.pushPath(path);
    services.pushAlertButton(1);
    EXPECT_EQ(0, synth()->importPatch());
    EXPECT_NE(nullptr, synth()->getSampleManager()->getSampleInfo(0, 60, 100));
}

TEST_F(Plugin, LoadSampleAnswersTheSlot)
{
    std::string path = tempPath("tone.wav");
    std::vector<unsigned char> w = qj717test::makeWav(qj717test::sine(441.0, 44100, 1000), 2, 44100);
    {
        std::ofstream f(path, std::ios::binary);
        f.write((const char*)w.data(), (std::streamsize)w.size());
    }
    services.pushPath(path);
    EXPECT_EQ(0, synth()->loadSample());
    PLAYBACKINFO* p = synth()->getSampleManager()->getSampleInfo(0);
    ASSERT_NE(nullptr, p);
    EXPECT_TRUE(p->bStereoLinked);
    services.pushPath(path);
    EXPECT_EQ(2, synth()->loadSample());
    services.pushCancel();
    EXPECT_EQ(-1, synth()->loadSample());
    services.pushPath(path + ".missing");
    EXPECT_EQ(-1, synth()->loadSample());
    EXPECT_EQ(1, synth()->queryState());
}

// A write that changes other parameters: a part's patch selector recalls a
// stored patch into the part (and into any part that shares the patch it
// leaves), LFO Sync turns how LFO Freq reads; by the host, or by MIDI (a
// program change, the controller of LFO Sync). Every value and display the host reads
// afterwards is what an instance opened on the result shows: after the next
// blocks while the host renders, at once while it is suspended.
TEST_F(Plugin, WritesThatRecallOtherParametersPublishThem)
{
    auto synthParam = [](int t, int k) { return kFirstSynthParam + t * kNumSynthParams + k; };
    // Stored patch 6 (played by part 6) differs from the others in these.
    const std::vector<std::pair<int, float>> kPatch6 = {{kSynthVCFType, 0.5f},   {kSynthVCFCut, 0.3f},
                                                        {kSynthVCFQ, 0.8f},      {kSynthEG1Attk, 0.6f},
                                                        {kSynthLFOWave, 1.0f},   {kSynthMaxVoices, 0.2f}};
    std::vector<unsigned char> stored;
    {
        CZorvQJ717* builder = create();
        extra.push_back(builder);
        for (auto [k, v] : kPatch6)
            builder->setParameterAutomated(synthParam(5, k), v);
        ASSERT_EQ(0, builder->runEngineAction(CZorvQJ717::makeAction(CZorvQJ717::kStorePatch, {5, 5, 1})));
        stored = chunk(builder, false);
        ASSERT_FALSE(stored.empty());
    }
    const float kPatch6Value = 5.0f / 15.0f;
    struct Case
    {
        const char* strWhat;
        bool bTempo;
        std::vector<std::pair<int, float>> before; // host writes that set the scene
        int nIndex;
        float fValue;
        std::vector<int> recalled;      // parameters the write changes
        std::vector<unsigned char> midi; // the write made by this message instead
    };
    const std::vector<Case> kCases = {
        {"part 1 picks patch 6", false, {}, 0, kPatch6Value,
         {synthParam(0, kSynthVCFType), synthParam(0, kSynthVCFCut), synthParam(0, kSynthVCFQ),
          synthParam(0, kSynthEG1Attk), synthParam(0, kSynthLFOWave), synthParam(0, kSynthMaxVoices)},
         {}},
        {"part 9 picks patch 6", false, {}, 8, kPatch6Value,
         {synthParam(8, kSynthVCFCut), synthParam(8, kSynthVCFQ), synthParam(8, kSynthMaxVoices)}, {}},
        {"part 1 leaves patch 1, which part 2 plays with unsaved values", false,
         {{1, 0.0f}, {synthParam(1, kSynthVCFCut), 0.9f}, {synthParam(1, kSynthVCFQ), 0.5f}}, 0, kPatch6Value,
         {synthParam(1, kSynthVCFCut), synthParam(1, kSynthVCFQ), synthParam(0, kSynthVCFCut)}, {}},
        {"LFO Sync on at a known tempo", true,
         {{synthParam(0, kSynthLFOWave), 1.0f}, {synthParam(0, kSynthLFOFreq), 0.7f}}, synthParam(0, kSynthLFOSync),
         1.0f, {synthParam(0, kSynthLFOFreq)}, {}},
        {"program change 6 on part 1's channel", false, {}, 0, kPatch6Value,
         {synthParam(0, kSynthVCFCut), synthParam(0, kSynthMaxVoices)}, {0xC0, 5}},
        {"LFO Sync on by its controller at a known tempo", true,
         {{synthParam(0, kSynthLFOWave), 1.0f}, {synthParam(0, kSynthLFOFreq), 0.7f}}, synthParam(0, kSynthLFOSync),
         1.0f, {synthParam(0, kSynthLFOFreq)}, {0xB0, (unsigned char)(75 + kSynthLFOSync), 127}},
    };
    struct Shown
    {
        float fValue;
        std::string strDisplay;
        bool operator==(const Shown& o) const { return fValue == o.fValue && strDisplay == o.strDisplay; }
    };
    auto shown = [](CZorvQJ717* p, int i) {
        char text[kVstMaxParamStrLen] = {0};
        p->getParameterDisplay(i, text);
        return Shown{p->getParameter(i), text};
    };
    for (const Case& c : kCases)
        for (bool bRendering : {true, false})
        {
            if (!c.midi.empty() && !bRendering)
                continue; // MIDI arrives with blocks
            SCOPED_TRACE(std::string(c.strWhat) + (bRendering ? ", rendering" : ", suspended"));
            g_bTempo = c.bTempo;
            g_timeInfo = VstTimeInfo{};
            g_timeInfo.tempo = 120.0;
            g_timeInfo.flags = kVstTempoValid;
            CZorvQJ717* p = create();
            extra.push_back(p);
            ASSERT_EQ(0, p->setChunk(stored.data(), (VstInt32)stored.size(), false));
            p->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
            auto block = [&] {
                g_bInBlock = true;
                p->processReplacing(nullptr, outs, 256);
                g_bInBlock = false;
            };
            block();
            if (!bRendering)
                p->dispatcher(effMainsChanged, 0, 0, nullptr, 0.0f);
            for (auto [i, v] : c.before)
            {
                p->setParameter(i, v);
                if (bRendering)
                    block();
                else
                    shown(p, i);
            }
            std::vector<Shown> before;
            for (int i : c.recalled)
                before.push_back(shown(p, i));

            if (c.midi.empty())
                p->setParameter(c.nIndex, c.fValue);
            else
            {
                VstMidiEvent message = {};
                message.type = kVstMidiType;
                message.byteSize = sizeof(VstMidiEvent) - 8;
                ASSERT_LE(c.midi.size(), sizeof(message.midiData));
                for (size_t b = 0; b < c.midi.size() && b < sizeof(message.midiData); b++)
                    message.midiData[b] = (char)c.midi[b];
                VstEvents events = {};
                events.numEvents = 1;
                vstEventList(events)[0] = reinterpret_cast<VstEvent*>(&message);
                p->processEvents(&events);
            }
            std::vector<Shown> after(kQJ717NumParams);
            if (bRendering)
            {
                // Values with the block that applies the write, displays a
                // block later.
                block();
                for (int i = 0; i < kQJ717NumParams; i++)
                    after[i].fValue = p->getParameter(i);
                block();
                for (int i = 0; i < kQJ717NumParams; i++)
                    after[i].strDisplay = shown(p, i).strDisplay;
            }
            else
                // From the last down: the changed parameters are read before
                // the written one.
                for (int i = kQJ717NumParams - 1; i >= 0; i--)
                {
                    after[i].fValue = p->getParameter(i);
                    after[i].strDisplay = shown(p, i).strDisplay;
                }

            std::vector<unsigned char> result = chunk(p, false);
            CZorvQJ717* opened = create();
            extra.push_back(opened);
            ASSERT_EQ(0, opened->setChunk(result.data(), (VstInt32)result.size(), false));
            for (size_t n = 0; n < c.recalled.size(); n++)
                EXPECT_FALSE(before[n] == shown(opened, c.recalled[n])) << "unchanged by the write: " << c.recalled[n];
            for (int i = 0; i < kQJ717NumParams; i++)
            {
                const Shown expected = shown(opened, i);
                EXPECT_EQ(expected.fValue, after[i].fValue) << "value of " << i;
                EXPECT_EQ(expected.strDisplay, after[i].strDisplay) << "display of " << i;
            }
        }
    g_bTempo = false;
}
