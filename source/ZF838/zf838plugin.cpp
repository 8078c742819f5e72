#include "ZF838/zf838plugin.h"

#include "ZF838/zf838editor.h"
#include "ZF838/zf838rules.h"
#include "PluginFramework/PatchMemory/zorvparameter.h"
#include "PluginFramework/Shell/zorvpluginentry.h"
#include "PluginFramework/PatchMemory/zorvpatchmemory.h"
#include "PluginFramework/zorvmemoryguard.h"
#include "PluginFramework/zorvmessages.h"
#include "macos/macalerts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#ifndef ZF838_SUPPORT_ADDRESS
#define ZF838_SUPPORT_ADDRESS "support@ostravine.example"
#endif

namespace zf838 {

std::atomic<AudioEffect*> effect{nullptr};
std::atomic<int> oome{0};

namespace {

constexpr int kNumOutputs = 6;

// Plain bounded copy into a host buffer (never used as a format).
void copyText(char* strDestination, const char* strSource, size_t nSize)
{
    vst_strncpy(strDestination, strSource, nSize);
}

} // namespace

CZorvZF838::CZorvZF838(audioMasterCallback audioMaster)
    : CZorvShellBridge(audioMaster, 1, kNumParameters, kNumOutputs),
      m_ptrSynth(nullptr), m_ptrEditor(nullptr), m_ptrParameters(nullptr), m_bInitialised(false),
      m_bRateRefused(false)
{
    g_initialiseMemoryManager();
    if (audioMaster != nullptr)
    {
        setNumInputs(0);
        canProcessReplacing(true);
        hasVu(false);
        hasClip(false);
        isSynth(true);
        programsAreChunks(true);
        setUniqueID(('Z' << 24) | ('v' << 16) | ('P' << 8) | '7');
    }
    sampleRate = 44100.0f;

    m_ptrSynth = new CZorvZF838synth(this);
    m_ptrPatchMemory = m_ptrSynth->getPatchMemory();

    m_ptrEditor = CZorvZF838editor::create(this);
    if (m_ptrEditor == nullptr)
        noteEditorFailed();
    else
        attachEditor(m_ptrEditor);
    setEditor(m_ptrEditor);
    m_ptrSynth->setPtrEditor(m_ptrEditor);

    m_bInitialised = initprocess();

    curProgram = 0;
    m_ptrParameters = m_ptrPatchMemory->getPtrParameters(0);
    // Select the kit patch and cook it, so that a new instance sounds with
    // its defaults (master gain, envelope times) before any parameter moves.
    m_ptrSynth->setPatch(0);
    m_ptrSynth->cookParameters(true);
    initialiseShell();
    updateDisplay();
}

CZorvZF838::~CZorvZF838()
{
    g_freeMemoryCushion();
    // The editor outlives this object's own parts (the base deletes it).
    detachEditor();
    delete m_ptrSynth;
    m_ptrSynth = nullptr;
    // The AudioEffect base deletes the editor.
}

bool CZorvZF838::initprocess()
{
    const int nRate = (int)sampleRate;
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
    const int nNew = (int)fSampleRate;
    const int nCurrent = (int)sampleRate;
    if (nNew > 0 && (nNew != nCurrent || m_bRateRefused))
    {
        const bool bAccepted = engineOperation([&] {
            if (m_ptrSynth->reset(nNew) != 0)
            {
                // Playing on at the old rate's cooked times and filter grids
                // would sound wrong at the host's new rate: silent until a
                // rate the engine accepts.
                m_ptrSynth->setReady(0);
                return false;
            }
            // Times are cooked into sample counts: cook them again at the new rate.
            m_ptrSynth->cookParameters(true);
            return true;
        });
        sampleRate = fSampleRate;
        m_bRateRefused = !bAccepted;
        if (!bAccepted)
        {
            macStopAlertC("Fatal Error!", "ERROR: This sample rate cannot be supported!");
            return;
        }
    }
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
        // Only frees the last save's bytes: nothing a host reads changes, so
        // no engine operation, which would republish every text (a host
        // resumes every instance it opens). A save in progress ends first.
        SaveExclusion exclusion(*this);
        std::lock_guard lock(engineMutex());
        m_ptrSynth->freeKitData();
    }
    wantEvents(1);
}

