// The dispatcher and host-callback paths of our VST 2 layer, driven through
// the AEffect record exactly as a host drives them.
#include "vst/audioeffectx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// A host callback that records every call and answers from fields below.
struct HostCall
{
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    float opt;
};
// Every host callback appends here; SetUp clears it, so each test sees only its own calls.
std::vector<HostCall> g_calls;
// Handed out by address for audioMasterGetTime while g_haveTime is true; SetUp zeroes it before
// each test.
VstTimeInfo g_timeInfo;
bool g_haveTime = true;

// Answers 2400 for the version, the address of g_timeInfo or 0 for the time, and 1 for every other
// opcode. Only the product-string opcode uses ptr.
VstIntPtr recordingHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    g_calls.push_back({opcode, index, value, opt});
    switch (opcode)
    {
    case audioMasterVersion:
        return 2400;
    case audioMasterGetTime:
        return g_haveTime ? reinterpret_cast<VstIntPtr>(&g_timeInfo) : 0;
    case audioMasterGetProductString:
        // A host that ignores the conventional size.
        std::memset(ptr, 'p', 200);
        // The callback writes 201 bytes whatever buffer it gets. The product-string test therefore
        // passes only if the layer's helper bounds what reaches the caller to kVstMaxProductStrLen
        // bytes.
        static_cast<char*>(ptr)[200] = '\0';
        return 1;
    default:
        return 1;
    }
}

// Counted in the destructors, to show that effClose deletes both the plug-in and its editor; the
// editor test resets both counters just before closing.
int g_editorsDeleted = 0;
int g_pluginsDeleted = 0;

// An editor that reports a fixed 405 by 720 rectangle and records idle calls, key presses and
// wheel distance; each override answers true.
class ProbeEditor : public AEffEditor
{
public:
    // ERect is filled as top, left, bottom, right, so bottom is 405 and right is 720, as the
    // editor test checks.
    explicit ProbeEditor(AudioEffect* e) : AEffEditor(e) { rect = {0, 0, 405, 720}; }
    ~ProbeEditor() override { ++g_editorsDeleted; }
    bool getRect(ERect** r) override
    {
        *r = &rect;
        return true;
    }
    void idle() override { ++idles; }
    bool onKeyDown(VstKeyCode& key) override
    {
        lastKey = key;
        return true;
    }
    bool onWheel(float distance) override
    {
        wheel = distance;
        return true;
    }
    ERect rect;
    int idles = 0;
    VstKeyCode lastKey{};
    float wheel = 0.0f;
};

// Records what reaches the overrides; texts are 300 characters so that only
// the dispatcher's bounding keeps them inside the host's buffers.
class Probe : public AudioEffectX
{
public:
    // Three programs and five parameters; the range tests treat 3 and 5 as the first refused
    // values.
    Probe() : AudioEffectX(recordingHost, 3, 5)
    {
        setNumInputs(0);
        setNumOutputs(2);
        isSynth(true);
        programsAreChunks(true);
        // zorvFourCC packs the four characters big-endian, which gives 0x5A763130 for the unique
        // ID.
        setUniqueID(zorvFourCC("Zv10"));
    }
    ~Probe() override { ++g_pluginsDeleted; }

