// The plug-in shell joined with a host bridge (either form: the sampler's
// CZorvAudioPluginHost or the GUI-state form): the bridge's calls that every
// product answers alike are answered here.
//
//     class CZorvQJ717 : public CZorvShellBridge<CZorvAudioPluginHost> { ... };
//
//   parameterChanged          the engine (a MIDI controller) changed
//                             parameters: marks the bridge's flag;
//   processParameterChanges   when the flag is set: cooks, publishes and
//                             shows the changed parameters, clears the flag;
//   holdSaves, releaseSaves   the save lock, around a file action's
//                             replacement;
//   midiMessageReceived       to the attached editor (midiMessage): at
//                             once, or from the host's next idle call when
//                             a block or processEvents sent it.
// The product keeps programChanged, patchChanged and getCurrentEditTimbre.
#pragma once

#include "PluginFramework/Shell/zorvpluginshell.h"

template <class TBridge>
class CZorvShellBridge : public CZorvPluginShell, public TBridge
{
public:
    CZorvShellBridge(audioMasterCallback audioMaster, VstInt32 nPrograms, VstInt32 nParams, int nOutputs)
        : CZorvPluginShell(audioMaster, nPrograms, nParams, nOutputs), TBridge()
    {
    }

    void parameterChanged() override { this->m_bParametersChanged = 1; }
    void processParameterChanges() override { publishEngineChanges(this->m_bParametersChanged); }
    void holdSaves() override { lockSaves(); }
    void releaseSaves() override { unlockSaves(); }
    void midiMessageReceived(int nChannel, int nCode, int nData1, int nData2, double fValue) override
    {
        tellEditorMidi(nChannel, nCode, nData1, nData2, fValue);
    }
};
