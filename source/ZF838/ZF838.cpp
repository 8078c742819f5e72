/*
 * Connects a VST 2 host to the drum engine. The constructor builds the engine, the editor and the
 * patch memory, then initprocess prepares the engine for the current rate, and
 * createEffectInstance refuses any instance where either step failed. Parameter writes, program
 * changes, rate changes and rendering all go through the engine's recursive mutex. On the audio
 * thread that mutex is only ever tried, so a busy engine gives a silent block or queued writes
 * rather than a wait. MIDI events become timestamped engine commands or parameter writes, and the
 * kit travels to and from the host as a single chunk.
 */
#include "ZF838/ZF838.h"

#include "ZF838/zf838editor.h"
#include "PluginFramework/PatchMemory/zorvparameter.h"
#include "PluginFramework/PatchMemory/zorvpatchmemory.h"
#include "PluginFramework/zorvmemoryguard.h"
#include "PluginFramework/zorvmessages.h"
#include "macos/macalerts.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#ifndef ZF838_SUPPORT_ADDRESS
#define ZF838_SUPPORT_ADDRESS "support@ostravine.example"
#endif

namespace zf838 {

AudioEffect* effect = nullptr;
int oome = 0;

namespace {

// getOutputProperties numbers these pins from 1 and flags only pins 0 and 1 as stereo.
constexpr int kNumOutputs = 6;

// Plain bounded copy into a host buffer (never used as a format).
void copyText(char* strDestination, const char* strSource, size_t nSize)
{
    vst_strncpy(strDestination, strSource, nSize);
}

} // namespace

CZorvZF838::CZorvZF838(audioMasterCallback audioMaster)
    : AudioEffectX(audioMaster, 1, kNumParameters), CZorvAudioPluginHost(), m_ptrOutputs{}, m_fFrame{},
      m_ptrSynth(nullptr), m_ptrEditor(nullptr), m_ptrParameters(nullptr), m_ptrChangedFlags(nullptr),
      m_bInitialised(false), m_AudioThread(std::thread::id()), m_Deferred{}, m_nDeferred(0),
      m_bDeferredAllNotesOff(false)
{
    // Runs before the engine and editor below are allocated; the destructor's first step is
    // g_freeMemoryCushion.
    g_initialiseMemoryManager();
    // Without a host callback the pin and identity setup is skipped, but the engine, editor and
    // patch are still built, so the object stays usable.
    if (audioMaster != nullptr)
    {
        setNumInputs(0);
        setNumOutputs(kNumOutputs);
        canProcessReplacing(true);
        hasVu(false);
        hasClip(false);
        isSynth(true);
        programsAreChunks(true);
        setUniqueID(('Z' << 24) | ('v' << 16) | ('P' << 8) | '7');
    }
    // A default rate, so that initprocess below has a rate before the host ever calls
    // setSampleRate.
    sampleRate = 44100.0f;

    m_ptrSynth = new CZorvZF838synth(this);
    m_ptrPatchMemory = m_ptrSynth->getPatchMemory();

    m_ptrEditor = CZorvZF838editor::create(this);
    // A missing editor only sets oome, and createEffectInstance refuses the instance because of
    // it; the null pointer is still passed to setEditor and the synth.
    if (m_ptrEditor == nullptr)
        oome = 1;
    else
        m_ptrEditor->setSynth(m_ptrSynth);
    setEditor(m_ptrEditor);
    m_ptrSynth->setPtrEditor(m_ptrEditor);

    // Needs the synth created above; a failure leaves m_bInitialised false, which
    // createEffectInstance turns into a refusal.
    m_bInitialised = initprocess();

    // One flag per parameter, zeroed here; processParameterChanges fills and clears it on each
    // pass.
    m_ptrChangedFlags = new int[kNumParameters];
    std::memset(m_ptrChangedFlags, 0, sizeof(int) * kNumParameters);
    curProgram = 0;
    // Every parameter call below indexes this array without checking the pointer, so it must be
    // set before any host call arrives.
    m_ptrParameters = m_ptrPatchMemory->getPtrParameters(0);
    // Select the kit patch and cook it, so that a new instance sounds with
    // its defaults (master gain, envelope times) before any parameter moves.
    m_ptrSynth->setPatch(0);
    m_ptrSynth->cookParameters(true);
    updateDisplay();
}

CZorvZF838::~CZorvZF838()
{
    g_freeMemoryCushion();
    // The editor is detached before the engine is deleted, so the editor, which the base class
    // deletes later, holds no pointer to a freed engine.
    if (m_ptrEditor != nullptr)
        m_ptrEditor->setSynth(nullptr);
    delete m_ptrSynth;
    m_ptrSynth = nullptr;
    delete[] m_ptrChangedFlags;
    // The AudioEffect base deletes the editor.
}

bool CZorvZF838::initprocess()
{
    const int nRate = (int)sampleRate;
    // reset runs only when init returned 0. For example, if init returns 3, reset is skipped and
    // the alert shows "Return Code was 3".
    int nCode = m_ptrSynth->init(nRate);
    if (nCode == 0)
        nCode = m_ptrSynth->reset(nRate);
    if (nCode != 0)
    {
        char strText[256];
        std::snprintf(strText, sizeof(strText),
                      "ERROR: Initialisation Failed\n Return Code was %d\nPlease contact " ZF838_SUPPORT_ADDRESS,
                      nCode);
        macStopAlertC("Fatal Error!", strText);
        return false;
    }
    return true;
}

void CZorvZF838::setSampleRate(float fSampleRate)
{
    // Rates are compared as whole numbers: 44100.0 and 44100.5 count as the same rate, and a rate
    // of zero or below is ignored.
    const int nNew = (int)fSampleRate;
    const int nCurrent = (int)sampleRate;
    if (nNew != nCurrent && nNew > 0)
    {
        std::lock_guard<std::recursive_mutex> lock(m_ptrSynth->getMutex());
        // On failure, sampleRate keeps the old value and the early return also skips setProgram.
        if (m_ptrSynth->reset(nNew) != 0)
        {
            // The engine keeps running at its old rate.
            macStopAlertC("Fatal Error!", "ERROR: This sample rate cannot be supported!");
            return;
        }
        sampleRate = fSampleRate;
        // Times are cooked into sample counts: cook them again at the new rate.
        m_ptrSynth->cookParameters(true);
    }
    // This runs even when the rate did not change, so every call stops all notes and frees kit
    // data through setProgram.
    setProgram(curProgram);
}

void CZorvZF838::setBlockSize(VstInt32 nBlockSize)
{
    blockSize = nBlockSize;
}

void CZorvZF838::suspend() {}

void CZorvZF838::resume()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_ptrSynth->getMutex());
        m_ptrSynth->freeKitData();
    }
    wantEvents(1);
}

