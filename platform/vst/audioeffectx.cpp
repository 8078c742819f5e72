/*
 * Extends the base dispatcher with the 2.x opcodes and wraps the host callback for 2.x requests.
 * Each dispatcher case checks what it can of the host's pointer and index, calls a virtual the
 * plug-in overrides, and turns a bool answer into 1 or 0. Any opcode not handled here falls to
 * AudioEffect::dispatcher. Text answers pass through vstScratchText, so a getter's output is cut
 * to the host's buffer size. The callback helpers each wrap callHost for one host opcode; sample
 * rate and block size are cached only when the host's answer is in range.
 */
#include "vst/audioeffectx.h"

#include <cmath>
#include <cstring>

AudioEffectX::AudioEffectX(audioMasterCallback audioMasterIn, VstInt32 numProgramsIn, VstInt32 numParamsIn)
    : AudioEffect(audioMasterIn, numProgramsIn, numParamsIn)
{
}

VstPlugCategory AudioEffectX::getPlugCategory()
{
    // The category follows the flag set by isSynth; a plug-in wanting any other category overrides
    // this.
    return (cEffect.flags & effFlagsIsSynth) != 0 ? kPlugCategSynth : kPlugCategUnknown;
}

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    switch (opcode)
    {
    case effProcessEvents:
        // A null event list is answered 0 without calling processEvents.
        return ptr != nullptr ? processEvents(static_cast<VstEvents*>(ptr)) : 0;
    case effCanBeAutomated:
        // The && stops at the range check, so canParameterBeAutomated only sees 0 <= index <
        // numParams.
        return index >= 0 && index < numParams && canParameterBeAutomated(index) ? 1 : 0;
    case effGetNumProgramCategories:
        return getNumCategories();
    case effGetProgramNameIndexed:
        // The host's value is passed as the category and its index as the program index. The name
        // is cut to kVstMaxProgNameLen bytes, terminator included.
        return vstScratchText(ptr, kVstMaxProgNameLen, [this, index, value](char* text) {
                   return getProgramNameIndexed(static_cast<VstInt32>(value), index, text);
               })
                   ? 1
                   : 0;
    case effCopyProgram:
        return copyProgram(index) ? 1 : 0;

    case effGetInputProperties:
    case effGetOutputProperties:
    {
        if (ptr == nullptr)
            return 0;
        // Work on a copy so a refusal leaves the host's record untouched and
        // an accepted label always arrives terminated.
        VstPinProperties pin;
        // Starting from the host's record keeps every field the getter leaves alone at the host's
        // value.
        std::memcpy(&pin, ptr, sizeof(pin));
        bool ok = opcode == effGetInputProperties ? getInputProperties(index, &pin)
                                                  : getOutputProperties(index, &pin);
        if (!ok)
            return 0;
        // Terminates a label that the getter filled to its last byte.
        pin.label[kVstMaxLabelLen - 1] = '\0';
        std::memcpy(ptr, &pin, sizeof(pin));
        return 1;
    }
    case effGetPlugCategory:
        return getPlugCategory();

    case effSetBypass:
        // Any nonzero value turns bypass on.
        return setBypass(value != 0) ? 1 : 0;
    case effGetEffectName:
        return vstScratchText(ptr, kVstMaxEffectNameLen, [this](char* text) { return getEffectName(text); }) ? 1 : 0;
    case effGetVendorString:
        return vstScratchText(ptr, kVstMaxVendorStrLen, [this](char* text) { return getVendorString(text); }) ? 1 : 0;
    case effGetProductString:
        return vstScratchText(ptr, kVstMaxProductStrLen, [this](char* text) { return getProductString(text); }) ? 1
                                                                                                               : 0;
    case effGetVendorVersion:
        return getVendorVersion();
    case effVendorSpecific:
        return vendorSpecific(index, value, ptr, opt);
    case effCanDo:
    {
        if (ptr == nullptr)
            return 0;
        // 256 characters and a terminator, so a longer capability text reaches canDo cut to its
        // first 256 characters.
        char text[257];
        vst_strncpy(text, static_cast<const char*>(ptr), sizeof(text));
        return canDo(text);
    }
    case effGetTailSize:
        return getGetTailSize();
    case effGetVstVersion:
        return getVstVersion();

    case effEditKeyDown:
    case effEditKeyUp:
    {
        // Both key opcodes are answered 0 when no editor is installed.
        if (editor == nullptr)
            return 0;
        VstKeyCode key;
        // The host sends the character in index and the virtual key code in value; the cast keeps
        // value's low byte.
        key.character = index;
        key.virt = static_cast<unsigned char>(value);
        // The modifier mask travels as a float: anything but a whole byte's
        // worth is no mask a keyboard sends (and converting it would be
        // undefined).
        key.modifier = std::isfinite(opt) && opt >= 0.0f && opt < 256.0f
                           ? static_cast<unsigned char>(static_cast<int>(opt))
                           : 0;
        return (opcode == effEditKeyDown ? editor->onKeyDown(key) : editor->onKeyUp(key)) ? 1 : 0;
    }
    case effSetEditKnobMode:
        // With no editor the knob mode is answered 0 without a call.
        return editor != nullptr && editor->setKnobMode(static_cast<VstInt32>(value)) ? 1 : 0;

    case effStartProcess:
        return startProcess();
    case effStopProcess:
        return stopProcess();

    case effZorvGetNumAutomatableParameters:
        return getNumAutomatableParameters();
    case effZorvGetParameterQuantization:
        return getParameterQuantization();

    default:
        return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

VstTimeInfo* AudioEffectX::getTimeInfo(VstInt32 filter)
{
    // The host returns the record's address as the integer result; an answer of 0 gives a null
    // pointer.
    return reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, filter));
}

