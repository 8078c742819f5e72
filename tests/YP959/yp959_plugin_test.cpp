// The YP959 plug-in object as a host sees it: shape, identity, programs,
// parameters, MIDI, chunks, rate changes and the ready flag.
#include "yp959_plugintestutil.h"

#include "PluginFramework/PatchMemory/zorvparameter.h"
#include "PluginFramework/PatchMemory/zorvpatchmemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include <limits>
#include <string>

using namespace yp959;
using namespace yp959test;

// Checks the fixed facts a host reads once it loads the plug-in. The AEffect fields must match
// exactly, and the two MIDI capabilities must answer 1 (supported) and -1 (refused).
TEST(YP959Plugin, ShapeAndIdentity)
{
    Plugin p;
    ASSERT_NE(p.plugin, nullptr);
    const AEffect* e = p.aeffect;
    EXPECT_EQ(e->numPrograms, 32);
    EXPECT_EQ(e->numParams, 10);
    EXPECT_EQ(e->numInputs, 0);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->uniqueID, 0x5A763133);
    // The flags are masked before the compare, so only these four bits must be set and any other
    // bit may also be set.
    const int flags = effFlagsIsSynth | effFlagsCanReplacing | effFlagsProgramChunks | effFlagsHasEditor;
    EXPECT_EQ(e->flags & flags, flags);
    char text[256];
    p.plugin->getEffectName(text);
    EXPECT_STREQ(text, "YP959");
    p.plugin->getVendorString(text);
    EXPECT_STREQ(text, "Ostravine");
    EXPECT_EQ(p.plugin->canDo((char*)"receiveVstMidiEvent"), 1);
    EXPECT_EQ(p.plugin->canDo((char*)"receiveVstTimeInfo"), -1);
    VstPinProperties pin{};
    // The label is filled in beforehand so the test can show that a refused output index leaves
    // the caller's struct as it was.
    std::strcpy(pin.label, "untouched");
    EXPECT_FALSE(p.plugin->getOutputProperties(2, &pin));
    EXPECT_FALSE(p.plugin->getOutputProperties(-1, &pin));
    EXPECT_STREQ(pin.label, "untouched");
    // Output indexes start at 0 but labels number pins from 1, so index 1, the second and last of
    // the two outputs, is labelled "YP959 2".
    EXPECT_TRUE(p.plugin->getOutputProperties(1, &pin));
    EXPECT_STREQ(pin.label, "YP959 2");
    EXPECT_EQ(pin.flags, 3);
}

// Program names number from 1, so index 31 is named "Dorvelin 32". The valid indexes run 0 to 31,
// and 32 and -1 are refused.
TEST(YP959Plugin, ProgramNamesAreBoundedForTheHost)
{
    Plugin p;
    char text[64];
    EXPECT_TRUE(p.plugin->getProgramNameIndexed(0, 31, text));
    EXPECT_STREQ(text, "Dorvelin 32");
    EXPECT_FALSE(p.plugin->getProgramNameIndexed(0, 32, text));
    EXPECT_FALSE(p.plugin->getProgramNameIndexed(0, -1, text));
    std::string longName(300, 'x');
    p.plugin->setProgramName(&longName[0]);
    // The buffer is 8 bytes past the host limit and filled with '#'. Any byte written beyond
    // kVstMaxProgNameLen would overwrite a marker and show up.
    char host[kVstMaxProgNameLen + 8];
    std::memset(host, '#', sizeof host);
    p.plugin->getProgramName(host);
    EXPECT_EQ(std::strlen(host), (size_t)kVstMaxProgNameLen - 1);
    EXPECT_EQ(host[kVstMaxProgNameLen], '#') << "nothing past the host's buffer";
    // The stored name keeps 256 of the 300 characters. Only the copy handed to the host is cut
    // down to kVstMaxProgNameLen - 1 characters plus the terminator.
    EXPECT_EQ(std::strlen(p.synth().getPtrPatchMemory()->getPtrPatch(0)->getPtrName()), 256u);
}

