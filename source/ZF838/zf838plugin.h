// The drum machine's VST 2 instrument: identity, programs, parameters, pins,
// start-up and rate changes, audio and MIDI, and the kit block as chunk.
#pragma once

#include "ZF838/zf838synth.h"
#include "PluginFramework/Shell/zorvshellbridge.h"

namespace zf838 {

class CZorvZF838editor;

// Per-process entry globals: the last object created, and the flag set when
// an editor could not be created (cleared at the start of every entry call).
extern std::atomic<AudioEffect*> effect;
extern std::atomic<int> oome;

AEffect* createEffectInstance(audioMasterCallback audioMaster);

class CZorvZF838 : public CZorvShellBridge<CZorvAudioPluginHost>
{
public:
    explicit CZorvZF838(audioMasterCallback audioMaster);
    ~CZorvZF838() override;

    bool initprocess();
    bool isInitialised() const { return m_bInitialised; }
    bool startedUp() const override { return m_bInitialised; }

    void setSampleRate(float fSampleRate) override;
    void setBlockSize(VstInt32 nBlockSize) override;
    void suspend() override;
    void resume() override;

    void setProgram(VstInt32 nProgram) override;
    void setProgramName(char* strName) override;
    bool copyProgram(VstInt32 nDestination) override;

    VstInt32 getNumAutomatableParameters() override { return kNumParameters; }
    VstInt32 getParameterQuantization() override { return 1; }

    bool getOutputProperties(VstInt32 nIndex, VstPinProperties* ptrProperties) override;

    VstInt32 getChunk(void** ptrData, bool bIsPreset = false) override;
    VstInt32 setChunk(void* ptrData, VstInt32 nByteSize, bool bIsPreset = false) override;

    // Host bridge.
    void programChanged(int) override {}
    void patchChanged(int) override {}
    int getCurrentEditTimbre() override;

    // Editor seam: file actions of the drum machine (argument: the pad).
    enum eFileAction
    {
        kImportKit = 0,
        kExportKit = 1,
        kLoadPad = 2,
        kClearPad = 3
    };
    void playNote(int nNote, int nVelocity) override;
    int runFileAction(int nAction, int nArgument) override;

    CZorvZF838synth* getPtrSynth() const { return m_ptrSynth; }
    CZorvZF838editor* getPtrEditor() const { return m_ptrEditor; }

protected:
    // Shell.
    CZorvEngineLock& engineMutex() override;
    bool engineReady() override;
    // Nothing sounds until a note comes: no drone, no free-running voice.
    bool engineSilentUntilPlayed() const override { return true; }
    void translateMidi(int nStatus, int nChannel, int nData1, int nData2, int nDelta) override;
    void routeCommand(const PendingEvent& event) override;
    void renderEngine(float** outputs, int nFrames, bool bAccumulate) override;
    void writeEngineParameter(int nIndex, float fValue, bool bAutomated) override;
    float readEngineParameter(int nIndex) override;
    bool engineParameterDirty(int nIndex) override;
    // A pad's own setting cooks alone; Global, Mute, Solo and the selected
    // pad's settings under Global report the parameters they changed.
    void cookWrite(int nIndex) override;
    void cookEngine() override;
    void readParameterTexts(int nIndex, char* strName, char* strLabel, char* strDisplay) override;
    void readParameterDisplay(int nIndex, char* strDisplay) override;
    // From the value and the engine's rate, as the write rule leaves it (a
    // Mute written on a soloed pad, from the Solos as they stand).
    bool formatDisplay(int nIndex, float fValue, char* strDisplay) const override;
    float parameterDefault(int nIndex) override;
    void readProgramName(int nIndex, char* strName) override;
    size_t savedStateSize() const override;
    void captureSavedState(unsigned char* ptrState) override;
    bool captureSavedChanges(CZorvSavedStateWriter& rWriter, const int32_t* nParams, int nCount) override;
    void applyWriteToSavedState(unsigned char* ptrState, int nIndex, float fValue) override;

protected:
    const char* productName() const override { return "ZF838"; }

private:
    CZorvZF838synth* m_ptrSynth;
    CZorvZF838editor* m_ptrEditor;
    // The current program's parameters; changed by setProgram, read only
    // under the engine lock.
    CZorvAudioPluginParameter** m_ptrParameters;
    bool m_bInitialised;
    // A rate the engine refused: silent until a rate it accepts.
    bool m_bRateRefused;
};

} // namespace zf838
