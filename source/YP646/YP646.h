// The YP646's VST 2 instrument: identity, 32 programs of 33 parameters that
// the host stores as plain parameter lists (no chunks), two outputs, start-up
// and rate changes, audio and MIDI.
//
// Threads. The host renders and sends MIDI on its audio thread and calls the
// rest from other threads. A parameter write is only recorded (the program
// value plus a pending mark); the audio thread hands the pending ones to the
// engine at the start of its next block. Program changes, rate changes and
// resume rebuild engine state and hold the engine lock for their whole run;
// the audio thread only try-locks it and renders silence while it is busy.
// The event parsing, the try-lock render and the pending writes form one
// block of this class (the "host shell" section) that does not depend on
// the YP646's own engine beyond its command queue.
#pragma once

#include "YP646/YP646synth.h"
#include "YP646/yp646enginevalues.h"
#include "YP646/yp646parameters.h"
#include "vst/audioeffectx.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace yp646 {

class CZorvYP646Editor;

// Entry globals: the plug-in object created last, and the flag set when the
// instance being created got no editor (decided afresh for every instance).
extern AudioEffect* effect;
extern int oome;

AEffect* createEffectInstance(audioMasterCallback audioMaster);

class CZorvYP646 : public AudioEffectX
{
public:
    explicit CZorvYP646(audioMasterCallback audioMaster);
    ~CZorvYP646() override;

    // Starts the engine at the current rate; false when init or reset failed
    // (the plug-in then stays silent).
    bool initprocess();

    void setParameter(VstInt32 nIndex, float fValue) override;
    float getParameter(VstInt32 nIndex) override;
    void process(float** inputs, float** outputs, VstInt32 nFrames) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 nFrames) override;
    void setProgram(VstInt32 nProgram) override;
    VstInt32 getProgram() override { return m_nCurrentProgram.load(); }
    void setProgramName(char* strName) override;
    void getProgramName(char* strName) override;
    void getParameterLabel(VstInt32 nIndex, char* strLabel) override;
    void getParameterDisplay(VstInt32 nIndex, char* strText) override;
    void getParameterName(VstInt32 nIndex, char* strText) override;
    void setSampleRate(float fSampleRate) override;
    void setBlockSize(VstInt32 nBlockSize) override;
    void suspend() override {}
    void resume() override;
    VstInt32 processEvents(VstEvents* ptrEvents) override;
    VstInt32 getNumAutomatableParameters() override { return kNumParameters; }
    VstInt32 getParameterQuantization() override { return 1; }
    bool getProgramNameIndexed(VstInt32 nCategory, VstInt32 nIndex, char* strText) override;
    bool copyProgram(VstInt32 nDestination) override;
    bool getOutputProperties(VstInt32 nIndex, VstPinProperties* ptrProperties) override;
    bool getEffectName(char* strName) override;
    bool getVendorString(char* strText) override;
    bool getProductString(char* strText) override;
    VstInt32 getVendorVersion() override { return 1; }
    VstInt32 canDo(char* strText) override;

    bool hasEditor() const { return m_ptrEditor != nullptr; }
    CZorvYP646Editor* getPtrEditor() const { return m_ptrEditor; }
    // Tests: the engine and the kept engine values, read while nothing renders.
    CZorvYP646Synth& getSynth() { return m_Synth; }
    const EngineValue& getEngineValue(int nIndex) const { return m_EngineValues.get(nIndex); }
    bool isReady() const { return m_Synth.queryState() != 0; }

private:
    // Applies one parameter to the engine; engine lock held (or audio thread
    // inside its locked block).
    void applyParameter(int nIndex);
    // Program change with the engine lock already held.
    void applyProgramLocked(int nProgram);
    float currentRate() const { return m_fRate.load(std::memory_order_relaxed); }

    // ---- host shell: event parsing, try-lock render, pending writes ----
    template <bool bAccumulate>
    void render(float** outputs, VstInt32 nFrames);
    // Audio thread, lock held: the writes recorded since the last block.
    void applyPendingWrites();
    void markPending(int nIndex) { m_nPendingWrites.fetch_or(uint64_t(1) << nIndex, std::memory_order_acq_rel); }
    int clampDelta(VstInt32 nDelta) const;

    std::mutex m_EngineLock;
    std::atomic<uint64_t> m_nPendingWrites;
    std::atomic<bool> m_bPendingAllNotesOff;
    // ---- end of host shell ----

    CZorvYP646Synth m_Synth;
    CZorvYP646EngineValues m_EngineValues;
    CZorvYP646Program* m_ptrPrograms;
    std::atomic<int> m_nCurrentProgram;
    std::atomic<float> m_fRate;
    std::atomic<VstInt32> m_nBlockSize;
    // Program names are read and written on the host's non-audio threads.
    mutable std::mutex m_NameLock;
    CZorvYP646Editor* m_ptrEditor;
};

} // namespace yp646
