/*
 * Connects the C record the VST host calls to the AudioEffect object behind it. The constructor
 * fills cEffect with the free functions below and stores this in its object field, so each host
 * call is routed back through objectOf. Those functions drop calls with no object, parameter
 * indices outside the parameter count, or block sizes of zero or less, and clamp parameter values
 * before the object sees them. The member dispatcher checks host values before calling the
 * object's virtual hooks, while callHost and its wrappers go the other way, handing cEffect to the
 * host callback.
 */
#include "vst/audioeffect.h"

#include "vst/aeffeditor.h"

#include <cmath>
#include <cstring>

namespace
{

// Every entry point starts here; a null record gives a null object, and the call then returns 0 or
// does nothing.
AudioEffect* objectOf(AEffect* effect)
{
    return effect != nullptr ? static_cast<AudioEffect*>(effect->object) : nullptr;
}

VstIntPtr dispatchEffectClass(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                              void* ptr, float opt)
{
    AudioEffect* object = objectOf(effect);
    if (object == nullptr)
        return 0;
    // The object's own effClose handling runs first, then the object is deleted, so the host must
    // not call through this record afterwards.
    if (opcode == effClose)
    {
        object->dispatcher(opcode, index, value, ptr, opt);
        delete object;
        return 1;
    }
    return object->dispatcher(opcode, index, value, ptr, opt);
}

// With 4 parameters, indices 0 to 3 pass, while -1 and 4 fail.
bool parameterInRange(AudioEffect* object, VstInt32 index)
{
    return index >= 0 && index < object->getNumParams();
}

void setParameterClass(AEffect* effect, VstInt32 index, float value)
{
    AudioEffect* object = objectOf(effect);
    if (object == nullptr || !parameterInRange(object, index))
        return;
    // Clamp what the host sends; NaN compares false both ways and passes on.
    if (value < 0.0f)
        value = 0.0f;
    else if (value > 1.0f)
        value = 1.0f;
    // For example, a host value of 1.5 arrives as 1.0 and -0.2 arrives as 0.0.
    object->setParameter(index, value);
}

float getParameterClass(AEffect* effect, VstInt32 index)
{
    AudioEffect* object = objectOf(effect);
    if (object == nullptr || !parameterInRange(object, index))
        return 0.0f;
    return object->getParameter(index);
}

// A frame count of zero or less never reaches the object.
void processClass(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames)
{
    AudioEffect* object = objectOf(effect);
    if (object == nullptr || sampleFrames <= 0)
        return;
    object->process(inputs, outputs, sampleFrames);
}

void processReplacingClass(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames)
{
    AudioEffect* object = objectOf(effect);
    if (object == nullptr || sampleFrames <= 0)
        return;
    object->processReplacing(inputs, outputs, sampleFrames);
}

} // namespace

// Negative program or parameter counts are stored as 0, so the range checks below reject every
// index.
AudioEffect::AudioEffect(audioMasterCallback audioMasterCallbackIn, VstInt32 numProgramsIn,
                         VstInt32 numParamsIn)
    : audioMaster(audioMasterCallbackIn),
      numPrograms(numProgramsIn > 0 ? numProgramsIn : 0),
      numParams(numParamsIn > 0 ? numParamsIn : 0)
{
    // Zeroes every field first, including resvd1, resvd2 and future, which the host expects to be
    // zero from us.
    std::memset(&cEffect, 0, sizeof(cEffect));
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchEffectClass;
    cEffect.process = processClass;
    cEffect.setParameter = setParameterClass;
    cEffect.getParameter = getParameterClass;
    cEffect.numPrograms = numPrograms;
    cEffect.numParams = numParams;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.ioRatio = 1.0f;
    // Back-pointer that objectOf reads to find this object again from the record.
    cEffect.object = this;
    cEffect.uniqueID = zorvFourCC("NoEf");
    cEffect.version = 1;
    cEffect.processReplacing = processReplacingClass;
}

// The editor given to setEditor is owned from then on and deleted here.
AudioEffect::~AudioEffect()
{
    delete editor;
    editor = nullptr;
}

void AudioEffect::setEditor(AEffEditor* ptrEditor)
{
    editor = ptrEditor;
    // Sets effFlagsHasEditor only while an editor is present.
    setFlag(effFlagsHasEditor, ptrEditor != nullptr);
}

VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // Without a host callback, every host query answers 0.
    if (audioMaster == nullptr)
        return 0;
    return audioMaster(&cEffect, opcode, index, value, ptr, opt);
}

