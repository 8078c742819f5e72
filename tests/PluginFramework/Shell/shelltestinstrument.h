// A small instrument on the plug-in shell, for the shell's own tests: four
// parameters, one output pair of constant level, and a record of what the
// shell handed it.
#pragma once

#include "PluginFramework/Shell/zorvpluginshell.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace shelltest {

inline VstIntPtr quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

inline unsigned floatingPointMode()
{
#if defined(__SSE__) || defined(__x86_64__)
    return _mm_getcsr();
#else
    return 0;
#endif
}

class ShellInstrument : public CZorvPluginShell, public CZorvEditorClient
{
public:
    static constexpr int kParams = 4;
    static constexpr float kLevel = 0.5f;

    // strNames: what the parameters' names start with; ptrTextsKey: the
    // fixedTextsKey the instrument gives.
    explicit ShellInstrument(const char* strNames = "Param", const void* ptrTextsKey = nullptr)
        : CZorvPluginShell(quietHost, 1, kParams, 2), m_strNames(strNames), m_ptrTextsKey(ptrTextsKey)
    {
        for (int i = 0; i < kParams; i++)
        {
            m_fEngine[i] = 0.25f * (float)i;
            m_bDirty[i] = false;
            std::snprintf(m_strDisplay[i], sizeof(m_strDisplay[i]), "value %d", i);
        }
        initialiseShell();
        attachEditor(this);
    }

    // What the engine was given, in order.
    struct Write
    {
        int nIndex;
        float fValue;
        bool bAutomated;
    };
    std::vector<PendingEvent> routed;
    std::vector<Write> writes;
    std::atomic<bool> ready{true};
    std::atomic<int> blocks{0};
    std::atomic<unsigned> modeInside{0};
    std::atomic<int> stateNotes{0};
    std::atomic<int> parameterNotes{0};
    // When set, each block rewrites display 0 as one of two texts of
    // different lengths and reports the change, as cooking does.
    std::atomic<bool> flipDisplay{false};
    // When set (0 to 1), the next block's engine sets parameter 0 itself, as
    // a MIDI controller does, and reports the change.
    std::atomic<float> engineSetsFirst{-1.0f};
    static constexpr const char* kShortText = "short";
    static constexpr const char* kLongText = "a much longer display text of fifty-five characters ..";
    // When set, formatting a display takes this long, and formatting says
    // so: a getter that formats holds the engine lock meanwhile, as one
    // preempted on a loaded machine would.
    std::atomic<int> slowTextsMilliseconds{0};
    std::atomic<bool> formatting{false};

    CZorvEngineLock& mutex() { return m_Mutex; }
    float engineValue(int i)
    {
        std::lock_guard<CZorvEngineLock> lock(m_Mutex);
        return m_fEngine[i];
    }
    void reportStateChange() { noteStateChanged(); }

    // A save as a product makes one: the engine's values as the copy the
    // engine published holds them, with the host's writes since, encoded.
    struct Saved
    {
        std::vector<float> values;
        bool bCapturedByABlock = false; // the copy a block published
    };
    Saved save()
    {
        Saved saved;
        saveOperation([&](const unsigned char* ptrState) {
            SavedState state;
            std::memcpy(&state, ptrState, sizeof(state));
            saved.values.assign(state.fValues, state.fValues + kParams);
            saved.bCapturedByABlock = state.bByBlock;
            return true;
        });
        return saved;
    }
    std::atomic<std::thread::id> blockThread{};
    std::atomic<std::thread::id> stateNoteThread{};
    void enginePlaysDisplay(int nIndex, const char* strText)
    {
        std::snprintf(m_strDisplay[nIndex], sizeof(m_strDisplay[nIndex]), "%s", strText);
        m_bDirty[nIndex] = true;
    }

    // Editor client.
    void parameterChanged(int, float) override { parameterNotes++; }
    void stateChanged() override
    {
        stateNoteThread.store(std::this_thread::get_id());
        stateNotes++;
    }

