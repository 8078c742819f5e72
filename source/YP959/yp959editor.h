// The bass synthesizer's window (485 x 240): waveform switch with its two
// lamps, seven knobs, the retrigger switch, the splash area and a playable
// octave of 13 keys, with the value read-out beside a dragged knob.
//
// Threads. setParameter, updateSynthPatch, noteOn, noteOff and
// midiMessageReceived may come from the audio thread while the user-interface
// thread closes the window: they only record what changed (atomics) and ask
// for a redraw; idle(), on the user-interface thread, carries the records
// into the controls. The keys reach the engine through the plug-in's
// lock-free hand-off.
#pragma once

#include "Controls/zorvparameterdisplay.h"
#include "PluginFramework/Shell/zorveditorseam.h"
#include "YP959/yp959animknob.h"
#include "gui/aeffguieditor.h"
#include "gui/vstgui.h"

#include <atomic>
#include <cstdint>

namespace yp959 {

class CZorvZub2;

class CZorvYP959Editor : public AEffGUIEditor, public CControlListener, public CZorvEditorClient
{
public:
    enum
    {
        kWaveTag = 0,
        kRetriggerTag = 8,
        kSplashTag = 11,
        kSawLampTag = 12,
        kSquareLampTag = 13,
        kFirstKeyTag = 14,
        kLastKeyTag = 26,
        kNumKeys = 13,
        kFirstKeyNote = 36,
        kNumTags = 27
    };

    explicit CZorvYP959Editor(CZorvZub2* ptrEffect);
    ~CZorvYP959Editor() override;

    bool open(void* ptr) override;
    void close() override;
    void idle() override;
    bool setKnobMode(VstInt32 nMode) override;
    void setParameter(long nIndex, float fValue) override;
    void valueChanged(CDrawContext* context, CControl* control) override;
    void cleanUpObscuredControl(CDrawContext* context, int nTag) override;

    // What the plug-in shell tells the editor (any thread).
    void parameterChanged(int nIndex, float fValue) override { setParameter(nIndex, fValue); }
    void stateChanged() override { updateSynthPatch(0); }
    void midiMessage(int nChannel, int nCode, int nData1, int nData2, double fValue) override
    {
        midiMessageReceived(nChannel, nCode, nData1, nData2, fValue);
    }

    void updateSynthPatch(int nIndex);
    void noteOn(int nNote);
    void noteOff(int nNote);
    void midiMessageReceived(int nChannel, int nCode, int nData1, int nData2, double fValue);
    void getGuiState(bool& bLinearKnobs, bool& bToolTips);
    void setGuiState(bool bLinearKnobs, bool bToolTips);
    bool isWindowOpen() const { return m_bOpen.load(); }
    // The plug-in is going away: no more calls into it.
    void detach() { m_ptrPlugin = nullptr; }

    // The control of a tag while open (null otherwise), for tests and the
    // host's scripted sessions.
    CControl* getControl(int nTag) const;
    bool getToolTipFlag() const { return m_bToolTips.load() != 0; }
    static int overlapOf(int nTag);

private:
    void applyRecorded();
    void followWave();
    float parameter(int nIndex) const;

    CHorizontalSwitch* m_ptrWaveSwitch;
    CZorvAnimKnob* m_ptrKnobs[7];
    CMovieBitmap* m_ptrSawLamp;
    CMovieBitmap* m_ptrSquareLamp;
    CHorizontalSwitch* m_ptrRetriggerSwitch;
    CKickButton* m_ptrKeys[kNumKeys];
    CSplashScreen* m_ptrSplash;
    CZorvParameterDisplay* m_ptrDisplay;
    CBitmap* m_ptrBackground;
    CBitmap* m_ptrLargeKnob;
    CBitmap* m_ptrSmallKnob;
    CBitmap* m_ptrWavePicture;
    CBitmap* m_ptrSawLampPicture;
    CBitmap* m_ptrSquareLampPicture;
    CBitmap* m_ptrRetriggerPicture;
    CBitmap* m_ptrSplashPicture;
    CBitmap* m_ptrWhiteKey;
    CBitmap* m_ptrBlackKey;
    std::atomic<int> m_bToolTips;
    float m_fSawLamp, m_fSquareLamp;
    CZorvZub2* m_ptrPlugin;

    std::atomic<bool> m_bOpen;
    // -1 none; else the knob mode a chunk asked for while the window was
    // closed, applied when it opens.
    std::atomic<int> m_nRequestedKnobMode;
    std::atomic<uint32_t> m_nChangedParameters; // bit per parameter 0..8
    std::atomic<uint32_t> m_nLitKeys;           // bit per key
    std::atomic<bool> m_bKeysChanged;
};

} // namespace yp959
