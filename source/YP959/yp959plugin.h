// The bass synthesizer's VST 2 instrument: identity, 32 programs of 10
// parameters kept as chunks, two outputs, MIDI into engine commands, the
// mouse wheel for the editor. The plug-in shell does the host conversation
// every instrument shares (engine lock on the audio thread, recorded
// parameter writes, published texts, the editor seam).
#pragma once

#include "PluginFramework/Shell/zorvshellbridge.h"
#include "YP959/yp959synth.h"

#include <atomic>
#include <cstdint>

class CZorvAudioPluginParameter;
class CZorvAudioPluginPatchMemory;

namespace yp959 {

class CZorvYP959Editor;

// Per-process entry globals: the object most recently handed out, and the
// last editor failure (an instance is refused by its own flag only).
extern std::atomic<AudioEffect*> effect;
extern std::atomic<int> oome;

AEffect* createEffectInstance(audioMasterCallback audioMaster);

class CZorvZub2 : public CZorvShellBridge<CZorvAudioPluginHost>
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
    bool copyProgram(VstInt32 nDestination) override;
    VstInt32 getNumAutomatableParameters() override { return kNumParameters; }
    VstInt32 getParameterQuantization() override { return 1; }

    bool getOutputProperties(VstInt32 nIndex, VstPinProperties* ptrProperties) override;
    VstIntPtr vendorSpecific(VstInt32 lArg, VstIntPtr lArg2, void* ptrArg, float fArg) override;

    VstInt32 getChunk(void** ptrData, bool bIsPreset = false) override;
    VstInt32 setChunk(void* ptrData, VstInt32 nByteSize, bool bIsPreset = false) override;

    // The object's own keyboard (no part of the system calls it).
    void noteOn(int nNote) { playNote(nNote, 64); }
    void noteOff(int nNote) { playNote(nNote, 0); }

    // Editor seam: the keys' notes through the engine's lock-free hand-off.
    void playNote(int nNote, int nVelocity) override;
    int runFileAction(int, int) override { return 0; }

    // Host bridge.
    void programChanged(int) override {}
    void patchChanged(int nIndex) override;
    int getCurrentEditTimbre() override { return -1; }
    void getGuiState(bool& bLinearKnobs, bool& bToolTips) override;
    void setGuiState(bool bLinearKnobs, bool bToolTips) override;

    CZorvZub2Synth* getPtrSynth() const { return m_ptrSynth; }
    CZorvYP959Editor* getPtrEditor() const { return m_ptrEditor; }
    bool isInitialised() const { return m_bInitialised; }

protected:
    // The shell's engine interface.
    CZorvEngineLock& engineMutex() override { return m_ptrSynth->getMutex(); }
    bool engineReady() override { return m_ptrSynth->queryState() == 1; }
    // Nothing sounds until a note comes: no drone, no free-running voice.
    bool engineSilentUntilPlayed() const override { return true; }
    void translateMidi(int nStatus, int nChannel, int nData1, int nData2, int nDelta) override;
    void routeCommand(const PendingEvent& event) override;
    void renderEngine(float** outputs, int nFrames, bool bAccumulate) override;
    void writeEngineParameter(int nIndex, float fValue, bool bAutomated) override;
    float readEngineParameter(int nIndex) override;
    bool engineParameterDirty(int nIndex) override;
    void cookEngine() override { m_ptrSynth->cookParameters(false); }
    void readParameterTexts(int nIndex, char* strName, char* strLabel, char* strDisplay) override;
    void readParameterDisplay(int nIndex, char* strDisplay) override;
    // A display follows its own value and the engine's rate alone.
    bool formatDisplay(int nIndex, float fValue, char* strDisplay) const override;
    float parameterDefault(int nIndex) override { return CZorvZub2Synth::defaultValue(nIndex); }
    void readProgramName(int nIndex, char* strName) override;
    int getProgramNameCount() override { return kNumPrograms; }
    size_t savedStateSize() const override;
    void captureSavedState(unsigned char* ptrState) override;
    bool captureSavedChanges(CZorvSavedStateWriter& rWriter, const int32_t* nParams, int nCount) override;
    void applyWriteToSavedState(unsigned char* ptrState, int nIndex, float fValue) override;

protected:
    const char* productName() const override { return "YP959"; }

private:
    std::atomic<int> m_nProgram;
    CZorvZub2Synth* m_ptrSynth;
    CZorvYP959Editor* m_ptrEditor;
    CZorvAudioPluginPatchMemory* m_ptrPatches;
    CZorvAudioPluginParameter** m_ptrParameters;
    bool m_bInitialised;
    // The synth's layoutChanges as the last whole capture saw them.
    uint32_t m_nCapturedLayout = 0;
};

} // namespace yp959
