// The host bridge (sampler form): the interface through which an engine
// reaches the plug-in object that owns it, and through that object the editor,
// without knowing either class. The plug-in class derives from it as its
// second base and hands the engine a pointer to this part. Every notification
// does nothing here; the plug-in overrides what it needs.
#pragma once

#include "PluginFramework/zorvmessages.h"

class CZorvAudioPluginPatchManager;
class CZorvAudioPluginSampleManager;

class CZorvAudioPluginHost
{
public:
    CZorvAudioPluginHost();
    virtual ~CZorvAudioPluginHost();

    // After a program switch, an undo of multi changes, a bank or patch load
    // or save: the multi that is now current.
    virtual void programChanged(int nMulti);
    // A timbre's synth patch was switched: the timbre number (also the index
    // of its patch-selector parameter).
    virtual void patchChanged(int nIndex);
    // A MIDI controller wrote a parameter: the next processParameterChanges
    // should cook and push the dirty parameters.
    virtual void parameterChanged();
    // After every rendered block.
    virtual void processParameterChanges();
    // Codes of eZorvMessageCode (128 note on, 129 note off, 130 to 136).
    virtual void midiMessageReceived(int nChannel, int nCode, int nData1, int nData2, double dValue);
    // The timbre that patch operations and the on-screen keyboard act on,
    // 0 to 15; -1 when there is none.
    virtual int getCurrentEditTimbre();

    // Around a file action's replacement, once its dialog has closed (never
    // across the dialog): the plug-in's saves wait meanwhile, so none reads
    // what the action replaces. Not on the audio thread.
    virtual void holdSaves() {}
    virtual void releaseSaves() {}

    // Present for symmetry with the engines; they do nothing.
    void getLock() {}
    void releaseLock() {}

    // Not owned: both managers belong to the engine.
    CZorvAudioPluginPatchManager* m_ptrPatchManager;
    CZorvAudioPluginSampleManager* m_ptrSampleManager;
    // 1 when a MIDI controller changed a parameter since the last
    // processParameterChanges.
    int m_bParametersChanged;
};
