#include "QJ717/qj717plugin.h"

#include "QJ717/qj717editor.h"
#include "QJ717/qj717synth.h"
#include "QJ717/qj717timbre.h"
#include "PluginFramework/PatchManager/zorvpatchmanager.h"
#include "PluginFramework/PatchMemory/zorvparameter.h"
#include "PluginFramework/PatchMemory/zorvpatch.h"
#include "PluginFramework/PatchMemory/zorvpatchmemory.h"
#include "PluginFramework/SampleManager/zorvkeymap.h"
#include "PluginFramework/SampleManager/zorvkeyzone.h"
#include "PluginFramework/zorvassert.h"
#include "PluginFramework/zorverrors.h"
#include "PluginFramework/zorvmemoryguard.h"
#include "macos/macalerts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

namespace qj717 {

namespace
{
const char* const kFatalTitle = "Fatal Error!";
const char* const kRateText = "ERROR: This sample rate cannot be supported!";

void initialisationAlert(int nCode)
{
    char strText[256];
    std::snprintf(strText, sizeof(strText),
                  "ERROR: Initialisation Failed\n Return Code was %d\nPlease contact support@ostravine.example", nCode);
    macStopAlertC(kFatalTitle, strText);
}

// A value held to 0..1 (NaN: 0), as the timbre cooks it.
double clampUnitValue(float f)
{
    const double v = (double)f;
    if (!(v >= 0.0))
        return 0.0;
    return v > 1.0 ? 1.0 : v;
}

// 1/127 as a single-precision constant: 127 x (1/127) gives exactly 1.0.
const float kOneOver127 = 1.0f / 127.0f;
} // namespace

CZorvQJ717::CZorvQJ717(audioMasterCallback audioMaster, VstInt32 nPrograms, VstInt32 nParams)
    : CZorvShellBridge(audioMaster, nPrograms, nParams, kQJ717NumPins), m_ptrEditor(nullptr), m_ptrSynth(nullptr),
      m_nActivityAtReset(0), m_bResetValid(false)
{
    g_initialiseMemoryManager();
    setNumInputs(0);
    hasVu(false);
    hasClip(false);
    isSynth();
    canProcessReplacing();
    programsAreChunks();
    setUniqueID(kQJ717UniqueID);

    m_ptrSynth = new CZorvQJ717Synth(static_cast<CZorvAudioPluginHost*>(this));
    ZORV_ASSERT(m_ptrSynth!=NULL);
    m_ptrPatchManager = m_ptrSynth->getPatchManager();
    m_ptrSampleManager = m_ptrSynth->getSampleManager();
    letEngineSleep(&CZorvQJ717Synth::skipBlock, m_ptrSynth);

    // The editor installs itself as the SDK's editor object. It hears the
    // plug-in for the plug-in's whole life, its window shut or open.
    m_ptrEditor = new (std::nothrow) CZorvQJ717editor(this);
    if (m_ptrEditor == nullptr)
        noteEditorFailed();
    else
        attachEditor(m_ptrEditor);

    initprocess();

    curProgram = m_ptrSynth->getProgram();
    m_nPublishedMulti.store(curProgram);
    initialiseShell();
    updateDisplay();
}

CZorvQJ717::~CZorvQJ717()
{
    g_freeMemoryCushion();
    // The editor outlives this object's own parts (the base deletes it).
    detachEditor();
    delete m_ptrSynth;
    m_ptrSynth = nullptr;
}

int CZorvQJ717::initprocess()
{
    int nRate = g_lookupserver.getCurrentSampleRate();
    int nCode = m_ptrSynth->init(nRate, blockSize);
    if (nCode != 0)
    {
        initialisationAlert(nCode);
        return nCode;
    }
    nRate = g_lookupserver.getCurrentSampleRate();
    nCode = resetEngine(nRate, blockSize);
    if (nCode != 0)
    {
        initialisationAlert(nCode);
        return nCode;
    }
    VstTimeInfo* ptrTime = getTimeInfo(kVstTempoValid);
    double fTempo = (ptrTime != nullptr && (ptrTime->flags & kVstTempoValid)) ? ptrTime->tempo : -1.0;
    std::lock_guard<CZorvEngineLock> lock(m_ptrSynth->getEngineMutex());
    m_ptrSynth->setTempo(fTempo);
    // A known tempo changes what a reset cooks (the LFO's sync displays):
    // the engine no longer stands as its reset left it.
    if (fTempo > -1.0)
        noteEngineActivity();
    return 0;
}

// ---------------------------------------------------------------------------
// The shell's view of the engine (engine lock held)

CZorvEngineLock& CZorvQJ717::engineMutex()
{
    return m_ptrSynth->getEngineMutex();
}

bool CZorvQJ717::engineReady()
{
    return m_ptrSynth->queryState() == 1;
}

void CZorvQJ717::writeEngineParameter(int nIndex, float fValue, bool bAutomated)
{
    m_ptrSynth->writeParameter(nIndex, fValue,
                               bAutomated ? CZorvAudioPluginPatchManager::kWriteEdit
                                          : CZorvAudioPluginPatchManager::kWriteHost);
}

void CZorvQJ717::cookWrite(int nIndex)
{
    // A selector that switches patch recalls a patch into its timbre, and
    // LFO Sync changes what the rate shows: the pass leaves what it changed
    // marked, and it is reported. A selector moved within the patch it
    // names (a host's ramp) recalls nothing: its own cook is all.
    if (!writeChangesOthers(nIndex) || (nIndex < kNumSynths && !m_ptrSynth->selectorSwitchesPatch(nIndex)) ||
        !m_ptrSynth->cookMarkingChanges())
    {
        m_ptrSynth->cookWritten(nIndex);
        // An edit marks the patch or multi that owns the entry edited; a
        // host's write (automation) marks nothing, and costs no look.
        if (m_ptrSynth->takeEditorMarksStale())
            publishEditState();
        return;
    }
    for (int i = 0; i < kQJ717NumParams; i++)
        if (i != nIndex && m_ptrPatchManager->getVSTparameterDirty(i))
            reportChanged(i);
    // The second pass over what the first marked changes nothing and
    // clears the marks.
    m_ptrSynth->cookParameters(false);
    if (nIndex < kNumSynths)
        publishPatchNames();
    publishEditState();
}

void CZorvQJ717::publishPatchNames()
{
    static_assert(kPatchNames == kNumSynths && kPatchNames == kNumSynthPatches, "a name per timbre and patch");
    if (!m_ptrSynth->isInitialised())
        return;
    char strName[CZorvAudioPluginParameter::kTextBufferSize];
    for (int t = 0; t < kNumSynths; t++)
    {
        m_nPlayedPatch[t].store(m_ptrSynth->getCurrentSynthPatch(t));
        m_ptrPatchManager->getVSTcurrentSynthPatchName(t, strName);
        strName[CZorvPublishedText::kSize - 1] = '\0';
        m_PlayedNames[t].publish(strName);
    }
    CZorvAudioPluginPatchMemory* ptrMemory = m_ptrPatchManager->getPtrSynthPatchMemory();
    for (int n = 0; n < kNumSynthPatches; n++)
    {
        ptrMemory->getPtrPatch(n)->getPatchName(strName);
        strName[CZorvPublishedText::kSize - 1] = '\0';
        m_StoredNames[n].publish(strName);
    }
    static_assert(LongName::kSize >= CZorvAudioPluginParameter::kTextBufferSize, "the editor's names whole");
    for (int t = 0; t < kNumSynths; t++)
    {
        m_ptrPatchManager->getVSTcurrentSynthPatchName(t, strName);
        m_EditNames[t].publish(strName);
    }
    m_ptrPatchManager->getVSTprogramName(strName);
    m_MultiName.publish(strName);
    publishEditState();
}

void CZorvQJ717::publishEditState()
{
    if (!m_ptrSynth->isInitialised())
        return;
    uint32_t nEdited = 0;
    for (int n = 0; n < kNumSynthPatches; n++)
        if (m_ptrPatchManager->getSynthPatchEditStatus(n))
            nEdited |= 1u << n;
    const int nMulti = m_ptrSynth->getProgram();
    m_nEditedPatches.store(nEdited, std::memory_order_release);
    m_bMultiEdited.store(m_ptrPatchManager->getMultiPatchEditStatus(nMulti), std::memory_order_release);
    m_bMemoryProtected.store(m_ptrPatchManager->getMemoryProtectionMode(), std::memory_order_release);
    m_nPublishedMulti.store(nMulti, std::memory_order_release);
}

bool CZorvQJ717::formatDisplay(int nIndex, float fValue, char* strDisplay) const
{
    if (nIndex < 0 || nIndex >= kQJ717NumParams || !m_ptrSynth->isInitialised())
        return false;
    char strText[CZorvAudioPluginParameter::kTextBufferSize];
    if (nIndex < kNumSynths)
    {
        // The patch the selector names: the one its timbre plays keeps the
        // name it shows; another is recalled from memory with its own.
        const int nPatch = CZorvQJ717Synth::selectorPatch(fValue);
        if (nPatch == m_nPlayedPatch[nIndex].load())
            m_PlayedNames[nIndex].read(strText, CZorvPublishedText::kSize);
        else
            m_StoredNames[nPatch].read(strText, CZorvPublishedText::kSize);
    }
    else if (nIndex < kFirstSynthParam)
    {
        const int nPartner = CZorvQJ717Synth::partnerBound(nIndex);
        CZorvQJ717Synth::formatMultiDisplay(nIndex, fValue, nPartner >= 0 ? currentValue(nPartner) : 0.0f, strText,
                                            sizeof(strText));
    }
    else
    {
        const int k = (nIndex - kFirstSynthParam) % kNumSynthParams;
        const int nBlock = nIndex - k;
        CZorvQJ717Timbre::formatDisplay(k, fValue, m_ptrSynth->displayRate(), m_ptrSynth->displayTempo(),
                                        (int)clampUnitValue(currentValue(nBlock + kSynthLFOSync)) == 1, strText,
                                        sizeof(strText));
    }
    vst_strncpy(strDisplay, strText, CZorvPublishedText::kSize - 1);
    return true;
}

bool CZorvQJ717::writeChangesOthers(int nIndex)
{
    if (nIndex < kNumSynths)
        return nIndex >= 0;
    return nIndex >= kFirstSynthParam && nIndex < kQJ717NumParams &&
           (nIndex - kFirstSynthParam) % kNumSynthParams == kSynthLFOSync;
}

float CZorvQJ717::readEngineParameter(int nIndex)
{
    return m_ptrPatchManager->getVSTparameter(nIndex);
}

bool CZorvQJ717::engineParameterDirty(int nIndex)
{
    return m_ptrPatchManager->getVSTparameterDirty(nIndex);
}

void CZorvQJ717::cookEngine()
{
    m_ptrSynth->cookParameters(false);
}

void CZorvQJ717::readParameterTexts(int nIndex, char* strName, char* strLabel, char* strDisplay)
{
    // Straight from the entry's own texts: the shell reads every name and
    // label of a new instance, so no copy through a full-size buffer.
    const CZorvAudioPluginParameter* ptrEntry = m_ptrPatchManager->getPtrCurrentVSTparameter(nIndex);
    vst_strncpy(strName, ptrEntry != nullptr ? ptrEntry->getPtrName() : "", CZorvPublishedText::kSize - 1);
    vst_strncpy(strLabel, ptrEntry != nullptr ? ptrEntry->getPtrLabel() : "", CZorvPublishedText::kSize - 1);
    readParameterDisplay(nIndex, strDisplay);
}

void CZorvQJ717::readParameterDisplay(int nIndex, char* strDisplay)
{
    // A selector's text is published with the names it is formatted from.
    if (nIndex >= 0 && nIndex < kNumSynths)
        publishPatchNames();
    const CZorvAudioPluginParameter* ptrEntry = m_ptrPatchManager->getPtrCurrentVSTparameter(nIndex);
    vst_strncpy(strDisplay, ptrEntry != nullptr ? ptrEntry->getPtrDisplay() : "", CZorvPublishedText::kSize - 1);
}

float CZorvQJ717::parameterDefault(int nIndex)
{
    return m_ptrPatchManager->getPtrCurrentVSTparameters()[nIndex]->getDefaultValue();
}

const void* CZorvQJ717::fixedTextsKey()
{
    static const char s_cKey = 0;
    return &s_cKey;
}

int CZorvQJ717::getProgramNameCount()
{
    return kNumMultiPatches;
}

void CZorvQJ717::readProgramName(int nIndex, char* strName)
{
    char strText[CZorvAudioPluginParameter::kTextBufferSize];
    if (nIndex < 0)
        m_ptrPatchManager->getVSTprogramName(strText);
    else
        m_ptrPatchManager->getVSTprogramNameIndexed(nIndex, strText);
    vst_strncpy(strName, strText, CZorvPublishedText::kSize - 1);
}

// ---------------------------------------------------------------------------
// Programs

void CZorvQJ717::setProgram(VstInt32 program)
{
    if (program < 0 || program >= kNumMultiPatches)
        return;
    engineOperation([&] {
        curProgram = program;
        m_nPublishedMulti.store(program, std::memory_order_release);
        m_ptrSynth->setProgram(program, 0);
        m_ptrSynth->freeSerialisedData();
    });
    updateDisplay();
}

void CZorvQJ717::setProgramName(char* name)
{
    if (name == nullptr)
        return;
    engineOperation([&] { m_ptrPatchManager->setVSTprogramName(name); });
    updateDisplay();
}

bool CZorvQJ717::copyProgram(VstInt32 destination)
{
    if ((uint32_t)destination >= (uint32_t)kNumMultiPatches)
        return false;
    engineOperation([&] { m_ptrPatchManager->saveMultiPatch(destination, true); });
    return true;
}

void CZorvQJ717::undoMultiChanges(int nMulti)
{
    engineOperation([&] { m_ptrSynth->undoMultiChanges(nMulti); });
}

void CZorvQJ717::undoSynthChanges(int nTimbre, int nPatch)
{
    engineOperation([&] { m_ptrSynth->undoSynthChanges(nTimbre, nPatch); });
}

// ---------------------------------------------------------------------------
// Chunks, rate and block size

VstInt32 CZorvQJ717::getChunk(void** data, bool isPreset)
{
    // Blocks render on while the samples are written (a host autosaves
    // while the user plays): the multis and patches come from the copy
    // blocks publish, with the host's writes since applied. The image is
    // written straight into the shell's buffer that the host gets, which
    // nothing but the next save or the close frees.
    return saveOperation([&](const unsigned char* ptrState) {
        // A preset is the part the editor edits as the save begins.
        const int nTimbre = m_ptrSynth->editTimbre();
        const uint64_t nLength = m_ptrSynth->saveLength(ptrState, !isPreset, nTimbre);
        unsigned char* ptrImage = chunkBuffer(nLength);
        // The memory guard's cushion spent on it: refused, as any other
        // large allocation.
        if (g_checkMemoryAllocation() == 0)
            ptrImage = nullptr;
        return handChunk(m_ptrSynth->writeSave(ptrState, !isPreset, nTimbre, ptrImage), data);
    });
}

size_t CZorvQJ717::savedStateSize() const
{
    return m_ptrSynth->savedStateSize();
}

void CZorvQJ717::captureSavedState(unsigned char* ptrState)
{
    m_ptrSynth->captureSaved(ptrState);
}

bool CZorvQJ717::captureSavedChanges(CZorvSavedStateWriter& writer, const int32_t* nParams, int nCount)
{
    return m_ptrSynth->captureSavedChanges(writer, nParams, nCount);
}

void CZorvQJ717::applyWriteToSavedState(unsigned char* ptrState, int nIndex, float fValue, bool bAutomated)
{
    m_ptrSynth->applySavedWrite(ptrState, nIndex, fValue, bAutomated);
}

VstInt32 CZorvQJ717::setChunk(void* data, VstInt32 byteSize, bool isPreset)
{
    if (data == nullptr || byteSize < 0)
        return kZorvRefused;
    const unsigned char* ptrData = static_cast<const unsigned char*>(data);
    return engineOperation(
        [&]() -> VstInt32 {
            return isPreset ? m_ptrSynth->loadPatch(ptrData, (uint64_t)byteSize, false)
                            : m_ptrSynth->loadBank(ptrData, (uint64_t)byteSize);
        },
        true);
}

void CZorvQJ717::setSampleRate(float newSampleRate)
{
    int nNew = (int)newSampleRate;
    if (nNew == (int)sampleRate || nNew == 0)
        return;
    sampleRate = newSampleRate;
    const int nCode = engineOperation([&] { return resetEngine(nNew, blockSize); });
    if (nCode != 0)
        macStopAlertC(kFatalTitle, kRateText);
}

void CZorvQJ717::setBlockSize(VstInt32 newBlockSize)
{
    if (newBlockSize == blockSize || newBlockSize == 0)
        return;
    blockSize = newBlockSize;
    {
        // Nothing in the engine reads the block size: the reset only brings
        // it back to its program's state. Right after one at this rate, with
        // nothing done to the instance since (an instance's open, where the
        // host's block size follows the reset of the constructor), another
        // would leave every value, text and voice as it is.
        std::lock_guard<CZorvEngineLock> lock(engineMutex());
        if (resetStateCurrent())
        {
            m_ptrSynth->setBlockSize(newBlockSize);
            return;
        }
    }
    const int nCode = engineOperation([&] { return resetEngine((int)sampleRate, newBlockSize); });
    if (nCode != 0)
        initialisationAlert(nCode);
}

int CZorvQJ717::resetEngine(int nRate, int nBlockSize)
{
    const int nCode = m_ptrSynth->reset(nRate, nBlockSize);
    m_bResetValid = nCode == 0;
    m_nActivityAtReset = engineActivity();
    return nCode;
}

bool CZorvQJ717::resetStateCurrent()
{
    return m_bResetValid && m_nActivityAtReset == engineActivity() && m_ptrSynth->queryState() == 1 &&
           m_ptrSynth->getSampleRate() == (int)sampleRate;
}

void CZorvQJ717::resume()
{
    {
        // Only frees the last save's bytes: nothing a host reads changes, so
        // this is no engine operation and republishes nothing.
        std::lock_guard<CZorvEngineLock> lock(engineMutex());
        m_ptrSynth->freeSerialisedData();
    }
    wantEvents(1);
}

// ---------------------------------------------------------------------------
// MIDI and rendering

void CZorvQJ717::translateMidi(int nStatus, int c, int d1, int d2, int nTime)
{
    switch (nStatus)
    {
    case 0x90:
        if (d2 > 0)
        {
            queueCommand(c, kNoteOnCommand, d1, 0.0, d2, nTime);
            break;
        }
        // Velocity 0 is a note off.
        [[fallthrough]];
    case 0x80:
        queueCommand(c, kNoteOffCommand, d1, 0.0, d2, nTime);
        break;
    case 0xB0:
        queueCommand(c, kControllerCommand, d1, (double)((float)d2 * kOneOver127), 0, nTime);
        break;
    case 0xE0:
        queueCommand(c, kControllerCommand, kPitchBendController, (double)((float)(d2 * 128 + d1) * (1.0f / 16384.0f)),
                     0, nTime);
        break;
    case 0xD0:
        queueCommand(c, kControllerCommand, kAftertouchController, (double)((float)d1 * kOneOver127), 0, nTime);
        break;
    case 0xA0:
        queueCommand(c, kControllerCommand, kAftertouchController, (double)((float)d2 * kOneOver127), 0, nTime);
        break;
    case 0xC0:
        if (d1 <= 15)
            queueCommand(c, kControllerCommand, kProgramChangeController, (double)((float)d1 / 15.0f), 0, nTime);
        break;
    default:
        break;
    }
}

void CZorvQJ717::routeCommand(const PendingEvent& e)
{
    m_ptrSynth->sendGlobalCommand(e.nChannel, e.nCommand, e.nData1, e.fValue, e.nData2, e.nTime);
}

void CZorvQJ717::renderEngine(float** outputs, int nFrames, bool bAccumulate)
{
    VstTimeInfo* ptrTime = getTimeInfo(kVstTempoValid);
    if (ptrTime != nullptr && (ptrTime->flags & kVstTempoValid))
        m_ptrSynth->setTempo(ptrTime->tempo);
    m_ptrSynth->generate_synth(!bAccumulate, nFrames, outputs);
    // MIDI that switched a patch or the LFO sync: what that changed is
    // marked before the shell collects it.
    if (m_bParametersChanged == 1)
        m_ptrSynth->cookMarkingChanges();
    processParameterChanges();
}

bool CZorvQJ717::engineAsleep()
{
    return m_ptrSynth->isAsleep();
}

void CZorvQJ717::playNote(int nNote, int nVelocity)
{
    noteEngineActivity();
    // Two ends of one hand-off: before the key exists, a first block to
    // come is marked as having something to play (no saver or getter takes
    // the lock from it); the synth clears the lock's asleep mark after
    // posting it, so a block that looks once more after marking either sees
    // the key or loses the mark.
    keyComing();
    if (nVelocity > 0)
        m_ptrSynth->noteOn(nNote, nVelocity);
    else
        m_ptrSynth->noteOff(nNote);
}

int CZorvQJ717::runFileAction(int nAction, int nArgument)
{
    // No save lock across a dialog: the engine holds off saves itself, for
    // the replacement alone, once the user has chosen (clearing a sample is
    // an engine operation, which holds them off too).
    noteEngineActivity();
    if (nAction == kClearSample)
        return engineOperation([&] {
            if (nArgument < 0 || nArgument >= m_ptrSampleManager->getNumSamples())
                return (int)kZorvRefused;
            // Under the lock no block renders; silencing every timbre first
            // means no voice holds the sample data that is freed.
            m_ptrSynth->silenceAll();
            m_ptrSampleManager->clearSample(nArgument);
            return 0;
        });
    // What the host and the editor wrote belongs to what an export stores.
    // The dialog itself runs without the engine lock (the engine takes it
    // once the user has chosen), so the instrument plays on meanwhile; the
    // engine reports a changed state through the host bridge.
    applyRecordedWritesNow();
    switch (nAction)
    {
    case kImportBank:
        return m_ptrSynth->importBank();
    case kImportPatch:
        return m_ptrSynth->importPatch();
    case kExportBank:
        return m_ptrSynth->exportBank();
    case kExportPatch:
        return m_ptrSynth->exportPatch();
    case kLoadSample:
        return m_ptrSynth->loadSample();
    default:
        return kZorvRefused;
    }
}

// ---------------------------------------------------------------------------
// Engine actions of the editor (each one engine operation)

int CZorvQJ717::runEngineAction(const CZorvEngineAction& action)
{
    noteEngineActivity();
    // A key map or zone made or deleted allocates or frees: never in a
    // block, so under the save exclusion (a save encodes key maps without
    // the engine lock) and the engine lock, for the microseconds it needs.
    if (action.nAction == kCreateKeyMap || action.nAction == kCreateZone || action.nAction == kDeleteZone)
    {
        SaveExclusion exclusion(*this);
        std::lock_guard<CZorvEngineLock> lock(engineMutex());
        return engineAction(action);
    }
    // The rest is one engine call, served by the next block while the host
    // renders (choosing a part to edit leaves the last one's patch stored or
    // recalled, at every click), so the editor never costs the host a
    // block, and waits holding nothing a save takes. Edits of samples and
    // zones change what a save reads without the engine lock; the others
    // change values, names or modified marks and publish them.
    const bool bSampleEdit = action.nAction >= kSampleSetting && action.nAction <= kCreateZone;
    const unsigned nFlags = bSampleEdit ? (unsigned)kCallExcludesSaves
                            : action.nAction != kApplyWrites ? (unsigned)kCallPublishes : 0u;
    return engineCall(
        [&] {
            const int nResult = engineAction(action);
            if (!bSampleEdit)
                publishPatchNames();
            return nResult;
        },
        nFlags);
}

CZorvEngineAction CZorvQJ717::makeAction(int nAction, std::initializer_list<int64_t> arguments, double fValue)
{
    CZorvEngineAction action;
    action.nAction = nAction;
    action.fValue = fValue;
    int i = 0;
    for (int64_t n : arguments)
        if (i < 6)
            action.nArguments[i++] = n;
    return action;
}

uint64_t CZorvQJ717::zoneToken(const CZorvAudioPluginKeyZone* ptrZone)
{
    return (uint64_t)reinterpret_cast<uintptr_t>(ptrZone);
}

CZorvAudioPluginKeyZone* CZorvQJ717::findZone(int64_t nKeyMap, int64_t nToken)
{
    if (nKeyMap < 0 || nKeyMap >= m_ptrSampleManager->getNumKeyMaps() || nToken == 0)
        return nullptr;
    CZorvAudioPluginKeyMap* ptrMap = m_ptrSampleManager->getPtrKeyMap((int)nKeyMap);
    for (CZorvAudioPluginKeyZone* z = ptrMap != nullptr ? ptrMap->getRootZone() : nullptr; z != nullptr;
         z = z->getNextZone())
        if (zoneToken(z) == (uint64_t)nToken)
            return z;
    return nullptr;
}

void CZorvQJ717::storePatch(int nTimbre, int nPatch, bool bMarkSaved)
{
    m_ptrPatchManager->saveSynthPatch(nTimbre, nPatch, bMarkSaved);
    for (int u = 0; u < kNumSynths; u++)
        if (m_ptrSynth->getCurrentSynthPatch(u) == nPatch)
            m_ptrPatchManager->recallSynthPatch(u, nPatch);
}

void CZorvQJ717::recallPatch(int nTimbre, int nPatch)
{
    // Only what the recall changed is marked, and only in this timbre, for
    // the cook that follows: a forced cook of every part would reset the
    // filters of notes that sound, and recalling what the timbre holds
    // already changes nothing.
    CZorvAudioPluginParameter** p = m_ptrPatchManager->getPtrCurrentVSTparameters();
    CZorvAudioPluginParameter** ptrBlock = p + kFirstSynthParam + nTimbre * kNumSynthParams;
    struct Held
    {
        float f;
        int n;
        double d;
    } held[kNumSynthParams];
    for (int k = 0; k < kNumSynthParams; k++)
        held[k] = {ptrBlock[k]->getFloatParameter(), ptrBlock[k]->getIntParameter(), ptrBlock[k]->getDoubleParameter()};
    char strName[CZorvAudioPluginParameter::kTextBufferSize];
    char strRecalled[CZorvAudioPluginParameter::kTextBufferSize];
    m_ptrPatchManager->getVSTcurrentSynthPatchName(nTimbre, strName);
    m_ptrPatchManager->recallSynthPatch(nTimbre, nPatch);
    m_ptrSynth->setCurrentSynthPatch(nTimbre, nPatch);
    for (int k = 0; k < kNumSynthParams; k++)
        if (ptrBlock[k]->getFloatParameter() == held[k].f && ptrBlock[k]->getIntParameter() == held[k].n &&
            ptrBlock[k]->getDoubleParameter() == held[k].d)
            ptrBlock[k]->setDirty(false);
    m_ptrPatchManager->getVSTcurrentSynthPatchName(nTimbre, strRecalled);
    if (std::strcmp(strName, strRecalled) == 0)
        p[nTimbre]->setDirty(false);
    // What stays marked is cooked and published by the engine call's end
    // (the editor's actions publish what they change).
    publishPatchNames();
    patchChanged(nTimbre);
}

namespace
{
// The move of a zone as one rectangle: applied whole when it overlaps no
// other zone, refused whole otherwise.
bool moveZoneWhole(CZorvAudioPluginKeyMap* ptrKeyMap, CZorvAudioPluginKeyZone* ptrZone, int nLowNote, int nHighVel)
{
    int nWidth = ptrZone->getHighNote() - ptrZone->getLowNote();
    int nHeight = ptrZone->getHighVel() - ptrZone->getLowVel();
    nLowNote = std::clamp(nLowNote, 0, 127 - nWidth);
    nHighVel = std::clamp(nHighVel, nHeight, 127);
    int nHighNote = nLowNote + nWidth;
    int nLowVel = nHighVel - nHeight;
    for (const CZorvAudioPluginKeyZone* z = ptrKeyMap->getRootZone(); z != nullptr; z = z->getNextZone())
    {
        if (z == ptrZone)
            continue;
        bool bApart = nHighNote < z->getLowNote() || nLowNote > z->getHighNote() || nHighVel < z->getLowVel() ||
                      nLowVel > z->getHighVel();
        if (!bApart)
            return false;
    }
    ptrZone->setZone(nLowNote, nHighNote, nLowVel, nHighVel);
    return true;
}

// What an engine action answers when it is refused.
const int kRefused = -1;

bool validTimbre(int64_t t)
{
    return t >= 0 && t < kNumSynths;
}

bool validPatch(int64_t p)
{
    return p >= 0 && p < kNumSynthPatches;
}
} // namespace

int CZorvQJ717::engineAction(const CZorvEngineAction& a)
{
    CZorvAudioPluginSampleManager* sm = m_ptrSampleManager;
    const int64_t* n = a.nArguments;
    switch (a.nAction)
    {
    case kApplyWrites:
        return 0;
    case kSampleSetting:
    {
        const int s = (int)n[0];
        if (n[0] < 0 || n[0] >= sm->getNumSamples() || sm->getSampleInfo(s) == nullptr)
            return kRefused;
        const unsigned long v = (unsigned long)std::max<int64_t>(0, n[2]);
        switch (n[1])
        {
        case kSettingStart: sm->setStartOffset(s, v); break;
        case kSettingEnd: sm->setEndOffset(s, v); break;
        case kSettingLoopStart: sm->setLoopStart(s, v); break;
        case kSettingLoopEnd: sm->setLoopEnd(s, v); break;
        case kSettingMode: sm->setPlayMode(s, (ePlayMode)std::clamp<int64_t>(n[2], 0, kNumPlayModes - 1)); break;
        case kSettingRoot: sm->setRootNote(s, (int)std::clamp<int64_t>(n[2], 0, 127)); break;
        case kSettingFine: sm->setFineTune(s, (int)std::clamp<int64_t>(n[2], -100, 100)); break;
        case kSettingTrack: sm->setPitchTracking(s, n[2] != 0); break;
        case kSettingVolume: sm->setVolume(s, a.fValue); break;
        case kSettingPan: sm->setPan(s, a.fValue); break;
        default: return kRefused;
        }
        return 0;
    }
    case kCreateKeyMap:
        if (n[0] < 0 || n[0] >= sm->getNumKeyMaps())
            return kRefused;
        if (sm->getPtrKeyMap((int)n[0]) == nullptr)
            sm->createKeyMap((int)n[0]);
        return sm->getPtrKeyMap((int)n[0]) != nullptr ? 0 : kRefused;
    case kZoneEdge:
    case kMoveZone:
    case kZoneSample:
    case kDeleteZone:
    {
        CZorvAudioPluginKeyZone* z = findZone(n[0], n[1]);
        if (z == nullptr)
            return kRefused;
        CZorvAudioPluginKeyMap* ptrMap = sm->getPtrKeyMap((int)n[0]);
        const int v = (int)std::clamp<int64_t>(n[3], 0, 127);
        if (a.nAction == kDeleteZone)
            ptrMap->deleteZone(z);
        else if (a.nAction == kZoneSample)
            z->setSample((int)std::clamp<int64_t>(n[2], 0, sm->getNumSamples() - 1));
        else if (a.nAction == kMoveZone)
            return moveZoneWhole(ptrMap, z, (int)std::clamp<int64_t>(n[2], 0, 127), v) ? 0 : kRefused;
        else if (n[2] == kEdgeLowNote)
            ptrMap->changeZoneLowNote(z, v);
        else if (n[2] == kEdgeHighNote)
            ptrMap->changeZoneHighNote(z, v);
        else if (n[2] == kEdgeLowVel)
            ptrMap->changeZoneLowVel(z, v);
        else
            ptrMap->changeZoneHighVel(z, v);
        return 0;
    }
    case kCreateZone:
    {
        if (n[0] < 0 || n[0] >= sm->getNumKeyMaps() || n[1] < 0 || n[1] >= sm->getNumSamples() ||
            sm->getSampleInfo((int)n[1]) == nullptr)
            return kRefused;
        CZorvAudioPluginKeyMap* ptrMap = sm->getPtrKeyMap((int)n[0]);
        if (ptrMap == nullptr)
            return kRefused;
        auto note = [](int64_t x) { return (int)std::clamp<int64_t>(x, 0, 127); };
        CZorvAudioPluginKeyZone* ptrNew = ptrMap->createZone((int)n[1], note(n[2]), note(n[3]), note(n[4]), note(n[5]));
        int nPlace = 0;
        for (CZorvAudioPluginKeyZone* z = ptrMap->getRootZone(); z != nullptr; z = z->getNextZone(), nPlace++)
            if (z == ptrNew)
                return nPlace;
        return kRefused;
    }
    case kStorePatch:
    case kRecallPatch:
        if (!validTimbre(n[0]) || !validPatch(n[1]))
            return kRefused;
        if (a.nAction == kStorePatch)
            storePatch((int)n[0], (int)n[1], n[2] != 0);
        else
            recallPatch((int)n[0], (int)n[1]);
        return 0;
    case kLeaveEditTimbre:
    {
        if (!validTimbre(n[0]))
            return kRefused;
        const int t = (int)n[0];
        const int p = m_ptrSynth->getCurrentSynthPatch(t);
        // Unprotected: the edits become the stored patch, and every timbre
        // that plays it hears them.
        if (m_ptrPatchManager->getSynthPatchEditStatus(p) && !m_ptrPatchManager->getMemoryProtectionMode())
            storePatch(t, p, false);
        else
            recallPatch(t, p);
        return 0;
    }
    case kStoreMulti:
    case kUndoMulti:
        if (n[0] < 0 || n[0] >= kNumMultiPatches)
            return kRefused;
        if (a.nAction == kStoreMulti)
            m_ptrPatchManager->saveMultiPatch((int)n[0], true);
        else
            m_ptrSynth->undoMultiChanges((int)n[0]);
        return 0;
    case kToggleMemoryProtection:
        m_ptrPatchManager->setMemoryProtectionMode(!m_ptrPatchManager->getMemoryProtectionMode());
        return 0;
    case kRenamePatch:
        if (!validTimbre(n[0]) || a.strText == nullptr)
            return kRefused;
        m_ptrPatchManager->setVSTcurrentSynthPatchName((int)n[0], a.strText);
        // Its selector shows the name: republished with the call's changes.
        m_ptrPatchManager->getPtrCurrentVSTparameters()[n[0]]->setDirty(true);
        return 0;
    default:
        return kRefused;
    }
}

// ---------------------------------------------------------------------------
// What the editor reads (copies, never under a lock the editor takes while
// the host renders)

bool CZorvQJ717::engineStarted() const
{
    return m_ptrSynth != nullptr && m_ptrSynth->isInitialised();
}

// Patches, multis and parameters change in blocks (writes, MIDI program
// changes) and in the editor's engine calls: read from what they published,
// never under a lock the editor takes while the host renders.
void CZorvQJ717::readPatchView(int nTimbre, PatchView& view) const
{
    const int t = std::clamp(nTimbre, 0, kNumSynths - 1);
    view.nMulti = m_nPublishedMulti.load(std::memory_order_acquire);
    view.nSynthPatch = std::clamp(m_nPlayedPatch[t].load(), 0, kNumSynthPatches - 1);
    view.bMultiEdited = m_bMultiEdited.load(std::memory_order_acquire);
    view.bPatchEdited = (m_nEditedPatches.load(std::memory_order_acquire) >> view.nSynthPatch) & 1u;
    view.bMemoryProtected = m_bMemoryProtected.load(std::memory_order_acquire);
    m_MultiName.read(view.strMultiName, sizeof(view.strMultiName));
    m_EditNames[t].read(view.strPatchName, sizeof(view.strPatchName));
}

int CZorvQJ717::readSynthPatch(int nTimbre) const
{
    return m_nPlayedPatch[std::clamp(nTimbre, 0, kNumSynths - 1)].load();
}

void CZorvQJ717::readParameters(int nFirst, int nCount, float* fValues) const
{
    for (int i = 0; i < nCount; i++)
        fValues[i] = currentValue(nFirst + i);
}

int CZorvQJ717::keyMapForValue(float fValue)
{
    // The timbres scale alike; timbre 0 answers for all.
    CZorvQJ717Timbre* ptrTimbre = m_ptrSynth->getTimbre(0);
    return ptrTimbre != nullptr ? std::clamp(ptrTimbre->scaleKeyMap(fValue), 0, kNumSynths - 1) : 0;
}

int CZorvQJ717::voicesForValue(float fValue)
{
    CZorvQJ717Timbre* ptrTimbre = m_ptrSynth->getTimbre(0);
    return ptrTimbre != nullptr ? std::clamp(ptrTimbre->scaleVoices(fValue), 1, kQJ717NumVoices) : 1;
}

// Samples and key maps change only under the save exclusion (operations,
// file actions, engine actions): they are read under it, as a save reads
// them, never under the engine lock, so a block arriving meanwhile renders.
bool CZorvQJ717::readSample(int nSlot, SampleView& view)
{
    SaveExclusion exclusion(*this);
    view.bLoaded = false;
    view.strName[0] = '\0';
    if (nSlot < 0 || nSlot >= m_ptrSampleManager->getNumSamples())
        return false;
    m_ptrSampleManager->getSampleName(nSlot, view.strName);
    if (const PLAYBACKINFO* pb = m_ptrSampleManager->getSampleInfo(nSlot))
    {
        view.bLoaded = true;
        view.info = *pb;
        view.info.ptrData = nullptr;
    }
    return true;
}

int CZorvQJ717::readLastLoadedSample(int nSlots)
{
    SaveExclusion exclusion(*this);
    for (int i = std::min(nSlots, m_ptrSampleManager->getNumSamples()) - 1; i > 0; i--)
        if (m_ptrSampleManager->getSampleInfo(i) != nullptr)
            return i;
    return 0;
}

void CZorvQJ717::readWave(int nSlot, int64_t nStart, double fStep, WaveColumn* ptrColumns, int nColumns)
{
    // Read as a save reads samples: under the save exclusion, which every
    // path that replaces a sample or edits its settings takes (operations,
    // file actions, engine actions), never under the engine lock, so a
    // block arriving during the scan renders.
    SaveExclusion exclusion(*this);
    const PLAYBACKINFO* pb = (nSlot >= 0 && nSlot < m_ptrSampleManager->getNumSamples())
                                 ? m_ptrSampleManager->getSampleInfo(nSlot)
                                 : nullptr;
    const int64_t nFrames = pb != nullptr ? (int64_t)pb->dwNumSamples : 0;
    for (int j = 0; j < nColumns; j++)
    {
        WaveColumn& c = ptrColumns[j];
        c = {false, 0.0, 0.0};
        int64_t p = (int64_t)((double)nStart + j * fStep);
        if (pb == nullptr || p < (int64_t)pb->dwStartOffset || p >= (int64_t)pb->dwEndOffset)
            continue;
        int64_t n = (int64_t)fStep;
        if (p + n > nFrames)
            n = nFrames - p;
        c.bShown = true;
        for (int64_t k = 0; k < n; k++)
        {
            double s = pb->ptrData[p + k] / 32768.0;
            if (s >= 0.0)
                c.fHigh = std::max(c.fHigh, s);
            else
                c.fLow = std::min(c.fLow, s);
        }
    }
}

bool CZorvQJ717::readKeyMap(int nKeyMap, std::vector<ZoneView>& zones)
{
    zones.clear();
    SaveExclusion exclusion(*this);
    if (nKeyMap < 0 || nKeyMap >= m_ptrSampleManager->getNumKeyMaps())
        return false;
    const CZorvAudioPluginKeyMap* ptrMap = m_ptrSampleManager->getPtrKeyMap(nKeyMap);
    if (ptrMap == nullptr)
        return false;
    for (const CZorvAudioPluginKeyZone* z = ptrMap->getRootZone(); z != nullptr; z = z->getNextZone())
        zones.push_back({zoneToken(z), z->getSample(), z->getLowNote(), z->getHighNote(), z->getLowVel(),
                         z->getHighVel()});
    return true;
}

int CZorvQJ717::getNumKeyMaps() const
{
    return m_ptrSampleManager->getNumKeyMaps();
}

// ---------------------------------------------------------------------------
// Host bridge and editor

void CZorvQJ717::programChanged(int)
{
    noteStateChanged();
}

void CZorvQJ717::patchChanged(int nIndex)
{
    if (m_ptrEditor == nullptr || nIndex < 0 || nIndex >= kQJ717NumParams)
        return;
    float v = m_ptrPatchManager->getVSTparameter(nIndex);
    int nPatch = (int)std::floor(v * 15.0);
    if (inAudioCall())
    {
        // A block switched it (a program change on a part's channel): the
        // editor shows it from the host's next idle call.
        m_nPatchMarks[nIndex].store(nPatch + 1, std::memory_order_relaxed);
        m_bPatchesMarked.store(true, std::memory_order_release);
        return;
    }
    m_ptrEditor->updatePatch(nPatch);
}

void CZorvQJ717::deliverMarkedNotifications()
{
    if (!m_bPatchesMarked.exchange(false, std::memory_order_acquire))
        return;
    for (int i = 0; i < kQJ717NumParams; i++)
        if (const int nMark = m_nPatchMarks[i].exchange(0, std::memory_order_relaxed))
            if (m_ptrEditor != nullptr)
                m_ptrEditor->updatePatch(nMark - 1);
}


int CZorvQJ717::getCurrentEditTimbre()
{
    return m_ptrEditor != nullptr ? m_ptrEditor->getCurrentEditTimbre() : 0;
}

// ---------------------------------------------------------------------------
// Identity

bool CZorvQJ717::getOutputProperties(VstInt32 index, VstPinProperties* properties)
{
    if ((uint32_t)index >= (uint32_t)kQJ717NumPins || properties == nullptr)
        return false;
    properties->flags = kVstPinIsActive;
    if (index < 2)
    {
        properties->flags |= kVstPinIsStereo;
        std::snprintf(properties->label, sizeof(properties->label), index == 0 ? "QJ717 L" : "QJ717 R");
    }
    else
        std::snprintf(properties->label, sizeof(properties->label), "QJ717 %d", (int)index - 1);
    return true;
}




VstInt32 CZorvQJ717::canDo(char* text)
{
    // The sampler also reads the host's tempo for its synced LFOs.
    if (text != nullptr && std::strcmp(text, "receiveVstTimeInfo") == 0)
        return 1;
    return CZorvPluginShell::canDo(text);
}

} // namespace qj717
