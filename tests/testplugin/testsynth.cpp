// ZorvTestSynth: a small instrument on our VST 2 layer whose output makes
// host behaviour visible sample by sample.
//   output 0: at the frame of each note-on, velocity / 127 (else 0), so the
//             exact frame of every event can be read back from a WAV;
//   output 1: Gain while any note is held (else 0), so note-offs are visible.
// Controller 7 moves Gain through setParameterAutomated; the last tempo the
// host reported shows as the display of parameter 2. Program change 127 opens
// a file dialog (a probe for the host's scripted answers, so right there on
// the calling thread) and marks output 0 with 0.5 when a file was chosen and
// 0.25 when not. With ZORV_TESTSYNTH_LEAVES_FTZ naming one of its calls
// (processReplacing, setParameter, getParameter), that call leaves the
// host's flush-to-zero bit set on x86-64: a fault for the host's check.
#include "macos/macdialogs.h"
#include "vst/audioeffectx.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace
{

constexpr VstInt32 kNumPrograms = 4;
constexpr VstInt32 kNumParams = 3;
// At most 512 events are queued per block, and render empties the queue at the end of each block.
constexpr VstInt32 kMaxEvents = 512;
constexpr uint32_t kBankTag = 0x5A545342;    // "ZTSB"
constexpr uint32_t kPresetTag = 0x5A545350;  // "ZTSP"

// One program holds three parameter values and a name. Values read by setChunk must lie in [0, 1].
struct TestProgram
{
    float values[kNumParams];
    char name[64];
};

const char* const kLongName =
    "Tempo as the host reports it, a name far longer than any buffer a host hands over";

// Counts idle calls and records the last wheel distance. Both are public so a test can read them.
// The window is 320 by 120.
class TestEditor : public AEffEditor
{
public:
    explicit TestEditor(AudioEffect* e) : AEffEditor(e)
    {
        m_rect.top = 0;
        m_rect.left = 0;
        m_rect.bottom = 120;
        m_rect.right = 320;
    }
    bool getRect(ERect** rect) override
    {
        *rect = &m_rect;
        return true;
    }
    void idle() override { ++idleCount; }
    bool onWheel(float distance) override
    {
        lastWheel = distance;
        return true;
    }
    int idleCount = 0;
    float lastWheel = 0.0f;

private:
    ERect m_rect;
};

// The fault ZORV_TESTSYNTH_LEAVES_FTZ asks for, in the call it names.
void leaveFlushToZeroIn(const char* call)
{
    const char* named = std::getenv("ZORV_TESTSYNTH_LEAVES_FTZ");
    // Only fires when the variable equals this call's name exactly.
    if (named == nullptr || std::strcmp(named, call) != 0)
        return;
#if defined(__x86_64__)
    // Sets the MXCSR flush-to-zero bit and leaves it set after the call returns. On other
    // architectures nothing happens.
    _mm_setcsr(_mm_getcsr() | 0x8000u);
#endif
}

class TestSynth : public AudioEffectX
{
public:
    explicit TestSynth(audioMasterCallback master) : AudioEffectX(master, kNumPrograms, kNumParams)
    {
        static const char* const names[kNumPrograms] = {"Init", "Bright", "Dark",
                                                        "A program name longer than twenty-three"};
        for (VstInt32 p = 0; p < kNumPrograms; ++p)
        {
            // Program p gets Gain 0.5 + 0.1p (0.5, 0.6, 0.7, 0.8) and Tone 0.25p (0, 0.25, 0.5,
            // 0.75). The tempo parameter starts at 0 in every program.
            m_programs[p].values[0] = 0.5f + 0.1f * p;
            m_programs[p].values[1] = 0.25f * p;
            m_programs[p].values[2] = 0.0f;
            vst_strncpy(m_programs[p].name, names[p], sizeof(m_programs[p].name));
        }
        setNumInputs(0);
        setNumOutputs(2);
        canProcessReplacing(true);
        isSynth(true);
        // Tells the host to save and restore state through getChunk and setChunk.
        programsAreChunks(true);
        setUniqueID(zorvFourCC("ZvT1"));
        setEditor(new TestEditor(this));
        // As instruments do at start-up: the host's tempo, if it has one.
        readHostTempo();
    }

    void setParameter(VstInt32 index, float value) override
    {
        if (std::isnan(value))
            value = 0.5f;
        m_programs[curProgram].values[index] = value;
        leaveFlushToZeroIn("setParameter");
    }
    float getParameter(VstInt32 index) override
    {
        leaveFlushToZeroIn("getParameter");
        return m_programs[curProgram].values[index];
    }

    void setProgram(VstInt32 program) override { curProgram = program; }
    void setProgramName(char* name) override
    {
        vst_strncpy(m_programs[curProgram].name, name, sizeof(m_programs[curProgram].name));
    }
    void getProgramName(char* name) override { std::strcpy(name, m_programs[curProgram].name); }
    bool getProgramNameIndexed(VstInt32, VstInt32 index, char* text) override
    {
        // The unsigned cast folds negative indices into the same test. For example, -1 becomes
        // 4294967295, which is not below 4.
        if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(kNumPrograms))
            return false;
        std::strcpy(text, m_programs[index].name);
        return true;
    }
    bool copyProgram(VstInt32 destination) override
    {
        if (static_cast<uint32_t>(destination) >= static_cast<uint32_t>(kNumPrograms))
            return false;
        // Copies both the values and the name of the current program.
        m_programs[destination] = m_programs[curProgram];
        return true;
    }

    void getParameterName(VstInt32 index, char* text) override
    {
        static const char* const names[kNumParams] = {"Gain", "Tone", kLongName};
        std::strcpy(text, names[index]);
    }
    void getParameterLabel(VstInt32 index, char* text) override { std::strcpy(text, index == 2 ? "BPM" : "%"); }
    void getParameterDisplay(VstInt32 index, char* text) override
    {
        if (index == 2)
        {
            // m_hostTempo stays at -1 until the host reports a valid tempo, so "none" means no
            // tempo has been seen yet.
            if (m_hostTempo < 0.0)
                std::strcpy(text, "none");
            else
                std::snprintf(text, kVstScratchLen, "%.2f", m_hostTempo);
        }
        else
            std::snprintf(text, kVstScratchLen, "%.1f", m_programs[curProgram].values[index] * 100.0f);
    }

    bool getEffectName(char* text) override
    {
        std::strcpy(text, "ZorvTestSynth, an effect name longer than thirty-two bytes");
        return true;
    }
    bool getVendorString(char* text) override
    {
        std::strcpy(text, "Ostravine");
        return true;
    }
    bool getProductString(char* text) override
    {
        std::strcpy(text, "ZorvTestSynth");
        return true;
    }
    VstInt32 getVendorVersion() override { return 1; }
    VstInt32 canDo(char* text) override
    {
        static const char* const yes[] = {"receiveVstEvents", "receiveVstMidiEvent", "receiveVstTimeInfo"};
        for (const char* y : yes)
            if (std::strcmp(text, y) == 0)
                return 1;
        // Only the three listed strings answer 1; every other string answers -1.
        return -1;
    }
    bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override
    {
        if (static_cast<uint32_t>(index) >= 2)
            return false;
        std::snprintf(properties->label, sizeof(properties->label), "Test %s", index == 0 ? "L" : "R");
        properties->flags = kVstPinIsActive | kVstPinIsStereo;
        return true;
    }
    VstIntPtr vendorSpecific(VstInt32 lArg, VstIntPtr lArg2, void*, float floatArg) override
    {
        // The editor's wheel probe. The distance arrives in floatArg, and the call returns 1 only
        // when the editor took it.
        if (editor != nullptr && lArg == zorvFourCC("stCA") && lArg2 == zorvFourCC("Whee"))
            return editor->onWheel(floatArg) ? 1 : 0;
        return 0;
    }

    // Asks for events again on every resume.
    void resume() override { wantEvents(1); }

    VstInt32 processEvents(VstEvents* events) override
    {
        for (VstInt32 i = 0; i < events->numEvents; ++i)
        {
            VstEvent* e = vstEventList(*events)[i];
            if (e == nullptr || e->type != kVstMidiType)
                continue;
            const VstMidiEvent* m = reinterpret_cast<const VstMidiEvent*>(e);
            // Only the high nibble of the status byte is kept, so every MIDI channel counts. The
            // data bytes are masked to 7 bits.
            const int status = static_cast<unsigned char>(m->midiData[0]) & 0xF0;
            const int d1 = m->midiData[1] & 0x7F;
            const int d2 = m->midiData[2] & 0x7F;
            if (status == 0xB0 && d1 == 7)
            {
                // Controller 7 at value 127 sets Gain to 1.0, and value 64 gives about 0.504.
                setParameterAutomated(0, d2 * (1.0f / 127.0f));
                continue;
            }
            if (status == 0xC0 && d1 == 127)
            {
                MacOpenDialogOptions options;
                options.clientName = "ZorvTestSynth";
                options.windowTitle = "Test dialog";
                // The dialog runs inside processEvents on the calling thread. Its outcome is
                // queued as a mark at the event's frame with held 0, so the held-note count is not
                // touched.
                MacOpenReply reply = macChooseFileDialog(options);
                addEvent(m->deltaFrames, 0, reply.outcome == MacDialogOutcome::kFile ? 0.5f : 0.25f);
                continue;
            }
            if (status != 0x90 && status != 0x80)
                continue;
            // A note-on with velocity 0 counts as a note-off. Velocity 100 leaves a mark of about
            // 0.787 on output 0.
            const bool on = status == 0x90 && d2 > 0;
            addEvent(m->deltaFrames, on ? 1 : -1, on ? d2 / 127.0f : 0.0f);
        }
        return 1;
    }

    // held: +1 note on, -1 note off, 0 neither; mark: added to output 0.
    void addEvent(VstInt32 frame, int held, float mark)
    {
        // Once 512 events are queued, further events in the same block are dropped.
        if (m_numEvents >= kMaxEvents)
            return;
        m_events[m_numEvents].frame = frame;
        m_events[m_numEvents].held = held;
        m_events[m_numEvents].mark = mark;
        ++m_numEvents;
    }

    void processReplacing(float**, float** outputs, VstInt32 frames) override
    {
        render(outputs, frames, false);
        leaveFlushToZeroIn("processReplacing");
    }
    void process(float**, float** outputs, VstInt32 frames) override { render(outputs, frames, true); }

    VstInt32 getChunk(void** data, bool isPreset) override
    {
        // The chunk is little-endian. A preset is its tag plus one program. A bank is its tag, all
        // four programs, then the current program index: 4 + 4*36 + 4 = 152 bytes.
        uint8_t* p = m_chunk;
        if (isPreset)
        {
            put32(p, kPresetTag);
            putProgram(p, m_programs[curProgram]);
        }
        else
        {
            put32(p, kBankTag);
            for (const TestProgram& program : m_programs)
                putProgram(p, program);
            put32(p, static_cast<uint32_t>(curProgram));
        }
        *data = m_chunk;
        // The pointer refers to m_chunk, which the next getChunk call overwrites.
        return static_cast<VstInt32>(p - m_chunk);
    }
    // 0 accepted, 1 refused (nothing changed).
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        // The size must match exactly: 40 bytes for a preset, 152 for a bank. A wrong size or tag
        // is refused before anything changes.
        const size_t expected = isPreset ? 4 + kProgramBytes : 4 + kNumPrograms * kProgramBytes + 4;
        if (static_cast<size_t>(byteSize) != expected || get32(p) != (isPreset ? kPresetTag : kBankTag))
            return 1;
        if (isPreset)
        {
            TestProgram program;
            if (!getProgram(p, program))
                return 1;
            m_programs[curProgram] = program;
            return 0;
        }
        // The programs are decoded into locals first, so a bad program later in the chunk leaves
        // m_programs as it was.
        TestProgram programs[kNumPrograms];
        for (TestProgram& program : programs)
            if (!getProgram(p, program))
                return 1;
        uint32_t current = get32(p);
        if (current >= static_cast<uint32_t>(kNumPrograms))
            return 1;
        std::memcpy(m_programs, programs, sizeof(programs));
        curProgram = static_cast<VstInt32>(current);
        return 0;
    }