void CZorvZF838::setProgram(VstInt32 nProgram)
{
    // There is one program, the kit; any other number is ignored.
    if (nProgram < 0 || nProgram >= m_ptrPatchMemory->getNumPatches())
        return;
    {
        std::lock_guard<std::recursive_mutex> lock(m_ptrSynth->getMutex());
        // Notes are stopped and the parameter pointer is swapped under one lock, so a render that
        // tries the lock cannot fall between these steps.
        m_ptrSynth->allNotesOff();
        curProgram = nProgram;
        m_ptrParameters = m_ptrPatchMemory->getPtrParameters(nProgram);
        m_ptrSynth->setPatch(nProgram);
        m_ptrSynth->freeKitData();
    }
    updateDisplay();
}

void CZorvZF838::setProgramName(char* strName)
{
    if (strName == nullptr)
        return;
    char strBounded[CZorvAudioPluginParameter::kTextBufferSize];
    // A host name longer than kTextBufferSize is cut short here before it reaches the patch.
    copyText(strBounded, strName, sizeof(strBounded));
    m_ptrPatchMemory->getPtrPatch(curProgram)->setPatchName(strBounded);
    updateDisplay();
}

void CZorvZF838::getProgramName(char* strName)
{
    char strFull[CZorvAudioPluginParameter::kTextBufferSize];
    m_ptrPatchMemory->getPtrPatch(curProgram)->getPatchName(strFull);
    // The stored name can be longer than the host's field; it is cut to kVstMaxProgNameLen.
    copyText(strName, strFull, kVstMaxProgNameLen);
}

