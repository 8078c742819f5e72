// Host bridge, GUI-state form: the interface through which an engine reaches
// the plug-in object that owns it. The drum machine and the bass synthesizer
// derive their plug-in classes from it (second base after AudioEffectX); it
// sits with the sampler's form in the framework because both products use it.
// Compared with the sampler's form it holds a patch-memory pointer instead of
// the patch and sample managers, and adds two on/off view settings of the
// editor (the GUI state), which a product may store with its chunks.
//
// Self-contained on purpose: it lives in its own namespace so that a test
// binary may link it next to the sampler's form of the same name.
#pragma once

class CZorvAudioPluginPatchMemory;

namespace guistate {

class CZorvAudioPluginHost
{
public:
    CZorvAudioPluginHost() : m_ptrPatchMemory(nullptr), m_bParametersChanged(0) {}
    virtual ~CZorvAudioPluginHost() {}

    virtual void programChanged(int /*nProgram*/) {}
    virtual void patchChanged(int /*nIndex*/) {}
    virtual void parameterChanged() {}
    virtual void processParameterChanges() {}
    virtual void midiMessageReceived(int /*nChannel*/, int /*nCode*/, int /*nData1*/, int /*nData2*/,
                                     double /*fValue*/) {}
    virtual int getCurrentEditTimbre() { return -1; }
    virtual void getGuiState(bool& /*bLinearKnobs*/, bool& /*bToolTips*/) {}
    virtual void setGuiState(bool /*bLinearKnobs*/, bool /*bToolTips*/) {}

    // Around a file action's replacement, once its dialog has closed (never
    // across the dialog): the plug-in's saves wait meanwhile, so none reads
    // what the action replaces. Not on the audio thread.
    virtual void holdSaves() {}
    virtual void releaseSaves() {}

    // Never called; kept for interface parity with the sampler's form.
    void getLock() {}
    void releaseLock() {}

    CZorvAudioPluginPatchMemory* m_ptrPatchMemory; // not owned
    int m_bParametersChanged;
};

} // namespace guistate
