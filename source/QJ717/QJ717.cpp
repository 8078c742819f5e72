/*
 * Adapts the sampler engine to a VST 2 host through the shell bridge. The constructor installs the
 * memory guard, creates the engine and caches its patch and sample managers, creates the editor
 * and then starts the engine with initprocess. Host calls that change engine state (programs,
 * chunks, rate, block size, resume) run inside engineOperation. The shell-facing overrides read
 * and write parameters and texts through the patch manager. Incoming MIDI becomes queued commands
 * in translateMidi, which routeCommand later hands to the engine; renderEngine passes the tempo
 * on, renders, then processes parameter changes, and editor notifications reach the editor, when
 * there is one, before the shell.
 */
#include "QJ717/QJ717.h"

#include "QJ717/QJ717editor.h"
#include "QJ717/QJ717synth.h"
#include "PluginFramework/PatchManager/zorvpatchmanager.h"
#include "PluginFramework/PatchMemory/zorvparameter.h"
#include "PluginFramework/zorvassert.h"
#include "PluginFramework/zorverrors.h"
#include "PluginFramework/zorvmemoryguard.h"
#include "macos/macalerts.h"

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

// Puts the engine's result code into the fatal start-up alert; snprintf cuts the text at the
// 256-byte buffer rather than overrunning it.
void initialisationAlert(int nCode)
{
    char strText[256];
    std::snprintf(strText, sizeof(strText),
                  "ERROR: Initialisation Failed\n Return Code was %d\nPlease contact support@ostravine.example", nCode);
    macStopAlertC(kFatalTitle, strText);
}

// 1/127 as a single-precision constant: 127 x (1/127) gives exactly 1.0.
const float kOneOver127 = 1.0f / 127.0f;
} // namespace

CZorvQJ717::CZorvQJ717(audioMasterCallback audioMaster, VstInt32 nPrograms, VstInt32 nParams)
    : CZorvShellBridge(audioMaster, nPrograms, nParams, kQJ717NumPins), m_ptrEditor(nullptr), m_ptrSynth(nullptr)
{
    // The guard is installed before any allocation below; the destructor's g_freeMemoryCushion is
    // the matching release for this instance.
    g_initialiseMemoryManager();
    setNumInputs(0);
    hasVu(false);
    hasClip(false);
    isSynth();
    canProcessReplacing();
    programsAreChunks();
    setUniqueID(kQJ717UniqueID);

    // Created before the editor, whose constructor reads the engine through getPtrSynth; the two
    // managers cached next are taken from this engine.
    m_ptrSynth = new CZorvQJ717Synth(static_cast<CZorvAudioPluginHost*>(this));
    ZORV_ASSERT(m_ptrSynth!=NULL);
    m_ptrPatchManager = m_ptrSynth->getPatchManager();
    m_ptrSampleManager = m_ptrSynth->getSampleManager();

    // The editor installs itself as the SDK's editor object.
    m_ptrEditor = new (std::nothrow) CZorvQJ717editor(this);
    // A failed editor allocation is recorded and the instrument goes on without one; every editor
    // notification below tests for null.
    if (m_ptrEditor == nullptr)
        noteEditorFailed();

    // Its result is not used: a failure has already shown its alert, and construction continues.
    initprocess();

    // The host's current program is taken from the engine after start-up, before the shell is
    // initialised.
    curProgram = m_ptrSynth->getProgram();
    initialiseShell();
    updateDisplay();
}

CZorvQJ717::~CZorvQJ717()
{
    // The last instance to go frees the reserve and restores the new-handler found before the
    // first.
    g_freeMemoryCushion();
    delete m_ptrSynth;
    m_ptrSynth = nullptr;
    // The editor object goes with the SDK base.
}

// Runs init and then reset with the current rate and block size, returning the first non-zero code
// after showing the alert; the rate is read again before reset.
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
    nCode = m_ptrSynth->reset(nRate, blockSize);
    if (nCode != 0)
    {
        initialisationAlert(nCode);
        return nCode;
    }
    VstTimeInfo* ptrTime = getTimeInfo(kVstTempoValid);
    // -1.0 is passed when getTimeInfo gives null or the tempo flag is not set.
    double fTempo = (ptrTime != nullptr && (ptrTime->flags & kVstTempoValid)) ? ptrTime->tempo : -1.0;
    // setTempo runs under the same recursive engine mutex the shell uses for engine work.
    std::lock_guard<std::recursive_mutex> lock(m_ptrSynth->getEngineMutex());
    m_ptrSynth->setTempo(fTempo);
    return 0;
}

// ---------------------------------------------------------------------------
// The shell's view of the engine (engine lock held)

std::recursive_mutex& CZorvQJ717::engineMutex()
{
    return m_ptrSynth->getEngineMutex();
}

bool CZorvQJ717::engineReady()
{
    // Ready only when queryState returns exactly 1.
    return m_ptrSynth->queryState() == 1;
}