bool CZorvZF838::getProgramNameIndexed(VstInt32, VstInt32 nIndex, char* strText)
{
    // Only index 0 has a name, and the category is ignored.
    if (nIndex != 0)
        return false;
    char strFull[CZorvAudioPluginParameter::kTextBufferSize];
    m_ptrPatchMemory->getPtrPatch(0)->getPatchName(strFull);
    copyText(strText, strFull, kVstMaxProgNameLen);
    return true;
}

bool CZorvZF838::copyProgram(VstInt32 nDestination)
{
    // The only program is the current one: copying it onto itself changes
    // nothing.
    return nDestination == 0;
}

float CZorvZF838::cleanValue(float fValue, float fDefault)
{
    // NaN is the only value unequal to itself, so it falls back to the default. The range is then
    // clamped, so 1.5 gives 1.0 and -0.2 gives 0.0.
    if (fValue != fValue)
        return fDefault;
    if (fValue < 0.0f)
        return 0.0f;
    if (fValue > 1.0f)
        return 1.0f;
    return fValue;
}

void CZorvZF838::writeParameter(int nIndex, float fValue)
{
    // Indexes without a range check and cooks the engine, so callers must pass 0..kNumParameters-1
    // and must hold the engine mutex (setParameter and render both do).
    CZorvAudioPluginParameter* ptrParam = m_ptrParameters[nIndex];
    ptrParam->setFloatParameter(fValue);
    ptrParam->setDirty(true);
    m_ptrSynth->cookParameters(false);
}

void CZorvZF838::setParameter(VstInt32 nIndex, float fValue)
{
    if (nIndex < 0 || nIndex >= kNumParameters)
        return;
    // The fallback for NaN is the default of this parameter.
    fValue = cleanValue(fValue, m_ptrParameters[nIndex]->getDefaultValue());
    std::recursive_mutex& mutex = m_ptrSynth->getMutex();
    if (onAudioThread())
    {
        // Never wait on the audio thread: when a load holds the engine the
        // write is applied at the start of the next block.
        std::unique_lock<std::recursive_mutex> lock(mutex, std::try_to_lock);
        if (lock.owns_lock())
            writeParameter(nIndex, fValue);
        else if (m_nDeferred < kMaxDeferred)
            m_Deferred[m_nDeferred++] = DeferredWrite{nIndex, fValue};
    }
    else
    {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        writeParameter(nIndex, fValue);
    }
    // The editor gets the value on every path, including a deferred write or one not queued.
    if (m_ptrEditor != nullptr)
        m_ptrEditor->setParameter(nIndex, fValue);
}

void CZorvZF838::applyDeferred()
{
    // Called only from render with the lock held. The deferred all-notes-off runs before the
    // queued writes, then the count is reset, so each write is applied once.
    if (m_bDeferredAllNotesOff)
    {
        m_ptrSynth->allNotesOff();
        m_bDeferredAllNotesOff = false;
    }
    for (int i = 0; i < m_nDeferred; ++i)
        writeParameter(m_Deferred[i].nIndex, m_Deferred[i].fValue);
    m_nDeferred = 0;
}

float CZorvZF838::getParameter(VstInt32 nIndex)
{
    if (nIndex < 0 || nIndex >= kNumParameters)
        return 0.0f;
    return m_ptrParameters[nIndex]->getFloatParameter();
}

