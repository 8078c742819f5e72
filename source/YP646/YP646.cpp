/*
 * Implements a VST 2 instrument that wraps the m_Synth engine with two outputs and no inputs.
 * Parameter values live per program in m_ptrPrograms. setParameter only stores a value and marks
 * it pending, and render applies pending values under m_EngineLock at the start of the next block,
 * in storage-slot order. Program and sample-rate changes take the same lock and reapply the whole
 * program, while render only tries the lock and outputs silence when it is busy. MIDI events
 * become delta-timed global commands, and controllers are mapped to parameters through the same
 * pending path. Program names are guarded separately by m_NameLock.
 */
#include "YP646/YP646.h"

#include "YP646/YP646editor.h"

#include <cstdio>
#include <cstring>
#include <new>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
// Defined only where MXCSR is available; elsewhere CDenormalGuard has no members and does nothing.
#define YP646_HAS_MXCSR 1
#endif

namespace yp646 {

AudioEffect* effect = nullptr;
// createEffectInstance clears oome and sets it to 1 when an instance ends up without an editor,
// which makes it delete that instance.
int oome = 0;

namespace {

// Used both for setNumOutputs and as the range limit in getOutputProperties.
constexpr int kNumOutputs = 2;

// Denormal numbers in the decaying biquads and integrators cost far more
// than they are worth: flush them to zero for the render, then restore the
// host's setting.
class CDenormalGuard
{
public:
#ifdef YP646_HAS_MXCSR
    // 0x8040 sets the flush-to-zero and denormals-are-zero bits on top of the saved value; the
    // destructor restores the saved value when the guard leaves scope.
    CDenormalGuard() : m_nSaved(_mm_getcsr()) { _mm_setcsr(m_nSaved | 0x8040); }
    ~CDenormalGuard() { _mm_setcsr(m_nSaved); }

private:
    unsigned int m_nSaved;
#endif
};

} // namespace

CZorvYP646::CZorvYP646(audioMasterCallback audioMaster)
    : AudioEffectX(audioMaster, kNumPrograms, kNumParameters), m_nPendingWrites(0), m_bPendingAllNotesOff(false),
      m_ptrPrograms(nullptr), m_nCurrentProgram(0), m_fRate(44100.0f), m_nBlockSize(1024), m_ptrEditor(nullptr)
{
    // If this allocation fails, m_ptrPrograms stays null, initprocess is skipped, and the
    // parameter and program methods return early.
    m_ptrPrograms = new (std::nothrow) CZorvYP646Program[kNumPrograms];
    if (audioMaster != nullptr)
    {
        setNumInputs(0);
        setNumOutputs(kNumOutputs);
        canProcessReplacing(true);
        hasVu(false);
        hasClip(false);
        isSynth(true);
        setUniqueID(('Z' << 24) | ('v' << 16) | ('P' << 8) | '8');
    }
    programsAreChunks(false);
    sampleRate = 44100.0f;
    m_fRate.store(44100.0f);
    // Both sampleRate and m_fRate start at 44100 and are kept in step later by setSampleRate.
    if (m_ptrPrograms != nullptr)
        initprocess();
    // If create returns null, no editor is set, and createEffectInstance then refuses the
    // instance.
    m_ptrEditor = CZorvYP646Editor::create(this);
    if (m_ptrEditor != nullptr)
        setEditor(m_ptrEditor);
}

CZorvYP646::~CZorvYP646()
{
    delete[] m_ptrPrograms;
    m_ptrPrograms = nullptr;
    // The AudioEffect base deletes the editor.
}

bool CZorvYP646::initprocess()
{
    std::lock_guard<std::mutex> lock(m_EngineLock);
    // The rate is truncated, so 44100.5 becomes 44100.
    const int nRate = (int)sampleRate;
    int nCode = m_Synth.init(nRate);
    // init and then reset run with the same rate; any nonzero code returns false without applying
    // a program.
    if (nCode == 0)
        nCode = m_Synth.reset(nRate);
    if (nCode != 0)
        return false;
    // applyProgramLocked expects m_EngineLock to be held, as it is here.
    applyProgramLocked(m_nCurrentProgram.load());
    return true;
}

//------------------------------------------------------------------------------
// Parameters and programs

void CZorvYP646::setParameter(VstInt32 nIndex, float fValue)
{
    if (nIndex < 0 || nIndex >= kNumParameters || m_ptrPrograms == nullptr)
        return;
    // The value is cleaned before it is stored, so the program, the editor and the later engine
    // write all see the same value.
    fValue = cleanValue(nIndex, fValue);
    m_ptrPrograms[m_nCurrentProgram.load()].setValue(nIndex, fValue);
    // The engine is not touched here; the index is marked for the next render to apply under the
    // engine lock.
    markPending(nIndex);
    if (m_ptrEditor != nullptr)
        m_ptrEditor->setParameter(nIndex, fValue);
}

float CZorvYP646::getParameter(VstInt32 nIndex)
{
    if (nIndex < 0 || nIndex >= kNumParameters || m_ptrPrograms == nullptr)
        return 0.0f;
    return m_ptrPrograms[m_nCurrentProgram.load()].getValue(nIndex);
}

void CZorvYP646::applyParameter(int nIndex)
{
    // The value is read back from the current program at application time, so it applies whatever
    // is stored then. nIndex is not range-checked here.
    const float fValue = m_ptrPrograms[m_nCurrentProgram.load()].getValue(nIndex);
    m_EngineValues.apply(m_Synth, nIndex, fValue, currentRate());
}

void CZorvYP646::applyProgramLocked(int nProgram)
{
    if (m_ptrPrograms == nullptr)
        return;
    // Notes are silenced and engine values cleared so nothing from the previous program survives
    // the full reapply below.
    m_Synth.allNotesOff();
    m_EngineValues.clear();
    m_nCurrentProgram.store(nProgram);
    curProgram = nProgram;
    // Pending writes are dropped because every parameter is reapplied in the loop below.
    m_nPendingWrites.store(0);
    // Storage order (16 after 17): a pair's first member goes alone, the
    // second then sends the sum.
    for (int s = 0; s < kNumParameters; ++s)
        applyParameter(parameterOfSlot(s));
    // The editor is refreshed with every stored value of the new program.
    if (m_ptrEditor != nullptr)
        for (int i = 0; i < kNumParameters; ++i)
            m_ptrEditor->setParameter(i, getParameter(i));
}

void CZorvYP646::setProgram(VstInt32 nProgram)
{
    // Out-of-range program numbers are ignored before the lock is taken.
    if (nProgram < 0 || nProgram >= kNumPrograms)
        return;
    std::lock_guard<std::mutex> lock(m_EngineLock);
    applyProgramLocked(nProgram);
}

void CZorvYP646::setProgramName(char* strName)
{
    if (strName == nullptr || m_ptrPrograms == nullptr)
        return;
    std::lock_guard<std::mutex> lock(m_NameLock);
    // The name is truncated to kProgramNameSize.
    vst_strncpy(m_ptrPrograms[m_nCurrentProgram.load()].name, strName, kProgramNameSize);
}

void CZorvYP646::getProgramName(char* strName)
{
    if (strName == nullptr || m_ptrPrograms == nullptr)
        return;
    std::lock_guard<std::mutex> lock(m_NameLock);
    vst_strncpy(strName, m_ptrPrograms[m_nCurrentProgram.load()].name, kVstMaxProgNameLen);
}

bool CZorvYP646::getProgramNameIndexed(VstInt32, VstInt32 nIndex, char* strText)
{
    if (nIndex < 0 || nIndex >= kNumPrograms || strText == nullptr || m_ptrPrograms == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(m_NameLock);
    vst_strncpy(strText, m_ptrPrograms[nIndex].name, kVstMaxProgNameLen);
    return true;
}

bool CZorvYP646::copyProgram(VstInt32 nDestination)
{
    if (nDestination < 0 || nDestination >= kNumPrograms || m_ptrPrograms == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(m_NameLock);
    const int nCurrent = m_nCurrentProgram.load();
    // Copying the current program onto itself is skipped but still reports success.
    if (nDestination != nCurrent)
        m_ptrPrograms[nDestination].copyFrom(m_ptrPrograms[nCurrent]);
    return true;
}

void CZorvYP646::getParameterLabel(VstInt32 nIndex, char* strLabel)
{
    if (strLabel == nullptr)
        return;
    // An out-of-range index gets a blank label.
    vst_strncpy(strLabel, (nIndex >= 0 && nIndex < kNumParameters) ? parameterInfo(nIndex).label : "        ",
                kVstMaxParamStrLen);
}

void CZorvYP646::getParameterDisplay(VstInt32 nIndex, char* strText)
{
    if (strText == nullptr)
        return;
    // Cleared first, so every early return leaves an empty string.
    strText[0] = '\0';
    if (nIndex < 0 || nIndex >= kNumParameters || m_ptrPrograms == nullptr)
        return;
    const float fRate = currentRate();
    // The display shows the engine value computed from the stored value at the current rate, not
    // the raw stored value.
    formatDisplay(nIndex, computeEngineValue(nIndex, getParameter(nIndex), fRate), fRate, strText,
                  kVstMaxParamStrLen);
}

void CZorvYP646::getParameterName(VstInt32 nIndex, char* strText)
{
    if (strText == nullptr || nIndex < 0 || nIndex >= kNumParameters)
        return;
    vst_strncpy(strText, parameterInfo(nIndex).name, kVstMaxParamStrLen);
}

//------------------------------------------------------------------------------
// Set-up

void CZorvYP646::setSampleRate(float fSampleRate)
{
    // Rates are compared as integers, so 44100.0 and 44100.4 count as no change, and a rate of 0
    // is never stored.
    const int nNew = (int)fSampleRate;
    const int nCurrent = (int)sampleRate;
    std::lock_guard<std::mutex> lock(m_EngineLock);
    if (nNew != nCurrent && nNew != 0)
    {
        sampleRate = fSampleRate;
        m_fRate.store(fSampleRate);
        // A refused rate leaves the engine silent (never playing on with the
        // previous rate's settings) until a supported rate is set.
        if (m_Synth.reset(nNew) != 0)
            return;
    }
    else if (m_Synth.queryState() == 0)
    {
        return;
    }
    // Reached after a successful reset, or when the rate is unchanged and the engine state is
    // nonzero.
    applyProgramLocked(m_nCurrentProgram.load());
}

void CZorvYP646::setBlockSize(VstInt32 nBlockSize)
{
    blockSize = nBlockSize;
    // The atomic copy is what clampDelta reads from the audio thread.
    m_nBlockSize.store(nBlockSize);
}

void CZorvYP646::resume()
{
    {
        std::lock_guard<std::mutex> lock(m_EngineLock);
        // The inner scope releases the engine lock before wantEvents is called.
        applyProgramLocked(m_nCurrentProgram.load());
    }
    wantEvents(1);
}

//------------------------------------------------------------------------------
// Identity

bool CZorvYP646::getOutputProperties(VstInt32 nIndex, VstPinProperties* ptrProperties)
{
    if (nIndex < 0 || nIndex >= kNumOutputs || ptrProperties == nullptr)
        return false;
    // Labels are one-based: index 0 gives "YP646 1".
    std::snprintf(ptrProperties->label, sizeof(ptrProperties->label), "YP646 %d", (int)nIndex + 1);
    ptrProperties->flags = kVstPinIsActive | kVstPinIsStereo;
    return true;
}

bool CZorvYP646::getEffectName(char* strName)
{
    vst_strncpy(strName, "YP646", kVstMaxEffectNameLen);
    return true;
}

bool CZorvYP646::getVendorString(char* strText)
{
    vst_strncpy(strText, "Ostravine", kVstMaxVendorStrLen);
    return true;
}

bool CZorvYP646::getProductString(char* strText)
{
    vst_strncpy(strText, "YP646", kVstMaxProductStrLen);
    return true;
}

VstInt32 CZorvYP646::canDo(char* strText)
{
    if (strText == nullptr)
        return -1;
    if (std::strcmp(strText, "receiveVstEvents") == 0 || std::strcmp(strText, "receiveVstMidiEvent") == 0)
        return 1;
    return -1;
}

//------------------------------------------------------------------------------
// Host shell: render, MIDI and pending writes

int CZorvYP646::clampDelta(VstInt32 nDelta) const
{
    // An offset at or past the block's end would hold back every later
    // command; the block's last sample is the latest a command can run at.
    const VstInt32 nBlock = m_nBlockSize.load(std::memory_order_relaxed);
    // For example, with a block of 1024 a delta of 2000 becomes 1023 and a delta of -5 becomes 0;
    // a block size of 0 or less leaves positive deltas unclamped.
    if (nDelta < 0)
        return 0;
    if (nBlock > 0 && nDelta >= nBlock)
        return nBlock - 1;
    return nDelta;
}

void CZorvYP646::applyPendingWrites()
{
    // An all-notes-off requested by controller 123 runs here under the engine lock, before any
    // parameter writes.
    if (m_bPendingAllNotesOff.exchange(false))
        m_Synth.allNotesOff();
    // The exchange takes and clears the pending set in one step, so a write that arrives during
    // this block is kept for the next one.
    uint64_t nPending = m_nPendingWrites.exchange(0, std::memory_order_acq_rel);
    if (nPending == 0)
        return;
    // Storage order keeps a transposition/detune pair summed right.
    for (int s = 0; s < kNumParameters; ++s)
    {
        const int i = parameterOfSlot(s);
        // Bit i of the pending mask marks parameter i.
        if (nPending & (uint64_t(1) << i))
            applyParameter(i);
    }
}

// bAccumulate selects process, which adds into the outputs, rather than processReplacing, which
// overwrites them.
template <bool bAccumulate>
void CZorvYP646::render(float** outputs, VstInt32 nFrames)
{
    if (outputs == nullptr || nFrames <= 0)
        return;
    float* ptrLeft = outputs[0];
    float* ptrRight = outputs[1];
    // try_to_lock keeps the audio thread from waiting on a program or rate change that holds the
    // lock.
    std::unique_lock<std::mutex> lock(m_EngineLock, std::try_to_lock);
    if (!lock.owns_lock() || m_Synth.queryState() == 0)
    {
        // Busy with a program or rate change, or not ready: silence
        // (replacing), or leave the outputs as they are (accumulating).
        if (!bAccumulate)
            for (VstInt32 i = 0; i < nFrames; ++i)
            {
                if (ptrLeft != nullptr)
                    ptrLeft[i] = 0.0f;
                if (ptrRight != nullptr)
                    ptrRight[i] = 0.0f;
            }
        return;
    }
    // The guard lasts to the end of the function, covering generation and the queue flush.
    CDenormalGuard denormals;
    applyPendingWrites();
    for (VstInt32 i = 0; i < nFrames; ++i)
    {
        float fLeft = 0.0f, fRight = 0.0f;
        // The frame index lets commands queued with a delta offset take effect at their frame
        // within the block.
        m_Synth.generate_synth(i, fLeft, fRight);
        if (bAccumulate)
        {
            if (ptrLeft != nullptr)
                ptrLeft[i] += fLeft;
            if (ptrRight != nullptr)
                ptrRight[i] += fRight;
        }
        else
        {
            if (ptrLeft != nullptr)
                ptrLeft[i] = fLeft;
            if (ptrRight != nullptr)
                ptrRight[i] = fRight;
        }
    }
    m_Synth.flushGlobalQueue();
}

void CZorvYP646::processReplacing(float**, float** outputs, VstInt32 nFrames) { render<false>(outputs, nFrames); }

void CZorvYP646::process(float**, float** outputs, VstInt32 nFrames) { render<true>(outputs, nFrames); }

VstInt32 CZorvYP646::processEvents(VstEvents* ptrEvents)
{
    if (ptrEvents == nullptr)
        return 1;
    for (VstInt32 e = 0; e < ptrEvents->numEvents; ++e)
    {
        const VstEvent* ptrEvent = ptrEvents->events[e];
        if (ptrEvent == nullptr || ptrEvent->type != kVstMidiType)
            continue;
        const VstMidiEvent* ptrMidi = reinterpret_cast<const VstMidiEvent*>(ptrEvent);
        // Only the status nibble is kept, so messages on every channel are handled alike: 0x93
        // becomes 0x90.
        const int nStatus = (unsigned char)ptrMidi->midiData[0] & 0xF0;
        const int d1 = ptrMidi->midiData[1] & 0x7F;
        const int d2 = ptrMidi->midiData[2] & 0x7F;
        const int nDelta = clampDelta(ptrMidi->deltaFrames);
        switch (nStatus)
        {
        case 0x90:
            // A note-on with velocity 0 is treated as a note-off.
            if (d2 > 0)
                m_Synth.sendGlobalCommand(kNoteOnCommand, d1, 0.0, d2, nDelta);
            else
                m_Synth.sendGlobalCommand(kNoteOffCommand, d1, 0.0, 0, nDelta);
            break;
        case 0x80:
            m_Synth.sendGlobalCommand(kNoteOffCommand, d1, 0.0, d2, nDelta);
            break;
        case 0xE0:
            // Only the bend's upper 7 bits travel.
            m_Synth.sendGlobalCommand(kControllerCommand, kPitchBendController, 0.0, d2, nDelta);
            break;
        case 0xB0:
        {
            // Single precision, so that 127 gives exactly 1.0.
            const float fValue = (float)d2 * (float)(1.0 / 127.0);
            // Controller 123 only raises a flag for the next render and can still map to a
            // parameter below.
            if (d1 == 123)
                m_bPendingAllNotesOff.store(true);
            const int nParameter = parameterForController(d1);
            if (nParameter >= 0)
                setParameter(nParameter, fValue);
            break;
        }
        default:
            break;
        }
    }
    return 1;
}

//------------------------------------------------------------------------------
// Entry

AEffect* createEffectInstance(audioMasterCallback audioMaster)
{
    if (audioMaster == nullptr)
        return nullptr;
    // A host that reports version 0 is refused.
    if (audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    // Decided for this instance alone: one editor that could not be made
    // does not refuse every later instance.
    oome = 0;
    CZorvYP646* ptrPlugin = new (std::nothrow) CZorvYP646(audioMaster);
    if (ptrPlugin == nullptr)
        return nullptr;
    effect = ptrPlugin;
    // An instance without an editor is deleted, the global effect is cleared, and the host gets
    // null.
    if (!ptrPlugin->hasEditor())
        oome = 1;
    if (oome)
    {
        delete ptrPlugin;
        effect = nullptr;
        return nullptr;
    }
    return ptrPlugin->getAeffect();
}

} // namespace yp646
