// The sampler's editor object, in the form the engine and the plug-in rely on:
// the current edit timbre, the file-operation busy flag, the on-screen
// keyboard, and the notifications that keep a window up to date. This build
// has no window of its own yet: it keeps what a window would show (the
// multi and patch to redraw, the 16 MIDI lamps, parameter values) so hosts
// without a display, and tests, can run the instrument and read it back.
//
// Threads: setParameter, updatePatch and midiMessageReceived may arrive on
// the audio thread; they only store values and request a redraw.
#pragma once

#include "gui/aeffguieditor.h"

#include <atomic>

namespace qj717 {

class CZorvQJ717;
class CZorvQJ717Synth;

class CZorvQJ717editor : public AEffGUIEditor
{
public:
    // Width and height of the window (the background picture's size).
    static constexpr int kWidth = 720;
    static constexpr int kHeight = 405;

    // Reads the plug-in's engine at once: create it after the engine.
    explicit CZorvQJ717editor(AudioEffect* ptrEffect);
    ~CZorvQJ717editor() override;

    bool open(void* ptr) override;
    void close() override;
    bool isOpen() override { return m_bOpen.load(); }

    // Redraw the multi section for the current program (argument unused).
    void updateMulti(int nMulti);
    // Redraw the patch section when nPatch is the edit timbre's synth patch.
    void updatePatch(int nPatch);
    // 128 lights channel's lamp, 129 puts it out, 130 puts all out.
    void midiMessageReceived(int nChannel, int nCode, int nData1, int nData2, double dValue);
    // Shows a parameter's new value (the edit timbre's patch selector also
    // redraws the patch section).
    void setParameter(long nIndex, float fValue) override;

    // The on-screen keyboard: the engine routes the note on the edit timbre's
    // channel and reports it once.
    void keyboardNoteOn(int nNote, int nVelocity);
    void keyboardNoteOff(int nNote);

    // Read-back of what the window shows.
    int getMultiRedraws() const { return m_nMultiRedraws.load(); }
    int getPatchRedraws() const { return m_nPatchRedraws.load(); }
    int getLastPatchShown() const { return m_nLastPatchShown.load(); }
    float getMIDILamp(int nChannel) const;
    long getLastParameterIndex() const { return m_nLastParameterIndex.load(); }
    float getLastParameterValue() const { return m_fLastParameterValue.load(); }

    // The timbre, 0 to 15, that the editor shows and edits.
    int m_nCurrentEditTimbre;
    // Set while an import, export or sample load runs: one dialog at a time.
    int m_bFileOperation;

private:
    CZorvQJ717* m_ptrPlugin;
    CZorvQJ717Synth* m_ptrSynth;
    std::atomic<bool> m_bOpen{false};
    std::atomic<int> m_nMultiRedraws{0};
    std::atomic<int> m_nPatchRedraws{0};
    std::atomic<int> m_nLastPatchShown{-1};
    std::atomic<float> m_fLamps[16];
    std::atomic<long> m_nLastParameterIndex{-1};
    std::atomic<float> m_fLastParameterValue{0.0f};
};

} // namespace qj717
