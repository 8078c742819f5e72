#include "QJ717/QJ717.h"

#include "QJ717/QJ717editor.h"
#include "QJ717/QJ717synth.h"
#include "PluginFramework/PatchManager/zorvpatchmanager.h"
#include "PluginFramework/PatchMemory/zorvparameter.h"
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
    : AudioEffectX(audioMaster, nPrograms, nParams), m_ptrEditor(nullptr), m_ptrSynth(nullptr),
      m_ptrDirtyFlags(nullptr), m_nPendingEvents(0)
{
    g_initialiseMemoryManager();
    setNumInputs(0);
    setNumOutputs(kQJ717NumPins);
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

    // The editor installs itself as the SDK's editor object.
    m_ptrEditor = new (std::nothrow) CZorvQJ717editor(this);
    if (m_ptrEditor == nullptr)
        oome = 1;

    initprocess();

    m_ptrDirtyFlags = new int[kQJ717NumParams]();
    curProgram = m_ptrSynth->getProgram();
    updateDisplay();
}

CZorvQJ717::~CZorvQJ717()
{
    g_freeMemoryCushion();
    delete m_ptrSynth;
    m_ptrSynth = nullptr;
    delete[] m_ptrDirtyFlags;
    // The editor object goes with the SDK base.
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
    nCode = m_ptrSynth->reset(nRate, blockSize);
    if (nCode != 0)
    {
        initialisationAlert(nCode);
        return nCode;
    }
    VstTimeInfo* ptrTime = getTimeInfo(kVstTempoValid);
    double fTempo = (ptrTime != nullptr && (ptrTime->flags & kVstTempoValid)) ? ptrTime->tempo : -1.0;
    std::lock_guard<std::recursive_mutex> lock(m_ptrSynth->getEngineMutex());
    m_ptrSynth->setTempo(fTempo);
    return 0;
}

// ---------------------------------------------------------------------------
// Parameters and programs

float CZorvQJ717::sanitise(VstInt32 index, float value) const
{
    // Values from outside are held to 0..1; NaN takes the parameter's default.
    if (std::isnan(value))
        return m_ptrPatchManager->getPtrCurrentVSTparameters()[index]->getDefaultValue();
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

void CZorvQJ717::setParameter(VstInt32 index, float value)
{
    if (index < 0 || index >= kQJ717NumParams)
        return;
    value = sanitise(index, value);
    {
        std::lock_guard<std::recursive_mutex> lock(m_ptrSynth->getEngineMutex());
        m_ptrPatchManager->setVSTparameter(index, value, 2);
        m_ptrSynth->cookParameters(false);
    }
    if (m_ptrEditor != nullptr)
        m_ptrEditor->setParameter(index, value);
}

float CZorvQJ717::getParameter(VstInt32 index)
{
    if (index < 0 || index >= kQJ717NumParams)
        return 0.0f;
    return m_ptrPatchManager->getVSTparameter(index);
}

void CZorvQJ717::setParameterAutomated(VstInt32 index, float value)
{
    if (index < 0 || index >= kQJ717NumParams)
        return;
    value = sanitise(index, value);
    {
        std::lock_guard<std::recursive_mutex> lock(m_ptrSynth->getEngineMutex());
        m_ptrPatchManager->setVSTparameter(index, value, 0);
        m_ptrSynth->cookParameters(false);
    }
    if (audioMaster != nullptr)
        callHost(audioMasterAutomate, index, 0, nullptr, value);
}

void CZorvQJ717::setProgram(VstInt32 program)
{
    if (program < 0 || program >= kNumMultiPatches)
        return;
    {
        std::lock_guard<std::recursive_mutex> lock(m_ptrSynth->getEngineMutex());
        curProgram = program;
        m_ptrSynth->setProgram(program, 0);
        m_ptrSynth->freeSerialisedData();
    }
    updateDisplay();
}

void CZorvQJ717::setProgramName(char* name)
{
    if (name == nullptr)
        return;
    {
        std::lock_guard<std::recursive_mutex> lock(m_ptrSynth->getEngineMutex());
        m_ptrPatchManager->setVSTprogramName(name);
    }
    updateDisplay();
}

// Texts are read under the engine's lock: the audio thread's cooking
// rewrites display texts after a block.
void CZorvQJ717::getProgramName(char* name)
{
    std::lock_guard<std::recursive_mutex> lock(m_ptrSynth->getEngineMutex());
    m_ptrPatchManager->getVSTprogramName(name);
}

void CZorvQJ717::getParameterLabel(VstInt32 index, char* label)
{
    if (index < 0 || index >= kQJ717NumParams)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_ptrSynth->getEngineMutex());
    m_ptrPatchManager->getVSTparameterLabel(index, label);
}