void CZorvZF838::setProgram(VstInt32 nProgram)
{
    // There is one program, the kit; any other number is ignored.
    if (nProgram < 0 || nProgram >= m_ptrPatchMemory->getNumPatches())
        return;
    engineOperation([&] {
        m_ptrSynth->allNotesOff();
        curProgram = nProgram;
        m_ptrParameters = m_ptrPatchMemory->getPtrParameters(nProgram);
        m_ptrSynth->setPatch(nProgram);
        m_ptrSynth->freeKitData();
    });
    updateDisplay();
}

void CZorvZF838::setProgramName(char* strName)
{
    if (strName == nullptr)
        return;
    char strBounded[CZorvAudioPluginParameter::kTextBufferSize];
    copyText(strBounded, strName, sizeof(strBounded));
    engineOperation([&] { m_ptrPatchMemory->getPtrPatch(curProgram)->setPatchName(strBounded); });
    updateDisplay();
}

bool CZorvZF838::copyProgram(VstInt32 nDestination)
{
    // The only program is the current one: copying it onto itself changes
    // nothing.
    return nDestination == 0;
}

// ---------------------------------------------------------------------------
// The shell's view of the engine (engine lock held)

CZorvEngineLock& CZorvZF838::engineMutex()
{
    return m_ptrSynth->getMutex();
}

bool CZorvZF838::engineReady()
{
    return m_ptrSynth->queryState() != 0;
}

void CZorvZF838::writeEngineParameter(int nIndex, float fValue, bool)
{
    CZorvAudioPluginParameter* ptrParam = m_ptrParameters[nIndex];
    ptrParam->setFloatParameter(fValue);
    ptrParam->setDirty(true);
}

float CZorvZF838::readEngineParameter(int nIndex)
{
    return m_ptrParameters[nIndex]->getFloatParameter();
}

bool CZorvZF838::engineParameterDirty(int nIndex)
{
    return m_ptrParameters[nIndex]->getDirty();
}

void CZorvZF838::cookEngine()
{
    m_ptrSynth->cookParameters(false);
}

void CZorvZF838::cookWrite(int nIndex)
{
    // Global's copies and the Solo rules change other parameters: the pass
    // lists them, and they are reported (the Solo rules' changes among
    // them, so nothing is left for the block's own report).
    const int32_t* ptrChanged = nullptr;
    const int nChanged = m_ptrSynth->writeChangesOthers(nIndex) ? m_ptrSynth->cookListingRuleChanges(nIndex, &ptrChanged) : -1;
    if (nChanged < 0)
    {
        m_ptrSynth->cookWritten(nIndex);
        return;
    }
    for (int n = 0; n < nChanged; n++)
        if (ptrChanged[n] != nIndex)
            reportChanged(ptrChanged[n]);
}

namespace {

// The published values with one write laid over them, as the write rule
// sees them: the display shows what the write will leave of its own value
// (a Mute written on a soloed pad), from the values as they stand.
template <class Current>
class ShownValues final : public CZorvZF838Values
{
public:
    explicit ShownValues(Current fnCurrent) : m_fnCurrent(fnCurrent) {}
    float value(int nIndex) const override
    {
        return (m_nLaid[nIndex / 64] >> (nIndex % 64)) & 1u ? m_fLaid[nIndex] : m_fnCurrent(nIndex);
    }
    void change(int nIndex, float fValue) override
    {
        m_fLaid[nIndex] = fValue;
        m_nLaid[nIndex / 64] |= uint64_t(1) << (nIndex % 64);
    }

private:
    Current m_fnCurrent;
    float m_fLaid[kNumParameters];
    uint64_t m_nLaid[(kNumParameters + 63) / 64] = {};
};

} // namespace

bool CZorvZF838::formatDisplay(int nIndex, float fValue, char* strDisplay) const
{
    if (!m_bInitialised || nIndex < 0 || nIndex >= kNumParameters)
        return false;
    const float v = std::isnan(fValue) ? 0.0f : std::min(std::max(fValue, 0.0f), 1.0f);
    auto fnCurrent = [this](int i) { return currentValue(i); };
    ShownValues<decltype(fnCurrent)> values(fnCurrent);
    const ZF838WriteContext context = writeContextOf(values, nIndex);
    values.change(nIndex, v);
    applyWriteRule(values, nIndex, context);
    CZorvZF838synth::formatDisplay(nIndex, (double)values.value(nIndex), m_ptrSynth->displayRate(), strDisplay,
                                   CZorvPublishedText::kSize);
    return true;
}

