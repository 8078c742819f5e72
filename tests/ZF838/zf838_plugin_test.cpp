// The plug-in as a host sees it: identity, pins, programs, parameters, rate
// changes, MIDI and rendering.
#include "zf838_testutil.h"
#include "editorcreateseam.h"

#include "PluginFramework/zorvmemoryguard.h"
#include "tools/pictures/artwork.h"
#include "tests/PluginFramework/zorvallocationseam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>
#include <string>

using namespace zf838;
using namespace zf838test;

namespace {

VstIntPtr versionZeroHost(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float)
{
    return 0;
}

class PluginTest : public ::testing::Test
{
protected:
    CMacScriptedServices services;
    TempDir dir;
};

} // namespace

TEST_F(PluginTest, EntryRefusesHostsWithoutVersionOrCallback)
{
    CMacServicesScope scope(services);
    EXPECT_EQ(createEffectInstance(versionZeroHost), nullptr);
    EXPECT_EQ(createEffectInstance(nullptr), nullptr);
}

TEST_F(PluginTest, FailedEditorRefusesOnlyThatInstance)
{
    CMacServicesScope scope(services);
    failNextEditorCreation();
    EXPECT_EQ(createEffectInstance(testHost), nullptr);
    // oome does not stick: the next instance loads.
    AEffect* e = createEffectInstance(testHost);
    ASSERT_NE(e, nullptr);
    delete static_cast<AudioEffect*>(e->object);
    EXPECT_EQ(g_getMemoryManagerInstances(), 0);
}

TEST_F(PluginTest, IdentityShapeAndPins)
{
    Instance inst(services);
    ASSERT_NE(inst.plugin, nullptr);
    AEffect* e = inst.plugin->getAeffect();
    EXPECT_EQ(e->numPrograms, 1);
    EXPECT_EQ(e->numParams, 420);
    EXPECT_EQ(e->numInputs, 0);
    EXPECT_EQ(e->numOutputs, 6);
    EXPECT_EQ(e->uniqueID, ('Z' << 24) | ('v' << 16) | ('P' << 8) | '7');
    EXPECT_TRUE(e->flags & effFlagsIsSynth);
    EXPECT_TRUE(e->flags & effFlagsProgramChunks);
    EXPECT_TRUE(e->flags & effFlagsCanReplacing);

    char text[512] = {};
    EXPECT_TRUE(inst.plugin->getEffectName(text));
    EXPECT_STREQ(text, "ZF838");
    EXPECT_TRUE(inst.plugin->getProductString(text));
    EXPECT_STREQ(text, "ZF838");
    EXPECT_TRUE(inst.plugin->getVendorString(text));
    EXPECT_STREQ(text, "Ostravine");
    EXPECT_EQ(inst.plugin->getVendorVersion(), 1);

    char a[] = "receiveVstEvents", b[] = "receiveVstMidiEvent", c[] = "receiveVstTimeInfo";
    EXPECT_EQ(inst.plugin->canDo(a), 1);
    EXPECT_EQ(inst.plugin->canDo(b), 1);
    EXPECT_EQ(inst.plugin->canDo(c), -1);

    for (int i = 0; i < 6; ++i)
    {
        VstPinProperties pin{};
        ASSERT_TRUE(inst.plugin->getOutputProperties(i, &pin));
        EXPECT_EQ(std::string(pin.label), "ZF838 " + std::to_string(i + 1));
        EXPECT_EQ(pin.flags, i < 2 ? 3 : 1);
    }
    VstPinProperties untouched{};
    std::strcpy(untouched.label, "keep");
    EXPECT_FALSE(inst.plugin->getOutputProperties(6, &untouched));
    EXPECT_FALSE(inst.plugin->getOutputProperties(-1, &untouched));
    EXPECT_STREQ(untouched.label, "keep");
}