void CZorvQJ717::getParameterDisplay(VstInt32 index, char* text)
{
    if (index < 0 || index >= kQJ717NumParams)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_ptrSynth->getEngineMutex());
    m_ptrPatchManager->getVSTparameterDisplay(index, text);
}

void CZorvQJ717::getParameterName(VstInt32 index, char* text)
{
    if (index < 0 || index >= kQJ717NumParams)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_ptrSynth->getEngineMutex());
    m_ptrPatchManager->getVSTparameterName(index, text);
}

bool CZorvQJ717::getProgramNameIndexed(VstInt32, VstInt32 index, char* text)
{
    if ((uint32_t)index >= (uint32_t)kNumMultiPatches)
        return false;
    std::lock_guard<std::recursive_mutex> lock(m_ptrSynth->getEngineMutex());
    m_ptrPatchManager->getVSTprogramNameIndexed(index, text);
    return true;
}

bool CZorvQJ717::copyProgram(VstInt32 destination)
{
    if ((uint32_t)destination >= (uint32_t)kNumMultiPatches)
        return false;
    std::lock_guard<std::recursive_mutex> lock(m_ptrSynth->getEngineMutex());
    m_ptrPatchManager->saveMultiPatch(destination, true);
    return true;
}

void CZorvQJ717::undoMultiChanges(int nMulti)
{
    m_ptrSynth->undoMultiChanges(nMulti);
}

void CZorvQJ717::undoSynthChanges(int nTimbre, int nPatch)
{
    m_ptrSynth->undoSynthChanges(nTimbre, nPatch);
}

// ---------------------------------------------------------------------------
// Chunks, rate and block size

VstInt32 CZorvQJ717::getChunk(void** data, bool isPreset)
{
    uint32_t nLength = 0;
    unsigned char* ptrImage = isPreset ? m_ptrSynth->savePatch(nLength) : m_ptrSynth->saveBank(nLength);
    if (data != nullptr)
        *data = ptrImage;
    if (m_ptrEditor != nullptr)
        m_ptrEditor->updateMulti(curProgram);
    updateDisplay();
    return ptrImage != nullptr ? (VstInt32)nLength : 0;
}

VstInt32 CZorvQJ717::setChunk(void* data, VstInt32 byteSize, bool isPreset)
{
    if (data == nullptr || byteSize < 0)
        return 1;
    const unsigned char* ptrData = static_cast<const unsigned char*>(data);
    int nResult = isPreset ? m_ptrSynth->loadPatch(ptrData, (uint64_t)byteSize, false)
                           : m_ptrSynth->loadBank(ptrData, (uint64_t)byteSize);
    if (m_ptrEditor != nullptr)
        m_ptrEditor->updateMulti(curProgram);
    updateDisplay();
    return nResult;
}

void CZorvQJ717::setSampleRate(float newSampleRate)
{
    int nNew = (int)newSampleRate;
    if (nNew == (int)sampleRate || nNew == 0)
        return;
    sampleRate = newSampleRate;
    if (m_ptrSynth->reset(nNew, blockSize) != 0)
        macStopAlertC(kFatalTitle, kRateText);
}

