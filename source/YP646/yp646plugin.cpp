#include "YP646/yp646plugin.h"

#include "PluginFramework/Shell/zorvpluginentry.h"
#include "YP646/yp646editor.h"
#include "macos/macalerts.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace yp646 {

std::atomic<AudioEffect*> effect{nullptr};
std::atomic<int> oome{0};

namespace {
constexpr int kNumOutputs = 2;
} // namespace

CZorvYP646::CZorvYP646(audioMasterCallback audioMaster)
    : CZorvPluginShell(audioMaster, kNumPrograms, kNumParameters, kNumOutputs), m_ptrPrograms(nullptr),
      m_nCurrentProgram(0), m_fRate(44100.0f), m_ptrEditor(nullptr)
{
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
    if (m_ptrPrograms != nullptr)
        initprocess();
    m_ptrEditor = CZorvYP646Editor::create(this);
    if (m_ptrEditor != nullptr)
    {
        setEditor(m_ptrEditor);
        attachEditor(m_ptrEditor);
    }
    else
    {
        noteEditorFailed();
    }
    initialiseShell();
}

CZorvYP646::~CZorvYP646()
{
    // The editor outlives this object's own parts (the base deletes it).
    detachEditor();
    delete[] m_ptrPrograms;
    m_ptrPrograms = nullptr;
    // The AudioEffect base deletes the editor.
}

bool CZorvYP646::initprocess()
{
    std::lock_guard<CZorvEngineLock> lock(m_EngineLock);
    const int nRate = (int)sampleRate;
    int nCode = m_Synth.init(nRate);
    if (nCode == 0)
        nCode = m_Synth.reset(nRate);
    if (nCode != 0)
        return false;
    applyProgram(m_nCurrentProgram.load());
    return true;
}

//------------------------------------------------------------------------------
// Parameters and programs (engine lock held unless said otherwise)

void CZorvYP646::applyParameter(int nIndex)
{
    const float fValue = m_ptrPrograms[m_nCurrentProgram.load()].getValue(nIndex);
    m_EngineValues.apply(m_Synth, nIndex, fValue, m_fRate.load());
}

void CZorvYP646::applyProgram(int nProgram)
{
    if (m_ptrPrograms == nullptr)
        return;
    m_Synth.allNotesOff();
    m_EngineValues.clear();
    m_nCurrentProgram.store(nProgram);
    curProgram = nProgram;
    // Storage order (16 after 17): a pair's first member goes alone, the
    // second then sends the sum.
    for (int s = 0; s < kNumParameters; ++s)
        applyParameter(parameterOfSlot(s));
}

void CZorvYP646::writeEngineParameter(int nIndex, float fValue, bool)
{
    if (m_ptrPrograms == nullptr)
        return;
    m_ptrPrograms[m_nCurrentProgram.load()].setValue(nIndex, fValue);
    applyParameter(nIndex);
}

float CZorvYP646::readEngineParameter(int nIndex)
{
    return m_ptrPrograms != nullptr ? m_ptrPrograms[m_nCurrentProgram.load()].getValue(nIndex) : 0.0f;
}

void CZorvYP646::readParameterTexts(int nIndex, char* strName, char* strLabel, char* strDisplay)
{
    const ParameterInfo& info = parameterInfo(nIndex);
    vst_strncpy(strName, info.name, CZorvPublishedText::kSize);
    vst_strncpy(strLabel, info.label, CZorvPublishedText::kSize);
    readParameterDisplay(nIndex, strDisplay);
}

// An automated parameter's display is formatted every block: no name or
// label is copied along with it.
void CZorvYP646::readParameterDisplay(int nIndex, char* strDisplay)
{
    formatDisplay(nIndex, readEngineParameter(nIndex), strDisplay);
}

bool CZorvYP646::formatDisplay(int nIndex, float fValue, char* strDisplay) const
{
    if (nIndex < 0 || nIndex >= kNumParameters)
        return false;
    const float fRate = m_fRate.load();
    yp646::formatDisplay(nIndex, computeEngineValue(nIndex, fValue, fRate), fRate, strDisplay, CZorvPublishedText::kSize);
    return true;
}

void CZorvYP646::readProgramName(int nIndex, char* strName)
{
    if (m_ptrPrograms == nullptr)
        return;
    std::lock_guard<std::mutex> lock(m_NameLock);
    const int nProgram = nIndex < 0 ? m_nCurrentProgram.load() : nIndex;
    if (nProgram < kNumPrograms)
        vst_strncpy(strName, m_ptrPrograms[nProgram].name, CZorvPublishedText::kSize);
}

void CZorvYP646::setProgram(VstInt32 nProgram)
{
    if (nProgram < 0 || nProgram >= kNumPrograms)
        return;
    engineOperation([&] { applyProgram(nProgram); }, true);
}

void CZorvYP646::setProgramName(char* strName)
{
    if (strName == nullptr || m_ptrPrograms == nullptr)
        return;
    std::lock_guard<std::mutex> lock(m_NameLock);
    vst_strncpy(m_ptrPrograms[m_nCurrentProgram.load()].name, strName, kProgramNameSize);
}

// Names come straight from the program records under their own lock, so a
// rename never waits for, or holds up, the engine.
void CZorvYP646::getProgramName(char* strName)
{
    if (strName == nullptr)
        return;
    *strName = '\0';
    readProgramName(-1, strName);
    strName[kVstMaxProgNameLen - 1] = '\0';
}

