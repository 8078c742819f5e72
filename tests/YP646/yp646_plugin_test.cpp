// The YP646 plug-in object as a host sees it: identity, parameters and
// programs, MIDI, rates and rendering.
#include "yp646_editorcreateseam.h"
#include "yp646_plugin_util.h"

#include "macos/macservices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace yp646;
using namespace yp646test;

TEST(YP646Plugin, IdentityAndShape)
{
    auto p = makePlugin();
    AEffect* e = p->getAeffect();
    EXPECT_EQ(e->numPrograms, 32);
    EXPECT_EQ(e->numParams, 33);
    EXPECT_EQ(e->numInputs, 0);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->uniqueID, ('Z' << 24) | ('v' << 16) | ('P' << 8) | '8');
    EXPECT_TRUE(e->flags & effFlagsIsSynth);
    EXPECT_TRUE(e->flags & effFlagsCanReplacing);
    EXPECT_TRUE(e->flags & effFlagsHasEditor);
    EXPECT_FALSE(e->flags & effFlagsProgramChunks);
    EXPECT_FALSE(e->flags & effFlagsHasVu);
    EXPECT_FALSE(e->flags & effFlagsHasClip);
    char text[128];
    EXPECT_TRUE(p->getEffectName(text));
    EXPECT_STREQ(text, "YP646");
    EXPECT_TRUE(p->getProductString(text));
    EXPECT_STREQ(text, "YP646");
    EXPECT_TRUE(p->getVendorString(text));
    EXPECT_STREQ(text, "Ostravine");
    EXPECT_EQ(p->getVendorVersion(), 1);
    EXPECT_EQ(p->getNumAutomatableParameters(), 33);
    EXPECT_EQ(p->getParameterQuantization(), 1);
    char can1[] = "receiveVstEvents", can2[] = "receiveVstMidiEvent", cannot[] = "receiveVstTimeInfo",
         prefix[] = "receiveVstEvent";
    EXPECT_EQ(p->canDo(can1), 1);
    EXPECT_EQ(p->canDo(can2), 1);
    EXPECT_EQ(p->canDo(cannot), -1);
    EXPECT_EQ(p->canDo(prefix), -1);
    for (int pin = 0; pin < 2; ++pin)
    {
        VstPinProperties props{};
        EXPECT_TRUE(p->getOutputProperties(pin, &props));
        EXPECT_EQ(std::string(props.label), "YP646 " + std::to_string(pin + 1));
        EXPECT_EQ(props.flags, 3);
    }
    VstPinProperties untouched{};
    untouched.flags = 77;
    EXPECT_FALSE(p->getOutputProperties(2, &untouched));
    EXPECT_FALSE(p->getOutputProperties(-1, &untouched));
    EXPECT_EQ(untouched.flags, 77);
}

// Index 33 is one past the last parameter, and -1 and 1 << 30 cover negative and far-out values.
// The getters answer three ways: the display is cleared to an empty string, the label becomes
// eight spaces, and the name buffer is left as it was.
TEST(YP646Plugin, IndicesOutsideTheTables)
{
    auto p = makePlugin();
    char text[128];
    for (int index : {33, -1, 1 << 30})
    {
        // The buffer is seeded with "x" so that an empty result proves the call wrote it.
        std::strcpy(text, "x");
        p->getParameterDisplay(index, text);
        EXPECT_STREQ(text, "");
        p->getParameterLabel(index, text);
        EXPECT_STREQ(text, "        ");
        std::strcpy(text, "keep");
        p->getParameterName(index, text);
        EXPECT_STREQ(text, "keep");
        EXPECT_EQ(p->getParameter(index), 0.0f);
        p->setParameter(index, 0.3f);  // nothing to write
    }
    // Programs run 0..31, so 32 and -1 lie just outside on each side; a refused name lookup must
    // not touch the buffer.
    for (int index : {32, -1})
    {
        std::strcpy(text, "keep");
        EXPECT_FALSE(p->getProgramNameIndexed(0, index, text));
        EXPECT_STREQ(text, "keep");
        EXPECT_FALSE(p->copyProgram(index));
    }
    // An out-of-range program change is ignored, so the current program stays 0.
    p->setProgram(-1);
    p->setProgram(32);
    EXPECT_EQ(p->getProgram(), 0);
}