void CZorvQJ717::setBlockSize(VstInt32 newBlockSize)
{
    if (newBlockSize == blockSize || newBlockSize == 0)
        return;
    blockSize = newBlockSize;
    int nCode = m_ptrSynth->reset((int)sampleRate, newBlockSize);
    if (nCode != 0)
        initialisationAlert(nCode);
}

void CZorvQJ717::resume()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_ptrSynth->getEngineMutex());
        m_ptrSynth->freeSerialisedData();
    }
    wantEvents(1);
}

// ---------------------------------------------------------------------------
// MIDI and rendering

void CZorvQJ717::queueEvent(int nChannel, int nCommand, int nData1, double fValue, int nData2, int nTime)
{
    if (m_nPendingEvents >= kMaxPendingEvents)
        return;
    PendingEvent& e = m_PendingEvents[m_nPendingEvents++];
    e.nChannel = nChannel;
    e.nCommand = nCommand;
    e.nData1 = nData1;
    e.fValue = fValue;
    e.nData2 = nData2;
    e.nTime = nTime;
}

VstInt32 CZorvQJ717::processEvents(VstEvents* events)
{
    if (events == nullptr)
        return 1;
    for (VstInt32 i = 0; i < events->numEvents; i++)
    {
        VstEvent* ptrEvent = events->events[i];
        if (ptrEvent == nullptr || ptrEvent->type != kVstMidiType)
            continue;
        const VstMidiEvent* ptrMidi = reinterpret_cast<const VstMidiEvent*>(ptrEvent);
        int nStatus = (unsigned char)ptrMidi->midiData[0];
        int c = nStatus & 15;
        int d1 = ptrMidi->midiData[1] & 0x7F;
        int d2 = ptrMidi->midiData[2] & 0x7F;
        int nTime = ptrMidi->deltaFrames;
        switch (nStatus & 0xF0)
        {
        case 0x90:
            if (d2 > 0)
            {
                queueEvent(c, kNoteOnCommand, d1, 0.0, d2, nTime);
                break;
            }
            // Velocity 0 is a note off.
            [[fallthrough]];
        case 0x80:
            queueEvent(c, kNoteOffCommand, d1, 0.0, d2, nTime);
            break;
        case 0xB0:
            queueEvent(c, kControllerCommand, d1, (double)((float)d2 * kOneOver127), 0, nTime);
            break;
        case 0xE0:
            queueEvent(c, kControllerCommand, kPitchBendController, (double)((float)(d2 * 128 + d1) * (1.0f / 16384.0f)),
                       0, nTime);
            break;
        case 0xD0:
            queueEvent(c, kControllerCommand, kAftertouchController, (double)((float)d1 * kOneOver127), 0, nTime);
            break;
        case 0xA0:
            queueEvent(c, kControllerCommand, kAftertouchController, (double)((float)d2 * kOneOver127), 0, nTime);
            break;
        case 0xC0:
            if (d1 <= 15)
                queueEvent(c, kControllerCommand, kProgramChangeController, (double)((float)d1 / 15.0f), 0, nTime);
            break;
        default:
            break;
        }
    }
    return 1;
}

void CZorvQJ717::routePendingEvents(int nFrames)
{
    for (int i = 0; i < m_nPendingEvents; i++)
    {
        const PendingEvent& e = m_PendingEvents[i];
        // Offsets from the host lie inside the block; anything else is held
        // to it so that no command waits for a sample that never comes.
        int nTime = e.nTime < 0 ? 0 : (e.nTime >= nFrames ? nFrames - 1 : e.nTime);
        m_ptrSynth->sendGlobalCommand(e.nChannel, e.nCommand, e.nData1, e.fValue, e.nData2, nTime);
    }
    m_nPendingEvents = 0;
}