TEST_F(PluginTest, ProgramsAndParameterTexts)
{
    Instance inst(services);
    char text[512] = {};
    EXPECT_FALSE(inst.plugin->getProgramNameIndexed(0, 1, text));
    EXPECT_TRUE(inst.plugin->getProgramNameIndexed(0, 0, text));
    EXPECT_STREQ(text, "ZF838 Kit 1");
    EXPECT_TRUE(inst.plugin->copyProgram(0));
    EXPECT_FALSE(inst.plugin->copyProgram(1));
    inst.plugin->setProgram(3); // ignored, no assertion
    EXPECT_EQ(inst.plugin->getProgram(), 0);

    // A long name is cut to the host's program-name buffer.
    std::string longName(300, 'x');
    inst.plugin->setProgramName(&longName[0]);
    inst.plugin->getProgramName(text);
    EXPECT_EQ(std::strlen(text), (size_t)kVstMaxProgNameLen - 1);

    // A new instance has cooked its defaults: every display is filled.
    for (int i = 0; i < 420; ++i)
    {
        inst.plugin->getParameterDisplay(i, text);
        EXPECT_GT(std::strlen(text), 0u) << i;
    }
    inst.plugin->getParameterName(234, text);
    EXPECT_STREQ(text, "10Output");
    inst.plugin->getParameterLabel(416, text);
    EXPECT_STREQ(text, "Voices");
    inst.plugin->getParameterDisplay(419, text);
    EXPECT_STREQ(text, "off");
    inst.plugin->getParameterName(420, text);
    EXPECT_STREQ(text, "");
    EXPECT_NEAR(inst.synth().getMasterGain(), 0.3161, 1e-3);
}

TEST_F(PluginTest, LaterInstancesStartAsTheFirstAndGoTheirOwnWay)
{
    // Every text and value a host reads of an instance.
    auto read = [](zf838::CZorvZF838* p) {
        std::vector<std::string> state;
        char text[kVstMaxParamStrLen];
        for (int i = 0; i < 420; ++i)
        {
            std::string entry = std::to_string(p->getParameter(i));
            for (auto get : {&zf838::CZorvZF838::getParameterName, &zf838::CZorvZF838::getParameterLabel,
                             &zf838::CZorvZF838::getParameterDisplay})
            {
                (p->*get)(i, text);
                entry += std::string("|") + text;
            }
            state.push_back(entry);
        }
        p->getProgramName(text);
        state.push_back(text);
        return state;
    };
    Instance first(services);
    const std::vector<std::string> fresh = read(first.plugin);
    char name[] = "Edited";
    first.plugin->setParameter(0, 0.7f);
    first.plugin->setProgramName(name);
    first.plugin->getParameterDisplay(0, name); // applies the write

    Instance later(services);
    EXPECT_EQ(fresh, read(later.plugin));
    const std::vector<std::string> edited = read(first.plugin);
    EXPECT_NE(fresh, edited);
    later.plugin->setParameter(1, 0.9f);
    later.plugin->getParameterDisplay(1, name);
    EXPECT_EQ(edited, read(first.plugin));
}

TEST_F(PluginTest, SetParameterCooksClampsAndTellsTheEditor)
{
    Instance inst(services);
    inst.plugin->setParameter(0, 0.25f);
    EXPECT_EQ(inst.plugin->getParameter(0), 0.25f); // recorded at once
    inst.settle();                                  // applied and cooked by the next block
    EXPECT_EQ(inst.synth().getPadOutput(0), 2);
    char text[64];
    inst.plugin->getParameterDisplay(0, text);
    EXPECT_STREQ(text, "1");
    // The open editor shows it in the edit section at its next idle.
    zorvpictures::installCodedPictures("zf838");
    ASSERT_TRUE(inst.editor().open(nullptr));
    inst.plugin->setParameter(0, 0.5f);
    inst.editor().idle();
    EXPECT_EQ(inst.editor().getControl(0)->getValue(), 0.5f);
    inst.editor().close();
    zorvpictures::uninstallPictures();

    inst.plugin->setParameter(0, 7.0f);
    EXPECT_EQ(inst.plugin->getParameter(0), 1.0f);
    inst.settle();
    EXPECT_EQ(inst.synth().getPadOutput(0), 5);
    inst.plugin->setParameter(418, std::nanf(""));
    EXPECT_EQ(inst.plugin->getParameter(418), 0.5f);
    inst.plugin->setParameter(-1, 0.5f);
    inst.plugin->setParameter(420, 0.5f);
    EXPECT_EQ(inst.plugin->getParameter(420), 0.0f);
}

