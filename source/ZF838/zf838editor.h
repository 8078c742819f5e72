// The drum machine's editor object, as far as the engine and the plug-in
// object use it. The window itself (pictures, controls, mouse) is built on top
// of this interface; until then the object runs headless: it keeps the state
// the engine reads and writes (the 16 pad names, the pad shown in the edit
// section, the trigger lamps) and counts the refresh calls, so that a host,
// the engine and the tests see the same behaviour a window would give.
//
// Threads: setParameter and midiMessageReceived are also called on the audio
// thread (MIDI controllers and notes), so they only store values; drawing
// would happen on the user-interface thread.
#pragma once

#include "vst/aeffeditor.h"

#include <atomic>

namespace zf838 {

class CZorvZF838synth;

class CZorvZF838editor : public AEffEditor
{
public:
    enum
    {
        kNameBufferSize = 256,  // one pad name buffer: at most 255 characters and a zero
        kNumPadsShown = 16
    };

    explicit CZorvZF838editor(AudioEffect* ptrEffect);
    ~CZorvZF838editor() override;
    CZorvZF838editor(const CZorvZF838editor&) = delete;
    CZorvZF838editor& operator=(const CZorvZF838editor&) = delete;

    // Creates the editor for a plug-in object; null when it cannot be made
    // (no memory). In a file of its own (zf838editorcreate.cpp), so that a
    // test binary can link a creation that fails in its place.
    static CZorvZF838editor* create(AudioEffect* ptrEffect);

    void setSynth(CZorvZF838synth* ptrSynth) { m_ptrSynth = ptrSynth; }

    // Window (headless: open only changes the flag).
    bool open(void* ptrParentWindow) override;
    void close() override;
    bool isOpen() override { return m_bOpen; }

    // Pad names: the buffers the engine writes load results into and the kit
    // reader fills; a fresh editor shows " " for every pad.
    char* getFilenames(int nPad);
    const char* getFilename(int nPad) const;
    // A plain bounded copy (at most 255 characters, zero-terminated), never
    // formatted, so texts with '%' stay as they are.
    void setFilename(int nPad, const char* strText);

    // The pad shown in the edit section.
    void setCurrentEditTimbre(int nPad);
    int getCurrentEditTimbre() const { return m_nCurrentEditTimbre.load(); }

    // Refreshes after a kit load.
    virtual void updateTimbre(int nPad);
    virtual void updatePads();
    virtual void updateGlobals();

    // A parameter's value changed (host, MIDI controller, cooking).
    virtual void setParameter(int nIndex, float fValue);

    // Messages from the plug-in's MIDI input: 128 note on lights the pad's
    // trigger, 129 note off, 130 all notes off clears every trigger.
    virtual void midiMessageReceived(int nChannel, int nCode, int nData1, int nData2, double fValue);

    // Trigger lamp of a pad (1 lit).
    int getTrigger(int nPad) const;

    // Pad buttons: load and clear a pad's sample, preview notes (velocity 64).
    void loadPad(int nPad);
    void clearPad(int nPad);
    void pressPad(int nPad);
    void releasePad(int nPad);

    // Read-outs of what reached the editor (tests).
    int getUpdateTimbreCount() const { return m_nUpdateTimbre; }
    int getUpdatePadsCount() const { return m_nUpdatePads; }
    int getUpdateGlobalsCount() const { return m_nUpdateGlobals; }
    int getSetParameterCount() const { return m_nSetParameter.load(); }
    int getLastParameterIndex() const { return m_nLastIndex.load(); }
    float getLastParameterValue() const { return m_fLastValue.load(); }

protected:
    CZorvZF838synth* m_ptrSynth;
    bool m_bOpen;
    int m_bBusy;  // a file dialog is running
    char m_strPadNames[kNumPadsShown][kNameBufferSize];
    std::atomic<int> m_nCurrentEditTimbre;
    std::atomic<int> m_nTriggers[kNumPadsShown];
    int m_nUpdateTimbre;
    int m_nUpdatePads;
    int m_nUpdateGlobals;
    std::atomic<int> m_nSetParameter;
    std::atomic<int> m_nLastIndex;
    std::atomic<float> m_fLastValue;
};

} // namespace zf838
