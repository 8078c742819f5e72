// The plug-in record a VST 2 host sees, its dispatcher opcodes and the host
// callback, laid out as VST 2.4 hosts expect them on 64-bit Linux (LP64:
// pointers and pointer-sized integers are 8 bytes, int32 fields 4, the
// compiler's natural alignment). The static_asserts at the end pin the layout:
// a field moved here would crash every host that loads our bundles.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int32_t VstInt32;     // every "long" of the interface is 32 bits
typedef int16_t VstInt16;
typedef intptr_t VstIntPtr;   // values that may carry a pointer

struct AEffect;

// The host's callback: (effect, opcode, index, value, ptr, opt). The effect is
// null during the entry function, before the record exists.
typedef VstIntPtr (*audioMasterCallback)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                         VstIntPtr value, void* ptr, float opt);

typedef VstIntPtr (*AEffectDispatcherProc)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                           VstIntPtr value, void* ptr, float opt);
typedef void (*AEffectProcessProc)(AEffect* effect, float** inputs, float** outputs,
                                   VstInt32 sampleFrames);
typedef void (*AEffectProcessDoubleProc)(AEffect* effect, double** inputs, double** outputs,
                                         VstInt32 sampleFrames);
typedef void (*AEffectSetParameterProc)(AEffect* effect, VstInt32 index, float parameter);
typedef float (*AEffectGetParameterProc)(AEffect* effect, VstInt32 index);