void CZorvZF838::getParameterLabel(VstInt32 nIndex, char* strLabel)
{
    // An index out of range gives an empty string rather than an error.
    copyText(strLabel, (nIndex >= 0 && nIndex < kNumParameters) ? m_ptrParameters[nIndex]->getPtrLabel() : "",
             kVstMaxParamStrLen);
}

void CZorvZF838::getParameterDisplay(VstInt32 nIndex, char* strText)
{
    copyText(strText, (nIndex >= 0 && nIndex < kNumParameters) ? m_ptrParameters[nIndex]->getPtrDisplay() : "",
             kVstMaxParamStrLen);
}

void CZorvZF838::getParameterName(VstInt32 nIndex, char* strText)
{
    copyText(strText, (nIndex >= 0 && nIndex < kNumParameters) ? m_ptrParameters[nIndex]->getPtrName() : "",
             kVstMaxParamStrLen);
}

bool CZorvZF838::getEffectName(char* strName)
{
    copyText(strName, "ZF838", kVstMaxEffectNameLen);
    return true;
}

bool CZorvZF838::getVendorString(char* strText)
{
    copyText(strText, "Ostravine", kVstMaxVendorStrLen);
    return true;
}

bool CZorvZF838::getProductString(char* strText)
{
    copyText(strText, "ZF838", kVstMaxProductStrLen);
    return true;
}

VstInt32 CZorvZF838::canDo(char* strText)
{
    if (strText == nullptr)
        return -1;
    // Only the two MIDI receive capabilities are answered with 1; every other query, including
    // null, gets -1.
    if (std::strcmp(strText, "receiveVstEvents") == 0 || std::strcmp(strText, "receiveVstMidiEvent") == 0)
        return 1;
    return -1;
}

bool CZorvZF838::getOutputProperties(VstInt32 nIndex, VstPinProperties* ptrProperties)
{
    // The unsigned cast rejects negative indices in the same comparison: -1 becomes 4294967295.
    if ((uint32_t)nIndex >= (uint32_t)kNumOutputs || ptrProperties == nullptr)
        return false;
    std::snprintf(ptrProperties->label, sizeof(ptrProperties->label), "ZF838 %d", (int)nIndex + 1);
    ptrProperties->flags = kVstPinIsActive | (nIndex < 2 ? kVstPinIsStereo : 0);
    return true;
}

// ---------------------------------------------------------------------------
// Audio, MIDI, chunks

template <bool bAccumulate>
void CZorvZF838::render(float** outputs, VstInt32 nFrames)
{
    // Records the calling thread, so that setParameter and processEvents called on it use only
    // try-locks.
    markAudioThread();
    if (outputs == nullptr)
        return;
    // The pointers are copied before the lock attempt, so that the silence branch can use them;
    // null channels are skipped everywhere.
    for (int k = 0; k < kNumOutputs; ++k)
        m_ptrOutputs[k] = outputs[k];

    std::unique_lock<std::recursive_mutex> lock(m_ptrSynth->getMutex(), std::try_to_lock);
    // A block is skipped when the lock is taken or when queryState is 0.
    if (!lock.owns_lock() || m_ptrSynth->queryState() == 0)
    {
        // Busy or not ready: silence (processReplacing), or leave the outputs
        // as they are (process).
        if (!bAccumulate)
            for (int k = 0; k < kNumOutputs; ++k)
                if (m_ptrOutputs[k] != nullptr)
                    for (VstInt32 i = 0; i < nFrames; ++i)
                        m_ptrOutputs[k][i] = 0.0f;
        return;
    }
    // Deferred writes are applied before the first sample, so they take effect in this block.
    applyDeferred();
    for (VstInt32 i = 0; i < nFrames; ++i)
    {
        // Cleared before each call, so nothing from the previous sample is left in the frame.
        for (int k = 0; k < kNumOutputs; ++k)
            m_fFrame[k] = 0.0;
        m_ptrSynth->generate_synth(i, m_fFrame);
        for (int k = 0; k < kNumOutputs; ++k)
        {
            if (m_ptrOutputs[k] == nullptr)
                continue;
            if (bAccumulate)
                m_ptrOutputs[k][i] += (float)m_fFrame[k];
            else
                m_ptrOutputs[k][i] = (float)m_fFrame[k];
        }
    }
    // Notes stamped at or past the block's end must not wait for a block
    // that never reaches their offset.
    if (nFrames > 0)
        m_ptrSynth->flushGlobalQueue();
    // Still under the lock: parameter changes reported during the block are cooked after its
    // samples.
    processParameterChanges();
}