TEST(YP646Plugin, ValuesFromOutsideAreClamped)
{
    auto p = makePlugin();
    // Values above 1 clamp to 1 and below 0 clamp to 0, and infinity clamps to 1. NaN is not
    // clamped: it leaves the parameter reading 0.12.
    p->setParameter(kMaxVoices, 2.0f);
    EXPECT_EQ(p->getParameter(kMaxVoices), 1.0f);
    p->setParameter(kMainVolume, -1.0f);
    EXPECT_EQ(p->getParameter(kMainVolume), 0.0f);
    p->setParameter(kBendRange, std::nanf(""));
    EXPECT_EQ(p->getParameter(kBendRange), 0.12f);
    p->setParameter(kEg1Sustain, INFINITY);
    EXPECT_EQ(p->getParameter(kEg1Sustain), 1.0f);
    // The engine side sees the writes only after a block has run: max voices 1.0 gives 16 voices
    // and bend 0.12 gives an engine value of 200.
    renderLeft(*p, 64);
    EXPECT_EQ(p->getSynth().getMaxVoices(), 16);
    EXPECT_EQ(p->getEngineValue(kBendRange).intValue, 200);
}

TEST(YP646Plugin, ProgramsNamesAndCopies)
{
    auto p = makePlugin();
    char name[64];
    p->getProgramName(name);
    EXPECT_STREQ(name, "Empty");
    char longName[] = "A name much longer than twenty-three characters";
    // Program names are cut to 23 characters.
    p->setProgramName(longName);
    p->getProgramName(name);
    EXPECT_EQ(std::string(name), std::string(longName).substr(0, 23));
    p->setParameter(kVcfCutoff, 0.25f);
    // copyProgram(5) copies the current program's name and values into slot 5, while slot 6 keeps
    // the name "Empty" and a cutoff of 1.0.
    EXPECT_TRUE(p->copyProgram(5));
    EXPECT_TRUE(p->getProgramNameIndexed(0, 5, name));
    EXPECT_EQ(std::string(name), std::string(longName).substr(0, 23));
    EXPECT_TRUE(p->getProgramNameIndexed(0, 6, name));
    EXPECT_STREQ(name, "Empty");
    p->setProgram(6);
    EXPECT_EQ(p->getParameter(kVcfCutoff), 1.0f);
    p->setProgram(5);
    EXPECT_EQ(p->getParameter(kVcfCutoff), 0.25f);
    // Cutoff 0.25 becomes an engine value of (int)(0.25 * 0.9 * 496) = (int)111.6 = 111.
    EXPECT_EQ(p->getEngineValue(kVcfCutoff).intValue, (int)(0.25 * 0.9 * 496));
}

TEST(YP646Plugin, ProgramChangeRebuildsTheTranspositionPairs)
{
    auto p = makePlugin();
    p->setParameter(kVco1Transpose, 1.0f);
    p->setParameter(kVco1Detune, 0.75f);
    // Switching to program 1 and back reloads program 0. Its transpose and detune must be combined
    // again into voice 0's detune: 1250 cents and a display of "+12" show the pair was rebuilt.
    p->setProgram(1);
    p->setProgram(0);
    int cents = 0;
    p->getSynth().getDetune1(0, cents);
    EXPECT_EQ(cents, 1250);
    char text[64];
    p->getParameterDisplay(kVco1Transpose, text);
    EXPECT_STREQ(text, "+12");
}

