// The extended plug-in base: events, pins, identity strings, capabilities,
// time information and the rest of the 2.x host conversation.
#pragma once

#include "vst/aeffeditor.h"
#include "vst/audioeffect.h"
#include "vst/vstexport.h"

class AudioEffectX : public AudioEffect
{
public:
    AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    ~AudioEffectX() override = default;

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

    // MIDI and other events for the coming block; 1 when taken.
    virtual VstInt32 processEvents(VstEvents* /*events*/) { return 0; }

    virtual bool canParameterBeAutomated(VstInt32 /*index*/) { return true; }
    virtual VstInt32 getNumCategories() { return 1; }
    // Name of program `index` without switching to it. The index is the
    // host's, unchecked: compare it with the plug-in's own range.
    virtual bool getProgramNameIndexed(VstInt32 /*category*/, VstInt32 /*index*/, char* /*text*/) { return false; }
    // Copies the current program to `destination` (unchecked, as above).
    virtual bool copyProgram(VstInt32 /*destination*/) { return false; }
    // Pin descriptions; on false the host's record is left as it was. The
    // index is the host's, unchecked.
    virtual bool getInputProperties(VstInt32 /*index*/, VstPinProperties* /*properties*/) { return false; }
    virtual bool getOutputProperties(VstInt32 /*index*/, VstPinProperties* /*properties*/) { return false; }
    virtual VstPlugCategory getPlugCategory();

    virtual bool getEffectName(char* /*name*/) { return false; }
    virtual bool getVendorString(char* /*text*/) { return false; }
    virtual bool getProductString(char* /*text*/) { return false; }
    virtual VstInt32 getVendorVersion() { return 0; }
    virtual VstIntPtr vendorSpecific(VstInt32 /*lArg*/, VstIntPtr /*lArg2*/, void* /*ptrArg*/, float /*floatArg*/) { return 0; }
    // 1 can do, -1 cannot, 0 don't know.
    virtual VstInt32 canDo(char* /*text*/) { return 0; }
    virtual VstInt32 getGetTailSize() { return 0; }
    virtual VstInt32 getVstVersion() { return kVstVersion; }
    virtual bool setBypass(bool /*onOff*/) { return false; }
    virtual VstInt32 startProcess() { return 0; }
    virtual VstInt32 stopProcess() { return 0; }
    // Asked by older hosts through the plug-in (our opcodes, aeffect.h).
    virtual VstInt32 getNumAutomatableParameters() { return numParams; }
    virtual VstInt32 getParameterQuantization() { return 1; }

    // Shape.
    virtual void isSynth(bool state = true) { setFlag(effFlagsIsSynth, state); }
    virtual void noTail(bool state = true) { setFlag(effFlagsNoSoundInStop, state); }

    // Host callback helpers.
    // The host's transport for the current block, or null. `filter` names the
    // fields wanted (kVstTempoValid ...); check `flags` before reading one.
    virtual VstTimeInfo* getTimeInfo(VstInt32 filter);
    // Asks the host for MIDI (call in resume).
    virtual void wantEvents(VstInt32 filter = 1);
    virtual bool sendVstEventsToHost(VstEvents* events);
    virtual bool ioChanged();
    virtual bool sizeWindow(VstInt32 width, VstInt32 height);
    virtual double updateSampleRate();
    virtual VstInt32 updateBlockSize();
    virtual VstInt32 getCurrentProcessLevel();
    // The host's texts, cut to kVstMaxVendorStrLen / kVstMaxProductStrLen bytes.
    virtual bool getHostVendorString(char* text);
    virtual bool getHostProductString(char* text);
    virtual VstInt32 getHostVendorVersion();
    virtual VstInt32 canHostDo(const char* text);
    virtual VstIntPtr hostVendorSpecific(VstInt32 lArg1, VstIntPtr lArg2, void* ptrArg, float floatArg);
};
