// The bass synthesizer's VST 2 instrument: identity, 32 programs of 10
// parameters kept as chunks, two outputs, MIDI into engine commands, the
// mouse wheel for the editor.
#pragma once

#include "YP959/yp959synth.h"
#include "vst/audioeffectx.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class CZorvAudioPluginParameter;
class CZorvAudioPluginPatchMemory;

namespace yp959 {

class CZorvYP959Editor;

// Per-process entry globals: the last object created, and the flag set when
// an editor could not be created (cleared at the start of every entry call,
// so it decides for that instance only).
extern AudioEffect* effect;
extern int oome;

AEffect* createEffectInstance(audioMasterCallback audioMaster);

class CZorvZub2 : public AudioEffectX, public CZorvAudioPluginHost
{
public:
    static constexpr int kNumOutputs = 2;

    explicit CZorvZub2(audioMasterCallback audioMaster);
    ~CZorvZub2() override;

    // Engine init at the object's rate and reset at 44100; "Fatal Error!"
    // and a silent engine on failure.
    bool initprocess();

    void setSampleRate(float fSampleRate) override;
    void setBlockSize(VstInt32 nBlockSize) override;
    void suspend() override {}
    void resume() override;

    void setProgram(VstInt32 nProgram) override;
    VstInt32 getProgram() override { return m_nProgram.load(); }
    void setProgramName(char* strName) override;
    void getProgramName(char* strName) override;
    bool getProgramNameIndexed(VstInt32 nCategory, VstInt32 nIndex, char* strText) override;
    bool copyProgram(VstInt32 nDestination) override;

    void setParameter(VstInt32 nIndex, float fValue) override;
    float getParameter(VstInt32 nIndex) override;
    void getParameterLabel(VstInt32 nIndex, char* strLabel) override;
    void getParameterDisplay(VstInt32 nIndex, char* strText) override;
    void getParameterName(VstInt32 nIndex, char* strText) override;
    VstInt32 getNumAutomatableParameters() override { return kNumParameters; }
    VstInt32 getParameterQuantization() override { return 1; }

    bool getEffectName(char* strName) override;
    bool getVendorString(char* strText) override;
    bool getProductString(char* strText) override;
    VstInt32 getVendorVersion() override { return 1; }
    VstInt32 canDo(char* strText) override;
    bool getOutputProperties(VstInt32 nIndex, VstPinProperties* ptrProperties) override;
    VstIntPtr vendorSpecific(VstInt32 lArg, VstIntPtr lArg2, void* ptrArg, float fArg) override;

    void process(float** inputs, float** outputs, VstInt32 nFrames) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 nFrames) override;
    VstInt32 processEvents(VstEvents* ptrEvents) override;
    VstInt32 getChunk(void** ptrData, bool bIsPreset = false) override;
    VstInt32 setChunk(void* ptrData, VstInt32 nByteSize, bool bIsPreset = false) override;

    // The object's own keyboard (no part of the system calls it).
    void noteOn(int nNote);
    void noteOff(int nNote);
    // Notes from the editor's keys, on the user-interface thread: through the
    // engine's lock-free hand-off, drained by the audio thread.
    bool postNote(int nType, int nNote, int nVelocity);

    // Host bridge.
    void programChanged(int) override {}
    void patchChanged(int nIndex) override;
    void parameterChanged() override { m_bParametersChanged = 1; }
    void processParameterChanges() override;
    void midiMessageReceived(int nChannel, int nCode, int nData1, int nData2, double fValue) override;
    int getCurrentEditTimbre() override { return -1; }
    void getGuiState(bool& bLinearKnobs, bool& bToolTips) override;
    void setGuiState(bool bLinearKnobs, bool bToolTips) override;

    CZorvZub2Synth* getPtrSynth() const { return m_ptrSynth; }
    CZorvYP959Editor* getPtrEditor() const { return m_ptrEditor; }
    bool isInitialised() const { return m_bInitialised; }

private:
    // ---- The shell: engine lock, parameter hand-over, rendering ----------
    // The audio thread try-locks the engine once per block and renders
    // silence when a heavy operation holds it; parameter writes from any
    // thread are recorded here and applied (and cooked) by the audio thread
    // at the start of its next block, or by a heavy operation that holds the
    // lock; a denormal-free float mode is set for the block.
    template <bool bAccumulate>
    void render(float** outputs, VstInt32 nFrames);
    void applyPendingParameters();
    void publishParameters();
    void silenceNow();
    std::atomic<float> m_fShown[kNumParameters];
    std::atomic<float> m_fPending[kNumParameters];
    std::atomic<uint32_t> m_nPendingMask;
    std::atomic<bool> m_bAllNotesOffPending;
    std::atomic<int> m_nProgram;
    std::atomic<int> m_nRate;
    std::recursive_mutex m_NamesLock; // patch names: host getters against renames and loads
    // ----------------------------------------------------------------------

    CZorvZub2Synth* m_ptrSynth;
    CZorvYP959Editor* m_ptrEditor;
    CZorvAudioPluginPatchMemory* m_ptrPatches;
    CZorvAudioPluginParameter** m_ptrParameters;
    int* m_ptrChangedFlags;
    bool m_bInitialised;
};

} // namespace yp959