void AudioEffect::setParameterAutomated(VstInt32 index, float value)
{
    setParameter(index, value);
    // The parameter changes locally before the host is told, and the host gets the same value in
    // opt.
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

VstInt32 AudioEffect::getMasterVersion()
{
    VstIntPtr version = callHost(audioMasterVersion);
    // A host that answers 0 counts as version 1, so 0 becomes 1 and 2400 stays 2400.
    return version == 0 ? 1 : static_cast<VstInt32>(version);
}

VstInt32 AudioEffect::getCurrentUniqueId()
{
    return static_cast<VstInt32>(callHost(audioMasterCurrentId));
}

void AudioEffect::masterIdle()
{
    callHost(audioMasterIdle);
}

bool AudioEffect::beginEdit(VstInt32 index)
{
    return callHost(audioMasterBeginEdit, index) != 0;
}

bool AudioEffect::endEdit(VstInt32 index)
{
    return callHost(audioMasterEndEdit, index) != 0;
}

bool AudioEffect::updateDisplay()
{
    return callHost(audioMasterUpdateDisplay) != 0;
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // Opcodes that are not listed answer 0.
    switch (opcode)
    {
    case effOpen:
        open();
        return 0;
    case effClose:
        close();
        return 0;

    case effSetProgram:
        // Negative numbers are refused too: a signed "< count" test alone
        // would let -1 through to a plug-in that indexes with it.
        if (value >= 0 && value < numPrograms)
            setProgram(static_cast<VstInt32>(value));
        return 0;
    case effGetProgram:
        return getProgram();
    case effSetProgramName:
        if (ptr != nullptr)
        {
            // Names are cut to 256 characters plus a terminator, so a long host string cannot
            // overrun the buffer.
            char name[257];
            vst_strncpy(name, static_cast<const char*>(ptr), sizeof(name));
            setProgramName(name);
        }
        return 0;
    case effGetProgramName:
        vstScratchText(ptr, kVstMaxProgNameLen, [this](char* text) {
            getProgramName(text);
            return true;
        });
        return 0;

    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName:
        // An index out of range yields an empty text when a buffer is given, and no hook is
        // called.
        if (index < 0 || index >= numParams)
        {
            if (ptr != nullptr)
                *static_cast<char*>(ptr) = '\0';
            return 0;
        }
        // One lambda serves all three opcodes and picks the hook by opcode, with the 64-byte
        // parameter text limit.
        vstScratchText(ptr, kVstMaxParamStrLen, [this, opcode, index](char* text) {
            if (opcode == effGetParamLabel)
                getParameterLabel(index, text);
            else if (opcode == effGetParamDisplay)
                getParameterDisplay(index, text);
            else
                getParameterName(index, text);
            return true;
        });
        return 0;

    case effSetSampleRate:
        // The plug-ins compare integer parts of rates; outside this range
        // that conversion is undefined.
        if (std::isfinite(opt) && opt >= 0.0f && opt < 2147483648.0f)
            setSampleRate(opt);
        return 0;
    case effSetBlockSize:
        // Only values that fit VstInt32 are passed on, so the cast cannot wrap.
        if (value >= 0 && value <= INT32_MAX)
            setBlockSize(static_cast<VstInt32>(value));
        return 0;
    case effMainsChanged:
        // Any nonzero value resumes.
        if (value != 0)
            resume();
        else
            suspend();
        return 0;

    case effEditGetRect:
        if (ptr == nullptr)
            return 0;
        // With no editor, the host receives a null rectangle and the answer 0.
        if (editor == nullptr)
        {
            *static_cast<ERect**>(ptr) = nullptr;
            return 0;
        }
        return editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
    case effEditOpen:
        return editor != nullptr && editor->open(ptr) ? 1 : 0;
    case effEditClose:
        if (editor != nullptr)
            editor->close();
        return 0;
    case effEditIdle:
        if (editor != nullptr)
            editor->idle();
        return 0;

    case effIdentify:
        return zorvFourCC("NvEf");

    case effGetChunk:
    {
        if (ptr == nullptr)
            return 0;
        void** data = static_cast<void**>(ptr);
        *data = nullptr;
        VstInt32 size = getChunk(data, index != 0);
        // An empty or failed chunk gives the host both 0 and a null pointer, never a size without
        // data.
        if (size <= 0 || *data == nullptr)
        {
            *data = nullptr;
            return 0;
        }
        return size;
    }
    case effSetChunk:
        // Our instruments answer 0 for a chunk taken and 1 for one refused
        // (nothing changed). Most VST hosts ignore the answer, but one that
        // reads it (zorvhost does) must not take a chunk that never reached
        // the plug-in for one taken: no bytes, or a size that is negative
        // or beyond 32 bits, gets the refusal.
        if (ptr == nullptr || value < 0 || value > INT32_MAX)
            return kVstChunkRefused;
        // A nonzero index means a preset chunk rather than a whole bank.
        return setChunk(ptr, static_cast<VstInt32>(value), index != 0);

    default:
        return 0;
    }
}