void CZorvQJ717::writeEngineParameter(int nIndex, float fValue, bool bAutomated)
{
    // Automated writes go to the patch manager as kWriteEdit, all others as kWriteHost.
    m_ptrPatchManager->setVSTparameter(nIndex, fValue,
                                       bAutomated ? CZorvAudioPluginPatchManager::kWriteEdit
                                                  : CZorvAudioPluginPatchManager::kWriteHost);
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
    // Each text is read into a parameter-sized buffer and copied clipped to kSize - 1 characters,
    // so a long name is cut rather than overrun.
    char strText[CZorvAudioPluginParameter::kTextBufferSize];
    m_ptrPatchManager->getVSTparameterName(nIndex, strText);
    vst_strncpy(strName, strText, CZorvPublishedText::kSize - 1);
    m_ptrPatchManager->getVSTparameterLabel(nIndex, strText);
    vst_strncpy(strLabel, strText, CZorvPublishedText::kSize - 1);
    m_ptrPatchManager->getVSTparameterDisplay(nIndex, strText);
    vst_strncpy(strDisplay, strText, CZorvPublishedText::kSize - 1);
}

float CZorvQJ717::parameterDefault(int nIndex)
{
    // No bounds check: nIndex must be a valid parameter index.
    return m_ptrPatchManager->getPtrCurrentVSTparameters()[nIndex]->getDefaultValue();
}

int CZorvQJ717::getProgramNameCount()
{
    return kNumMultiPatches;
}