bool CZorvQJ717::render(bool bReplacing, float** outputs, VstInt32 sampleFrames)
{
    if (outputs == nullptr || sampleFrames <= 0)
        return false;
    std::unique_lock<std::recursive_mutex> lock(m_ptrSynth->getEngineMutex(), std::try_to_lock);
    if (!lock.owns_lock() || m_ptrSynth->queryState() != 1)
    {
        // Silence; MIDI waits for the next block the engine can render.
        m_ptrSynth->generate_empty(bReplacing, sampleFrames, outputs);
        return false;
    }
    routePendingEvents(sampleFrames);
    VstTimeInfo* ptrTime = getTimeInfo(kVstTempoValid);
    if (ptrTime != nullptr && (ptrTime->flags & kVstTempoValid))
        m_ptrSynth->setTempo(ptrTime->tempo);
    m_ptrSynth->generate_synth(bReplacing, sampleFrames, outputs);
    processParameterChanges();
    return true;
}

void CZorvQJ717::process(float**, float** outputs, VstInt32 sampleFrames)
{
    render(false, outputs, sampleFrames);
}

void CZorvQJ717::processReplacing(float**, float** outputs, VstInt32 sampleFrames)
{
    render(true, outputs, sampleFrames);
}

// ---------------------------------------------------------------------------
// Host bridge

void CZorvQJ717::programChanged(int nMulti)
{
    if (m_ptrEditor != nullptr)
        m_ptrEditor->updateMulti(nMulti);
}

void CZorvQJ717::patchChanged(int nIndex)
{
    if (m_ptrEditor == nullptr || nIndex < 0 || nIndex >= kQJ717NumParams)
        return;
    float v = m_ptrPatchManager->getVSTparameter(nIndex);
    int nPatch = (int)std::floor(v * 15.0);
    m_ptrEditor->updatePatch(nPatch);
}

void CZorvQJ717::parameterChanged()
{
    m_bParametersChanged = 1;
}

void CZorvQJ717::processParameterChanges()
{
    if (m_bParametersChanged != 1)
        return;
    CZorvAudioPluginParameter** ptrMap = m_ptrPatchManager->getPtrCurrentVSTparameters();
    for (int i = 0; i < kQJ717NumParams; i++)
        m_ptrDirtyFlags[i] = ptrMap[i]->getDirty() ? 1 : 0;
    m_ptrSynth->cookParameters(false);
    for (int i = 0; i < kQJ717NumParams; i++)
    {
        if (m_ptrDirtyFlags[i] == 1 && m_ptrEditor != nullptr)
            m_ptrEditor->setParameter(i, ptrMap[i]->getFloatParameter());
        m_ptrDirtyFlags[i] = 0;
    }
    m_bParametersChanged = 0;
    updateDisplay();
}

void CZorvQJ717::midiMessageReceived(int nChannel, int nCode, int nData1, int nData2, double dValue)
{
    if (m_ptrEditor != nullptr)
        m_ptrEditor->midiMessageReceived(nChannel, nCode, nData1, nData2, dValue);
}

int CZorvQJ717::getCurrentEditTimbre()
{
    return m_ptrEditor != nullptr ? m_ptrEditor->m_nCurrentEditTimbre : 0;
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

bool CZorvQJ717::getEffectName(char* name)
{
    std::strcpy(name, "QJ717");
    return true;
}

bool CZorvQJ717::getVendorString(char* text)
{
    std::strcpy(text, "Ostravine");
    return true;
}

bool CZorvQJ717::getProductString(char* text)
{
    std::strcpy(text, "QJ717");
    return true;
}

VstInt32 CZorvQJ717::canDo(char* text)
{
    if (text == nullptr)
        return -1;
    if (std::strcmp(text, "receiveVstEvents") == 0 || std::strcmp(text, "receiveVstMidiEvent") == 0 ||
        std::strcmp(text, "receiveVstTimeInfo") == 0)
        return 1;
    return -1;
}

} // namespace qj717