void CZorvZF838::readParameterTexts(int nIndex, char* strName, char* strLabel, char* strDisplay)
{
    copyText(strName, m_ptrParameters[nIndex]->getPtrName(), kVstMaxParamStrLen);
    copyText(strLabel, m_ptrParameters[nIndex]->getPtrLabel(), kVstMaxParamStrLen);
    readParameterDisplay(nIndex, strDisplay);
}

void CZorvZF838::readParameterDisplay(int nIndex, char* strDisplay)
{
    // The display alone: every operation republishes all of them.
    copyText(strDisplay, m_ptrParameters[nIndex]->getPtrDisplay(), kVstMaxParamStrLen);
}

float CZorvZF838::parameterDefault(int nIndex)
{
    return m_ptrParameters[nIndex]->getDefaultValue();
}

void CZorvZF838::readProgramName(int nIndex, char* strName)
{
    char strFull[CZorvAudioPluginParameter::kTextBufferSize];
    m_ptrPatchMemory->getPtrPatch(nIndex < 0 ? curProgram : nIndex)->getPatchName(strFull);
    copyText(strName, strFull, kVstMaxProgNameLen);
}

// ---------------------------------------------------------------------------
// Identity





bool CZorvZF838::getOutputProperties(VstInt32 nIndex, VstPinProperties* ptrProperties)
{
    if ((uint32_t)nIndex >= (uint32_t)kNumOutputs || ptrProperties == nullptr)
        return false;
    std::snprintf(ptrProperties->label, sizeof(ptrProperties->label), "ZF838 %d", (int)nIndex + 1);
    ptrProperties->flags = kVstPinIsActive | (nIndex < 2 ? kVstPinIsStereo : 0);
    return true;
}

// ---------------------------------------------------------------------------
// Audio, MIDI, chunks

void CZorvZF838::renderEngine(float** outputs, int nFrames, bool bAccumulate)
{
    // Voice by voice in runs between command times; notes stamped at or past
    // the block's end run on its last sample instead of waiting for a block
    // that never reaches their offset.
    m_ptrSynth->generate_block(nFrames, outputs, bAccumulate);
    m_ptrSynth->markRuleChanges();
    processParameterChanges();
}

void CZorvZF838::translateMidi(int nStatus, int nChannel, int d1, int d2, int nDelta)
{
    if (nStatus == 0x90 && d2 > 0)
    {
        queueCommand(0, kNoteOnCommand, d1, 0.0, d2, nDelta);
        midiMessageReceived(0, kNoteOnMessage, d1, d2, 0.0);
    }
    else if (nStatus == 0x80 || nStatus == 0x90)
    {
        queueCommand(0, kNoteOffCommand, d1, 0.0, d2, nDelta);
        midiMessageReceived(0, kNoteOffMessage, d1, d2, 0.0);
    }
    else if (nStatus == 0xB0)
    {
        // Single precision throughout, so that 127 gives exactly 1.0.
        const float v = (float)d2 * (float)(1.0 / 127.0);
        if (d1 == 7)
            setParameter(kMasterVol, v);
        else if (d1 == 123 || d1 == 120)
        {
            // At the event's sample, like the notes around it.
            queueCommand(0, kControllerCommand, d1 == 123 ? kAllNotesOffController : kAllSoundOffController, 0.0, 0,
                         nDelta);
            midiMessageReceived(0, kAllNotesOffController, 0, 0, 0.0);
        }
        else if (d1 >= 75 && d1 <= 100)
            setParameter(nChannel * kParamsPerPad + (d1 - 75), v);
    }
}

void CZorvZF838::routeCommand(const PendingEvent& e)
{
    m_ptrSynth->sendGlobalCommand(e.nCommand, e.nData1, e.fValue, e.nData2, e.nTime);
}