void CZorvZF838::processReplacing(float**, float** outputs, VstInt32 nFrames)
{
    render<false>(outputs, nFrames);
}

void CZorvZF838::process(float**, float** outputs, VstInt32 nFrames)
{
    render<true>(outputs, nFrames);
}

VstInt32 CZorvZF838::processEvents(VstEvents* ptrEvents)
{
    markAudioThread();
    if (ptrEvents == nullptr)
        return 1;
    for (VstInt32 e = 0; e < ptrEvents->numEvents; ++e)
    {
        const VstEvent* ptrEvent = ptrEvents->events[e];
        if (ptrEvent == nullptr || ptrEvent->type != kVstMidiType)
            continue;
        const VstMidiEvent* ptrMidi = reinterpret_cast<const VstMidiEvent*>(ptrEvent);
        // The status nibble and channel come from byte 0, and both data bytes are masked to 7
        // bits.
        const int nStatus = (unsigned char)ptrMidi->midiData[0] & 0xF0;
        const int nChannel = (unsigned char)ptrMidi->midiData[0] & 0x0F;
        const int d1 = ptrMidi->midiData[1] & 0x7F;
        const int d2 = ptrMidi->midiData[2] & 0x7F;
        // A negative delta is clamped to 0, so the event plays at the start of the block.
        const int nDelta = ptrMidi->deltaFrames < 0 ? 0 : ptrMidi->deltaFrames;

        // Note-on with velocity 0 falls to the next branch and acts as note-off, so 0x90 60 0 ends
        // note 60.
        if (nStatus == 0x90 && d2 > 0)
        {
            m_ptrSynth->sendGlobalCommand(kNoteOnCommand, d1, 0.0, d2, nDelta);
            if (m_ptrEditor != nullptr)
                m_ptrEditor->midiMessageReceived(0, kNoteOnMessage, d1, d2, 0.0);
        }
        else if (nStatus == 0x80 || nStatus == 0x90)
        {
            m_ptrSynth->sendGlobalCommand(kNoteOffCommand, d1, 0.0, d2, nDelta);
            midiMessageReceived(0, kNoteOffMessage, d1, d2, 0.0);
        }
        else if (nStatus == 0xB0)
        {
            // Single precision throughout, so that 127 gives exactly 1.0.
            const float v = (float)d2 * (float)(1.0 / 127.0);
            // CC 7 sets master volume and CC 123 stops all notes. CC 75..100 map to a pad's
            // parameters by channel: on channel 2, CC 80 writes index 2*kParamsPerPad+5, and
            // setParameter drops any index past kNumParameters.
            if (d1 == 7)
            {
                setParameter(kMasterVol, v);
            }
            else if (d1 == 123)
            {
                // Only tried, since this can run on the audio thread; if the lock is busy, the
                // next rendered block stops the notes.
                std::unique_lock<std::recursive_mutex> lock(m_ptrSynth->getMutex(), std::try_to_lock);
                if (lock.owns_lock())
                    m_ptrSynth->allNotesOff();
                else
                    m_bDeferredAllNotesOff = true;
                // Released before the editor is told, so the editor's handling does not run under
                // the engine lock.
                lock.unlock();
                midiMessageReceived(0, kAllNotesOffController, 0, 0, 0.0);
            }
            else if (d1 >= 75 && d1 <= 100)
            {
                setParameter(nChannel * kParamsPerPad + (d1 - 75), v);
            }
        }
    }
    return 1;
}