    void setParameter(VstInt32 index, float value) override { params.push_back({index, value}); }
    // A step of 0.25 per index lets tests tell which index arrived: index 4 gives 1.0.
    // Out-of-range calls must get 0 from the layer without reaching here.
    float getParameter(VstInt32 index) override { return 0.25f * index; }
    void setProgram(VstInt32 program) override { programs.push_back(program); }
    void setProgramName(char* name) override { programName = name; }
    void getProgramName(char* text) override { fill(text); }
    void getParameterName(VstInt32 index, char* text) override
    {
        textIndices.push_back(index);
        fill(text);
    }
    // Label and display go through getParameterName, so all three text calls record their index in
    // textIndices.
    void getParameterLabel(VstInt32 index, char* text) override { getParameterName(index, text); }
    void getParameterDisplay(VstInt32 index, char* text) override { getParameterName(index, text); }
    bool getEffectName(char* text) override { return fill(text); }
    bool getVendorString(char* text) override { return fill(text); }
    bool getProductString(char* text) override { return fill(text); }
    bool getProgramNameIndexed(VstInt32, VstInt32 index, char* text) override
    {
        // Accepts indexed names 0 to 15. The unsigned cast turns negative indices into large
        // values, so they are refused as well; index 16 is refused, as the text test checks.
        return static_cast<uint32_t>(index) < 16 && fill(text);
    }
    bool getOutputProperties(VstInt32 index, VstPinProperties* p) override
    {
        // The same unsigned cast limits pins to outputs 0 and 1, refusing negatives too.
        if (static_cast<uint32_t>(index) >= 2)
            return false;
        std::memset(p->label, 'L', sizeof(p->label));   // unterminated on purpose
        // Active plus stereo, which the pin test expects to read back as flags 3.
        p->flags = kVstPinIsActive | kVstPinIsStereo;
        return true;
    }
    // Only an exact match says yes, so the prefix "receiveVst" gets -1.
    VstInt32 canDo(char* text) override { return std::strcmp(text, "receiveVstEvents") == 0 ? 1 : -1; }
    VstInt32 getChunk(void** data, bool isPreset) override
    {
        chunkPresets.push_back(isPreset);
        // Returns 0 without touching *data. So the nullptr the chunk test sees afterwards must
        // come from the layer.
        if (!haveChunk)
            return 0;
        *data = chunk;
        return sizeof(chunk);
    }
    VstInt32 setChunk(void* data, VstInt32 size, bool isPreset) override
    {
        // Always answers 0. A 1 from effSetChunk therefore shows that the layer refused the chunk
        // before calling here.
        setChunks.push_back({data, size, isPreset});
        return 0;
    }
    void setSampleRate(float rate) override { rates.push_back(rate); }
    void setBlockSize(VstInt32 size) override { blocks.push_back(size); }
    void suspend() override { ++suspends; }
    void resume() override { ++resumes; }
    // Returning the count lets the events test see that all three events arrived.
    VstInt32 processEvents(VstEvents* events) override { return events->numEvents; }
    void processReplacing(float**, float** outputs, VstInt32 frames) override
    {
        replacedFrames += frames;
        // Marks the first left sample, so the test can see its output buffers reached here.
        outputs[0][0] = 1.0f;
    }

    // Writes 300 'x's and a terminator, 301 bytes in all, which is more than every host buffer in
    // the text tests (24 to 64 bytes). The dispatcher must therefore pass a larger buffer of its
    // own and copy out only what the host's buffer holds.
    static bool fill(char* text)
    {
        std::memset(text, 'x', 300);
        text[300] = '\0';
        return true;
    }

    struct Param
    {
        VstInt32 index;
        float value;
    };
    struct SetChunk
    {
        void* data;
        VstInt32 size;
        bool isPreset;
    };
    std::vector<Param> params;
    std::vector<VstInt32> programs;
    std::vector<VstInt32> textIndices;
    std::vector<bool> chunkPresets;
    std::vector<SetChunk> setChunks;
    std::vector<float> rates;
    std::vector<VstInt32> blocks;
    std::string programName;
    int suspends = 0, resumes = 0;
    VstInt32 replacedFrames = 0;
    bool haveChunk = true;
    // Twelve bytes, the size effGetChunk must report.
    uint8_t chunk[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
};

// Builds a fresh Probe for each test and closes it through effClose in TearDown. A test that
// closes it itself sets effect to nullptr, so it is not closed twice.
class VstLayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_calls.clear();
        g_haveTime = true;
        // Zeroed so that fields one test sets, such as tempo, do not carry over into the next
        // test.
        std::memset(&g_timeInfo, 0, sizeof(g_timeInfo));
        probe = new Probe();
        effect = probe->getAeffect();
    }
    void TearDown() override
    {
        if (effect != nullptr)
            dispatch(effClose);
    }
    // Sends an opcode through the record's dispatcher as a host would, with zero or null for any
    // argument not given.
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f)
    {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }

    Probe* probe = nullptr;
    AEffect* effect = nullptr;
};

TEST_F(VstLayer, RecordCarriesTheDeclaredShape)
{
    EXPECT_EQ(effect->magic, zorvFourCC("VstP"));
    EXPECT_EQ(effect->numPrograms, 3);
    EXPECT_EQ(effect->numParams, 5);
    EXPECT_EQ(effect->numInputs, 0);
    EXPECT_EQ(effect->numOutputs, 2);
    EXPECT_EQ(effect->uniqueID, 0x5A763130);   // 'Zv10' big-endian
    EXPECT_EQ(effect->flags, effFlagsIsSynth | effFlagsProgramChunks);
    EXPECT_EQ(effect->object, probe);
    EXPECT_EQ(dispatch(effGetVstVersion), 2400);
    EXPECT_EQ(dispatch(effGetPlugCategory), kPlugCategSynth);
    EXPECT_EQ(dispatch(effZorvGetNumAutomatableParameters), 5);
    EXPECT_EQ(dispatch(effZorvGetParameterQuantization), 1);
}