VstInt32 CZorvZF838::getChunk(void** ptrData, bool)
{
    if (ptrData == nullptr)
        return 0;
    // Blocks render on while the samples are written (a host autosaves
    // while the user plays): the values come from the copy blocks publish,
    // with the host's writes since applied.
    // The kit is written straight into the shell's buffer that the host
    // gets, which nothing but the next save or the close frees.
    return saveOperation([&](const unsigned char* ptrValues) {
        unsigned char* ptrBlock = chunkBuffer(m_ptrSynth->kitLength());
        return handChunk(m_ptrSynth->writeKit(ptrValues, ptrBlock), ptrData);
    });
}

size_t CZorvZF838::savedStateSize() const
{
    return CZorvZF838synth::kKitValueBytes;
}

void CZorvZF838::captureSavedState(unsigned char* ptrState)
{
    m_ptrSynth->captureKit(ptrState);
}

bool CZorvZF838::captureSavedChanges(CZorvSavedStateWriter& rWriter, const int32_t* nParams, int nCount)
{
    // The copy is the kit's values alone, one word each: a value changed
    // (written, moved by the write rule or by the engine) is its own word.
    if (m_ptrParameters == nullptr)
        return false;
    for (int n = 0; n < nCount; n++)
    {
        const int i = nParams[n];
        if (i >= 0 && i < kNumParameters)
            rWriter.writeFloat(4 * (size_t)i, m_ptrParameters[i]->getFloatParameter());
    }
    return true;
}

void CZorvZF838::applyWriteToSavedState(unsigned char* ptrState, int nIndex, float fValue)
{
    CZorvZF838synth::applyWrite(ptrState, nIndex, fValue);
}

VstInt32 CZorvZF838::setChunk(void* ptrData, VstInt32 nByteSize, bool)
{
    // A refused block answers what every instrument answers (the engine's
    // own code is for its file import).
    if (ptrData == nullptr || nByteSize <= 0)
        return kZorvRefused;
    return engineOperation(
        [&]() -> VstInt32 {
            const int nCode =
                m_ptrSynth->loadKitData(static_cast<const unsigned char*>(ptrData), (uint64_t)nByteSize);
            return nCode == 0 ? kZorvOK : kZorvRefused;
        },
        true);
}

void CZorvZF838::playNote(int nNote, int nVelocity)
{
    keyComing();
    if (nVelocity > 0)
        m_ptrSynth->noteOn(nNote);
    else
        m_ptrSynth->noteOff(nNote);
}

int CZorvZF838::runFileAction(int nAction, int nPad)
{
    // No save lock across a dialog: the engine holds off saves itself, for
    // the replacement alone, once the user has chosen.
    // The dialogs run without the engine lock (the engine takes it once the
    // user has chosen); what was written before belongs to an export.
    applyRecordedWritesNow();
    if (nAction == kImportKit)
        m_ptrSynth->importKit();
    else if (nAction == kExportKit)
        m_ptrSynth->exportKit();
    else if ((nAction == kLoadPad || nAction == kClearPad) && nPad >= 0 && nPad < kNumPads && m_ptrEditor != nullptr)
    {
        // The loader writes its result (the file's name or an error text)
        // into a copy of the pad's name; a cancelled dialog leaves the copy,
        // and so the name, as it was.
        char strName[CZorvZF838editor::kNameBufferSize] = " ";
        if (nAction == kLoadPad)
        {
            m_ptrEditor->copyFilename(nPad, strName);
            m_ptrSynth->loadWaveData(nPad, strName);
            strName[sizeof(strName) - 1] = '\0';
        }
        else
        {
            m_ptrSynth->clearWaveData(nPad);
        }
        m_ptrEditor->setFilename(nPad, strName);
    }
    else
        return kErrEngine;
    // A kit or pad changes what the host reads.
    engineOperation([] {});
    return 0;
}

// ---------------------------------------------------------------------------
// Host bridge

int CZorvZF838::getCurrentEditTimbre()
{
    return m_ptrEditor != nullptr ? m_ptrEditor->getCurrentEditTimbre() : -1;
}

// ---------------------------------------------------------------------------
// Entry

AEffect* createEffectInstance(audioMasterCallback audioMaster)
{
    // An instance whose tables could not be built has shown "Fatal Error!"
    // already; handing it to the host would give a plug-in whose every call
    // must be refused, so the host gets none.
    return zorvCreateInstance(audioMaster, effect, oome, [&] { return new CZorvZF838(audioMaster); });
}

} // namespace zf838
