/*
 * Wraps the bass synth engine as a VST 2 instrument with stereo output and no audio input. The
 * constructor builds the engine, reaches its patch memory and tries to build the editor. Host
 * calls for programs, chunks and sample rate take the engine's recursive mutex. Parameter writes
 * from any thread are published at once in m_fShown and queued in m_fPending with a bit in
 * m_nPendingMask; the audio thread, or any operation holding the mutex, applies and cooks them.
 * MIDI events become engine commands stamped with a frame inside the block, and render try-locks
 * so the audio thread outputs silence instead of waiting.
 */
#include "YP959/YP959.h"

#include "PluginFramework/PatchMemory/zorvparameter.h"
#include "PluginFramework/PatchMemory/zorvpatchmemory.h"
#include "PluginFramework/zorvmemoryguard.h"
#include "PluginFramework/zorvmessages.h"
#include "YP959/yp959editor.h"
#include "macos/macalerts.h"

#include <cstdio>
#include <cstring>
#include <new>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#ifndef YP959_SUPPORT_ADDRESS
#define YP959_SUPPORT_ADDRESS "support@ostravine.example"
#endif

namespace yp959 {

// Points at the last instance createEffectInstance kept; it is reset to null when that function
// refuses an instance.
AudioEffect* effect = nullptr;
// Set by the constructor when the editor cannot be allocated; createEffectInstance zeroes it
// before each construction and checks it afterwards.
int oome = 0;

namespace {

// Packs four characters into 32 bits with the first character in the top byte; the unsigned char
// casts keep characters above 127 from sign-extending into the upper bytes.
constexpr uint32_t fourCC(char a, char b, char c, char d)
{
    return ((uint32_t)(unsigned char)a << 24) | ((uint32_t)(unsigned char)b << 16) |
           ((uint32_t)(unsigned char)c << 8) | (uint32_t)(unsigned char)d;
}

// A null destination is ignored and a null source copies as an empty string, with vst_strncpy
// bounding the copy to nSize.
void copyText(char* strDestination, const char* strSource, size_t nSize)
{
    if (strDestination != nullptr)
        vst_strncpy(strDestination, strSource != nullptr ? strSource : "", nSize);
}

void showInitialisationAlert(int nCode)
{
    char strText[256];
    // snprintf truncates rather than overruns the 256-byte buffer if the message grows.
    std::snprintf(strText, sizeof(strText),
                  "ERROR: Initialisation Failed\n Return Code was %d\nPlease contact " YP959_SUPPORT_ADDRESS, nCode);
    macStopAlertC("Fatal Error!", strText);
}

// Flush-to-zero and denormals-are-zero for the length of a block, restored
// after it, so the recursive filters never run into denormal arithmetic.
#if defined(__SSE__)
class CDenormalGuard
{
public:
    // Saves MXCSR and sets its flush-to-zero (bit 15) and denormals-are-zero (bit 6) flags, 0x8040
    // together; the destructor writes the saved word back when render returns.
    CDenormalGuard() : m_nSaved(_mm_getcsr()) { _mm_setcsr(m_nSaved | 0x8040); }
    ~CDenormalGuard() { _mm_setcsr(m_nSaved); }

private:
    unsigned int m_nSaved;
};
#else
// Elsewhere the filters' alternating offsets keep them out of denormals.
class CDenormalGuard
{
};
#endif

} // namespace

// The order of steps matters: the engine must exist before its patch memory and program 0's
// parameters can be fetched, and publishParameters only runs once those pointers are set.
CZorvZub2::CZorvZub2(audioMasterCallback audioMaster)
    : AudioEffectX(audioMaster, kNumPrograms, kNumParameters), CZorvAudioPluginHost(), m_nPendingMask(0),
      m_bAllNotesOffPending(false), m_nProgram(0), m_nRate(44100), m_ptrSynth(nullptr), m_ptrEditor(nullptr),
      m_ptrPatches(nullptr), m_ptrParameters(nullptr), m_ptrChangedFlags(nullptr), m_bInitialised(false)
{
    m_ptrPatchMemory = nullptr;
    m_bParametersChanged = 0;
    g_initialiseMemoryManager();
    // Without a host callback, pin and identity setup is skipped, but the engine and editor are
    // still built.
    if (audioMaster != nullptr)
    {
        setNumInputs(0);
        setNumOutputs(kNumOutputs);
        canProcessReplacing(true);
        hasVu(false);
        hasClip(false);
        isSynth(true);
        programsAreChunks(true);
        setUniqueID((VstInt32)fourCC('Z', 'v', '1', '3'));
    }
    // Starting rate: initprocess inits the engine at it, and setSampleRate compares the host's
    // rate against it.
    sampleRate = 44100.0f;
    for (int i = 0; i < kNumParameters; ++i)
    {
        // Defaults fill the published values until publishParameters replaces them with program
        // 0's stored values.
        m_fShown[i].store(CZorvZub2Synth::defaultValue(i));
        m_fPending[i].store(0.0f);
    }

    m_ptrSynth = new CZorvZub2Synth(this);
    m_ptrPatches = m_ptrSynth->getPtrPatchMemory();
    m_ptrParameters = m_ptrPatches->getPtrParameters(0);
    // initprocess ends in setProgram, which takes the engine mutex and drains the queue; nothing
    // is pending yet because the mask starts at zero.
    m_bInitialised = initprocess();
    // One zeroed flag per parameter, used only as scratch by processParameterChanges.
    m_ptrChangedFlags = new int[kNumParameters]();
    curProgram = 0;
    m_nProgram.store(0);
    m_ptrParameters = m_ptrPatches->getPtrParameters(0);
    publishParameters();
    updateDisplay();

    // With nothrow, a failed allocation yields null instead of an exception, so the failure
    // reaches createEffectInstance through oome.
    m_ptrEditor = new (std::nothrow) CZorvYP959Editor(this);
    if (m_ptrEditor == nullptr)
        oome = 1;
}

CZorvZub2::~CZorvZub2()
{
    // The editor (deleted by the base) must not reach the plug-in any more;
    // a window the host left open goes first.
    if (m_ptrEditor != nullptr)
    {
        if (m_ptrEditor->isWindowOpen())
            m_ptrEditor->close();
        m_ptrEditor->detach();
    }
    // The engine is deleted only after the editor has been detached; m_ptrChangedFlags came from
    // new[] and needs delete[].
    delete m_ptrSynth;
    m_ptrSynth = nullptr;
    delete[] m_ptrChangedFlags;
    g_freeMemoryCushion();
}

bool CZorvZub2::initprocess()
{
    // Init at sampleRate, then reset at 44100. Any non-zero code from either step shows the alert
    // and returns false, leaving m_nRate and the program as they were. For example, init returning
    // 0 and reset returning 3 reports code 3.
    int nCode = m_ptrSynth->init((int)sampleRate);
    if (nCode == 0)
        nCode = m_ptrSynth->reset(44100);
    if (nCode != 0)
    {
        showInitialisationAlert(nCode);
        return false;
    }
    m_nRate.store(44100);
    // On success the current program is reapplied so the engine holds its patch.
    setProgram(m_nProgram.load());
    return true;
}

void CZorvZub2::setSampleRate(float fSampleRate)
{
    // Rates are compared as truncated integers, so 44100.0 and 44100.7 count as equal and cause no
    // reset, and a rate below 1 truncates to 0 and is ignored.
    const int nNew = (int)fSampleRate;
    const int nCurrent = (int)sampleRate;
    if (nNew != nCurrent && nNew != 0)
    {
        sampleRate = fSampleRate;
        int nCode;
        {
            // The reset runs under the engine mutex; render, which only try-locks, outputs silence
            // meanwhile instead of running mid-reset.
            std::lock_guard<std::recursive_mutex> lock(m_ptrSynth->getMutex());
            nCode = m_ptrSynth->reset(nNew);
        }
        if (nCode != 0)
        {
            // On failure, sampleRate already holds the new value while m_nRate keeps the old one,
            // and the program is not reapplied.
            showInitialisationAlert(nCode);
            return;
        }
        m_nRate.store(nNew);
    }
    setProgram(m_nProgram.load());
}

void CZorvZub2::setBlockSize(VstInt32 nBlockSize)
{
    // Only recorded here; processEvents uses it to clamp event offsets to the block's last frame.
    blockSize = nBlockSize;
}

void CZorvZub2::resume()
{
    // The chunk buffer stays: a host may still hold the pointer from its last
    // getChunk, which it owns until the next one.
    wantEvents(1);
}

// ---------------------------------------------------------------------------
// Programs

void CZorvZub2::setProgram(VstInt32 nProgram)
{
    // The unsigned cast turns negative indices into huge ones, so one comparison rejects values
    // below 0 and at or above kNumPrograms.
    if ((uint32_t)nProgram >= (uint32_t)kNumPrograms)
        return;
    {
        std::lock_guard<std::recursive_mutex> lock(m_ptrSynth->getMutex());
        // Pending writes land on the outgoing program before m_ptrParameters moves, so a knob
        // turned just before the switch does not change the new program.
        applyPendingParameters();
        m_nProgram.store(nProgram);
        curProgram = nProgram;
        m_ptrParameters = m_ptrPatches->getPtrParameters(nProgram);
        m_ptrSynth->setPatch(nProgram);
    }
    updateDisplay();
}

void CZorvZub2::setProgramName(char* strName)
{
    if (strName == nullptr)
        return;
    // A bounded scan: the host's text need not end within our buffer.
    char strBounded[CZorvAudioPluginParameter::kTextBufferSize];
    // At most kMaxText characters are copied and then terminated, so a longer host name is
    // truncated.
    const size_t n = strnlen(strName, CZorvAudioPluginParameter::kMaxText);
    std::memcpy(strBounded, strName, n);
    strBounded[n] = 0;
    {
        // Only the names lock is taken, not the engine mutex, so a rename does not make render
        // output silence.
        std::lock_guard<std::recursive_mutex> names(m_NamesLock);
        m_ptrPatches->getPtrPatch(m_nProgram.load())->setPatchName(strBounded);
    }
    updateDisplay();
}

void CZorvZub2::getProgramName(char* strName)
{
    std::lock_guard<std::recursive_mutex> names(m_NamesLock);
    // Uses the same lock as renames and chunk loads, so the name is not read while one of them
    // rewrites it.
    copyText(strName, m_ptrPatches->getPtrPatch(m_nProgram.load())->getPtrName(), kVstMaxProgNameLen);
}

bool CZorvZub2::getProgramNameIndexed(VstInt32, VstInt32 nIndex, char* strText)
{
    if ((uint32_t)nIndex >= (uint32_t)kNumPrograms)
        return false;
    std::lock_guard<std::recursive_mutex> names(m_NamesLock);
    copyText(strText, m_ptrPatches->getPtrPatch(nIndex)->getPtrName(), kVstMaxProgNameLen);
    return true;
}

bool CZorvZub2::copyProgram(VstInt32 nDestination)
{
    if ((uint32_t)nDestination >= (uint32_t)kNumPrograms)
        return false;
    const int nCurrent = m_nProgram.load();
    // Copying a program onto itself succeeds with nothing to do.
    if (nDestination == nCurrent)
        return true;
    // The engine mutex is taken before the names lock, the same order getChunk and setChunk use
    // wherever both are held. Pending writes are applied first, so the copy includes knob moves
    // not yet cooked.
    std::lock_guard<std::recursive_mutex> lock(m_ptrSynth->getMutex());
    applyPendingParameters();
    std::lock_guard<std::recursive_mutex> names(m_NamesLock);
    // copyPatch gives the destination the current patch's name and its
    // defaults; the values follow so the copy sounds like the program.
    m_ptrPatches->copyPatch(nCurrent, nDestination);
    CZorvAudioPluginParameter** ptrSource = m_ptrPatches->getPtrParameters(nCurrent);
    CZorvAudioPluginParameter** ptrDestination = m_ptrPatches->getPtrParameters(nDestination);
    for (int i = 0; i < kNumParameters; ++i)
        ptrDestination[i]->setFloatParameter(ptrSource[i]->getFloatParameter());
    return true;
}

// ---------------------------------------------------------------------------
// Parameters

void CZorvZub2::setParameter(VstInt32 nIndex, float fValue)
{
    if ((uint32_t)nIndex >= (uint32_t)kNumParameters)
        return;
    // The cleaned value is published at once for getParameter and the editor, while the engine
    // sees it only when the queue is drained.
    fValue = CZorvZub2Synth::cleanValue(nIndex, fValue);
    m_fShown[nIndex].store(fValue);
    // The relaxed store is ordered by the release on the mask, which pairs with the acquire
    // exchange in applyPendingParameters. A second write before the drain overwrites the first, so
    // only the latest value is applied.
    m_fPending[nIndex].store(fValue, std::memory_order_relaxed);
    m_nPendingMask.fetch_or(1u << nIndex, std::memory_order_release);
    if (m_ptrEditor != nullptr)
        m_ptrEditor->setParameter(nIndex, fValue);
}

float CZorvZub2::getParameter(VstInt32 nIndex)
{
    if ((uint32_t)nIndex >= (uint32_t)kNumParameters)
        return 0.0f;
    // Out-of-range indices read as 0.
    return m_fShown[nIndex].load();
}

void CZorvZub2::getParameterLabel(VstInt32 nIndex, char* strLabel)
{
    copyText(strLabel, CZorvZub2Synth::parameterLabel(nIndex), kVstMaxParamStrLen);
}

void CZorvZub2::getParameterName(VstInt32 nIndex, char* strText)
{
    copyText(strText, CZorvZub2Synth::parameterName(nIndex), kVstMaxParamStrLen);
}

void CZorvZub2::getParameterDisplay(VstInt32 nIndex, char* strText)
{
    // Made from the published value: never a text another thread is writing.
    char strDisplay[CZorvAudioPluginParameter::kTextBufferSize] = "";
    // An out-of-range index yields an empty string.
    if ((uint32_t)nIndex < (uint32_t)kNumParameters)
        CZorvZub2Synth::formatDisplay(nIndex, m_fShown[nIndex].load(), m_nRate.load(), strDisplay,
                                      sizeof(strDisplay));
    copyText(strText, strDisplay, kVstMaxParamStrLen);
}

void CZorvZub2::applyPendingParameters()
{
    // The exchange takes every bit set so far and clears the mask in one step; a write that lands
    // afterwards sets its bit again and is picked up next time. For example, writes to 2 and 5
    // give mask 0x24, which applies those two indices, marks them dirty and ends in a single
    // cookParameters call.
    const uint32_t nMask = m_nPendingMask.exchange(0, std::memory_order_acquire);
    if (nMask == 0)
        return;
    for (int i = 0; i < kNumParameters; ++i)
        if (nMask & (1u << i))
        {
            m_ptrParameters[i]->setFloatParameter(m_fPending[i].load(std::memory_order_relaxed));
            m_ptrParameters[i]->setDirty(true);
        }
    m_ptrSynth->cookParameters(false);
}

void CZorvZub2::publishParameters()
{
    // Parameters with a write still pending keep the value setParameter published, so after a
    // program or chunk change the host reads back its latest write rather than the stored value
    // that write is about to replace.
    const uint32_t nPending = m_nPendingMask.load();
    for (int i = 0; i < kNumParameters; ++i)
        if (!(nPending & (1u << i)))
            m_fShown[i].store(m_ptrParameters[i]->getFloatParameter());
}

// ---------------------------------------------------------------------------
// Identity

bool CZorvZub2::getEffectName(char* strName)
{
    copyText(strName, "YP959", kVstMaxEffectNameLen);
    return true;
}

bool CZorvZub2::getVendorString(char* strText)
{
    copyText(strText, "Ostravine", kVstMaxVendorStrLen);
    return true;
}

bool CZorvZub2::getProductString(char* strText)
{
    copyText(strText, "YP959", kVstMaxProductStrLen);
    return true;
}

VstInt32 CZorvZub2::canDo(char* strText)
{
    if (strText == nullptr)
        return -1;
    // Only the two MIDI event capabilities are claimed; any other query, or a null one, answers
    // -1.
    if (std::strcmp(strText, "receiveVstEvents") == 0 || std::strcmp(strText, "receiveVstMidiEvent") == 0)
        return 1;
    return -1;
}

bool CZorvZub2::getOutputProperties(VstInt32 nIndex, VstPinProperties* ptrProperties)
{
    if ((uint32_t)nIndex >= (uint32_t)kNumOutputs || ptrProperties == nullptr)
        return false;
    // Labels count from 1, so output 0 is "YP959 1".
    std::snprintf(ptrProperties->label, sizeof(ptrProperties->label), "YP959 %d", (int)nIndex + 1);
    ptrProperties->flags = kVstPinIsActive | kVstPinIsStereo;
    return true;
}

VstIntPtr CZorvZub2::vendorSpecific(VstInt32 lArg, VstIntPtr lArg2, void*, float fArg)
{
    if (m_ptrEditor == nullptr)
        return 0;
    // Only this one pair of codes is forwarded, with fArg, to the editor's onWheel; any other call
    // returns 0.
    if ((uint32_t)lArg != fourCC('s', 't', 'C', 'A') || (uint32_t)lArg2 != fourCC('W', 'h', 'e', 'e'))
        return 0;
    return m_ptrEditor->onWheel(fArg) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Audio and MIDI

void CZorvZub2::silenceNow()
{
    m_ptrSynth->allNotesOff();
}

template <bool bAccumulate>
void CZorvZub2::render(float** outputs, VstInt32 nFrames)
{
    // Missing buffers or a frame count of zero or less leave the outputs untouched, even in
    // replacing mode.
    if (outputs == nullptr || outputs[0] == nullptr || outputs[1] == nullptr || nFrames <= 0)
        return;
    CDenormalGuard denormals;
    // try_to_lock means the audio thread never waits on a heavy operation. If the lock is busy or
    // queryState returns 0, replacing mode writes zeros and accumulating mode leaves the host's
    // buffer as it is.
    std::unique_lock<std::recursive_mutex> lock(m_ptrSynth->getMutex(), std::try_to_lock);
    if (!lock.owns_lock() || m_ptrSynth->queryState() == 0)
    {
        if (!bAccumulate)
            for (int k = 0; k < kNumOutputs; ++k)
                std::memset(outputs[k], 0, sizeof(float) * (size_t)nFrames);
        return;
    }
    // An all-notes-off that processEvents had to defer because the lock was busy runs here, before
    // parameters and samples.
    if (m_bAllNotesOffPending.exchange(false))
        silenceNow();
    // Applied before the loop, so every sample in the block uses the values written before it
    // began.
    applyPendingParameters();
    float* ptrLeft = outputs[0];
    float* ptrRight = outputs[1];
    for (VstInt32 i = 0; i < nFrames; ++i)
    {
        float l, r;
        m_ptrSynth->generate_synth(i, l, r);
        if (bAccumulate)
        {
            ptrLeft[i] += l;
            ptrRight[i] += r;
        }
        else
        {
            ptrLeft[i] = l;
            ptrRight[i] = r;
        }
    }
    // Commands stamped at or past the block's end run now, not never.
    m_ptrSynth->flushGlobalQueue();
    // Runs while the lock is still held, so cooking dirty parameters cannot overlap a heavy
    // operation.
    processParameterChanges();
}

void CZorvZub2::processReplacing(float**, float** outputs, VstInt32 nFrames)
{
    render<false>(outputs, nFrames);
}

void CZorvZub2::process(float**, float** outputs, VstInt32 nFrames)
{
    render<true>(outputs, nFrames);
}

VstInt32 CZorvZub2::processEvents(VstEvents* ptrEvents)
{
    if (ptrEvents == nullptr)
        return 1;
    // Example: with a block size of 512 the last frame is 511, so a delta of 600 becomes 511 and a
    // negative one becomes 0; an unknown or zero block size puts every event at frame 0.
    const int nLastFrame = blockSize > 0 ? (int)blockSize - 1 : 0;
    for (VstInt32 e = 0; e < ptrEvents->numEvents; ++e)
    {
        const VstEvent* ptrEvent = ptrEvents->events[e];
        if (ptrEvent == nullptr || ptrEvent->type != kVstMidiType)
            continue;
        const VstMidiEvent* ptrMidi = reinterpret_cast<const VstMidiEvent*>(ptrEvent);
        // The channel nibble is dropped, so every channel is handled alike, and both data bytes
        // are masked to 7 bits.
        const int nStatus = (unsigned char)ptrMidi->midiData[0] & 0xF0;
        const int d1 = ptrMidi->midiData[1] & 0x7F;
        const int d2 = ptrMidi->midiData[2] & 0x7F;
        // A time inside the block: a later one would hold back every command
        // behind it.
        const int nOffset = std::clamp((int)ptrMidi->deltaFrames, 0, nLastFrame);

        switch (nStatus)
        {
        case 0x90:
        case 0x80:
            // Notes above kHighestNote are dropped, for note-on and note-off alike.
            if (d1 > kHighestNote)
                break;
            // A note-on with velocity 0 counts as a note-off, as MIDI defines.
            if (nStatus == 0x90 && d2 > 0)
                m_ptrSynth->sendGlobalCommand(kNoteOnCommand, d1, 0.0, d2, nOffset);
            else
                m_ptrSynth->sendGlobalCommand(kNoteOffCommand, d1, 0.0, d2, nOffset);
            break;
        case 0xE0:
            // The two 7-bit bytes form a 14-bit value scaled into [0, 1): the centre, 64 and 0,
            // gives 8192/16384 = 0.5, and 127 and 127 give 16383/16384.
            m_ptrSynth->sendGlobalCommand(kControllerCommand, kPitchBendCommand,
                                          (float)((d2 * 128 + d1) * (1.0 / 16384.0)), 0, nOffset);
            break;
        case 0xC0:
            // Only in-range program numbers are passed on, each scaled by 1/31, so program 0 gives
            // 0 and program 31, when in range, gives 1.0.
            if (d1 < kNumPrograms)
                m_ptrSynth->sendGlobalCommand(kControllerCommand, kProgramChangeCommand, (float)(d1 / 31.0), 0,
                                              nOffset);
            break;
        case 0xB0:
            // Controller 123 is MIDI's all-notes-off.
            if (d1 == 123)
            {
                // At once, outside the sample-accurate queue; when a heavy
                // operation holds the engine, at the start of the next block.
                std::unique_lock<std::recursive_mutex> lock(m_ptrSynth->getMutex(), std::try_to_lock);
                if (lock.owns_lock())
                    silenceNow();
                else
                    m_bAllNotesOffPending.store(true);
                lock.unlock();
                // Editor keys 36 to 48 are released whether the engine was silenced at once or the
                // silence was deferred.
                if (m_ptrEditor != nullptr)
                    for (int k = 36; k <= 48; ++k)
                        m_ptrEditor->noteOff(k);
            }
            else
                m_ptrSynth->sendGlobalCommand(kControllerCommand, kControllerChangeCommand,
                                              (float)(d2 * 0.007874015718698502), d1, nOffset);
            break;
        default:
            break;
        }
    }
    return 1;
}

// From a thread other than the audio thread: through the hand-off.
void CZorvZub2::noteOn(int nNote)
{
    // A fixed velocity of 64 at offset 0.
    m_ptrSynth->postGlobalCommand(kNoteOnCommand, nNote, 0.0, 64, 0);
}

void CZorvZub2::noteOff(int nNote)
{
    m_ptrSynth->postGlobalCommand(kNoteOffCommand, nNote, 0.0, 0, 0);
}

bool CZorvZub2::postNote(int nType, int nNote, int nVelocity)
{
    return m_ptrSynth->postGlobalCommand(nType, nNote, 0.0, nVelocity, 0);
}

// ---------------------------------------------------------------------------
// Chunks

VstInt32 CZorvZub2::getChunk(void** ptrData, bool bIsPreset)
{
    if (ptrData == nullptr)
        return 0;
    uint32_t nSize = 0;
    unsigned char* ptrChunk;
    {
        std::lock_guard<std::recursive_mutex> lock(m_ptrSynth->getMutex());
        // Pending writes are applied first, so the saved chunk matches what the host last set.
        applyPendingParameters();
        std::lock_guard<std::recursive_mutex> names(m_NamesLock);
        ptrChunk = bIsPreset ? m_ptrSynth->savePatch(nSize) : m_ptrSynth->saveBank(nSize);
        // Under the lock: it reads the engine's parameters.
        patchChanged(m_nProgram.load());
    }
    *ptrData = ptrChunk;
    // A null chunk reports size 0, but *ptrData is set to null in that case too.
    return ptrChunk != nullptr ? (VstInt32)nSize : 0;
}

VstInt32 CZorvZub2::setChunk(void* ptrData, VstInt32 nByteSize, bool bIsPreset)
{
    int nResult = 1;
    {
        std::lock_guard<std::recursive_mutex> lock(m_ptrSynth->getMutex());
        // Null or empty data skips the load and returns 1; otherwise the result is the engine's
        // code from loadPatch or loadBank.
        if (ptrData != nullptr && nByteSize > 0)
        {
            applyPendingParameters();
            std::lock_guard<std::recursive_mutex> names(m_NamesLock);
            const unsigned char* p = static_cast<const unsigned char*>(ptrData);
            nResult = bIsPreset ? m_ptrSynth->loadPatch(p, (uint64_t)nByteSize)
                                : m_ptrSynth->loadBank(p, (uint64_t)nByteSize);
        }
        // Whatever the outcome; under the lock, as it reads the engine.
        patchChanged(m_nProgram.load());
    }
    return nResult;
}

// ---------------------------------------------------------------------------
// Host bridge

void CZorvZub2::patchChanged(int nIndex)
{
    // Moves the shell's view to program nIndex without calling the engine's setPatch:
    // m_ptrParameters, m_fShown and the editor follow the patch memory as it stands.
    if ((uint32_t)nIndex >= (uint32_t)kNumPrograms)
        return;
    m_nProgram.store(nIndex);
    curProgram = nIndex;
    m_ptrParameters = m_ptrPatches->getPtrParameters(nIndex);
    publishParameters();
    if (m_ptrEditor != nullptr)
        m_ptrEditor->updateSynthPatch(nIndex);
    updateDisplay();
}

void CZorvZub2::processParameterChanges()
{
    // Runs only after parameterChanged has set the flag. The dirty flags are copied before
    // cookParameters, and that copy, not the flags afterwards, picks which values reach m_fShown
    // and the editor.
    if (m_bParametersChanged != 1)
        return;
    for (int i = 0; i < kNumParameters; ++i)
        m_ptrChangedFlags[i] = m_ptrParameters[i]->getDirty() ? 1 : 0;
    m_ptrSynth->cookParameters(false);
    for (int i = 0; i < kNumParameters; ++i)
    {
        if (m_ptrChangedFlags[i] == 1)
        {
            const float v = m_ptrParameters[i]->getFloatParameter();
            m_fShown[i].store(v);
            if (m_ptrEditor != nullptr)
                m_ptrEditor->setParameter(i, v);
        }
        m_ptrChangedFlags[i] = 0;
    }
    m_bParametersChanged = 0;
    updateDisplay();
}

void CZorvZub2::midiMessageReceived(int nChannel, int nCode, int nData1, int nData2, double fValue)
{
    if (m_ptrEditor != nullptr)
        m_ptrEditor->midiMessageReceived(nChannel, nCode, nData1, nData2, fValue);
}

void CZorvZub2::getGuiState(bool& bLinearKnobs, bool& bToolTips)
{
    if (m_ptrEditor != nullptr)
        m_ptrEditor->getGuiState(bLinearKnobs, bToolTips);
}

void CZorvZub2::setGuiState(bool bLinearKnobs, bool bToolTips)
{
    if (m_ptrEditor != nullptr)
        m_ptrEditor->setGuiState(bLinearKnobs, bToolTips);
}

// ---------------------------------------------------------------------------
// Entry

AEffect* createEffectInstance(audioMasterCallback audioMaster)
{
    if (audioMaster == nullptr)
        return nullptr;
    // A host that reports version 0 is refused before anything is built.
    if (audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    // Decided per instance: one failed editor does not refuse later ones.
    oome = 0;
    CZorvZub2* ptrPlugin = nullptr;
    try
    {
        ptrPlugin = new CZorvZub2(audioMaster);
    }
    catch (...)
    {
        return nullptr; // nothing may leave the entry
    }
    effect = ptrPlugin;
    // Without an editor, the instance is deleted and the host gets null; effect is cleared so it
    // does not point at the freed object.
    if (oome)
    {
        delete ptrPlugin;
        effect = nullptr;
        return nullptr;
    }
    return ptrPlugin->getAeffect();
}

} // namespace yp959