TEST_F(VstLayer, SetProgramPassesOnlyExistingPrograms)
{
    // 3 equals numPrograms, so it is the first value above the range. INT32_MAX + 1 and INT64_MIN
    // would wrap if cut to 32 bits, and they must be refused rather than cast.
    const VstIntPtr refused[] = {-1, -2, 3, 4, VstIntPtr(INT32_MAX) + 1, INT64_MIN};
    for (VstIntPtr p : refused)
        dispatch(effSetProgram, 0, p);
    EXPECT_TRUE(probe->programs.empty());
    for (VstIntPtr p : {0, 1, 2})
        dispatch(effSetProgram, 0, p);
    EXPECT_EQ(probe->programs, (std::vector<VstInt32>{0, 1, 2}));
}

TEST_F(VstLayer, ParametersOutsideTheRangeNeverReachThePlugin)
{
    // -1 and 5 sit just outside 0 to 4; INT32_MIN and INT32_MAX test the extremes.
    for (VstInt32 i : {-1, 5, INT32_MIN, INT32_MAX})
    {
        effect->setParameter(effect, i, 0.5f);
        EXPECT_EQ(effect->getParameter(effect, i), 0.0f);
        for (VstInt32 opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay})
        {
            char text[8] = "garbage";
            EXPECT_EQ(dispatch(opcode, i, 0, text), 0);
            // A refused text call clears the host's buffer instead of leaving its old contents.
            EXPECT_STREQ(text, "");
        }
        EXPECT_EQ(dispatch(effCanBeAutomated, i), 0);
    }
    EXPECT_TRUE(probe->params.empty());
    EXPECT_TRUE(probe->textIndices.empty());
    // A valid index still reaches the plug-in: 0.25 × 4 = 1.0.
    EXPECT_EQ(effect->getParameter(effect, 4), 1.0f);
}

TEST_F(VstLayer, HostValuesAreClampedAndNaNPassesToThePlugin)
{
    // 1.5 is cut to 1.0, -0.25 is raised to 0.0 and 0.3 passes unchanged.
    effect->setParameter(effect, 0, 1.5f);
    effect->setParameter(effect, 1, -0.25f);
    effect->setParameter(effect, 2, 0.3f);
    // NaN is passed on as it is, so the plug-in's setParameter has to cope with it.
    effect->setParameter(effect, 3, NAN);
    ASSERT_EQ(probe->params.size(), 4u);
    EXPECT_EQ(probe->params[0].value, 1.0f);
    EXPECT_EQ(probe->params[1].value, 0.0f);
    EXPECT_EQ(probe->params[2].value, 0.3f);
    EXPECT_TRUE(std::isnan(probe->params[3].value));
}

// Each text reaches the host cut to its conventional buffer, terminator
// included, and nothing past that buffer is written.
TEST_F(VstLayer, TextsAreCutToTheHostsBuffers)
{
    struct Case
    {
        VstInt32 opcode;
        VstInt32 index;
        size_t size;
    };
    const Case cases[] = {
        {effGetProgramName, 0, 24},      {effGetProgramNameIndexed, 15, 24}, {effGetEffectName, 0, 32},
        {effGetVendorString, 0, 64},     {effGetProductString, 0, 64},       {effGetParamName, 4, 64},
        {effGetParamLabel, 0, 64},       {effGetParamDisplay, 2, 64},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.opcode);
        // Filled with 0xAA so that strnlen equal to size - 1 shows where the terminator landed,
        // and any changed byte past size shows an overrun.
        unsigned char buffer[400];
        std::memset(buffer, 0xAA, sizeof(buffer));
        dispatch(c.opcode, c.index, 0, buffer);
        // For program names, size 24 gives a 23-character string.
        EXPECT_EQ(strnlen(reinterpret_cast<char*>(buffer), sizeof(buffer)), c.size - 1);
        for (size_t i = c.size; i < sizeof(buffer); ++i)
            ASSERT_EQ(buffer[i], 0xAA) << "byte " << i;
    }
    char name[8] = "x";
    // 16 is one past the sixteen indexed names the Probe accepts, so the call answers 0.
    EXPECT_EQ(dispatch(effGetProgramNameIndexed, 16, 0, name), 0);
}

