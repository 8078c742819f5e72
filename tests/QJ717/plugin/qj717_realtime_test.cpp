// The sampler under a hostile host at real-time pace: parameter writes at one
// a millisecond from another thread, a thread polling every parameter's
// name, label and display 30 times a second, and a host saving the whole
// bank over and over never cost a block of sound.
#include "QJ717/qj717plugin.h"
#include "QJ717/qj717editor.h"
#include "QJ717/qj717synth.h"
#include "PluginFramework/SampleManager/zorvsamplemanager.h"
#include "macos/macservices.h"
#include "tests/common/busyengine.h"
#include "tests/common/realtimepace.h"
#include "tests/common/savewhileplaying.h"
#include "../qj717_testutil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern "C" AEffect* main_macho(audioMasterCallback audioMaster);

using namespace qj717;

namespace {

VstIntPtr realTimeHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

// An instance playing a held note on a looping sine over the whole keyboard
// of key map 0, rendered in blocks of 256 frames.
struct Sounding
{
    Sounding() : scope(services)
    {
        AEffect* e = main_macho(realTimeHost);
        plugin = e != nullptr ? static_cast<CZorvQJ717*>(static_cast<AudioEffect*>(e->object)) : nullptr;
        for (int o = 0; o < 6; o++)
        {
            buffers[o].assign(256, 0.0f);
            outs[o] = buffers[o].data();
        }
    }
    ~Sounding() { delete plugin; }

    int addSample(const std::vector<int16_t>& frames)
    {
        std::lock_guard<CZorvEngineLock> lock(plugin->getPtrSynth()->getEngineMutex());
        std::vector<unsigned char> w = qj717test::makeWav(frames, 1, 44100);
        int id = -1;
        EXPECT_EQ(0, plugin->getPtrSynth()->getSampleManager()->load(id, w.data(), w.size(), "sample",
                                                                      kAudioFileFormatWAV));
        return id;
    }
    // A looping sine over the whole keyboard of key map 0.
    void loadLoop()
    {
        const int id = addSample(qj717test::sine(441.0, 44100, 8000));
        std::lock_guard<CZorvEngineLock> lock(plugin->getPtrSynth()->getEngineMutex());
        CZorvAudioPluginSampleManager* sm = plugin->getPtrSynth()->getSampleManager();
        sm->setPlayMode(id, kPlayModeLoopCont);
        sm->createKeyMap(0)->createZone(id, 0, 127, 0, 127);
    }
    void send(std::vector<VstMidiEvent> notes)
    {
        std::vector<char> storage(sizeof(VstEvents) + notes.size() * sizeof(VstEvent*));
        VstEvents* events = reinterpret_cast<VstEvents*>(storage.data());
        events->numEvents = (VstInt32)notes.size();
        for (size_t i = 0; i < notes.size(); i++)
            vstEventList(*events)[i] = reinterpret_cast<VstEvent*>(&notes[i]);
        plugin->processEvents(events);
    }
    void playLoop()
    {
        loadLoop();
        send({midiMessage(0x90, 60, 100)});
    }
    // Renders a block; true when the stereo pair came out all zeros.
    bool renderSilent()
    {
        plugin->processReplacing(nullptr, outs, 256);
        return qj717test::rms(buffers[0]) == 0.0 && qj717test::rms(buffers[1]) == 0.0;
    }

    CMacScriptedServices services;
    CMacServicesScope scope;
    CZorvQJ717* plugin;
    std::vector<float> buffers[6];
    float* outs[6];
};

std::vector<unsigned char> bankChunk(CZorvQJ717* plugin)
{
    void* data = nullptr;
    const VstInt32 n = plugin->getChunk(&data, false);
    return n > 0 ? std::vector<unsigned char>((unsigned char*)data, (unsigned char*)data + n)
                 : std::vector<unsigned char>();
}

} // namespace