private:
    // Three floats of 4 bytes each plus a 24-byte name make 36 bytes.
    static constexpr size_t kProgramBytes = kNumParams * 4 + 24;

    static void put32(uint8_t*& p, uint32_t v)
    {
        // For example, 0x01020304 is written as 04 03 02 01.
        for (int i = 0; i < 4; ++i)
            *p++ = static_cast<uint8_t>(v >> (8 * i));
    }
    static uint32_t get32(const uint8_t*& p)
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(*p++) << (8 * i);
        return v;
    }
    static void putProgram(uint8_t*& p, const TestProgram& program)
    {
        for (float value : program.values)
        {
            uint32_t bits;
            std::memcpy(&bits, &value, 4);
            put32(p, bits);
        }
        // The name is zero-padded to its 24-byte field.
        char name[24] = {0};
        vst_strncpy(name, program.name, sizeof(name));
        std::memcpy(p, name, sizeof(name));
        p += sizeof(name);
    }
    static bool getProgram(const uint8_t*& p, TestProgram& program)
    {
        for (float& value : program.values)
        {
            uint32_t bits = get32(p);
            std::memcpy(&value, &bits, 4);
            // Written as a negated range test so that NaN fails as well. Any value outside [0, 1]
            // refuses the whole chunk.
            if (!(value >= 0.0f && value <= 1.0f))
                return false;
        }
        // One byte longer than the field, so the copy always ends with a NUL even when the stored
        // name has none.
        char name[25] = {0};
        std::memcpy(name, p, 24);
        p += 24;
        vst_strncpy(program.name, name, sizeof(program.name));
        return true;
    }

    void readHostTempo()
    {
        VstTimeInfo* time = getTimeInfo(kVstTempoValid);
        // Keeps the previous tempo when the host returns null or no valid tempo, so the last
        // reported tempo persists.
        if (time != nullptr && (time->flags & kVstTempoValid))
            m_hostTempo = time->tempo;
    }

    void render(float** outputs, VstInt32 frames, bool accumulate)
    {
        readHostTempo();
        const float gain = m_programs[curProgram].values[0];
        VstInt32 next = 0;
        for (VstInt32 f = 0; f < frames; ++f)
        {
            float impulse = 0.0f;
            // Events at or past the block's end play at its last frame.
            while (next < m_numEvents &&
                   (m_events[next].frame <= f || (f == frames - 1)))
            {
                impulse += m_events[next].mark;
                if (m_events[next].held > 0)
                    ++m_held;
                else if (m_events[next].held < 0 && m_held > 0)
                    --m_held;
                ++next;
            }
            // m_held carries over between blocks, so a note held across a block boundary keeps
            // output 1 at Gain. A note-off with nothing held never drives the count below zero.
            const float gate = m_held > 0 ? gain : 0.0f;
            // process adds to the host's buffers, while processReplacing overwrites them.
            if (accumulate)
            {
                outputs[0][f] += impulse;
                outputs[1][f] += gate;
            }
            else
            {
                outputs[0][f] = impulse;
                outputs[1][f] = gate;
            }
        }
        // Each queued event is used by one block only.
        m_numEvents = 0;
    }

    struct Event
    {
        VstInt32 frame;
        int held;
        float mark;
    };
    TestProgram m_programs[kNumPrograms];
    Event m_events[kMaxEvents];
    VstInt32 m_numEvents = 0;
    int m_held = 0;
    // -1 means no tempo has been reported yet.
    double m_hostTempo = -1.0;
    // The buffer is sized for a bank, the larger of the two layouts.
    uint8_t m_chunk[4 + kNumPrograms * kProgramBytes + 4];
};

} // namespace

ZORV_VST_MAIN(audioMaster)
{
    // Refuses the host in the same way as the editor plug-in when there is no callback or the
    // version is 0.
    if (audioMaster == nullptr || audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    TestSynth* synth = new TestSynth(audioMaster);
    return synth->getAeffect();
}
