// The QJ717 plug-in object: the VST 2 instrument through which a host reaches
// the sampler. It turns host calls into engine calls, answers identity and pin
// questions, keeps the editor informed, and is the engine's host bridge.
//
// Threads: the host's audio thread calls processReplacing, process and
// processEvents; everything else arrives on other threads and takes the
// engine's lock. MIDI events are parsed into a pending list on the audio
// thread and routed at the start of the next block that holds the lock, so a
// block the engine could not render keeps its notes and note-offs.
#pragma once

#include "PluginFramework/zorvaudiopluginhost.h"
#include "vst/audioeffectx.h"

#include <cstdint>

namespace qj717 {

class CZorvQJ717Synth;
class CZorvQJ717editor;

const int kQJ717NumParams = 705;
const int kQJ717NumPins = 6;
// The sampler's four-character identity, as a big-endian code.
const VstInt32 kQJ717UniqueID = ('Z' << 24) | ('v' << 16) | ('1' << 8) | '0';

class CZorvQJ717 : public AudioEffectX, public CZorvAudioPluginHost
{
public:
    CZorvQJ717(audioMasterCallback audioMaster, VstInt32 nPrograms, VstInt32 nParams);
    ~CZorvQJ717() override;

    // Engine start-up: shared tables, timbres, rate and tempo. 0 or the
    // engine's code (an alert has then been shown and the instance is silent).
    int initprocess();

    // VST.
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void setParameterAutomated(VstInt32 index, float value) override;
    void process(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void setProgram(VstInt32 program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;
    VstInt32 getChunk(void** data, bool isPreset = false) override;
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset = false) override;
    void setSampleRate(float newSampleRate) override;
    void setBlockSize(VstInt32 newBlockSize) override;
    void suspend() override {}
    void resume() override;
    VstInt32 processEvents(VstEvents* events) override;
    VstInt32 getNumAutomatableParameters() override { return kQJ717NumParams; }
    VstInt32 getParameterQuantization() override { return 1; }
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    bool copyProgram(VstInt32 destination) override;
    bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override { return 1; }
    VstInt32 canDo(char* text) override;

    // Host bridge.
    void programChanged(int nMulti) override;
    void patchChanged(int nIndex) override;
    void parameterChanged() override;
    void processParameterChanges() override;
    void midiMessageReceived(int nChannel, int nCode, int nData1, int nData2, double dValue) override;
    int getCurrentEditTimbre() override;

    // For the editor.
    CZorvQJ717Synth* getPtrSynth() const { return m_ptrSynth; }
    CZorvQJ717editor* getPtrEditor() const { return m_ptrEditor; }
    void undoMultiChanges(int nMulti);
    void undoSynthChanges(int nTimbre, int nPatch);

    // A MIDI event parsed and waiting for the next rendered block.
    struct PendingEvent
    {
        int nChannel, nCommand, nData1, nData2, nTime;
        double fValue;
    };
    int getPendingEventCount() const { return m_nPendingEvents; }
    const PendingEvent& getPendingEvent(int i) const { return m_PendingEvents[i]; }

private:
    static constexpr int kMaxPendingEvents = 2048;

    bool render(bool bReplacing, float** outputs, VstInt32 sampleFrames);
    void routePendingEvents(int nFrames);
    void queueEvent(int nChannel, int nCommand, int nData1, double fValue, int nData2, int nTime);
    float sanitise(VstInt32 index, float value) const;

    CZorvQJ717editor* m_ptrEditor;
    CZorvQJ717Synth* m_ptrSynth;
    int* m_ptrDirtyFlags;
    PendingEvent m_PendingEvents[kMaxPendingEvents];
    int m_nPendingEvents;
};

// The entry file's globals: the object most recently created, and the flag
// set when an instance could not get its editor object.
extern AudioEffect* effect;
extern int oome;

AEffect* createEffectInstance(audioMasterCallback audioMaster);

} // namespace qj717