// Program 2 is edited and then copied. Slot 32 is outside 0 to 31 and is refused, while a copy
// onto itself succeeds. Slot 5 receives program 2's name and its edited cutoff, and the current
// program stays 2.
TEST(YP959Plugin, CopyProgram)
{
    Plugin p;
    p.plugin->setProgram(2);
    p.plugin->setParameter(kCutoff, 0.8f);
    EXPECT_FALSE(p.plugin->copyProgram(32));
    EXPECT_TRUE(p.plugin->copyProgram(2));
    EXPECT_TRUE(p.plugin->copyProgram(5));
    CZorvAudioPluginPatch* copy = p.synth().getPtrPatchMemory()->getPtrPatch(5);
    EXPECT_STREQ(copy->getPtrName(), "Dorvelin 3");
    EXPECT_EQ(copy->getPtrParameter(kCutoff)->getFloatParameter(), 0.8f);
    EXPECT_EQ(p.plugin->getProgram(), 2);
}

// Clamping happens in setParameter itself, so getParameter returns 1.0 for 2.0 and 0.0 for NaN
// with no block run. Display text and integer forms wait for the audio thread.
TEST(YP959Plugin, ParametersAreClampedAtEntryAndShownAtOnce)
{
    Plugin p;
    p.plugin->setParameter(kVolume, 2.0f);
    EXPECT_EQ(p.plugin->getParameter(kVolume), 1.0f);
    p.plugin->setParameter(kWave, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(p.plugin->getParameter(kWave), 0.0f);
    p.plugin->setParameter(kDecay, 0.0f);
    // Applied, cooked and shown by the audio thread at its next block.
    p.block(16);
    char text[64];
    p.plugin->getParameterDisplay(kDecay, text);
    EXPECT_STREQ(text, "300");
    p.plugin->getParameterName(kGlideTime, text);
    EXPECT_STREQ(text, "GlideTime");
    p.plugin->getParameterLabel(kTranspose, text);
    EXPECT_STREQ(text, "semitones");
    // Index 10 is one past the last of the 10 parameters. Its name comes back empty and its value
    // comes back as 0.
    p.plugin->getParameterName(10, text);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(p.plugin->getParameter(10), 0.0f);
    // 13230 is the displayed 300 times 44.1.
    EXPECT_EQ(p.synth().getPtrPatchData()[kDecay]->getIntParameter(), 13230);
}

// Each raw MIDI event should queue exactly one pending command with the expected fields. A note-on
// with velocity 0 comes out the same as a note-off, and a note-off on another channel is accepted.
TEST(YP959Plugin, MidiEventsBecomeCommands)
{
    struct Case
    {
        // The first three fields are the raw status and data bytes. The last four are the command
        // expected to be queued.
        unsigned char status, d1, d2;
        int type, data1;
        double value;
        int data2;
    } cases[] = {
        {0x90, 60, 100, 1, 60, 0.0, 100},
        {0x90, 60, 0, 2, 60, 0.0, 0},
        {0x83, 61, 5, 2, 61, 0.0, 5},
        {0xE0, 0, 64, 0, 131, 0.5, 0},
        {0xE0, 127, 127, 0, 131, 16383.0 / 16384.0, 0},
        {0xC5, 31, 0, 0, 134, (float)(31 / 31.0), 0},
        {0xB0, 74, 127, 0, 136, (float)(127 * 0.007874015718698502), 74},
        {0xB0, 123, 0, 0, 130, 0.0, 0},
        {0xB3, 120, 0, 0, 132, 0.0, 0},
    };
    for (const Case& c : cases)
    {
        Plugin p;
        // The 17 is the event's frame offset within the block, and it must reach the command as
        // nTime.
        p.midi({Plugin::event(c.status, c.d1, c.d2, 17)});
        ASSERT_EQ(p.plugin->getPendingEventCount(), 1) << (int)c.status;
        const CZorvPluginShell::PendingEvent& e = p.plugin->getPendingEvent(0);
        EXPECT_EQ(e.nCommand, c.type);
        EXPECT_EQ(e.nData1, c.data1);
        // The compare is exact. Each expected value is computed with the same float or double
        // expression the table uses: the 14-bit bend (d1 + 128·d2)/16384, the program over 31, and
        // the controller value times the float step.
        EXPECT_EQ(e.fValue, c.value);
        EXPECT_EQ(e.nData2, c.data2);
        EXPECT_EQ(e.nTime, 17);
    }
    // These three are dropped before they are queued: note 97, program 32 (past the last program,
    // 31) and a 0xF0 status.
    for (auto ignored : {Plugin::event(0x90, 97, 100), Plugin::event(0xC0, 32, 0), Plugin::event(0xF0, 1, 1)})
    {
        Plugin p;
        p.midi({ignored});
        EXPECT_EQ(p.plugin->getPendingEventCount(), 0);
    }
    // A time past the block's end plays in the block.
    Plugin p;
    p.midi({Plugin::event(0x90, 60, 100, 5000)});
    p.block(64);
    EXPECT_EQ(p.synth().getCurrentNote(), 60);
}

TEST(YP959Plugin, AllNotesOffReleasesMidBlockAndUnlightsKeys)
{
    Plugin p;
    p.editor().open(nullptr);
    p.midi({Plugin::event(0x90, 40, 100)});
    p.block(512);
    p.plugin->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f); // tells the editor, which shows it
    EXPECT_EQ(p.editor().getControl(18)->getValue(), 1.0f) << "key of note 40 lit";
    p.midi({Plugin::event(0xB0, 123, 0)});
    p.block(1); // at the block's first sample
    // The envelope is in release rather than idle, so all notes off lets the note fade out instead
    // of cutting it. Current note -1 means no key is held.
    EXPECT_EQ(p.synth().voice().ampEnvelope().queryPhase(), CZorvEnvelope2::kRelease);
    EXPECT_EQ(p.synth().getCurrentNote(), -1);
    p.plugin->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(p.editor().getControl(18)->getValue(), 0.0f);
}