bool CZorvYP646::getProgramNameIndexed(VstInt32, VstInt32 nIndex, char* strText)
{
    if (nIndex < 0 || nIndex >= kNumPrograms || strText == nullptr || m_ptrPrograms == nullptr)
        return false;
    *strText = '\0';
    readProgramName(nIndex, strText);
    strText[kVstMaxProgNameLen - 1] = '\0';
    return true;
}

bool CZorvYP646::copyProgram(VstInt32 nDestination)
{
    if (nDestination < 0 || nDestination >= kNumPrograms || m_ptrPrograms == nullptr)
        return false;
    // An operation, so that writes the host made just before are in the copy.
    engineOperation([&] {
        std::lock_guard<std::mutex> lock(m_NameLock);
        const int nCurrent = m_nCurrentProgram.load();
        if (nDestination != nCurrent)
            m_ptrPrograms[nDestination].copyFrom(m_ptrPrograms[nCurrent]);
    });
    return true;
}

void CZorvYP646::getParameterLabel(VstInt32 nIndex, char* strLabel)
{
    if (strLabel == nullptr)
        return;
    if (nIndex < 0 || nIndex >= kNumParameters)
        vst_strncpy(strLabel, "        ", kVstMaxParamStrLen);
    else
        CZorvPluginShell::getParameterLabel(nIndex, strLabel);
}

void CZorvYP646::getParameterName(VstInt32 nIndex, char* strText)
{
    // An index outside the table leaves the host's buffer as it was.
    if (strText != nullptr && nIndex >= 0 && nIndex < kNumParameters)
        CZorvPluginShell::getParameterName(nIndex, strText);
}

//------------------------------------------------------------------------------
// Set-up

void CZorvYP646::setSampleRate(float fSampleRate)
{
    const int nNew = (int)fSampleRate;
    bool bRefused = false;
    engineOperation([&] {
        if (nNew != (int)sampleRate && nNew != 0)
        {
            sampleRate = fSampleRate;
            m_fRate.store(fSampleRate);
            // A refused rate leaves the engine silent (never playing on with
            // the previous rate's settings) until a supported rate is set.
            if (m_Synth.reset(nNew) != 0)
            {
                bRefused = true;
                return;
            }
        }
        else if (m_Synth.queryState() == 0)
        {
            return;
        }
        applyProgram(m_nCurrentProgram.load());
    });
    // Outside the operation: the alert may wait for the user.
    if (bRefused)
        macStopAlertC("Fatal Error!", "ERROR: This sample rate cannot be supported!");
}

void CZorvYP646::resume()
{
    engineOperation([&] { applyProgram(m_nCurrentProgram.load()); });
    wantEvents(1);
}

//------------------------------------------------------------------------------
// Identity

bool CZorvYP646::getOutputProperties(VstInt32 nIndex, VstPinProperties* ptrProperties)
{
    if (nIndex < 0 || nIndex >= kNumOutputs || ptrProperties == nullptr)
        return false;
    std::snprintf(ptrProperties->label, sizeof(ptrProperties->label), "YP646 %d", (int)nIndex + 1);
    ptrProperties->flags = kVstPinIsActive | kVstPinIsStereo;
    return true;
}





//------------------------------------------------------------------------------
// MIDI and rendering

void CZorvYP646::translateMidi(int nStatus, int nChannel, int nData1, int nData2, int nDelta)
{
    // Every channel plays the same sound.
    switch (nStatus)
    {
    case 0x90:
        if (nData2 > 0)
            queueCommand(nChannel, kNoteOnCommand, nData1, 0.0, nData2, nDelta);
        else
            queueCommand(nChannel, kNoteOffCommand, nData1, 0.0, 0, nDelta);
        break;
    case 0x80:
        queueCommand(nChannel, kNoteOffCommand, nData1, 0.0, nData2, nDelta);
        break;
    case 0xE0:
        // Only the bend's upper 7 bits travel.
        queueCommand(nChannel, kControllerCommand, kPitchBendController, 0.0, nData2, nDelta);
        break;
    case 0xB0:
    {
        // Single precision, so that 127 gives exactly 1.0.
        const float fValue = (float)nData2 * (float)(1.0 / 127.0);
        // All sound off and all notes off act at their sample, like notes.
        if (nData1 == kAllNotesOffMidiController || nData1 == kAllSoundOffController)
            queueCommand(nChannel, kControllerCommand, nData1, 0.0, 0, nDelta);
        const int nParameter = parameterForController(nData1);
        if (nParameter >= 0)
            setParameter(nParameter, fValue);
        break;
    }
    default:
        break;
    }
}

void CZorvYP646::routeCommand(const PendingEvent& event)
{
    m_Synth.sendGlobalCommand(event.nCommand, event.nData1, event.fValue, event.nData2, event.nTime);
}

void CZorvYP646::renderEngine(float** outputs, int nFrames, bool bAccumulate)
{
    m_Synth.generate_block(outputs[0], outputs[1], nFrames, bAccumulate);
    m_Synth.flushGlobalQueue();
}

//------------------------------------------------------------------------------
// Entry

AEffect* createEffectInstance(audioMasterCallback audioMaster)
{
    return zorvCreateInstance(audioMaster, effect, oome, [&] { return new (std::nothrow) CZorvYP646(audioMaster); });
}

} // namespace yp646