TEST_F(PluginTest, SampleRateChanges)
{
    Instance inst(services);
    inst.plugin->setSampleRate(44100.7f);
    EXPECT_EQ(inst.plugin->getSampleRate(), 44100.0f);
    inst.plugin->setSampleRate(0.0f);
    EXPECT_EQ(inst.synth().getSampleRate(), 44100);

    // A new rate resets and recooks: envelope times follow the rate.
    inst.plugin->setSampleRate(48000.0f);
    EXPECT_EQ(inst.synth().getSampleRate(), 48000);
    EXPECT_EQ(inst.synth().getParameters()[kVCAAttk]->getIntParameter(), 48);
    EXPECT_EQ(inst.synth().getParameters()[kVCADecy]->getIntParameter(), 240000);
    EXPECT_EQ(inst.synth().getVoice(63).getSampleRate(), 48000);
    EXPECT_EQ(inst.synth().queryState(), 1);

    // A rate the engine cannot serve is refused with the alert and leaves
    // the instance silent: its times and filter grids belong to the old
    // rate, so playing on would sound at the wrong pitch and speed.
    std::string path = dir.file("ride.wav", makeWav(constantSamples(40000, 12000)));
    inst.loadPad(0, path, services);
    for (float fRefused : {32000.0f, 22050.0f, 768001.0f, 5e8f, 2.1e9f})
    {
        services.clearCalls();
        inst.plugin->setSampleRate(fRefused);
        auto calls = services.calls();
        ASSERT_EQ(calls.size(), 1u) << fRefused;
        EXPECT_EQ(calls[0].title, "Fatal Error!");
        EXPECT_EQ(calls[0].text, "ERROR: This sample rate cannot be supported!");
        EXPECT_EQ(inst.synth().getSampleRate(), 48000);
        EXPECT_EQ(inst.synth().queryState(), 0);
        inst.plugin->setProgram(0); // an operation restores the flag, never forces it
        EXPECT_EQ(inst.synth().queryState(), 0);
        inst.midi({midiEvent(0x90, 36, 100)});
        EXPECT_TRUE(allZero(inst.render(256)[0])) << fRefused;
    }
    // A rate it accepts, also the one it had before, brings the sound back.
    inst.plugin->setSampleRate(48000.0f);
    EXPECT_EQ(inst.synth().queryState(), 1);
    EXPECT_FALSE(allZero(inst.render(256)[0]));
}

TEST_F(PluginTest, SavingTheKitLeavesSoundingPadsSounding)
{
    Instance inst(services);
    inst.loadPad(0, dir.file("pad.wav", makeWav(constantSamples(40000, 12000))), services);
    inst.midi({midiEvent(0x90, 36, 100)});
    inst.render(64);
    for (int round = 0; round < 3; ++round)
    {
        void* data = nullptr;
        ASSERT_GT(inst.plugin->getChunk(&data, false), 0);
        EXPECT_EQ(inst.synth().queryState(), 1);
        auto out = inst.render(64);
        EXPECT_FALSE(allZero(out[0])) << round;
        EXPECT_FALSE(inst.synth().getList(kPadListBase).isEmpty()) << round;
    }
}

TEST_F(PluginTest, TheSavedBytesOutliveResumeRateAndProgramChanges)
{
    Instance inst(services);
    void* data = nullptr;
    ASSERT_EQ(inst.plugin->getChunk(&data, false), kKitEmptySize);
    const std::vector<unsigned char> copy((unsigned char*)data, (unsigned char*)data + kKitEmptySize);
    // The engine keeps no second copy of its own.
    EXPECT_EQ(inst.synth().getKitBuffer(), nullptr);
    inst.plugin->resume();
    inst.plugin->setSampleRate(48000.0f);
    inst.plugin->setProgram(0);
    EXPECT_EQ(std::memcmp(data, copy.data(), copy.size()), 0);
}

TEST_F(PluginTest, MidiControllers)
{
    Instance inst(services);
    inst.midi({midiEvent(0xB0, 7, 64)});
    EXPECT_NEAR(inst.plugin->getParameter(418), 0.503937, 1e-6);
    inst.midi({midiEvent(0xB0, 7, 127)});
    EXPECT_EQ(inst.plugin->getParameter(418), 1.0f);

    inst.midi({midiEvent(0xB0, 75, 127)});           // channel 1 -> pad 1 Output
    EXPECT_EQ(inst.plugin->getParameter(0), 1.0f);
    inst.midi({midiEvent(0xBF, 100, 127)});          // channel 16 -> 16Solo
    EXPECT_EQ(inst.plugin->getParameter(415), 1.0f);
    inst.midi({midiEvent(0xB3, 79, 0)});             // channel 4, k 4 -> index 82
    EXPECT_EQ(inst.plugin->getParameter(82), 0.0f);

    // CC 101 and pitch bend change nothing.
    std::vector<float> before(420);
    for (int i = 0; i < 420; ++i)
        before[i] = inst.plugin->getParameter(i);
    inst.midi({midiEvent(0xB0, 101, 5), midiEvent(0xE0, 0, 100), midiEvent(0xB5, 74, 3)});
    for (int i = 0; i < 420; ++i)
        EXPECT_EQ(inst.plugin->getParameter(i), before[i]);
}