// The note starts at frame 10 and the controller arrives at frame 100 of the same 512-frame block.
TEST(YP959Plugin, AllNotesOffAndAllSoundOffEndANoteEarlierInTheSameBlock)
{
    for (unsigned char controller : {123, 120})
    {
        Plugin p;
        p.midi({Plugin::event(0x90, 40, 100, 10), Plugin::event(0xB0, controller, 0, 100)});
        const std::vector<float> block = p.block(512);
        // All notes off releases; all sound off has faded the voice out by
        // the block's end, without its release.
        EXPECT_EQ(p.synth().voice().ampEnvelope().queryPhase(),
                  controller == 123 ? CZorvEnvelope2::kRelease : CZorvEnvelope2::kIdle)
            << (int)controller;
        EXPECT_EQ(p.synth().getCurrentNote(), -1);
        // The first ten values are silent, which shows the note waited for its frame offset
        // instead of starting at the top of the block.
        EXPECT_TRUE(std::all_of(block.begin(), block.begin() + 10, [](float s) { return s == 0.0f; }));
        EXPECT_TRUE(std::any_of(block.begin() + 10, block.begin() + 101, [](float s) { return s != 0.0f; }))
            << "the note sounds until the controller";
        // The 25 ms release and the blocker's tail, then silence for good.
        p.render(44100);
        // After one more second the voice is inactive, and each later block must be exactly zero,
        // not merely quiet.
        EXPECT_FALSE(p.synth().isVoiceActive());
        for (float s : p.block(512))
            ASSERT_EQ(s, 0.0f) << (int)controller;
    }
}

