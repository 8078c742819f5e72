#include "YP959/yp959plugin.h"

#include "PluginFramework/PatchMemory/zorvparameter.h"
#include "PluginFramework/PatchMemory/zorvpatchmemory.h"
#include "PluginFramework/Shell/zorvpluginentry.h"
#include "PluginFramework/zorvmemoryguard.h"
#include "PluginFramework/zorvmessages.h"
#include "YP959/yp959editor.h"
#include "macos/macalerts.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

#ifndef YP959_SUPPORT_ADDRESS
#define YP959_SUPPORT_ADDRESS "support@ostravine.example"
#endif

namespace yp959 {

std::atomic<AudioEffect*> effect{nullptr};
std::atomic<int> oome{0};

namespace {

constexpr uint32_t fourCC(char a, char b, char c, char d)
{
    return ((uint32_t)(unsigned char)a << 24) | ((uint32_t)(unsigned char)b << 16) |
           ((uint32_t)(unsigned char)c << 8) | (uint32_t)(unsigned char)d;
}

void copyText(char* strDestination, const char* strSource, size_t nSize)
{
    if (strDestination != nullptr)
        vst_strncpy(strDestination, strSource != nullptr ? strSource : "", nSize);
}

void showInitialisationAlert(int nCode)
{
    char strText[256];
    std::snprintf(strText, sizeof(strText),
                  "ERROR: Initialisation Failed\n Return Code was %d\nPlease contact " YP959_SUPPORT_ADDRESS, nCode);
    macStopAlertC("Fatal Error!", strText);
}

} // namespace

CZorvZub2::CZorvZub2(audioMasterCallback audioMaster)
    : CZorvShellBridge<CZorvAudioPluginHost>(audioMaster, kNumPrograms, kNumParameters, kNumOutputs),
      m_nProgram(0), m_ptrSynth(nullptr), m_ptrEditor(nullptr), m_ptrPatches(nullptr), m_ptrParameters(nullptr),
      m_bInitialised(false)
{
    m_ptrPatchMemory = nullptr;
    m_bParametersChanged = 0;
    g_initialiseMemoryManager();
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
    sampleRate = 44100.0f;

    m_ptrSynth = new CZorvZub2Synth(this);
    m_ptrPatches = m_ptrSynth->getPtrPatchMemory();
    m_ptrParameters = m_ptrPatches->getPtrParameters(0);
    m_bInitialised = initprocess();
    curProgram = 0;
    m_nProgram.store(0);
    m_ptrParameters = m_ptrPatches->getPtrParameters(0);

    m_ptrEditor = new (std::nothrow) CZorvYP959Editor(this);
    if (m_ptrEditor == nullptr)
        noteEditorFailed();
    else
        attachEditor(m_ptrEditor);
    initialiseShell();
    updateDisplay();
}

CZorvZub2::~CZorvZub2()
{
    // The editor (deleted by the base) must not reach the plug-in any more;
    // a window the host left open goes first.
    detachEditor();
    if (m_ptrEditor != nullptr)
    {
        if (m_ptrEditor->isWindowOpen())
            m_ptrEditor->close();
        m_ptrEditor->detach();
    }
    delete m_ptrSynth;
    m_ptrSynth = nullptr;
    g_freeMemoryCushion();
}

bool CZorvZub2::initprocess()
{
    int nCode = m_ptrSynth->init((int)sampleRate);
    if (nCode == 0)
        nCode = m_ptrSynth->reset(44100);
    if (nCode != 0)
    {
        showInitialisationAlert(nCode);
        return false;
    }
    std::lock_guard<CZorvEngineLock> lock(m_ptrSynth->getMutex());
    m_ptrSynth->setPatch(m_nProgram.load());
    return true;
}

void CZorvZub2::setSampleRate(float fSampleRate)
{
    const int nNew = (int)fSampleRate;
    const int nCurrent = (int)sampleRate;
    int nCode = 0;
    engineOperation(
        [&] {
            if (nNew != nCurrent && nNew != 0)
            {
                sampleRate = fSampleRate;
                nCode = m_ptrSynth->reset(nNew);
            }
            // Times are cooked into sample counts: the program again at the
            // new rate (not after a failed reset, which stays silent).
            if (nCode == 0)
                m_ptrSynth->setPatch(m_nProgram.load());
        },
        true);
    // A rate the engine does not run at is told as the other instruments
    // tell it; any other failure with its code.
    if (nCode != 0 && !CZorvZub2Synth::supportsSampleRate(nNew))
        macStopAlertC("Fatal Error!", "ERROR: This sample rate cannot be supported!");
    else if (nCode != 0)
        showInitialisationAlert(nCode);
}

void CZorvZub2::setBlockSize(VstInt32 nBlockSize)
{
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
    if ((uint32_t)nProgram >= (uint32_t)kNumPrograms)
        return;
    engineOperation([&] { m_ptrSynth->setPatch(nProgram); }, true);
}

void CZorvZub2::setProgramName(char* strName)
{
    if (strName == nullptr)
        return;
    // A bounded scan: the host's text need not end within our buffer.
    char strBounded[CZorvAudioPluginParameter::kTextBufferSize];
    const size_t n = strnlen(strName, CZorvAudioPluginParameter::kMaxText);
    std::memcpy(strBounded, strName, n);
    strBounded[n] = 0;
    engineOperation([&] { m_ptrPatches->getPtrPatch(m_nProgram.load())->setPatchName(strBounded); });
    updateDisplay();
}

bool CZorvZub2::copyProgram(VstInt32 nDestination)
{
    if ((uint32_t)nDestination >= (uint32_t)kNumPrograms)
        return false;
    return engineOperation([&] {
        const int nCurrent = m_nProgram.load();
        if (nDestination == nCurrent)
            return true;
        // copyPatch gives the destination the current patch's name and its
        // defaults; the values follow so the copy sounds like the program.
        m_ptrPatches->copyPatch(nCurrent, nDestination);
        CZorvAudioPluginParameter** ptrSource = m_ptrPatches->getPtrParameters(nCurrent);
        CZorvAudioPluginParameter** ptrDestination = m_ptrPatches->getPtrParameters(nDestination);
        for (int i = 0; i < kNumParameters; ++i)
            ptrDestination[i]->setFloatParameter(ptrSource[i]->getFloatParameter());
        return true;
    });
}

// ---------------------------------------------------------------------------
// The engine's parameters and names for the shell (lock held)

void CZorvZub2::writeEngineParameter(int nIndex, float fValue, bool)
{
    m_ptrParameters[nIndex]->setFloatParameter(CZorvZub2Synth::writtenValue(nIndex, fValue));
    m_ptrParameters[nIndex]->setDirty(true);
}

float CZorvZub2::readEngineParameter(int nIndex)
{
    return m_ptrParameters[nIndex]->getFloatParameter();
}

bool CZorvZub2::engineParameterDirty(int nIndex)
{
    return m_ptrParameters[nIndex]->getDirty();
}

void CZorvZub2::readParameterTexts(int nIndex, char* strName, char* strLabel, char* strDisplay)
{
    copyText(strName, CZorvZub2Synth::parameterName(nIndex), CZorvPublishedText::kSize);
    copyText(strLabel, CZorvZub2Synth::parameterLabel(nIndex), CZorvPublishedText::kSize);
    readParameterDisplay(nIndex, strDisplay);
}

// An automated parameter's display is republished every block: the cook
// formatted it already (every write, load and rate change cooks before the
// shell reads texts), so it is copied, with no name or label along with it.
void CZorvZub2::readParameterDisplay(int nIndex, char* strDisplay)
{
    copyText(strDisplay, m_ptrParameters[nIndex]->getPtrDisplay(), CZorvPublishedText::kSize);
}

bool CZorvZub2::formatDisplay(int nIndex, float fValue, char* strDisplay) const
{
    if (m_ptrSynth == nullptr || nIndex < 0 || nIndex >= kNumParameters)
        return false;
    CZorvZub2Synth::formatDisplay(nIndex, CZorvZub2Synth::writtenValue(nIndex, fValue), m_ptrSynth->displayRate(), strDisplay, CZorvPublishedText::kSize);
    return true;
}

void CZorvZub2::readProgramName(int nIndex, char* strName)
{
    const int nPatch = nIndex < 0 ? m_nProgram.load() : nIndex;
    if (nPatch < kNumPrograms)
        copyText(strName, m_ptrPatches->getPtrPatch(nPatch)->getPtrName(), CZorvPublishedText::kSize);
}

// ---------------------------------------------------------------------------
// Identity





bool CZorvZub2::getOutputProperties(VstInt32 nIndex, VstPinProperties* ptrProperties)
{
    if ((uint32_t)nIndex >= (uint32_t)kNumOutputs || ptrProperties == nullptr)
        return false;
    std::snprintf(ptrProperties->label, sizeof(ptrProperties->label), "YP959 %d", (int)nIndex + 1);
    ptrProperties->flags = kVstPinIsActive | kVstPinIsStereo;
    return true;
}

VstIntPtr CZorvZub2::vendorSpecific(VstInt32 lArg, VstIntPtr lArg2, void*, float fArg)
{
    if (m_ptrEditor == nullptr)
        return 0;
    if ((uint32_t)lArg != fourCC('s', 't', 'C', 'A') || (uint32_t)lArg2 != fourCC('W', 'h', 'e', 'e'))
        return 0;
    // A wheel turns by a few notches: no infinite or undefined distance
    // reaches the knobs.
    if (!std::isfinite(fArg))
        return 0;
    return m_ptrEditor->onWheel(std::clamp(fArg, -100.0f, 100.0f)) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Audio and MIDI (audio thread)

void CZorvZub2::translateMidi(int nStatus, int nChannel, int d1, int d2, int nDelta)
{
    switch (nStatus)
    {
    case 0x90:
    case 0x80:
        if (d1 > kHighestNote)
            break;
        if (nStatus == 0x90 && d2 > 0)
            queueCommand(nChannel, kNoteOnCommand, d1, 0.0, d2, nDelta);
        else
            queueCommand(nChannel, kNoteOffCommand, d1, 0.0, d2, nDelta);
        break;
    case 0xE0:
        queueCommand(nChannel, kControllerCommand, kPitchBendCommand, (float)((d2 * 128 + d1) * (1.0 / 16384.0)), 0,
                     nDelta);
        break;
    case 0xC0:
        if (d1 < kNumPrograms)
            queueCommand(nChannel, kControllerCommand, kProgramChangeCommand, (float)(d1 / 31.0), 0, nDelta);
        break;
    case 0xB0:
        // All notes off releases the note at its sample, all sound off fades
        // it out there within a few milliseconds, so a note earlier in the
        // block is heard first; the engine unlights the keys.
        if (d1 == 123 || d1 == 120)
            queueCommand(nChannel, kControllerCommand, d1 == 123 ? kAllNotesOffCommand : kAllSoundOffCommand, 0.0, 0,
                         nDelta);
        else
            queueCommand(nChannel, kControllerCommand, kControllerChangeCommand, (float)(d2 * 0.007874015718698502),
                         d1, nDelta);
        break;
    default:
        break;
    }
}

void CZorvZub2::routeCommand(const PendingEvent& e)
{
    m_ptrSynth->sendGlobalCommand(e.nCommand, e.nData1, e.fValue, e.nData2, e.nTime);
}

void CZorvZub2::renderEngine(float** outputs, int nFrames, bool bAccumulate)
{
    // Commands stamped at or past the block's end run at its end, not never.
    m_ptrSynth->generate_block(nFrames, outputs[0], outputs[1], bAccumulate);
    // What MIDI controllers changed: cooked, published and shown.
    processParameterChanges();
}

void CZorvZub2::playNote(int nNote, int nVelocity)
{
    keyComing();
    if (nVelocity > 0)
        m_ptrSynth->postGlobalCommand(kNoteOnCommand, nNote, 0.0, nVelocity, 0);
    else
        m_ptrSynth->postGlobalCommand(kNoteOffCommand, nNote, 0.0, 0, 0);
}

// ---------------------------------------------------------------------------
// Chunks

VstInt32 CZorvZub2::getChunk(void** ptrData, bool bIsPreset)
{
    if (ptrData == nullptr)
        return 0;
    // Blocks render on while the chunk is written (a host autosaves while the
    // user plays): the chunk is built from the copy of the values, map and
    // patch that blocks publish, with the host's writes since applied.
    // The chunk is written straight into the shell's buffer that the host
    // gets, which nothing but the next save or the close frees.
    return saveOperation([&](const unsigned char* ptrState) {
        unsigned char* ptrChunk = chunkBuffer(CZorvZub2Synth::stagedLength(!bIsPreset));
        // The memory guard's cushion spent on it: refused, as any other
        // large allocation.
        if (g_checkMemoryAllocation() == 0)
            ptrChunk = nullptr;
        return handChunk(m_ptrSynth->writeStaged(*reinterpret_cast<const CZorvZub2Synth::StagedChunk*>(ptrState),
                                                 !bIsPreset, ptrChunk),
                         ptrData);
    });
}

size_t CZorvZub2::savedStateSize() const
{
    return sizeof(CZorvZub2Synth::StagedChunk);
}

void CZorvZub2::captureSavedState(unsigned char* ptrState)
{
    m_ptrSynth->captureChunk(*reinterpret_cast<CZorvZub2Synth::StagedChunk*>(ptrState));
    m_nCapturedLayout = m_ptrSynth->layoutChanges();
}

bool CZorvZub2::captureSavedChanges(CZorvSavedStateWriter& rWriter, const int32_t* nParams, int nCount)
{
    // A value changed is its word in the current program's row and in the
    // patch's values; a program selected or the map changed moves more than
    // the changed values' words.
    using Staged = CZorvZub2Synth::StagedChunk;
    CZorvAudioPluginParameter** ptrValues = m_ptrSynth->getPtrPatchData();
    const int nPatch = m_ptrSynth->getCurrentPatch();
    if (ptrValues == nullptr || m_ptrSynth->layoutChanges() != m_nCapturedLayout || nPatch < 0 ||
        nPatch >= kNumPrograms)
        return false;
    for (int n = 0; n < nCount; n++)
    {
        const int i = nParams[n];
        if (i < 0 || i >= kNumParameters)
            continue;
        const float f = ptrValues[i]->getFloatParameter();
        uint32_t nBits;
        std::memcpy(&nBits, &f, 4);
        // The copy is the staged struct itself, in the machine's own order.
        rWriter.write(offsetof(Staged, nPatchValues) + 4 * (size_t)i, &nBits, 4);
        rWriter.write(offsetof(Staged, nBankValues) + 4 * ((size_t)nPatch * kNumParameters + (size_t)i), &nBits, 4);
    }
    return true;
}

void CZorvZub2::applyWriteToSavedState(unsigned char* ptrState, int nIndex, float fValue)
{
    CZorvZub2Synth::applyWrite(*reinterpret_cast<CZorvZub2Synth::StagedChunk*>(ptrState), nIndex, fValue);
}

VstInt32 CZorvZub2::setChunk(void* ptrData, VstInt32 nByteSize, bool bIsPreset)
{
    // The editor and the host hear of it whatever the outcome.
    return engineOperation(
        [&] {
            if (ptrData == nullptr || nByteSize <= 0)
                return 1;
            const unsigned char* p = static_cast<const unsigned char*>(ptrData);
            return bIsPreset ? m_ptrSynth->loadPatch(p, (uint64_t)nByteSize)
                             : m_ptrSynth->loadBank(p, (uint64_t)nByteSize);
        },
        true);
}

// ---------------------------------------------------------------------------
// Host bridge (engine lock held)

void CZorvZub2::patchChanged(int nIndex)
{
    if ((uint32_t)nIndex >= (uint32_t)kNumPrograms)
        return;
    m_nProgram.store(nIndex);
    curProgram = nIndex;
    m_ptrParameters = m_ptrPatches->getPtrParameters(nIndex);
    noteStateChanged();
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
    return zorvCreateInstance(audioMaster, effect, oome, [&] { return new CZorvZub2(audioMaster); });
}

} // namespace yp959