TEST(QJ717RealTime, ParameterWritesAndDisplayPollingNeverSilenceABlock)
{
    Sounding s;
    ASSERT_NE(nullptr, s.plugin);
    CZorvQJ717* plugin = s.plugin;
    s.playLoop();
    ASSERT_FALSE(s.renderSilent());

    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop.load(); i++)
        {
            // Timbre 0's pan and the cutoff of its synth patch.
            plugin->setParameter(kFirstSynthParam + kSynthVCFCut, 0.5f + 0.5f * (float)(i % 50) / 50.0f);
            plugin->setParameterAutomated(kTimbreParamBase + kTimbrePan, (float)(i % 100) / 100.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::thread poller([&] {
        char text[64];
        while (!stop.load())
        {
            for (int p = 0; p < kQJ717NumParams; p++)
            {
                plugin->getParameterName(p, text);
                plugin->getParameterLabel(p, text);
                plugin->getParameterDisplay(p, text);
            }
            plugin->getProgramName(text);
            std::this_thread::sleep_for(std::chrono::milliseconds(33));
        }
    });
    const int nSilent = silentBlocksAtRealTimePace([&] { return s.renderSilent(); }, 200, 256, 44100);
    stop = true;
    writer.join();
    poller.join();
    EXPECT_EQ(0, nSilent);
}

namespace {

// A host autosaving the bank every nPeriod microseconds while a note plays,
// with nSamples samples of nFrames beside the one that plays. An idle
// instance with the same samples gives the bytes every save must write.
void autosaveWhilePlaying(int nSamples, int nFrames, int nPeriod)
{
    Sounding s, idle;
    ASSERT_NE(nullptr, s.plugin);
    ASSERT_NE(nullptr, idle.plugin);
    for (Sounding* p : {&s, &idle})
    {
        for (int i = 0; i < nSamples; i++)
            p->addSample(qj717test::sine(100.0 * (i + 1), 44100, nFrames));
        p->loadLoop();
    }
    const std::vector<unsigned char> reference = bankChunk(idle.plugin);
    ASSERT_FALSE(reference.empty());
    s.send({midiMessage(0x90, 60, 100)});
    ASSERT_FALSE(s.renderSilent());

    const SaveWhilePlaying run = saveWhilePlaying([&] { return bankChunk(s.plugin) == reference; },
                                                  [&] { return s.renderSilent(); }, 300, 256, 44100, nPeriod);
    EXPECT_EQ(0, run.nSilent) << nPeriod;
    EXPECT_TRUE(run.saverActed()) << "the saver hardly worked while the host played: " << run.nSaves << " saves, "
                                  << run.nDuringSaves << " blocks during one, " << nPeriod;
    EXPECT_EQ(0, run.nDiffering) << "a save while playing wrote other bytes";
    // The note still sounds on its voice.
    EXPECT_EQ(1, s.plugin->getPtrSynth()->getTimbre(0)->getNumActiveVoices());
    EXPECT_FALSE(s.renderSilent());
}

} // namespace

TEST(QJ717RealTime, AutosavesEvery20And1MillisecondsNeverSilenceABlock)
{
    for (const int nPeriod : kAutosavePeriodsMicroseconds)
        autosaveWhilePlaying(2, 1 << 15, nPeriod);
}

TEST(QJ717RealTime, SavingABankWithLongSamplesNeverSilencesABlock)
{
    // Writing the samples takes several blocks' time.
    autosaveWhilePlaying(6, 1 << 20, kAutosavePeriodsMicroseconds[1]);
}

TEST(QJ717RealTime, NotesPlayedWhileTheEngineIsBusyLeaveNoneSounding)
{
    Sounding s;
    ASSERT_NE(nullptr, s.plugin);
    s.loadLoop();
    ASSERT_TRUE(s.renderSilent());
    // A long load holds the engine while 3,000 notes are played and released
    // over the keyboard.
    BusyEngine load(BusyEngine::holding(s.plugin->getPtrSynth()->getEngineMutex()));
    EXPECT_EQ(0, playAndReleaseWhileBusy(
                     3000, 24, 80, [&](const std::vector<VstMidiEvent>& events) { s.send(events); },
                     [&] { return s.renderSilent(); }));
    load.release();
    // Two seconds on: every note released.
    for (int b = 0; b < 350; b++)
        s.renderSilent();
    EXPECT_EQ(0, s.plugin->getPtrSynth()->getTimbre(0)->getNumActiveVoices());
    EXPECT_TRUE(s.renderSilent());
}

// A key released while a load holds the engine, and the sustain pedal
// pressed: released before the pedal went down, the note ends; after, the
// pedal holds it.
TEST(QJ717RealTime, AKeyReleasedWhileBusyEndsOrIsHeldByThePedalAsPlayed)
{
    struct Case
    {
        const char* strOrder;
        std::vector<VstMidiEvent> busy;
        bool bSounding;
    };
    const Case cases[] = {
        {"release, then pedal", {midiMessage(0x80, 60, 0), midiMessage(0xB0, 64, 127)}, false},
        {"pedal, then release", {midiMessage(0xB0, 64, 127), midiMessage(0x80, 60, 0)}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.strOrder);
        Sounding s;
        ASSERT_NE(nullptr, s.plugin);
        s.playLoop();
        ASSERT_FALSE(s.renderSilent());
        {
            BusyEngine load(BusyEngine::holding(s.plugin->getPtrSynth()->getEngineMutex()));
            s.send(c.busy);
            EXPECT_TRUE(s.renderSilent());
        }
        // Two seconds on: past any release.
        for (int b = 0; b < 350; b++)
            s.renderSilent();
        EXPECT_EQ(c.bSounding, !s.renderSilent());
    }
}

TEST(QJ717RealTime, AProgramChangeInABlockBesideASaveShowsAfterTheSave)
{
    Sounding s;
    ASSERT_NE(nullptr, s.plugin);
    s.playLoop();
    std::atomic<bool> stop{false}, change{false};
    std::atomic<int> nBlocks{0};
    std::thread audio([&] {
        while (!stop.load())
        {
            if (change.exchange(false))
                s.send({midiMessage(0xC0, 5, 0)}); // timbre 0 to synth patch 5
            s.renderSilent();
            nBlocks++;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    for (int i = 0; i < 40; i++)
    {
        if (i == 10)
            change = true;
        bankChunk(s.plugin);
    }
    while (change.load())
        std::this_thread::yield();
    const int nAfter = nBlocks.load();
    while (nBlocks.load() < nAfter + 2)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    bankChunk(s.plugin);
    // What the host reads now is what an instance shows that was switched
    // to the same patch by a plain write.
    Sounding other;
    ASSERT_NE(nullptr, other.plugin);
    other.loadLoop();
    other.plugin->setParameter(0, 5.0f / 15.0f);
    void* ignored = nullptr;
    other.plugin->getChunk(&ignored, false);
    char text[64], expected[64];
    EXPECT_FLOAT_EQ(5.0f / 15.0f, s.plugin->getParameter(0));
    for (int p = 0; p < kQJ717NumParams; p++)
    {
        EXPECT_FLOAT_EQ(other.plugin->getParameter(p), s.plugin->getParameter(p)) << p;
        s.plugin->getParameterDisplay(p, text);
        other.plugin->getParameterDisplay(p, expected);
        EXPECT_STREQ(expected, text) << p;
    }
    stop = true;
    audio.join();
}

TEST(QJ717RealTime, AHostOpeningTheEditorTwiceGetsOneWindowAndNoLeak)
{
    // A second open without a close: the first window is closed, not left
    // behind (the sanitizer build's leak check sees a lost frame).
    Sounding s;
    ASSERT_NE(nullptr, s.plugin);
    EXPECT_EQ(1, s.plugin->dispatcher(effEditOpen, 0, 0, nullptr, 0.0f));
    EXPECT_EQ(1, s.plugin->dispatcher(effEditOpen, 0, 0, nullptr, 0.0f));
    EXPECT_TRUE(s.plugin->getPtrEditor()->isOpen());
    s.plugin->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
    s.plugin->dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
    EXPECT_FALSE(s.plugin->getPtrEditor()->isOpen());
}

TEST(QJ717RealTime, InstancesCreatedOnSeveralThreadsAtOnceStartAlike)
{
    // Hosts open instances on several threads at once: every one starts from
    // the same state, whichever of them built what the process shares.
    CMacScriptedServices services;
    CMacServicesScope scope(services);
    std::vector<CZorvQJ717*> made(8, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&made, t] {
            for (int k = 0; k < 2; k++)
            {
                AEffect* e = main_macho(realTimeHost);
                made[2 * t + k] = e != nullptr ? static_cast<CZorvQJ717*>(static_cast<AudioEffect*>(e->object)) : nullptr;
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (CZorvQJ717* p : made)
        ASSERT_NE(nullptr, p);
    auto texts = [](CZorvQJ717* p) {
        std::vector<std::string> all;
        char text[kVstMaxParamStrLen];
        for (int i = 0; i < kQJ717NumParams; i++)
        {
            p->getParameterDisplay(i, text);
            all.push_back(text);
        }
        return all;
    };
    const std::vector<unsigned char> bank = bankChunk(made[0]);
    const std::vector<std::string> displays = texts(made[0]);
    EXPECT_FALSE(bank.empty());
    for (CZorvQJ717* p : made)
    {
        EXPECT_EQ(bank, bankChunk(p));
        EXPECT_EQ(displays, texts(p));
    }
    for (CZorvQJ717* p : made)
        delete p;
}