TEST(YP646Plugin, ParameterWritesReachTheEngineAtTheNextBlock)
{
    auto p = makePlugin();
    p->setParameter(kMainVolume, 1.0f);
    // Before any block, the synth still holds its earlier volume of 0.7056. A 16-frame block then
    // applies the write, giving 2.0 and a display of "100.0".
    EXPECT_NEAR(p->getSynth().getMainVolume(), 0.7056, 1e-4);
    // The value reads back at once (a getter applies the write itself while
    // no block can come; a block applies it otherwise).
    EXPECT_EQ(p->getParameter(kMainVolume), 1.0f);
    renderLeft(*p, 16);
    EXPECT_NEAR(p->getSynth().getMainVolume(), 2.0, 1e-6);
    char text[64];
    p->getParameterDisplay(kMainVolume, text);
    EXPECT_STREQ(text, "100.0");
}

TEST(YP646Plugin, NotesOnEveryChannelAndVelocityZero)
{
    auto a = makePlugin();
    auto b = makePlugin();
    sendMidi(*a, {{0, 0x90, 60, 100}});
    // 0x90 and 0x9F are note-ons on the first and last channel; identical output means the channel
    // is ignored.
    sendMidi(*b, {{0, 0x9F, 60, 100}});
    const std::vector<float> x = renderLeft(*a, 2048), y = renderLeft(*b, 2048);
    EXPECT_FALSE(silent(x));
    EXPECT_EQ(x, y);
    // Velocity 0 releases like a note-off.
    sendMidi(*a, {{0, 0x90, 60, 0}});
    // 0x85 is a note-off on another channel and must sound the same as the velocity-zero note-on;
    // after 4096 frames no voice is busy.
    sendMidi(*b, {{0, 0x85, 60, 0}});
    EXPECT_EQ(renderLeft(*a, 4096), renderLeft(*b, 4096));
    EXPECT_EQ(a->getSynth().countBusy(), 0);
}

TEST(YP646Plugin, NoteStartsOnItsDeltaFrame)
{
    auto p = makePlugin();
    sendMidi(*p, {{300, 0x90, 60, 127}});
    const std::vector<float> x = renderLeft(*p, 512);
    // Frames before the event's delta of 300 must be exactly zero, and sound must appear from
    // frame 300 on.
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(x[i], 0.0f) << i;
    bool sound = false;
    for (int i = 300; i < 512; ++i)
        sound = sound || x[i] != 0.0f;
    EXPECT_TRUE(sound);
}

TEST(YP646Plugin, LateDeltaFramesRunAtTheBlocksEnd)
{
    // An offset past the block must not hold back the commands behind it.
    auto p = makePlugin();
    // Delta 100000 lies far past the 512-frame block, yet the event listed after it at frame 5
    // still starts. Both notes hold voices after the block.
    sendMidi(*p, {{100000, 0x90, 60, 127}, {5, 0x90, 64, 127}});
    renderLeft(*p, 512);
    EXPECT_EQ(p->getSynth().countBusy(), 2);
}

TEST(YP646Plugin, Controllers)
{
    auto p = makePlugin();
    // Status 0xB3 is a controller on channel 4, so controllers ignore the channel as well. CC 7 at
    // 127 sets the main volume to 1.0 at once, with no block in between, and CC 98 at 0 sets that
    // same parameter back to 0.
    sendMidi(*p, {{0, 0xB3, 7, 127}});
    EXPECT_EQ(p->getParameter(kMainVolume), 1.0f);
    sendMidi(*p, {{0, 0xB0, 98, 0}});
    EXPECT_EQ(p->getParameter(kMainVolume), 0.0f);
    // CC 83 maps its value linearly onto the cutoff: 64 gives 64/127.
    sendMidi(*p, {{0, 0xB0, 83, 64}});
    EXPECT_EQ(p->getParameter(kVcfCutoff), 64.0f * (float)(1.0 / 127.0));
    // Controllers 74, 99, 1 and 64 must leave every parameter unchanged.
    for (int c : {74, 99, 1, 64})
    {
        float before[kNumParameters];
        for (int i = 0; i < kNumParameters; ++i)
            before[i] = p->getParameter(i);
        sendMidi(*p, {{0, 0xB0, (unsigned char)c, 100}});
        for (int i = 0; i < kNumParameters; ++i)
            EXPECT_EQ(p->getParameter(i), before[i]) << "controller " << c;
    }
}