TEST_F(VstLayer, ProgramNameAndCanDoGetTerminatedCopies)
{
    std::string longName(1000, 'n');
    dispatch(effSetProgramName, 0, 0, &longName[0]);
    // The plug-in gets a terminated copy cut to 256 characters out of the 1000 given.
    EXPECT_EQ(probe->programName, std::string(256, 'n'));
    char yes[] = "receiveVstEvents";
    char prefix[] = "receiveVst";
    EXPECT_EQ(dispatch(effCanDo, 0, 0, yes), 1);
    EXPECT_EQ(dispatch(effCanDo, 0, 0, prefix), -1);
    // The override only answers 1 or -1, so 0 shows that the layer answered a null text itself
    // without calling strcmp on it.
    EXPECT_EQ(dispatch(effCanDo, 0, 0, nullptr), 0);
}

TEST_F(VstLayer, OutputPinsLeaveRefusedRecordsUntouched)
{
    VstPinProperties pin;
    std::memset(&pin, 0x5C, sizeof(pin));
    // Refused pins, index 2 and -1, must not write to the record; the 0x5C left in every byte
    // shows nothing was touched.
    EXPECT_EQ(dispatch(effGetOutputProperties, 2, 0, &pin), 0);
    EXPECT_EQ(dispatch(effGetOutputProperties, -1, 0, &pin), 0);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&pin);
    for (size_t i = 0; i < sizeof(pin); ++i)
        ASSERT_EQ(bytes[i], 0x5C);
    EXPECT_EQ(dispatch(effGetOutputProperties, 1, 0, &pin), 1);
    EXPECT_EQ(pin.flags, 3);
    // The plug-in's unterminated 'L's come back with a terminator in the label's last byte,
    // leaving 63 characters.
    EXPECT_EQ(strnlen(pin.label, sizeof(pin.label)), 63u);
}

TEST_F(VstLayer, ChunksTravelWithTheirKind)
{
    void* data = reinterpret_cast<void*>(0x1);
    // The index carries the chunk kind: 1 means preset and 0 means bank, as chunkPresets records.
    EXPECT_EQ(dispatch(effGetChunk, 1, 0, &data), 12);
    EXPECT_EQ(data, probe->chunk);
    EXPECT_EQ(dispatch(effGetChunk, 0, 0, &data), 12);
    EXPECT_EQ(probe->chunkPresets, (std::vector<bool>{true, false}));

    probe->haveChunk = false;
    data = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(dispatch(effGetChunk, 0, 0, &data), 0);
    // When the plug-in gives no chunk, the layer sets the host's pointer to nullptr; a null
    // pointer in place of data is answered 0.
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(dispatch(effGetChunk, 0, 0, nullptr), 0);

    uint8_t bytes[5] = {0};
    EXPECT_EQ(dispatch(effSetChunk, 1, 5, bytes), 0);
    EXPECT_EQ(dispatch(effSetChunk, 0, 0, bytes), 0);
    // Refused before the plug-in sees them, with the answer of a refused
    // chunk, never that of one taken.
    EXPECT_EQ(dispatch(effSetChunk, 0, 5, nullptr), 1);                        // no data
    EXPECT_EQ(dispatch(effSetChunk, 0, -1, bytes), 1);                         // negative size
    EXPECT_EQ(dispatch(effSetChunk, 0, VstIntPtr(INT32_MAX) + 1, bytes), 1);   // beyond 32 bits
    // Only the two sound calls reached setChunk; a size of 0 with a pointer is still passed on.
    ASSERT_EQ(probe->setChunks.size(), 2u);
    EXPECT_EQ(probe->setChunks[0].size, 5);
    EXPECT_TRUE(probe->setChunks[0].isPreset);
    EXPECT_EQ(probe->setChunks[1].size, 0);
    EXPECT_FALSE(probe->setChunks[1].isPreset);
}