VstInt32 CZorvZF838::getChunk(void** ptrData, bool)
{
    if (ptrData == nullptr)
        return 0;
    uint32_t nSize = 0;
    unsigned char* ptrBlock = m_ptrSynth->saveKitData(nSize);
    *ptrData = ptrBlock;
    // A null block is reported to the host as zero bytes.
    return ptrBlock != nullptr ? (VstInt32)nSize : 0;
}

VstInt32 CZorvZF838::setChunk(void* ptrData, VstInt32 nByteSize, bool)
{
    // A null or empty chunk is rejected without touching the engine.
    if (ptrData == nullptr || nByteSize <= 0)
        return kErrEngine;
    const int nResult = m_ptrSynth->loadKitData(static_cast<const unsigned char*>(ptrData), (uint64_t)nByteSize);
    // The display is refreshed only on success; any non-zero engine result is passed on to the
    // host.
    if (nResult == 0)
        updateDisplay();
    return nResult;
}

// ---------------------------------------------------------------------------
// Host bridge

void CZorvZF838::processParameterChanges()
{
    // Runs only after parameterChanged has set the flag.
    if (m_bParametersChanged != 1)
        return;
    // The dirty flags are taken before cookParameters runs, so the editor is told about the
    // parameters that were dirty at that point.
    for (int i = 0; i < kNumParameters; ++i)
        m_ptrChangedFlags[i] = m_ptrParameters[i]->getDirty() ? 1 : 0;
    m_ptrSynth->cookParameters(false);
    for (int i = 0; i < kNumParameters; ++i)
    {
        if (m_ptrChangedFlags[i] == 1 && m_ptrEditor != nullptr)
            m_ptrEditor->setParameter(i, m_ptrParameters[i]->getFloatParameter());
        // Each flag is cleared, so the next pass starts from zero.
        m_ptrChangedFlags[i] = 0;
    }
    m_bParametersChanged = 0;
    updateDisplay();
}

void CZorvZF838::midiMessageReceived(int nChannel, int nCode, int nData1, int nData2, double fValue)
{
    if (m_ptrEditor != nullptr)
        m_ptrEditor->midiMessageReceived(nChannel, nCode, nData1, nData2, fValue);
}

int CZorvZF838::getCurrentEditTimbre()
{
    // -1 when there is no editor.
    return m_ptrEditor != nullptr ? m_ptrEditor->getCurrentEditTimbre() : -1;
}

// ---------------------------------------------------------------------------
// Entry

AEffect* createEffectInstance(audioMasterCallback audioMaster)
{
    if (audioMaster == nullptr)
        return nullptr;
    // A host that answers 0 to the version query gets no plug-in.
    if (audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    // One failed editor must not refuse every later instance of the process.
    oome = 0;
    CZorvZF838* ptrPlugin = nullptr;
    try
    {
        // Any exception from construction is caught below, so none leaves the entry.
        ptrPlugin = new CZorvZF838(audioMaster);
    }
    catch (...)
    {
        // No exception may leave the entry: the host gets no plug-in.
        return nullptr;
    }
    effect = ptrPlugin;
    // An instance whose tables could not be built has shown "Fatal Error!"
    // already; handing it to the host would give a plug-in whose every call
    // must be refused, so the host gets none.
    if (oome || !ptrPlugin->isInitialised())
    {
        // Deleting runs the destructor; effect is cleared so it does not point at the freed
        // instance.
        delete ptrPlugin;
        effect = nullptr;
        return nullptr;
    }
    return ptrPlugin->getAeffect();
}

} // namespace zf838