// Refusing 22050 raises exactly one alert and leaves the instance unready. From then on the test
// helper's blocks come back as zeros.
TEST(YP959Plugin, NotReadyRendersSilenceOrLeavesBuffers)
{
    Plugin p;
    p.midi({Plugin::event(0x90, 40, 100)});
    p.plugin->setSampleRate(22050.0f);
    ASSERT_EQ(p.services.calls().size(), 1u);
    EXPECT_EQ(p.services.calls()[0].title, "Fatal Error!");
    EXPECT_EQ(p.services.calls()[0].text, "ERROR: This sample rate cannot be supported!");
    for (float s : p.block(256))
        EXPECT_EQ(s, 0.0f);
    std::vector<float> l(64, 3.0f), r(64, 3.0f);
    float* outs[2] = {l.data(), r.data()};
    // Calling process directly on buffers preset to 3.0 shows that unready processing writes
    // nothing at all, rather than writing zeros.
    p.plugin->process(nullptr, outs, 64);
    EXPECT_EQ(l, std::vector<float>(64, 3.0f));
    // A save, a program change and a load keep it silent.
    void* chunk = nullptr;
    const VstInt32 size = p.plugin->getChunk(&chunk, false);
    std::vector<unsigned char> bytes((unsigned char*)chunk, (unsigned char*)chunk + size);
    p.plugin->setProgram(3);
    // While unready, setChunk returns 0.
    EXPECT_EQ(p.plugin->setChunk(bytes.data(), size, false), 0);
    p.midi({Plugin::event(0x90, 40, 100)});
    for (float s : p.block(256))
        EXPECT_EQ(s, 0.0f);
    // A good rate brings it back.
    p.plugin->setSampleRate(48000.0f);
    p.midi({Plugin::event(0x90, 40, 100)});
    float peak = 0;
    // 4800 samples is 0.1 s at 48000 Hz, enough for the note to rise well above the 0.01 peak.
    for (float s : p.render(4800))
        peak = std::max(peak, std::fabs(s));
    EXPECT_GT(peak, 0.01f);
}

TEST(YP959Plugin, SameRateReselectsTheProgramWithoutReset)
{
    Plugin p;
    p.midi({Plugin::event(0x90, 40, 100)});
    p.block(64);
    // The fraction is dropped: 44100.7 reads back as 44100. That equals the current rate, so no
    // alert is raised.
    p.plugin->setSampleRate(44100.7f);
    EXPECT_EQ(p.synth().getSampleRate(), 44100);
    EXPECT_TRUE(p.services.calls().empty());
    p.plugin->setSampleRate(0.0f);
    EXPECT_EQ(p.synth().queryState(), 1);
}

// The first bank save is 9776 bytes. Its buffer must stay intact through resume, a program change
// and a rate change, none of which rebuilds it.
TEST(YP959Plugin, ChunkBufferLivesUntilTheNextSave)
{
    Plugin p;
    void* first = nullptr;
    ASSERT_EQ(p.plugin->getChunk(&first, false), 9776);
    const std::vector<unsigned char> copy((unsigned char*)first, (unsigned char*)first + 9776);
    p.plugin->resume();
    p.plugin->setProgram(4);
    p.plugin->setSampleRate(48000.0f);
    EXPECT_EQ(std::memcmp(first, copy.data(), copy.size()), 0)
        << "unchanged after resume, a program change and a rate change";
    EXPECT_EQ(std::memcmp(first, "Zv13100B", 8), 0);
    void* second = nullptr;
    // The patch save is 596 bytes. It shares its first seven bytes with the bank header and
    // differs in the eighth.
    ASSERT_EQ(p.plugin->getChunk(&second, true), 596);
    EXPECT_EQ(std::memcmp(second, "Zv13100M", 8), 0);
}