TEST_F(VstLayer, RateBlockAndMainsReachThePluginWhenSound)
{
    dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    dispatch(effSetSampleRate, 0, 0, nullptr, NAN);
    dispatch(effSetSampleRate, 0, 0, nullptr, INFINITY);
    dispatch(effSetSampleRate, 0, 0, nullptr, -44100.0f);
    dispatch(effSetSampleRate, 0, 0, nullptr, 4e9f);
    dispatch(effSetSampleRate, 0, 0, nullptr, 0.0f);
    // Of six rates, only 48000 and 0.0 got through; NaN, infinity, a negative rate and 4e9 were
    // dropped.
    EXPECT_EQ(probe->rates, (std::vector<float>{48000.0f, 0.0f}));
    dispatch(effSetBlockSize, 0, 256);
    dispatch(effSetBlockSize, 0, -1);
    dispatch(effSetBlockSize, 0, VstIntPtr(INT32_MAX) + 1);
    // -1 and INT32_MAX + 1 were dropped, leaving only 256.
    EXPECT_EQ(probe->blocks, (std::vector<VstInt32>{256}));
    dispatch(effMainsChanged, 0, 1);
    dispatch(effMainsChanged, 0, 0);
    dispatch(effMainsChanged, 0, 1);
    // Value 1 calls resume and 0 calls suspend: on, off, on gives two resumes and one suspend.
    EXPECT_EQ(probe->resumes, 2);
    EXPECT_EQ(probe->suspends, 1);
}

TEST_F(VstLayer, EventsAndRenderingPassThrough)
{
    VstMidiEvent midi{};
    midi.type = kVstMidiType;
    midi.deltaFrames = 17;
    // Laid out like VstEvents, with room for three event pointers, all pointing at the same MIDI
    // event.
    struct
    {
        VstInt32 numEvents;
        VstIntPtr reserved;
        VstEvent* events[3];
    } block{3, 0, {reinterpret_cast<VstEvent*>(&midi), reinterpret_cast<VstEvent*>(&midi),
                   reinterpret_cast<VstEvent*>(&midi)}};
    EXPECT_EQ(dispatch(effProcessEvents, 0, 0, &block), 3);
    // A null event block answers 0 without reaching processEvents, which would read numEvents
    // through it.
    EXPECT_EQ(dispatch(effProcessEvents, 0, 0, nullptr), 0);

    float left[4] = {0}, right[4] = {0};
    float* outputs[2] = {left, right};
    effect->processReplacing(effect, nullptr, outputs, 4);
    effect->processReplacing(effect, nullptr, outputs, 0);
    effect->processReplacing(effect, nullptr, outputs, -5);
    // The zero and negative frame counts never reached processReplacing, so only the 4 frames were
    // counted.
    EXPECT_EQ(probe->replacedFrames, 4);
    EXPECT_EQ(left[0], 1.0f);
}

TEST_F(VstLayer, HostCallbackHelpersUseTheirOpcodes)
{
    // setParameterAutomated also sets the plug-in's own parameter, which is why params gains 0.75
    // for index 3 besides the host call.
    probe->setParameterAutomated(3, 0.75f);
    ASSERT_EQ(probe->params.size(), 1u);
    EXPECT_EQ(probe->params[0].value, 0.75f);
    probe->updateDisplay();
    probe->beginEdit(7);
    probe->endEdit(7);
    probe->wantEvents();
    // Five helpers made five host calls, in the order they were called.
    ASSERT_EQ(g_calls.size(), 5u);
    EXPECT_EQ(g_calls[0].opcode, audioMasterAutomate);
    EXPECT_EQ(g_calls[0].index, 3);
    EXPECT_EQ(g_calls[0].opt, 0.75f);
    EXPECT_EQ(g_calls[1].opcode, audioMasterUpdateDisplay);
    EXPECT_EQ(g_calls[2].opcode, audioMasterBeginEdit);
    EXPECT_EQ(g_calls[2].index, 7);
    EXPECT_EQ(g_calls[3].opcode, audioMasterEndEdit);
    EXPECT_EQ(g_calls[3].index, 7);
    EXPECT_EQ(g_calls[4].opcode, audioMasterWantMidi);
    EXPECT_EQ(g_calls[4].value, 1);

    g_timeInfo.tempo = 132.5;
    g_timeInfo.flags = kVstTempoValid;
    VstTimeInfo* time = probe->getTimeInfo(kVstTempoValid);
    EXPECT_EQ(g_calls.back().opcode, audioMasterGetTime);
    // The filter mask reaches the host in value; kVstTempoValid is 0x400.
    EXPECT_EQ(g_calls.back().value, 0x400);
    ASSERT_EQ(time, &g_timeInfo);
    EXPECT_EQ(time->tempo, 132.5);
    g_haveTime = false;
    // When the host answers 0 for the time, getTimeInfo returns nullptr.
    EXPECT_EQ(probe->getTimeInfo(kVstTempoValid), nullptr);

    // The 8 spare bytes are 0x7E. Although the host wrote 200 characters, the copy must stop so
    // that the byte at kVstMaxProductStrLen stays untouched.
    char product[kVstMaxProductStrLen + 8];
    std::memset(product, 0x7E, sizeof(product));
    EXPECT_TRUE(probe->getHostProductString(product));
    EXPECT_EQ(std::strlen(product), size_t(kVstMaxProductStrLen - 1));
    EXPECT_EQ(product[kVstMaxProductStrLen], 0x7E);
}