void CZorvQJ717::readProgramName(int nIndex, char* strName)
{
    char strText[CZorvAudioPluginParameter::kTextBufferSize];
    // A negative index asks for the current program's name, any other for the indexed multi's
    // name.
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
    // Out-of-range programs are ignored without a display update.
    if (program < 0 || program >= kNumMultiPatches)
        return;
    // curProgram and the engine's program change together inside one engine operation, and the
    // engine's serialised data is freed afterwards.
    engineOperation([&] {
        curProgram = program;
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
    // The unsigned compare rejects negatives and indices at or past kNumMultiPatches in one test:
    // -1 becomes 4294967295.
    if ((uint32_t)destination >= (uint32_t)kNumMultiPatches)
        return false;
    // Returns true once the operation ran, whatever the save did.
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
    // while the user plays): the engine copies only what blocks change.
    uint32_t nLength = 0;
    // Three phases: prepare (bank when isPreset is false), capture, and finish, which yields the
    // image and sets nLength.
    unsigned char* ptrImage = saveOperation([&] { m_ptrSynth->prepareSave(!isPreset); },
                                            [&] { m_ptrSynth->captureSave(); },
                                            [&] { return m_ptrSynth->finishSave(nLength); });
    if (data != nullptr)
        *data = ptrImage;
    // A null image reports length 0, and *data is then set to null.
    return ptrImage != nullptr ? (VstInt32)nLength : 0;
}

VstInt32 CZorvQJ717::setChunk(void* data, VstInt32 byteSize, bool isPreset)
{
    // Null data or a negative size is refused with kZorvRefused before the engine is touched.
    if (data == nullptr || byteSize < 0)
        return kZorvRefused;
    const unsigned char* ptrData = static_cast<const unsigned char*>(data);
    return engineOperation(
        [&]() -> VstInt32 {
            // The loader's result becomes setChunk's result; the size widens to uint64_t only
            // after the negative check.
            return isPreset ? m_ptrSynth->loadPatch(ptrData, (uint64_t)byteSize, false)
                            : m_ptrSynth->loadBank(ptrData, (uint64_t)byteSize);
        },
        true);
}

void CZorvQJ717::setSampleRate(float newSampleRate)
{
    int nNew = (int)newSampleRate;
    // Rates compare as integers: 44100.0 and 44100.4 count as equal and cause no reset; a rate
    // below 1 truncates to 0 and is ignored.
    if (nNew == (int)sampleRate || nNew == 0)
        return;
    // Stored before the reset, so sampleRate keeps the new value even when reset fails and the
    // alert appears.
    sampleRate = newSampleRate;
    const int nCode = engineOperation([&] { return m_ptrSynth->reset(nNew, blockSize); });
    if (nCode != 0)
        macStopAlertC(kFatalTitle, kRateText);
}

void CZorvQJ717::setBlockSize(VstInt32 newBlockSize)
{
    if (newBlockSize == blockSize || newBlockSize == 0)
        return;
    // Same or zero sizes were ignored above; blockSize is stored before the reset, and a failure
    // shows the start-up alert with its code.
    blockSize = newBlockSize;
    const int nCode = engineOperation([&] { return m_ptrSynth->reset((int)sampleRate, newBlockSize); });
    if (nCode != 0)
        initialisationAlert(nCode);
}

void CZorvQJ717::resume()
{
    engineOperation([&] { m_ptrSynth->freeSerialisedData(); });
    // Asks the host for events again on every resume.
    wantEvents(1);
}

// ---------------------------------------------------------------------------
// MIDI and rendering

void CZorvQJ717::translateMidi(int nStatus, int c, int d1, int d2, int nTime)
{
    // Matched on the status high nibble, with the channel passed separately as c.
    switch (nStatus)
    {
    case 0x90:
        // A note-on with velocity 0 falls through to note-off.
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
        // The controller number rides in data1 and the value is scaled to 0..1: 127 gives exactly
        // 1.0, 64 about 0.504.
        queueCommand(c, kControllerCommand, d1, (double)((float)d2 * kOneOver127), 0, nTime);
        break;
    case 0xE0:
        // d2 is the high seven bits and d1 the low: centre 8192 gives 0.5, maximum 16383 about
        // 0.99994, so 1.0 is never reached.
        queueCommand(c, kControllerCommand, kPitchBendController, (double)((float)(d2 * 128 + d1) * (1.0f / 16384.0f)),
                     0, nTime);
        break;
    case 0xD0:
        // Channel pressure uses d1; polyphonic pressure below uses d2 and drops the key, both as
        // kAftertouchController.
        queueCommand(c, kControllerCommand, kAftertouchController, (double)((float)d1 * kOneOver127), 0, nTime);
        break;
    case 0xA0:
        queueCommand(c, kControllerCommand, kAftertouchController, (double)((float)d2 * kOneOver127), 0, nTime);
        break;
    case 0xC0:
        // Only programs 0 to 15 pass, as n/15: 15 gives 1.0, 3 gives 0.2; higher programs are
        // dropped.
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
    // True overwrites the outputs and false adds into them; parameter changes are processed only
    // after the block is rendered.
    m_ptrSynth->generate_synth(!bAccumulate, nFrames, outputs);
    processParameterChanges();
}

void CZorvQJ717::playNote(int nNote, int nVelocity)
{
    // Velocity 0 or below plays a note-off.
    if (nVelocity > 0)
        m_ptrSynth->noteOn(nNote, nVelocity);
    else
        m_ptrSynth->noteOff(nNote);
}

int CZorvQJ717::runFileAction(int nAction, int)
{
    // What the host and the editor wrote belongs to what an export stores.
    // The dialog itself runs without the engine lock (the engine takes it
    // once the user has chosen), so the instrument plays on meanwhile; the
    // engine reports a changed state through the host bridge.
    applyRecordedWritesNow();
    // Each action returns the engine's own code; an unknown action is refused with kZorvRefused,
    // and nArgument is not used.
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
// Host bridge and editor

void CZorvQJ717::notifyEditorParameter(int nIndex, float fValue)
{
    // The editor hears of the change first, then the shell; without an editor only the first step
    // is skipped.
    if (m_ptrEditor != nullptr)
        m_ptrEditor->setParameter(nIndex, fValue);
    CZorvPluginShell::notifyEditorParameter(nIndex, fValue);
}

void CZorvQJ717::notifyEditorMidi(int nChannel, int nCode, int nData1, int nData2, double fValue)
{
    if (m_ptrEditor != nullptr)
        m_ptrEditor->midiMessageReceived(nChannel, nCode, nData1, nData2, fValue);
    CZorvPluginShell::notifyEditorMidi(nChannel, nCode, nData1, nData2, fValue);
}

void CZorvQJ717::notifyEditorState()
{
    if (m_ptrEditor != nullptr)
        m_ptrEditor->updateMulti(curProgram);
    CZorvPluginShell::notifyEditorState();
}

void CZorvQJ717::programChanged(int)
{
    // Any program change is reported as a state change; the multi number is not used.
    noteStateChanged();
}

void CZorvQJ717::patchChanged(int nIndex)
{
    // Ignored without an editor or for indices outside the 705 parameters.
    if (m_ptrEditor == nullptr || nIndex < 0 || nIndex >= kQJ717NumParams)
        return;
    float v = m_ptrPatchManager->getVSTparameter(nIndex);
    // The parameter is read as a 0..1 patch selector: 1.0 gives patch 15, 0.5 gives floor(7.5) =
    // 7.
    int nPatch = (int)std::floor(v * 15.0);
    m_ptrEditor->updatePatch(nPatch);
}


int CZorvQJ717::getCurrentEditTimbre()
{
    // Timbre 0 when there is no editor.
    return m_ptrEditor != nullptr ? m_ptrEditor->getCurrentEditTimbre() : 0;
}

// ---------------------------------------------------------------------------
// Identity

bool CZorvQJ717::getOutputProperties(VstInt32 index, VstPinProperties* properties)
{
    // The unsigned compare rejects negative and out-of-range pins in one test.
    if ((uint32_t)index >= (uint32_t)kQJ717NumPins || properties == nullptr)
        return false;
    properties->flags = kVstPinIsActive;
    // Pins 0 and 1 form the stereo pair labelled L and R; pins 2 to 5 are numbered index - 1, that
    // is 1 to 4.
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
    // Only receiveVstTimeInfo is answered here; every other query goes to the shell.
    return CZorvPluginShell::canDo(text);
}

} // namespace qj717