TEST(YP959Plugin, EachSaveTellsTheHostOnce)
{
    Plugin p;
    p.block(64);
    for (bool bPatch : {false, true})
    {
        // The recorded calls are cleared on each pass, so each count covers one save only.
        hostCalls().clear();
        void* data = nullptr;
        ASSERT_GT(p.plugin->getChunk(&data, bPatch), 0);
        // From the host's next idle call, never from inside the save: a host
        // that saves again from updateDisplay would free what it is reading.
        EXPECT_EQ(countCalls(audioMasterUpdateDisplay), 0) << (bPatch ? "patch" : "bank");
        p.plugin->dispatcher(effIdle, 0, 0, nullptr, 0.0f);
        EXPECT_EQ(countCalls(audioMasterUpdateDisplay), 1) << (bPatch ? "patch" : "bank");
    }
}

// Both a zero-filled 16-byte chunk and a null pointer return 1. The host is told at least once
// after the first call.
TEST(YP959Plugin, ChunkCallsReportToTheHostWhateverTheOutcome)
{
    Plugin p;
    hostCalls().clear();
    unsigned char junk[16] = {};
    EXPECT_EQ(p.plugin->setChunk(junk, sizeof junk, false), 1);
    EXPECT_GE(countCalls(audioMasterUpdateDisplay), 1);
    EXPECT_EQ(p.plugin->setChunk(nullptr, 9776, false), 1);
}

TEST(YP959Plugin, WheelReachesTheEditorOnlyWithItsCodes)
{
    Plugin p;
    // Both codes pack four characters with the first one in the top byte. The wheel is handled
    // only when the index and value match both codes.
    const VstInt32 stCA = ('s' << 24) | ('t' << 16) | ('C' << 8) | 'A';
    const VstIntPtr whee = ('W' << 24) | ('h' << 16) | ('e' << 8) | 'e';
    EXPECT_EQ(p.plugin->vendorSpecific(stCA, whee, nullptr, 1.0f), 0) << "window closed";
    p.editor().open(nullptr);
    // The mouse position decides which knob the wheel moves. The parameter changes at once, and
    // the call returns 1.
    p.editor().setMousePosition(CPoint(200, 75)); // over the cutoff knob
    const float before = p.plugin->getParameter(kCutoff);
    EXPECT_EQ(p.plugin->vendorSpecific(stCA, whee, nullptr, 1.0f), 1);
    EXPECT_NE(p.plugin->getParameter(kCutoff), before);
    EXPECT_EQ(p.plugin->vendorSpecific(stCA, 1234, nullptr, 1.0f), 0);
    EXPECT_EQ(p.plugin->vendorSpecific(0, whee, nullptr, 1.0f), 0);
}

// Controller 78 at 127 drives the cutoff to 1.0 within the block. The host hears of it only from
// effEditIdle, after which control 3 also reads 1.0.
TEST(YP959Plugin, ControllerReachesTheEditorAndTheHostAfterTheBlock)
{
    Plugin p;
    p.editor().open(nullptr);
    hostCalls().clear();
    p.midi({Plugin::event(0xB0, 78, 127)});
    p.block(64);
    EXPECT_EQ(p.plugin->getParameter(kCutoff), 1.0f);
    // Told by the host's next idle call, not by the block.
    EXPECT_EQ(countCalls(audioMasterUpdateDisplay), 0);
    p.plugin->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
    EXPECT_GE(countCalls(audioMasterUpdateDisplay), 1);
    EXPECT_EQ(p.editor().getControl(3)->getValue(), 1.0f);
}