// Four characters packed big-endian into 32 bits: 'Zv10' -> 0x5A763130.
constexpr VstInt32 zorvFourCC(const char (&code)[5])
{
    return static_cast<VstInt32>((static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
                                 (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
                                 (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
                                 static_cast<uint32_t>(static_cast<unsigned char>(code[3])));
}

constexpr VstInt32 kEffectMagic = zorvFourCC("VstP");
constexpr VstInt32 kVstVersion = 2400;

struct AEffect
{
    VstInt32 magic;                         // kEffectMagic
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process;             // accumulating: adds into the outputs
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    VstInt32 flags;                         // VstAEffectFlags
    VstIntPtr resvd1;                       // the host's; zero from us
    VstIntPtr resvd2;
    VstInt32 initialDelay;
    VstInt32 realQualities;
    VstInt32 offQualities;
    float ioRatio;
    void* object;                           // our AudioEffect
    void* user;
    VstInt32 uniqueID;
    VstInt32 version;
    AEffectProcessProc processReplacing;    // replacing: overwrites the outputs
    AEffectProcessDoubleProc processDoubleReplacing;
    char future[56];
};

enum VstAEffectFlags
{
    effFlagsHasEditor = 1 << 0,
    effFlagsHasClip = 1 << 1,
    effFlagsHasVu = 1 << 2,
    effFlagsCanMono = 1 << 3,
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsCanDoubleReplacing = 1 << 12,
};

// Dispatcher opcodes (host to plug-in).
enum AEffectOpcodes
{
    effOpen = 0,
    effClose = 1,                // the plug-in object deletes itself
    effSetProgram = 2,           // value: program
    effGetProgram = 3,
    effSetProgramName = 4,       // ptr: name
    effGetProgramName = 5,       // ptr: buffer of kVstMaxProgNameLen
    effGetParamLabel = 6,        // index, ptr: buffer of kVstMaxParamStrLen
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effGetVu = 9,
    effSetSampleRate = 10,       // opt: rate
    effSetBlockSize = 11,        // value: frames
    effMainsChanged = 12,        // value: 0 suspend, 1 resume
    effEditGetRect = 13,         // ptr: ERect**
    effEditOpen = 14,            // ptr: parent window
    effEditClose = 15,
    effEditDraw = 16,
    effEditMouse = 17,
    effEditKey = 18,
    effEditIdle = 19,
    effEditTop = 20,
    effEditSleep = 21,
    effIdentify = 22,
    effGetChunk = 23,            // index: isPreset, ptr: void** receiving the data; returns bytes
    effSetChunk = 24,            // index: isPreset, value: bytes, ptr: data

    effProcessEvents = 25,       // ptr: VstEvents*
    effCanBeAutomated = 26,      // index
    effString2Parameter = 27,
    effGetNumProgramCategories = 28,
    effGetProgramNameIndexed = 29, // index: program, value: category, ptr: buffer
    effCopyProgram = 30,         // index: destination
    effConnectInput = 31,
    effConnectOutput = 32,
    effGetInputProperties = 33,  // index, ptr: VstPinProperties*
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effGetCurrentPosition = 36,
    effGetDestinationBuffer = 37,
    effOfflineNotify = 38,
    effOfflinePrepare = 39,
    effOfflineRun = 40,
    effProcessVarIo = 41,
    effSetSpeakerArrangement = 42,
    effSetBlockSizeAndSampleRate = 43,
    effSetBypass = 44,
    effGetEffectName = 45,       // ptr: buffer of kVstMaxEffectNameLen
    effGetErrorText = 46,
    effGetVendorString = 47,     // ptr: buffer of kVstMaxVendorStrLen
    effGetProductString = 48,    // ptr: buffer of kVstMaxProductStrLen
    effGetVendorVersion = 49,
    effVendorSpecific = 50,      // index, value, ptr, opt passed on unchanged
    effCanDo = 51,               // ptr: text; returns 1 yes, -1 no, 0 don't know
    effGetTailSize = 52,
    effIdle = 53,
    effGetIcon = 54,
    effSetViewPosition = 55,
    effGetParameterProperties = 56,
    effKeysRequired = 57,
    effGetVstVersion = 58,
    effEditKeyDown = 59,         // index: character, value: virtual key, opt: modifiers
    effEditKeyUp = 60,
    effSetEditKnobMode = 61,     // value: 0 circular, 1 relative circular, 2 linear
    effGetMidiProgramName = 62,
    effGetCurrentMidiProgram = 63,
    effGetMidiProgramCategory = 64,
    effHasMidiProgramsChanged = 65,
    effGetMidiKeyName = 66,
    effBeginSetProgram = 67,
    effEndSetProgram = 68,
    effGetSpeakerArrangement = 69,
    effShellGetNextPlugin = 70,
    effStartProcess = 71,
    effStopProcess = 72,
    effSetTotalSampleToProcess = 73,
    effSetPanLaw = 74,
    effBeginLoadBank = 75,
    effBeginLoadProgram = 76,
    effSetProcessPrecision = 77,
    effGetNumMidiInputChannels = 78,
    effGetNumMidiOutputChannels = 79,

    // Our own numbers for two questions older hosts asked through plug-in
    // methods that no opcode reaches; chosen far from every standard opcode.
    effZorvGetNumAutomatableParameters = 0x5A6F0001,
    effZorvGetParameterQuantization = 0x5A6F0002,
};

// Host callback opcodes (plug-in to host).
enum AudioMasterOpcodes
{
    audioMasterAutomate = 0,             // index: parameter, opt: value
    audioMasterVersion = 1,              // returns the host's VST version; 0: do not load
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterPinConnected = 4,
    audioMasterWantMidi = 6,             // value: filter (1)
    audioMasterGetTime = 7,              // value: filter; returns VstTimeInfo* or 0
    audioMasterProcessEvents = 8,        // ptr: VstEvents*
    audioMasterSetTime = 9,
    audioMasterTempoAt = 10,
    audioMasterGetNumAutomatableParameters = 11,
    audioMasterGetParameterQuantization = 12,
    audioMasterIOChanged = 13,
    audioMasterNeedIdle = 14,
    audioMasterSizeWindow = 15,          // index: width, value: height
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetInputLatency = 18,
    audioMasterGetOutputLatency = 19,
    audioMasterGetPreviousPlug = 20,
    audioMasterGetNextPlug = 21,
    audioMasterWillReplaceOrAccumulate = 22,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetAutomationState = 24,
    audioMasterOfflineStart = 25,
    audioMasterOfflineRead = 26,
    audioMasterOfflineWrite = 27,
    audioMasterOfflineGetCurrentPass = 28,
    audioMasterOfflineGetCurrentMetaPass = 29,
    audioMasterSetOutputSampleRate = 30,
    audioMasterGetOutputSpeakerArrangement = 31,
    audioMasterGetVendorString = 32,     // ptr: buffer of kVstMaxVendorStrLen
    audioMasterGetProductString = 33,    // ptr: buffer of kVstMaxProductStrLen
    audioMasterGetVendorVersion = 34,
    audioMasterVendorSpecific = 35,
    audioMasterSetIcon = 36,
    audioMasterCanDo = 37,               // ptr: text
    audioMasterGetLanguage = 38,
    audioMasterOpenWindow = 39,
    audioMasterCloseWindow = 40,
    audioMasterGetDirectory = 41,
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43,           // index: parameter
    audioMasterEndEdit = 44,             // index: parameter
    audioMasterOpenFileSelector = 45,
    audioMasterCloseFileSelector = 46,
    audioMasterEditFile = 47,
    audioMasterGetChunkFile = 48,
    audioMasterGetInputSpeakerArrangement = 49,
};

enum VstPlugCategory
{
    kPlugCategUnknown = 0,
    kPlugCategEffect = 1,
    kPlugCategSynth = 2,
};

// Host buffer capacities, terminator included. The classic limit for
// parameter texts is 8 characters; every host in use gives at least 64 and our
// instruments print longer texts ("Semitones"), so we write up to 64 and no
// more: the dispatcher cuts every text to these sizes before it reaches the host.
enum VstStringConstants
{
    kVstMaxProgNameLen = 24,
    kVstMaxParamStrLen = 64,
    kVstMaxVendorStrLen = 64,
    kVstMaxProductStrLen = 64,
    kVstMaxEffectNameLen = 32,
    kVstMaxLabelLen = 64,
    kVstMaxShortLabelLen = 8,
};

// Copies at most maxLen - 1 characters of src and always terminates dst
// (dst holds maxLen bytes). Reads src only up to its terminator or maxLen - 1.
inline char* vst_strncpy(char* dst, const char* src, size_t maxLen)
{
    if (dst == nullptr || maxLen == 0)
        return dst;
    size_t n = 0;
    if (src != nullptr)
        while (n + 1 < maxLen && src[n] != '\0')
        {
            dst[n] = src[n];
            ++n;
        }
    dst[n] = '\0';
    return dst;
}

// Appends src to the terminated text in dst (maxLen bytes in all), cutting it.
inline char* vst_strncat(char* dst, const char* src, size_t maxLen)
{
    if (dst == nullptr || maxLen == 0)
        return dst;
    size_t n = 0;
    while (n + 1 < maxLen && dst[n] != '\0')
        ++n;
    vst_strncpy(dst + n, src, maxLen - n);
    return dst;
}

static_assert(sizeof(void*) == 8, "this interface is laid out for 64-bit hosts");
static_assert(offsetof(AEffect, dispatcher) == 8, "AEffect layout");
static_assert(offsetof(AEffect, numPrograms) == 40, "AEffect layout");
static_assert(offsetof(AEffect, flags) == 56, "AEffect layout");
static_assert(offsetof(AEffect, resvd1) == 64, "AEffect layout");
static_assert(offsetof(AEffect, initialDelay) == 80, "AEffect layout");
static_assert(offsetof(AEffect, object) == 96, "AEffect layout");
static_assert(offsetof(AEffect, uniqueID) == 112, "AEffect layout");
static_assert(offsetof(AEffect, processReplacing) == 120, "AEffect layout");
static_assert(offsetof(AEffect, future) == 136, "AEffect layout");
static_assert(sizeof(AEffect) == 192, "AEffect layout");