TEST(YP646Plugin, AllNotesOffReleasesEveryHeldNote)
{
    auto p = makePlugin();
    sendMidi(*p, {{0, 0x90, 60, 127}, {0, 0x90, 64, 127}});
    renderLeft(*p, 1024);
    // An offset past a one-frame block is held to its frame.
    sendMidi(*p, {{500, 0xB0, 123, 0}});
    renderLeft(*p, 1);
    // A single one-frame block is enough: every voice must then be in release or idle.
    for (int v = 0; v < kNumVoices; ++v)
    {
        const int phase = p->getSynth().getVoice(v).getEG1().queryPhase();
        EXPECT_TRUE(phase == kEnvRelease || phase == kEnvIdle) << v;
    }
}

TEST(YP646Plugin, BendCarriesOnlyItsUpperBits)
{
    auto a = makePlugin();
    auto b = makePlugin();
    for (auto* p : {a.get(), b.get()})
        sendMidi(*p, {{0, 0x90, 60, 100}});
    // The two bends differ only in the low data byte (0 against 127), and the output must match
    // sample for sample.
    sendMidi(*a, {{10, 0xE0, 0, 100}});
    sendMidi(*b, {{10, 0xE0, 127, 100}});
    EXPECT_EQ(renderLeft(*a, 4096), renderLeft(*b, 4096));
    int cents = 0;
    a->getSynth().getPitchBend(cents);
    // Bend MSB 100 over the 200-cent range gives (100 - 64) / 63 * 200 = 114.28, which truncates
    // to 114 cents.
    EXPECT_EQ(cents, (int)((100 - 64) / 63.0 * 200));
}

TEST(YP646Plugin, SampleRateChanges)
{
    auto p = makePlugin();
    p->setParameter(kEg1Attack, 0.5f);
    renderLeft(*p, 8);
    // Attack 0.5 becomes 0.25 * 4999 = 1249.75, and the engine value is (1249.75 + 1) * 44.1 =
    // 55158. At 48 kHz the same formula gives 1249.75 * 48 + 48 = 60036. The display rounds
    // 1249.75 to "1250".
    EXPECT_EQ(p->getEngineValue(kEg1Attack).intValue, 55158);
    p->setSampleRate(48000.0f);
    EXPECT_EQ(p->getEngineValue(kEg1Attack).intValue, (int)(0.25 * 4999 * 48.0 + 48.0));
    char text[64];
    p->getParameterDisplay(kEg1Attack, text);
    EXPECT_STREQ(text, "1250");

    // A rate the engine refuses leaves the instrument silent, not playing on
    // at the old rate's pitches and times.
    p->setSampleRate(88200.0f);
    EXPECT_FALSE(p->isReady());
    sendMidi(*p, {{0, 0x90, 60, 127}});
    EXPECT_TRUE(silent(renderLeft(*p, 2048)));
    // 11025 and 22050 Hz cannot hold the voices' filter: silent too.
    p->setSampleRate(22050.0f);
    EXPECT_FALSE(p->isReady());
    p->setSampleRate(44100.0f);
    EXPECT_TRUE(p->isReady());
    sendMidi(*p, {{0, 0x90, 60, 127}});
    EXPECT_FALSE(silent(renderLeft(*p, 2048)));
}

