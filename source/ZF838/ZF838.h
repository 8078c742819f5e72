// The drum machine's VST 2 instrument: identity, programs, parameters, pins,
// start-up and rate changes, audio and MIDI, and the kit block as chunk.
#pragma once

#include "ZF838/zf838synth.h"
#include "vst/audioeffectx.h"

#include <atomic>
#include <thread>

namespace zf838 {

class CZorvZF838editor;

// Per-process entry globals: the last object created, and the flag set when
// an editor could not be created (cleared at the start of every entry call).
extern AudioEffect* effect;
extern int oome;

AEffect* createEffectInstance(audioMasterCallback audioMaster);

class CZorvZF838 : public AudioEffectX, public CZorvAudioPluginHost
{
public:
    explicit CZorvZF838(audioMasterCallback audioMaster);
    ~CZorvZF838() override;

    bool initprocess();
    bool isInitialised() const { return m_bInitialised; }

    void setSampleRate(float fSampleRate) override;
    void setBlockSize(VstInt32 nBlockSize) override;
    void suspend() override;
    void resume() override;

    void setProgram(VstInt32 nProgram) override;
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

    void process(float** inputs, float** outputs, VstInt32 nFrames) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 nFrames) override;
    VstInt32 processEvents(VstEvents* ptrEvents) override;
    VstInt32 getChunk(void** ptrData, bool bIsPreset = false) override;
    VstInt32 setChunk(void* ptrData, VstInt32 nByteSize, bool bIsPreset = false) override;

    // Host bridge.
    void programChanged(int) override {}
    void patchChanged(int) override {}
    void parameterChanged() override { m_bParametersChanged = 1; }
    void processParameterChanges() override;
    void midiMessageReceived(int nChannel, int nCode, int nData1, int nData2, double fValue) override;
    int getCurrentEditTimbre() override;

    CZorvZF838synth* getPtrSynth() const { return m_ptrSynth; }
    CZorvZF838editor* getPtrEditor() const { return m_ptrEditor; }

private:
    enum { kMaxDeferred = 256 };
    struct DeferredWrite
    {
        int nIndex;
        float fValue;
    };

    template <bool bAccumulate>
    void render(float** outputs, VstInt32 nFrames);
    bool onAudioThread() const { return m_AudioThread.load() == std::this_thread::get_id(); }
    void markAudioThread() { m_AudioThread.store(std::this_thread::get_id()); }
    void writeParameter(int nIndex, float fValue);
    void applyDeferred();
    static float cleanValue(float fValue, float fDefault);

    float* m_ptrOutputs[6];
    double m_fFrame[6];
    CZorvZF838synth* m_ptrSynth;
    CZorvZF838editor* m_ptrEditor;
    CZorvAudioPluginParameter** m_ptrParameters;
    int* m_ptrChangedFlags;
    bool m_bInitialised;
    std::atomic<std::thread::id> m_AudioThread;
    // Writes that arrived on the audio thread while the engine was busy with
    // a load; applied at the start of the next block that gets the lock.
    DeferredWrite m_Deferred[kMaxDeferred];
    int m_nDeferred;
    bool m_bDeferredAllNotesOff;
};

} // namespace zf838