    // Seam actions.
    void playNote(int, int) override {}
    int runFileAction(int, int) override { return 0; }

protected:
    const char* productName() const override { return "Shell"; }
    CZorvEngineLock& engineMutex() override { return m_Mutex; }
    bool engineReady() override { return ready.load(); }
    void translateMidi(int nStatus, int nChannel, int nData1, int nData2, int nDelta) override
    {
        queueCommand(nChannel, nStatus, nData1, 0.0, nData2, nDelta);
    }
    void routeCommand(const PendingEvent& event) override
    {
        routed.push_back(event);
        if (event.nCommand == 0xC0)
        {
            // A program change: every value and display replaced.
            for (int i = 0; i < kParams; i++)
            {
                m_fEngine[i] = (float)event.nData1 / 127.0f;
                std::snprintf(m_strDisplay[i], sizeof(m_strDisplay[i]), "program %d", (int)event.nData1);
            }
            noteStateChanged();
        }
    }
    void renderEngine(float** outputs, int nFrames, bool bAccumulate) override
    {
        modeInside.store(floatingPointMode());
        blockThread.store(std::this_thread::get_id());
        for (int k = 0; k < 2; k++)
            for (int i = 0; i < nFrames; i++)
                outputs[k][i] = bAccumulate ? outputs[k][i] + kLevel : kLevel;
        const float fSet = engineSetsFirst.exchange(-1.0f);
        if (fSet >= 0.0f)
        {
            m_fEngine[0] = fSet;
            m_bDirty[0] = true;
            markParametersChanged();
        }
        if (flipDisplay.load())
        {
            enginePlaysDisplay(0, (blocks.load() & 1) ? kLongText : kShortText);
            markParametersChanged();
        }
        blocks++;
    }
    void writeEngineParameter(int nIndex, float fValue, bool bAutomated) override
    {
        m_fEngine[nIndex] = fValue;
        m_bDirty[nIndex] = true;
        writes.push_back(Write{nIndex, fValue, bAutomated});
    }
    float readEngineParameter(int nIndex) override { return m_fEngine[nIndex]; }
    bool engineParameterDirty(int nIndex) override { return m_bDirty[nIndex]; }
    void cookEngine() override
    {
        for (bool& b : m_bDirty)
            b = false;
    }
    void readParameterTexts(int nIndex, char* strName, char* strLabel, char* strDisplay) override
    {
        std::snprintf(strName, CZorvPublishedText::kSize, "%s %d", m_strNames, nIndex);
        std::snprintf(strLabel, CZorvPublishedText::kSize, "dB");
        std::snprintf(strDisplay, CZorvPublishedText::kSize, "%s", m_strDisplay[nIndex]);
        if (const int nMilliseconds = slowTextsMilliseconds.load())
        {
            formatting = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(nMilliseconds));
            formatting = false;
        }
    }
    float parameterDefault(int) override { return 0.75f; }
    size_t savedStateSize() const override { return sizeof(SavedState); }
    void captureSavedState(unsigned char* ptrState) override
    {
        SavedState state;
        std::memcpy(state.fValues, m_fEngine, sizeof(state.fValues));
        state.bByBlock = std::this_thread::get_id() == blockThread.load();
        std::memcpy(ptrState, &state, sizeof(state));
    }
    void applyWriteToSavedState(unsigned char* ptrState, int nIndex, float fValue, bool) override
    {
        std::memcpy(ptrState + sizeof(float) * (size_t)nIndex, &fValue, sizeof(float));
    }
    const void* fixedTextsKey() override { return m_ptrTextsKey; }
    void readProgramName(int, char* strName) override { std::snprintf(strName, CZorvPublishedText::kSize, "Init"); }

private:
    // What a save stores: the values, and whether a block captured them.
    struct SavedState
    {
        float fValues[kParams];
        bool bByBlock;
    };
    const char* m_strNames;
    const void* m_ptrTextsKey;
    CZorvEngineLock m_Mutex;
    float m_fEngine[kParams];
    bool m_bDirty[kParams];
    char m_strDisplay[kParams][CZorvPublishedText::kSize];
};

// Two output buffers of n frames filled with a value.
struct Outputs
{
    explicit Outputs(int n, float fFill = 0.0f) : left(n, fFill), right(n, fFill), ptrs{left.data(), right.data()} {}
    std::vector<float> left, right;
    float* ptrs[2];
};

inline VstMidiEvent midi(int nStatus, int nData1, int nData2, int nDelta)
{
    VstMidiEvent e{};
    e.type = kVstMidiType;
    e.byteSize = sizeof(VstMidiEvent) - 8;
    e.deltaFrames = nDelta;
    e.midiData[0] = (char)nStatus;
    e.midiData[1] = (char)nData1;
    e.midiData[2] = (char)nData2;
    return e;
}

inline void sendEvents(AudioEffectX& plugin, std::vector<VstMidiEvent> events, std::vector<VstInt32> types = {})
{
    std::vector<char> storage(sizeof(VstEvents) + events.size() * sizeof(VstEvent*));
    VstEvents* ptrEvents = reinterpret_cast<VstEvents*>(storage.data());
    ptrEvents->numEvents = (VstInt32)events.size();
    for (size_t i = 0; i < events.size(); i++)
    {
        if (i < types.size())
            events[i].type = types[i];
        vstEventList(*ptrEvents)[i] = reinterpret_cast<VstEvent*>(&events[i]);
    }
    plugin.processEvents(ptrEvents);
}

} // namespace shelltest