TEST_F(PluginTest, NotesLightTriggersAndStartAtTheirOffset)
{
    Instance inst(services);
    std::string path = dir.file("kick.wav", makeWav(constantSamples(4000, 12000)));
    inst.loadPad(0, path, services);
    EXPECT_STREQ(inst.editor().getFilename(0), "kick.wav");

    inst.midi({midiEvent(0x90, 36, 100, 100)});
    // The trigger lamp lights from the host's idle call, not from processEvents.
    inst.plugin->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(inst.editor().getTrigger(0), 1);
    auto out = inst.render(512);
    // The voice starts at frame 100; its attack's first output is 0.0, so the
    // first audible sample is frame 101.
    EXPECT_EQ(firstNonZero(out[0]), 101);
    EXPECT_EQ(firstNonZero(out[1]), 101);
    for (int k = 2; k < 6; ++k)
        EXPECT_TRUE(allZero(out[k]));

    // CC 123: note-off rule on held voices (defaults "Ignore" + "Sustain"
    // keeps them playing) and every trigger cleared.
    inst.midi({midiEvent(0xB0, 123, 0)});
    inst.plugin->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(inst.editor().getTrigger(0), 0);
    out = inst.render(64);
    EXPECT_EQ(inst.synth().getVoiceNote(0), -1);
    EXPECT_FALSE(allZero(out[0]));

    // Notes outside 36..51 and on empty pads do nothing.
    inst.synth().panic();
    inst.midi({midiEvent(0x90, 35, 100), midiEvent(0x90, 52, 100), midiEvent(0x90, 37, 100)});
    out = inst.render(64);
    EXPECT_TRUE(allZero(out[0]));
    EXPECT_TRUE(inst.synth().getList(kFreeList).getPtrRoot() != nullptr);
    EXPECT_TRUE(inst.synth().checkListInvariants());
}

TEST_F(PluginTest, NoteOnVelocityZeroIsANoteOff)
{
    Instance inst(services);
    std::string path = dir.file("snare.wav", makeWav(constantSamples(40000, 12000)));
    inst.loadPad(0, path, services);
    inst.plugin->setParameter(kNoteOffMode, 1.0f); // "NoteOff": 5 ms fade
    inst.midi({midiEvent(0x90, 36, 100, 0), midiEvent(0x90, 36, 0, 100)});
    auto out = inst.render(512);
    EXPECT_NE(out[0][150], 0.0f);
    EXPECT_EQ(out[0][100 + 221], 0.0f); // 220 samples of release at 44100
    EXPECT_EQ(inst.synth().getList(kPadListBase).getPtrRoot(), nullptr);
}

TEST_F(PluginTest, NotDueBeyondTheBlockRunsAtItsEnd)
{
    Instance inst(services);
    std::string path = dir.file("hat.wav", makeWav(constantSamples(4000, 12000)));
    inst.loadPad(0, path, services);
    inst.midi({midiEvent(0x90, 36, 100, 5000)});
    auto out = inst.render(64);
    // It ran at that block's last sample (the attack's first output, 0.0),
    // so the next block sounds from its start.
    EXPECT_TRUE(allZero(out[0]));
    out = inst.render(64);
    EXPECT_EQ(firstNonZero(out[0]), 0);
}