TEST(YP646Plugin, RefusedRateAlertsAndTheNextAcceptedRateStartsAfresh)
{
    CMacScriptedServices services;
    CMacServicesScope scope(services);
    // Every refused rate is paired with every accepted rate, so each recovery path is covered from
    // each kind of refusal.
    for (float refused : {1.0f, 22050.0f, 32000.0f, 88200.0f, 192000.0f})
        for (float accepted : {44100.0f, 48000.0f, 96000.0f})
        {
            // One instance has played with the LFO running before the refusal.
            auto used = makePlugin();
            used->setParameter(kLfoWave, 0.5f);
            used->setParameter(kLfoFrequency, 0.7f);
            sendMidi(*used, {{0, 0x90, 60, 127}, {3, 0xE0, 0, 90}});
            renderLeft(*used, 3000);
            // Earlier calls are cleared so that only what setSampleRate itself shows is counted:
            // exactly one stop alert with this title and text.
            services.clearCalls();
            used->setSampleRate(refused);
            const std::vector<MacServiceCall> calls = services.calls();
            ASSERT_EQ(calls.size(), 1u) << refused;
            EXPECT_EQ(calls[0].kind, MacServiceCall::kStopAlert);
            EXPECT_EQ(calls[0].title, "Fatal Error!");
            EXPECT_EQ(calls[0].text, "ERROR: This sample rate cannot be supported!");
            EXPECT_FALSE(used->isReady());
            used->setSampleRate(accepted);
            EXPECT_TRUE(used->isReady());
            EXPECT_EQ(services.calls().size(), 1u) << "an accepted rate shows nothing";

            // The reference instance gets the same LFO settings and rate but never played. A
            // bit-for-bit match shows that the refused rate left no LFO, bend or voice state
            // behind.
            auto fresh = makePlugin();
            fresh->setParameter(kLfoWave, 0.5f);
            fresh->setParameter(kLfoFrequency, 0.7f);
            fresh->setSampleRate(accepted);
            for (auto* p : {used.get(), fresh.get()})
                sendMidi(*p, {{7, 0x90, 64, 100}});
            const std::vector<float> expected = renderLeft(*fresh, 8192);
            EXPECT_FALSE(silent(expected));
            EXPECT_EQ(renderLeft(*used, 8192), expected) << refused << " then " << accepted;
        }
}