TEST_F(VstLayer, EditorSlotsAndOwnership)
{
    ERect* rect = reinterpret_cast<ERect*>(0x1);
    // With no editor set, effEditGetRect answers 0 and clears rect, and effEditOpen answers 0.
    EXPECT_EQ(dispatch(effEditGetRect, 0, 0, &rect), 0);
    EXPECT_EQ(rect, nullptr);
    EXPECT_EQ(dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(0x42)), 0);

    ProbeEditor* editor = new ProbeEditor(probe);
    probe->setEditor(editor);
    // setEditor also sets effFlagsHasEditor in the record's flags.
    EXPECT_TRUE(effect->flags & effFlagsHasEditor);
    EXPECT_EQ(editor->getEffect(), probe);
    EXPECT_EQ(dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_EQ(rect, &editor->rect);
    EXPECT_EQ(rect->right, 720);
    EXPECT_EQ(rect->bottom, 405);
    EXPECT_EQ(dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(0x42)), 1);
    EXPECT_TRUE(editor->isOpen());
    EXPECT_EQ(editor->getSystemWindow(), reinterpret_cast<void*>(0x42));
    dispatch(effEditIdle);
    dispatch(effEditIdle);
    EXPECT_EQ(editor->idles, 2);
    // The key arrives packed: index is the character, value the virtual key and opt the modifier,
    // so 'a', 3 and 1.0 fill those three fields.
    EXPECT_EQ(dispatch(effEditKeyDown, 'a', 3, nullptr, 1.0f), 1);
    EXPECT_EQ(editor->lastKey.character, 'a');
    EXPECT_EQ(editor->lastKey.virt, 3);
    EXPECT_EQ(editor->lastKey.modifier, 1);
    dispatch(effEditClose);
    EXPECT_FALSE(editor->isOpen());

    // Reset here so that only the deletions done by this effClose are counted.
    g_editorsDeleted = g_pluginsDeleted = 0;
    EXPECT_EQ(dispatch(effClose), 1);
    // effClose deleted the Probe, so the fixture must not close it again in TearDown.
    effect = nullptr;
    EXPECT_EQ(g_pluginsDeleted, 1);
    EXPECT_EQ(g_editorsDeleted, 1);
}

// Both helpers take the whole buffer size, terminator included. With 6 bytes at most 5 characters
// fit, strncat adds nothing to a full buffer, a null source gives an empty string and size 1
// leaves only the terminator.
TEST(VstStrings, CopiesAreBoundedAndTerminated)
{
    char buffer[6];
    std::memset(buffer, 'z', sizeof(buffer));
    vst_strncpy(buffer, "abcdefgh", sizeof(buffer));
    EXPECT_STREQ(buffer, "abcde");
    vst_strncat(buffer, "xyz", sizeof(buffer));
    EXPECT_STREQ(buffer, "abcde");
    vst_strncpy(buffer, "ab", sizeof(buffer));
    vst_strncat(buffer, "xyz", sizeof(buffer));
    EXPECT_STREQ(buffer, "abxyz");
    vst_strncpy(buffer, nullptr, sizeof(buffer));
    EXPECT_STREQ(buffer, "");
    buffer[0] = 'q';
    vst_strncpy(buffer, "abc", 1);
    EXPECT_EQ(buffer[0], '\0');
}

TEST(VstFourCC, PacksBigEndian)
{
    // Each character becomes one byte, the first one highest: 'Z' 0x5A, 'v' 0x76, '1' 0x31 and '0'
    // 0x30 give 0x5A763130.
    EXPECT_EQ(zorvFourCC("Zv10"), 0x5A763130);
    EXPECT_EQ(zorvFourCC("ZvP7"), 0x5A765037);
    EXPECT_EQ(zorvFourCC("stCA"), 0x73744341);
    EXPECT_EQ(zorvFourCC("Whee"), 0x57686565);
}

} // namespace