TEST_F(PluginTest, NotReadyRendersSilenceOrLeavesTheOutputs)
{
    Instance inst(services);
    std::string path = dir.file("tom.wav", makeWav(constantSamples(4000, 12000)));
    inst.loadPad(0, path, services);
    inst.midi({midiEvent(0x90, 36, 100)});
    inst.synth().setReady(0);
    std::vector<std::vector<float>> out(6, std::vector<float>(32, 0.25f));
    float* ptrs[6];
    for (int k = 0; k < 6; ++k)
        ptrs[k] = out[k].data();
    inst.plugin->process(nullptr, ptrs, 32);
    for (int k = 0; k < 6; ++k)
        for (float f : out[k])
            EXPECT_EQ(f, 0.25f);
    inst.plugin->processReplacing(nullptr, ptrs, 32);
    for (int k = 0; k < 6; ++k)
        EXPECT_TRUE(allZero(out[k]));
    inst.synth().setReady(1);
    inst.plugin->processReplacing(nullptr, ptrs, 0); // nothing rendered, no crash
}

TEST_F(PluginTest, OutputRoutingAndProcessAccumulates)
{
    Instance inst(services);
    std::string path = dir.file("clap.wav", makeWav(constantSamples(4000, 12000)));
    inst.loadPad(0, path, services);
    inst.plugin->setParameter(kOutput, 0.25f); // mono output 1 -> index 2
    inst.midi({midiEvent(0x90, 36, 127)});
    auto out = inst.render(64);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(allZero(out[k]), k != 2) << k;

    // process adds to what is there.
    inst.midi({midiEvent(0x90, 36, 127)});
    std::vector<std::vector<float>> acc(6, std::vector<float>(64, 1.0f));
    float* ptrs[6];
    for (int k = 0; k < 6; ++k)
        ptrs[k] = acc[k].data();
    inst.plugin->process(nullptr, ptrs, 64);
    EXPECT_EQ(acc[0][10], 1.0f);
    EXPECT_GT(acc[2][10], 1.0f);
}

TEST_F(PluginTest, FailedInitialisationAlertsAndGivesNoPlugin)
{
    CMacServicesScope scope(services);
    // Every allocation as large as the pitch table fails: the plug-in object
    // and engine are smaller, so the first to fail is a shared table.
    const size_t nPitchTableBytes = 2 * 19200 * sizeof(float);
    static_assert(sizeof(CZorvZF838synth) < 2 * 19200 * sizeof(float), "the engine must get through");
    zorvFailAllocations(1000, nPitchTableBytes);
    EXPECT_EQ(createEffectInstance(testHost), nullptr);
    zorvFailAllocations(0, 0);
    bool alerted = false;
    for (auto& c : services.calls())
        alerted |= c.title == "Fatal Error!" && c.text.find("Return Code was 70") != std::string::npos;
    EXPECT_TRUE(alerted);
    AEffect* e = createEffectInstance(testHost);
    ASSERT_NE(e, nullptr);
    delete static_cast<AudioEffect*>(e->object);
    EXPECT_EQ(g_lookupserver.getReferenceCount(), 0);
}

// CC 123 releases the notes held at its own sample, as a note-off there
// would; CC 120 fades every voice out from its sample within 3 ms. Both
// leave what came before in the block as it was.
TEST_F(PluginTest, AllNotesOffAndAllSoundOffActAtTheirSample)
{
    auto play = [&](std::vector<VstMidiEvent> events) {
        Instance inst(services);
        inst.loadPad(0, dir.file("long.wav", makeWav(constantSamples(40000, 12000))), services);
        inst.plugin->setParameter(kNoteOffMode, 1.0f); // note-offs release (5 ms)
        inst.settle();
        inst.midi(events);
        return inst.render(1024)[0];
    };
    const auto held = play({midiEvent(0x90, 36, 100, 10)});
    const auto released = play({midiEvent(0x90, 36, 100, 10), midiEvent(0x80, 36, 0, 100)});
    const auto notesOff = play({midiEvent(0x90, 36, 100, 10), midiEvent(0xB0, 123, 0, 100)});
    const auto soundOff = play({midiEvent(0x90, 36, 100, 10), midiEvent(0xB0, 120, 0, 100)});

    ASSERT_EQ(firstNonZero(held), 11);
    EXPECT_EQ(notesOff, released);
    EXPECT_NE(notesOff[150], 0.0f); // still releasing
    for (int i = 0; i < 1024; ++i)
    {
        if (i < 100)
        {
            EXPECT_EQ(notesOff[i], held[i]) << i;
            EXPECT_EQ(soundOff[i], held[i]) << i;
        }
        else if (i >= 100 + 133)
        {
            EXPECT_EQ(soundOff[i], 0.0f) << i;
        }
        if (i >= 400)
        {
            EXPECT_EQ(notesOff[i], 0.0f) << i;
            EXPECT_NE(held[i], 0.0f) << i;
        }
    }
}