TEST(YP646Plugin, AllNotesOffAndAllSoundOffActAtTheirSample)
{
    struct Case
    {
        const char* what;
        std::vector<Midi> played;
        std::vector<Midi> reference;  // what the same block must sound like
    } cases[] = {
        // All notes off after a note-on in the same block releases it there,
        // as its own note-off would.
        {"notes off after", {{10, 0x90, 60, 100}, {100, 0xB0, 123, 0}}, {{10, 0x90, 60, 100}, {100, 0x80, 60, 0}}},
        // Before the note-on it leaves the later note alone.
        {"notes off before", {{5, 0xB0, 123, 0}, {10, 0x90, 60, 100}}, {{10, 0x90, 60, 100}}},
        {"sound off before", {{5, 0xB1, 120, 0}, {10, 0x90, 60, 100}}, {{10, 0x90, 60, 100}}},
    };
    for (const Case& c : cases)
    {
        auto a = makePlugin();
        auto b = makePlugin();
        sendMidi(*a, c.played);
        sendMidi(*b, c.reference);
        const std::vector<float> out = renderLeft(*a, 4096);
        EXPECT_FALSE(silent(out)) << c.what;
        EXPECT_EQ(out, renderLeft(*b, 4096)) << c.what;
    }
    // All sound off fades the note out from its sample: the note sounds up to
    // it, is silent 3 ms later, and the fade steps no further from sample to
    // sample than the note itself does.
    auto largestStep = [](const std::vector<float>& x, size_t from) {
        float m = 0.0f;
        for (size_t i = from + 1; i < x.size(); ++i)
            m = std::max(m, std::fabs(x[i] - x[i - 1]));
        return m;
    };
    // The cut-off time scales with the rate: silence must start 132 frames after sample 100 at
    // 44.1 kHz and 288 frames after it at 96 kHz.
    for (float rate : {44100.0f, 96000.0f})
    {
        auto a = makePlugin();
        auto b = makePlugin();
        a->setSampleRate(rate);
        b->setSampleRate(rate);
        sendMidi(*a, {{10, 0x90, 60, 100}, {100, 0xB0, 120, 0}});
        sendMidi(*b, {{10, 0x90, 60, 100}});
        const std::vector<float> cut = renderLeft(*a, 2048), whole = renderLeft(*b, 2048);
        EXPECT_EQ(std::vector<float>(cut.begin(), cut.begin() + 100),
                  std::vector<float>(whole.begin(), whole.begin() + 100)) << rate;
        EXPECT_FALSE(silent(std::vector<float>(cut.begin() + 10, cut.begin() + 100))) << rate;
        const int silentFrom = 100 + (int)(0.003 * rate);
        EXPECT_TRUE(silent(std::vector<float>(cut.begin() + silentFrom, cut.end()))) << rate;
        const float own = largestStep(whole, 0);
        EXPECT_GT(own, 0.0f);
        // The step scan starts at sample 99, so the first difference it measures is the one into
        // the all-sound-off sample.
        EXPECT_LE(largestStep(cut, 99), own) << rate;
        // The fade's largest step, as a fraction of the note's own largest step, is recorded in
        // the test report for each rate.
        RecordProperty("fade_step_over_note_step_" + std::to_string((int)rate),
                       std::to_string(largestStep(cut, 99) / own));
    }
    auto a = makePlugin();
    sendMidi(*a, {{10, 0x90, 60, 100}, {100, 0xB0, 120, 0}});
    renderLeft(*a, 2048);
    // The next note starts from rest, as on a fresh instance.
    auto fresh = makePlugin();
    sendMidi(*a, {{0, 0x90, 64, 90}});
    sendMidi(*fresh, {{0, 0x90, 64, 90}});
    EXPECT_EQ(renderLeft(*a, 2048), renderLeft(*fresh, 2048));
}

TEST(YP646Plugin, RenderingEdges)
{
    auto p = makePlugin();
    sendMidi(*p, {{0, 0x90, 60, 127}});
    float left[8], right[8];
    for (float& v : left)
        v = 5.0f;
    for (float& v : right)
        v = 5.0f;
    float* outs[2] = {left, right};
    // A zero-frame replacing call must write nothing, so the 5.0 stays.
    p->processReplacing(nullptr, outs, 0);
    EXPECT_EQ(left[0], 5.0f);
    // Accumulating adds onto what is there; both sides carry the same sample.
    p->process(nullptr, outs, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(left[i], right[i]);
    // Not ready: replacing writes zeros, accumulating leaves the buffers.
    p->setSampleRate(32000.0f);
    for (float& v : left)
        v = 5.0f;
    p->process(nullptr, outs, 8);
    EXPECT_EQ(left[7], 5.0f);
    p->processReplacing(nullptr, outs, 8);
    EXPECT_EQ(left[7], 0.0f);
    EXPECT_EQ(right[7], 0.0f);
}

TEST(YP646Plugin, EntryDecidesTheEditorPerInstance)
{
    // The next editor creation is made to fail, so creation returns null and oome reads 1. The
    // following creation succeeds, clears oome to 0 and is published through effect.
    failNextEditorCreation();
    EXPECT_EQ(createEffectInstance(testHost), nullptr);
    EXPECT_EQ(oome.load(), 1);
    AEffect* e = createEffectInstance(testHost);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(oome.load(), 0);
    EXPECT_EQ(effect.load()->getAeffect(), e);
    // The instance is closed before the last creation attempt.
    e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
    // A host answering 0 to every opcode, including the version query that testHost answers with
    // 2400, gets no instance.
    EXPECT_EQ(createEffectInstance([](AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) -> VstIntPtr {
                  return 0;
              }),
              nullptr);
}