TEST(YP959Plugin, KeysPlayedInABlockLightTheKeyboardFromTheHostsIdleCall)
{
    Plugin p;
    p.editor().open(nullptr);
    CControl* ptrKey = p.editor().getControl(18); // note 40
    // Counts recorded host calls other than audioMasterGetTime. It holds hostCallsLock while it
    // reads, because calls may be recorded from more than one thread.
    auto callsOtherThanTime = [] {
        std::lock_guard<std::mutex> lock(hostCallsLock());
        int n = 0;
        for (const HostCall& c : hostCalls())
            n += c.opcode != audioMasterGetTime;
        return n;
    };
    hostCalls().clear();
    p.midi({Plugin::event(0x90, 40, 100)});
    p.block(64);
    EXPECT_EQ(callsOtherThanTime(), 0);
    p.editor().idle(); // the window's own idle: nothing was told yet
    EXPECT_EQ(ptrKey->getValue(), 0.0f) << "told from inside the block";
    p.plugin->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(ptrKey->getValue(), 1.0f);
    // A release and a new press in one block arrive in order.
    p.midi({Plugin::event(0x80, 40, 0), Plugin::event(0x90, 41, 100)});
    p.block(64);
    p.editor().idle();
    EXPECT_EQ(ptrKey->getValue(), 1.0f) << "told from inside the block";
    // Here effIdle, not effEditIdle, delivers the queued key changes. The window's idle then shows
    // key 40 off and key 41, control 19, lit.
    p.plugin->dispatcher(effIdle, 0, 0, nullptr, 0.0f);
    p.editor().idle();
    EXPECT_EQ(ptrKey->getValue(), 0.0f);
    EXPECT_EQ(p.editor().getControl(19)->getValue(), 1.0f);
}

// Program change 7 takes effect in the block. Names number from 1, so program 7 is named "Dorvelin
// 8".
TEST(YP959Plugin, ProgramChangeFromMidiSelectsThePatch)
{
    Plugin p;
    p.midi({Plugin::event(0xC0, 7, 0)});
    p.block(64);
    EXPECT_EQ(p.plugin->getProgram(), 7);
    char name[32];
    p.plugin->getProgramName(name);
    EXPECT_STREQ(name, "Dorvelin 8");
}

TEST(YP959Plugin, EditorFailureIsDecidedPerInstance)
{
    // A nonzero oome left in the shared global must not stop a new instance from being created.
    yp959::oome = 1; // left over from an earlier failure in the process
    Plugin p;
    EXPECT_NE(p.plugin, nullptr);
}

namespace {

// A note played through an instance, rates set first as a host would.
std::vector<float> playAfterRates(const std::vector<float>& rates, size_t* alerts = nullptr)
{
    // The rates are applied in order and the alert count is read before the note plays. The note
    // starts at frame 0, is released at frame 3000, and 8192 samples are rendered.
    Plugin p;
    for (float rate : rates)
        p.plugin->setSampleRate(rate);
    if (alerts != nullptr)
        *alerts = p.services.calls().size();
    p.midi({Plugin::event(0x90, 40, 100), Plugin::event(0x80, 40, 0, 3000)});
    return p.render(8192);
}

// Averages the squares in double before taking the root. An empty vector would divide 0 by 0 and
// give NaN.
double rms(const std::vector<float>& x)
{
    double sum = 0.0;
    for (float s : x)
        sum += (double)s * s;
    return std::sqrt(sum / (double)x.size());
}

} // namespace

// Each good rate sets the reference sound. Each refused rate, including 44099 just below 44100,
// negatives and values above 768000, must raise exactly one alert.
TEST(YP959Plugin, RefusedRateThenAcceptedOneSoundsAsAFreshInstance)
{
    for (float good : {44100.0f, 48000.0f, 96000.0f})
    {
        const std::vector<float> fresh = playAfterRates({good});
        ASSERT_GT(rms(fresh), 0.02) << good;
        for (float bad : {1.0f, 2.0f, 3.0f, 100.0f, 8000.0f, 22050.0f, 44099.0f, -44100.0f, 768001.0f, 5e8f, 2.1e9f})
        {
            size_t alerts = 0;
            const std::vector<float> after = playAfterRates({bad, good}, &alerts);
            EXPECT_EQ(alerts, 1u) << "rate " << bad << " refused with the alert";
            // The vectors must be equal bit for bit, so nothing from the refused rate may stay in
            // the sound once the good rate is accepted.
            EXPECT_EQ(after, fresh) << "rate " << bad << " then " << good;
        }
    }
}