void AudioEffectX::wantEvents(VstInt32 filter)
{
    callHost(audioMasterWantMidi, 0, filter);
}

bool AudioEffectX::sendVstEventsToHost(VstEvents* events)
{
    // Only an answer of exactly 1 counts as accepted.
    return callHost(audioMasterProcessEvents, 0, 0, events) == 1;
}

bool AudioEffectX::ioChanged()
{
    return callHost(audioMasterIOChanged) != 0;
}

bool AudioEffectX::sizeWindow(VstInt32 width, VstInt32 height)
{
    return callHost(audioMasterSizeWindow, width, height) != 0;
}

double AudioEffectX::updateSampleRate()
{
    VstIntPtr rate = callHost(audioMasterGetSampleRate);
    // Only an answer in 1 .. INT32_MAX - 1 replaces the cached rate. A host answering 48000 gives
    // 48000.0f; an answer of 0 keeps the previous rate, 44100 if none was set.
    if (rate > 0 && rate < INT32_MAX)
        sampleRate = static_cast<float>(rate);
    return sampleRate;
}

VstInt32 AudioEffectX::updateBlockSize()
{
    VstIntPtr size = callHost(audioMasterGetBlockSize);
    // The upper bound keeps the cast to VstInt32 from wrapping; 0 or a negative answer keeps the
    // cached size.
    if (size > 0 && size <= INT32_MAX)
        blockSize = static_cast<VstInt32>(size);
    return blockSize;
}

VstInt32 AudioEffectX::getCurrentProcessLevel()
{
    return static_cast<VstInt32>(callHost(audioMasterGetCurrentProcessLevel));
}

namespace
{

// The host writes into a generous zeroed scratch buffer; we keep the start.
bool hostText(AudioEffectX* self, VstInt32 opcode, char* text, size_t len)
{
    // A nonzero answer counts as success. Only len bytes of the scratch buffer reach text, and a
    // null text returns false without calling the host.
    return vstScratchText(text, len,
                          [self, opcode](char* scratch) { return self->callHost(opcode, 0, 0, scratch) != 0; });
}

} // namespace

bool AudioEffectX::getHostVendorString(char* text)
{
    return hostText(this, audioMasterGetVendorString, text, kVstMaxVendorStrLen);
}

bool AudioEffectX::getHostProductString(char* text)
{
    return hostText(this, audioMasterGetProductString, text, kVstMaxProductStrLen);
}

VstInt32 AudioEffectX::getHostVendorVersion()
{
    return static_cast<VstInt32>(callHost(audioMasterGetVendorVersion));
}

VstInt32 AudioEffectX::canHostDo(const char* text)
{
    return static_cast<VstInt32>(callHost(audioMasterCanDo, 0, 0, const_cast<char*>(text)));
}

VstIntPtr AudioEffectX::hostVendorSpecific(VstInt32 lArg1, VstIntPtr lArg2, void* ptrArg, float floatArg)
{
    return callHost(audioMasterVendorSpecific, lArg1, lArg2, ptrArg, floatArg);
}
