// Base class of a plug-in object: owns the AEffect record the host holds,
// turns the host's dispatcher calls into virtual calls, and offers the host
// callback as member functions.
//
// What the dispatcher guarantees to the overrides:
//  - setProgram only sees 0 <= program < numPrograms;
//  - setParameter, getParameter and the parameter texts only see
//    0 <= index < numParams; values passed to setParameter are clamped to
//    0..1 (NaN is passed on: only the plug-in knows its default);
//  - text getters write into a zeroed scratch buffer of kVstScratchLen bytes,
//    and the dispatcher copies at most the host's conventional size
//    (aeffect.h) into the host's buffer, terminator included;
//  - setProgramName and canDo receive a terminated copy of at most 256
//    characters of the host's text;
//  - setChunk sees a non-null pointer and a size of 0 .. INT32_MAX bytes;
//    any other is answered kVstChunkRefused without calling it;
//  - setSampleRate sees a finite rate in 0 .. 2^31 (the integer part of the
//    rate is defined); setBlockSize sees 0 .. INT32_MAX.
#pragma once

#include "vst/aeffectx.h"

#include <cstring>

class AEffEditor;

// effSetChunk's answer for a chunk refused (0: taken), the code our
// instruments' setChunk gives for a chunk they refuse.
constexpr VstIntPtr kVstChunkRefused = 1;

// Size of the scratch buffer behind every text getter (256 characters and a
// terminator, the longest text our own name fields hold, plus room).
constexpr size_t kVstScratchLen = 512;

// Runs write(scratch) on a zeroed scratch buffer of kVstScratchLen bytes, then
// hands at most nLen bytes of it, terminator included, to ptrText: whatever
// the writer puts there never reaches past the receiving buffer. Returns what
// write returned; false, without running it, for a null ptrText.
template <typename Writer>
bool vstScratchText(void* ptrText, size_t nLen, Writer write)
{
    if (ptrText == nullptr)
        return false;
    char scratch[kVstScratchLen];
    std::memset(scratch, 0, sizeof(scratch));
    const bool bResult = write(scratch);
    scratch[kVstScratchLen - 1] = '\0';
    vst_strncpy(static_cast<char*>(ptrText), scratch, nLen);
    return bResult;
}

class AudioEffect
{
public:
    AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    // Deletes the editor object.
    virtual ~AudioEffect();

    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    // Host calls arrive here first (see the guarantees above).
    virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}

    virtual void setParameter(VstInt32 /*index*/, float /*value*/) {}
    virtual float getParameter(VstInt32 /*index*/) { return 0.0f; }
    // setParameter, then the host's automate message (index, value).
    virtual void setParameterAutomated(VstInt32 index, float value);

    // Accumulating render: adds into the outputs.
    virtual void process(float** /*inputs*/, float** /*outputs*/, VstInt32 /*sampleFrames*/) {}
    // Replacing render: overwrites the outputs.
    virtual void processReplacing(float** /*inputs*/, float** /*outputs*/, VstInt32 /*sampleFrames*/) {}

    virtual void setProgram(VstInt32 program) { curProgram = program; }
    virtual VstInt32 getProgram() { return curProgram; }
    virtual void setProgramName(char* /*name*/) {}
    virtual void getProgramName(char* name) { *name = '\0'; }
    virtual void getParameterLabel(VstInt32 /*index*/, char* label) { *label = '\0'; }
    virtual void getParameterDisplay(VstInt32 /*index*/, char* text) { *text = '\0'; }
    virtual void getParameterName(VstInt32 /*index*/, char* text) { *text = '\0'; }

    // The chunk stays owned by the plug-in; returns its size (0: none).
    virtual VstInt32 getChunk(void** /*data*/, bool /*isPreset*/ = false) { return 0; }
    virtual VstInt32 setChunk(void* /*data*/, VstInt32 /*byteSize*/, bool /*isPreset*/ = false) { return 0; }

    virtual void setSampleRate(float newSampleRate) { sampleRate = newSampleRate; }
    virtual void setBlockSize(VstInt32 newBlockSize) { blockSize = newBlockSize; }

    // Shape reported to the host (call in the constructor).
    virtual void setUniqueID(VstInt32 id) { cEffect.uniqueID = id; }
    virtual void setNumInputs(VstInt32 inputs) { cEffect.numInputs = inputs; }
    virtual void setNumOutputs(VstInt32 outputs) { cEffect.numOutputs = outputs; }
    virtual void setInitialDelay(VstInt32 delay) { cEffect.initialDelay = delay; }
    virtual void canProcessReplacing(bool state = true) { setFlag(effFlagsCanReplacing, state); }
    virtual void programsAreChunks(bool state = true) { setFlag(effFlagsProgramChunks, state); }
    virtual void hasVu(bool state = true) { setFlag(effFlagsHasVu, state); }
    virtual void hasClip(bool state = true) { setFlag(effFlagsHasClip, state); }
    virtual void canMono(bool state = true) { setFlag(effFlagsCanMono, state); }
    // Installs the editor (owned from now on) and sets the has-editor flag.
    // Assigning the `editor` member directly leaves the flag as it was.
    virtual void setEditor(AEffEditor* ptrEditor);

    AEffect* getAeffect() { return &cEffect; }
    AEffEditor* getEditor() { return editor; }
    float getSampleRate() const { return sampleRate; }
    VstInt32 getBlockSize() const { return blockSize; }
    VstInt32 getNumPrograms() const { return numPrograms; }
    VstInt32 getNumParams() const { return numParams; }
    audioMasterCallback getAudioMaster() const { return audioMaster; }

    // Host callback helpers (0 when there is no host callback).
    virtual VstInt32 getMasterVersion();
    virtual VstInt32 getCurrentUniqueId();
    virtual void masterIdle();
    // Brackets a user's drag of one parameter (editors call these).
    virtual bool beginEdit(VstInt32 index);
    virtual bool endEdit(VstInt32 index);
    // Asks the host to re-read names and values.
    virtual bool updateDisplay();

    // The host callback with this plug-in's record.
    VstIntPtr callHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);

protected:
    void setFlag(VstInt32 flag, bool state)
    {
        if (state)
            cEffect.flags |= flag;
        else
            cEffect.flags &= ~flag;
    }

    AEffect cEffect;
    audioMasterCallback audioMaster;
    AEffEditor* editor = nullptr;   // owned; deleted by the destructor
    float sampleRate = 44100.0f;
    VstInt32 blockSize = 1024;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 curProgram = 0;
};
