// The event, time, pin and key records of the VST 2.4 interface, laid out as
// hosts expect them on 64-bit Linux.
#pragma once

#include "vst/aeffect.h"

enum VstEventTypes
{
    kVstMidiType = 1,
    kVstSysExType = 6,
};

// Any event; read `type` before looking further.
struct VstEvent
{
    VstInt32 type;
    VstInt32 byteSize;      // bytes after this field (24 for MIDI)
    VstInt32 deltaFrames;   // sample offset of the event in the coming block
    VstInt32 flags;
    char data[16];
};

struct VstEvents
{
    VstInt32 numEvents;
    VstIntPtr reserved;
    VstEvent* events[2];    // the first of numEvents pointers: use vstEventList
};

// The list holds numEvents pointers though the record declares two: whoever
// sends it allocates the room. Indexing the member past its declared size is
// undefined behaviour (clang's bounds check stops the process on it), so the
// list is read and written through a pointer to its first element.
inline VstEvent* const* vstEventList(const VstEvents& list) { return &list.events[0]; }
inline VstEvent** vstEventList(VstEvents& list) { return &list.events[0]; }

enum VstMidiEventFlags
{
    kVstMidiEventIsRealtime = 1 << 0,
};

struct VstMidiEvent
{
    VstInt32 type;          // kVstMidiType
    VstInt32 byteSize;      // sizeof(VstMidiEvent) - 8
    VstInt32 deltaFrames;
    VstInt32 flags;         // VstMidiEventFlags
    VstInt32 noteLength;
    VstInt32 noteOffset;
    char midiData[4];       // status, data 1, data 2, zero
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

struct VstMidiSysexEvent
{
    VstInt32 type;          // kVstSysExType
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 dumpBytes;
    VstIntPtr resvd1;
    char* sysexDump;
    VstIntPtr resvd2;
};

// What the host tells about its transport (audioMasterGetTime).
struct VstTimeInfo
{
    double samplePos;           // position of the block's first sample
    double sampleRate;
    double nanoSeconds;
    double ppqPos;              // quarter notes since the start
    double tempo;               // beats per minute
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    VstInt32 timeSigNumerator;
    VstInt32 timeSigDenominator;
    VstInt32 smpteOffset;
    VstInt32 smpteFrameRate;
    VstInt32 samplesToNextClock;
    VstInt32 flags;             // VstTimeInfoFlags: which fields are valid
};

enum VstTimeInfoFlags
{
    kVstTransportChanged = 1,
    kVstTransportPlaying = 1 << 1,
    kVstTransportCycleActive = 1 << 2,
    kVstTransportRecording = 1 << 3,
    kVstAutomationWriting = 1 << 6,
    kVstAutomationReading = 1 << 7,
    kVstNanosValid = 1 << 8,
    kVstPpqPosValid = 1 << 9,
    kVstTempoValid = 1 << 10,   // 0x400
    kVstBarsValid = 1 << 11,
    kVstCyclePosValid = 1 << 12,
    kVstTimeSigValid = 1 << 13,
    kVstSmpteValid = 1 << 14,
    kVstClockValid = 1 << 15,
};

enum VstPinPropertiesFlags
{
    kVstPinIsActive = 1 << 0,
    kVstPinIsStereo = 1 << 1,   // this pin and the next form a pair
    kVstPinUseSpeaker = 1 << 2,
};

struct VstPinProperties
{
    char label[kVstMaxLabelLen];
    VstInt32 flags;             // VstPinPropertiesFlags
    VstInt32 arrangementType;
    char shortLabel[kVstMaxShortLabelLen];
    char future[48];
};

enum VstProcessLevels
{
    kVstProcessLevelUnknown = 0,
    kVstProcessLevelUser = 1,
    kVstProcessLevelRealtime = 2,
    kVstProcessLevelPrefetch = 3,
    kVstProcessLevelOffline = 4,
};

// A key the host passes to the editor (effEditKeyDown/Up).
struct VstKeyCode
{
    VstInt32 character;
    unsigned char virt;
    unsigned char modifier;
};

// Window rectangle of an editor (effEditGetRect).
struct ERect
{
    VstInt16 top;
    VstInt16 left;
    VstInt16 bottom;
    VstInt16 right;
};

static_assert(sizeof(VstEvent) == 32, "VstEvent layout");
static_assert(offsetof(VstEvents, events) == 16, "VstEvents layout");
static_assert(sizeof(VstMidiEvent) == 32, "VstMidiEvent layout");
static_assert(offsetof(VstMidiEvent, midiData) == 24, "VstMidiEvent layout");
static_assert(sizeof(VstMidiSysexEvent) == 48, "VstMidiSysexEvent layout");
static_assert(offsetof(VstTimeInfo, tempo) == 32, "VstTimeInfo layout");
static_assert(offsetof(VstTimeInfo, flags) == 84, "VstTimeInfo layout");
static_assert(sizeof(VstTimeInfo) == 88, "VstTimeInfo layout");
static_assert(offsetof(VstPinProperties, flags) == 64, "VstPinProperties layout");
static_assert(sizeof(VstPinProperties) == 128, "VstPinProperties layout");
static_assert(sizeof(ERect) == 8, "ERect layout");
