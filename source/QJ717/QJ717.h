// The QJ717 plug-in object: the VST 2 instrument through which a host reaches
// the sampler. It turns host calls into engine calls, answers identity and pin
// questions, keeps the editor informed, and is the engine's host bridge.
//
// The shell (PluginFramework/Shell/zorvpluginshell.h) does what every
// instrument does alike: audio and MIDI on the audio thread, parameter
// writes recorded and applied there, published texts, engine operations.
// This class keeps the sampler's own: identity and pins, its MIDI map,
// programs as multis, bank and patch chunks, rates, and the host bridge
// through which the engine reports to the editor.
#pragma once

#include "PluginFramework/Shell/zorvshellbridge.h"
#include "PluginFramework/zorvaudiopluginhost.h"

#include <cstdint>

namespace qj717 {

class CZorvQJ717Synth;
class CZorvQJ717editor;

const int kQJ717NumParams = 705;
const int kQJ717NumPins = 6;
// The sampler's four-character identity, as a big-endian code.
const VstInt32 kQJ717UniqueID = ('Z' << 24) | ('v' << 16) | ('1' << 8) | '0';

class CZorvQJ717 : public CZorvShellBridge<CZorvAudioPluginHost>
{
public:
    CZorvQJ717(audioMasterCallback audioMaster, VstInt32 nPrograms, VstInt32 nParams);
    ~CZorvQJ717() override;

    // Engine start-up: shared tables, timbres, rate and tempo. 0 or the
    // engine's code (an alert has then been shown and the instance is silent).
    int initprocess();

    // VST (parameters, MIDI and audio are the shell's).
    void setProgram(VstInt32 program) override;
    void setProgramName(char* name) override;
    VstInt32 getChunk(void** data, bool isPreset = false) override;
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset = false) override;
    void setSampleRate(float newSampleRate) override;
    void setBlockSize(VstInt32 newBlockSize) override;
    void suspend() override {}
    void resume() override;
    VstInt32 getNumAutomatableParameters() override { return kQJ717NumParams; }
    VstInt32 getParameterQuantization() override { return 1; }
    bool copyProgram(VstInt32 destination) override;
    bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
    VstInt32 canDo(char* text) override;

    // Host bridge.
    void programChanged(int nMulti) override;
    void patchChanged(int nIndex) override;
    int getCurrentEditTimbre() override;

    // Editor seam: file actions of the sampler.
    enum eFileAction
    {
        kImportBank = 0,
        kImportPatch = 1,
        kExportBank = 2,
        kExportPatch = 3,
        kLoadSample = 4
    };
    void playNote(int nNote, int nVelocity) override;
    int runFileAction(int nAction, int nArgument) override;

    // For the editor.
    CZorvQJ717Synth* getPtrSynth() const { return m_ptrSynth; }
    CZorvQJ717editor* getPtrEditor() const { return m_ptrEditor; }
    void undoMultiChanges(int nMulti);
    void undoSynthChanges(int nTimbre, int nPatch);

protected:
    // Shell.
    std::recursive_mutex& engineMutex() override;
    bool engineReady() override;
    void translateMidi(int nStatus, int nChannel, int nData1, int nData2, int nDelta) override;
    void routeCommand(const PendingEvent& event) override;
    void renderEngine(float** outputs, int nFrames, bool bAccumulate) override;
    void writeEngineParameter(int nIndex, float fValue, bool bAutomated) override;
    float readEngineParameter(int nIndex) override;
    bool engineParameterDirty(int nIndex) override;
    void cookEngine() override;
    void readParameterTexts(int nIndex, char* strName, char* strLabel, char* strDisplay) override;
    float parameterDefault(int nIndex) override;
    void readProgramName(int nIndex, char* strName) override;
    int getProgramNameCount() override;
    void notifyEditorParameter(int nIndex, float fValue) override;
    void notifyEditorState() override;
    void notifyEditorMidi(int nChannel, int nCode, int nData1, int nData2, double fValue) override;

protected:
    const char* productName() const override { return "QJ717"; }

private:
    CZorvQJ717editor* m_ptrEditor;
    CZorvQJ717Synth* m_ptrSynth;
};

// The entry file's globals: the object most recently created, and the flag
// set when an instance could not get its editor object.
extern std::atomic<AudioEffect*> effect;
extern std::atomic<int> oome;

AEffect* createEffectInstance(audioMasterCallback audioMaster);

} // namespace qj717
