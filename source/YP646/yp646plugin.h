// The YP646's VST 2 instrument on the plug-in shell: identity, 32 programs of
// 33 parameters that the host stores as plain parameter lists (no chunks),
// two outputs, start-up and rate changes, MIDI into engine commands.
//
// The shell records parameter writes from any thread and hands them to
// writeEngineParameter on the audio thread at its next block (or in the next
// engine operation); program, rate and resume changes are engine operations
// that hold the engine lock for their whole run, while the audio thread only
// try-locks it and renders silence when it is busy.
#pragma once

#include "PluginFramework/Shell/zorvpluginshell.h"
#include "YP646/yp646synth.h"
#include "YP646/yp646enginevalues.h"
#include "YP646/yp646parameters.h"

#include <atomic>
#include <mutex>

namespace yp646 {

class CZorvYP646Editor;

// Entry globals: the plug-in object handed out last, and whether the last
// instance was refused for want of an editor (each instance decides alone).
extern std::atomic<AudioEffect*> effect;
extern std::atomic<int> oome;

AEffect* createEffectInstance(audioMasterCallback audioMaster);

class CZorvYP646 : public CZorvPluginShell
{
public:
    explicit CZorvYP646(audioMasterCallback audioMaster);
    ~CZorvYP646() override;

    // Starts the engine at the current rate; false when init or reset failed
    // (the plug-in then stays silent).
    bool initprocess();

    void setProgram(VstInt32 nProgram) override;
    VstInt32 getProgram() override { return m_nCurrentProgram.load(); }
    void setProgramName(char* strName) override;
    void getProgramName(char* strName) override;
    bool getProgramNameIndexed(VstInt32 nCategory, VstInt32 nIndex, char* strText) override;
    bool copyProgram(VstInt32 nDestination) override;
    void getParameterLabel(VstInt32 nIndex, char* strLabel) override;
    void getParameterName(VstInt32 nIndex, char* strText) override;
    void setSampleRate(float fSampleRate) override;
    void setBlockSize(VstInt32 nBlockSize) override { blockSize = nBlockSize; }
    void suspend() override {}
    void resume() override;
    VstInt32 getNumAutomatableParameters() override { return kNumParameters; }
    VstInt32 getParameterQuantization() override { return 1; }
    bool getOutputProperties(VstInt32 nIndex, VstPinProperties* ptrProperties) override;

    // Editor seam: the YP646 window has no keyboard and no file actions.
    void playNote(int, int) override {}
    int runFileAction(int, int) override { return 0; }

    bool hasEditor() const { return m_ptrEditor != nullptr; }
    CZorvYP646Editor* getPtrEditor() const { return m_ptrEditor; }
    // The engine and the kept engine values, read while nothing renders.
    // Defined beside the tests only: no bundle carries them.
    CZorvYP646Synth& getSynth();
    const EngineValue& getEngineValue(int nIndex) const;
    bool isReady() const;

protected:
    CZorvEngineLock& engineMutex() override { return m_EngineLock; }
    bool engineReady() override { return m_Synth.queryState() != 0; }
    // Nothing sounds until a note comes: no drone, no free-running voice.
    bool engineSilentUntilPlayed() const override { return true; }
    void translateMidi(int nStatus, int nChannel, int nData1, int nData2, int nDelta) override;
    void routeCommand(const PendingEvent& event) override;
    void renderEngine(float** outputs, int nFrames, bool bAccumulate) override;
    void writeEngineParameter(int nIndex, float fValue, bool bAutomated) override;
    float readEngineParameter(int nIndex) override;
    bool engineParameterDirty(int) override { return false; }
    // A write is applied whole by writeEngineParameter and changes nothing
    // else: there is nothing left to cook.
    void cookWrite(int) override {}
    void cookEngine() override {}
    void readParameterTexts(int nIndex, char* strName, char* strLabel, char* strDisplay) override;
    void readParameterDisplay(int nIndex, char* strDisplay) override;
    // A display follows its own value and the rate alone.
    bool formatDisplay(int nIndex, float fValue, char* strDisplay) const override;
    float parameterDefault(int nIndex) override { return parameterInfo(nIndex).defaultValue; }
    void readProgramName(int nIndex, char* strName) override;
    int getProgramNameCount() override { return kNumPrograms; }

protected:
    const char* productName() const override { return "YP646"; }

private:
    // Engine lock held.
    void applyParameter(int nIndex);
    void applyProgram(int nProgram);

    CZorvEngineLock m_EngineLock;
    CZorvYP646Synth m_Synth;
    CZorvYP646EngineValues m_EngineValues;
    CZorvYP646Program* m_ptrPrograms;
    std::atomic<int> m_nCurrentProgram;
    std::atomic<float> m_fRate;
    // Program names are read and written on the host's non-audio threads,
    // without the engine lock.
    mutable std::mutex m_NameLock;
    CZorvYP646Editor* m_ptrEditor;
};

} // namespace yp646