// A write that changes other parameters: Global on copies the selected pad's
// settings to every pad, and with it on a setting of that pad goes to all;
// a Solo mutes the other pads. Every value and display the host reads
// afterwards is what an instance opened on the result shows: after the next
// blocks while the host renders, at once while it is suspended.
TEST_F(PluginTest, WritesThatChangeOtherParametersPublishThem)
{
    struct Case
    {
        const char* strWhat;
        std::vector<std::pair<int, float>> before; // host writes that set the scene
        int nIndex;
        float fValue;
        std::vector<int> changed; // parameters the write changes
    };
    const float kPad4 = 3.0f / 15.0f;
    const std::vector<Case> kCases = {
        {"Global on", {{kSelector, kPad4}, {3 * kParamsPerPad + kVCFCut, 0.3f}, {3 * kParamsPerPad + kCrunch, 0.7f}},
         kGlobal, 1.0f, {kVCFCut, kCrunch, 9 * kParamsPerPad + kVCFCut, 15 * kParamsPerPad + kCrunch}},
        {"the selected pad's cutoff under Global", {{kSelector, kPad4}, {kGlobal, 1.0f}},
         3 * kParamsPerPad + kVCFCut, 0.2f, {kVCFCut, 15 * kParamsPerPad + kVCFCut}},
        {"Solo on pad 2", {}, kParamsPerPad + kSolo, 1.0f, {kMute, 2 * kParamsPerPad + kMute}},
    };
    struct Shown
    {
        float fValue;
        std::string strDisplay;
        bool operator==(const Shown& o) const { return fValue == o.fValue && strDisplay == o.strDisplay; }
    };
    auto shown = [](CZorvZF838* p, int i) {
        char text[kVstMaxParamStrLen] = {0};
        p->getParameterDisplay(i, text);
        return Shown{p->getParameter(i), text};
    };
    for (const Case& c : kCases)
        for (bool bRendering : {true, false})
        {
            SCOPED_TRACE(std::string(c.strWhat) + (bRendering ? ", rendering" : ", suspended"));
            Instance inst(services);
            CZorvZF838* p = inst.plugin;
            p->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
            inst.render(256);
            if (!bRendering)
                p->dispatcher(effMainsChanged, 0, 0, nullptr, 0.0f);
            for (auto [i, v] : c.before)
            {
                p->setParameter(i, v);
                if (bRendering)
                    inst.render(256);
                else
                    shown(p, i);
            }
            std::vector<Shown> before;
            for (int i : c.changed)
                before.push_back(shown(p, i));

            p->setParameter(c.nIndex, c.fValue);
            std::vector<Shown> after(kNumParameters);
            if (bRendering)
            {
                // Values with the block that applies the write, displays a
                // block later.
                inst.render(256);
                for (int i = 0; i < kNumParameters; i++)
                    after[i].fValue = p->getParameter(i);
                inst.render(256);
                for (int i = 0; i < kNumParameters; i++)
                    after[i].strDisplay = shown(p, i).strDisplay;
            }
            else
                // From the last down: the changed parameters are read before
                // the written one.
                for (int i = kNumParameters - 1; i >= 0; i--)
                {
                    after[i].fValue = p->getParameter(i);
                    after[i].strDisplay = shown(p, i).strDisplay;
                }

            void* data = nullptr;
            const VstInt32 nSize = p->getChunk(&data, false);
            ASSERT_GT(nSize, 0);
            std::vector<unsigned char> result((unsigned char*)data, (unsigned char*)data + nSize);
            Instance opened(services);
            ASSERT_EQ(0, opened.plugin->setChunk(result.data(), (VstInt32)result.size(), false));
            for (size_t n = 0; n < c.changed.size(); n++)
                EXPECT_FALSE(before[n] == shown(opened.plugin, c.changed[n])) << "unchanged by the write: " << c.changed[n];
            for (int i = 0; i < kNumParameters; i++)
            {
                const Shown expected = shown(opened.plugin, i);
                EXPECT_EQ(expected.fValue, after[i].fValue) << "value of " << i;
                EXPECT_EQ(expected.strDisplay, after[i].strDisplay) << "display of " << i;
            }
        }
}
