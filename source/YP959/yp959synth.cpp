#include "YP959/yp959synth.h"

#include "PluginFramework/PatchMemory/zorvparameter.h"
#include "PluginFramework/PatchMemory/zorvpatchmemory.h"
#include "PluginFramework/zorvmemoryguard.h"
#include "PluginFramework/zorvmessages.h"
#include "YP959/yp959wavetables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace yp959 {

namespace {

struct ParameterTemplate
{
    const char* strName;
    const char* strLabel;
    float fDefault;
    const char* strFriendlyName;
};

const ParameterTemplate kParameters[kNumParameters] = {
    {"VCO1 Wave", "", 0.0f, "Waveform"},
    {"VCO Trn", "semitones", 0.5f, "Transpose"},
    {"VCO Det", "cents", 0.5f, "Detune"},
    {"VCF Cut", "%", 0.5f, "Cutoff"},
    {"VCF Q", "%", 0.0f, "Resonance"},
    {"EG Mod", "%", 0.5f, "EG Mod"},
    {"EG Decay", "Ms", 0.5f, "EG Decay"},
    {"GlideTime", "Ms", 0.25f, "Glide Time"},
    {"Retrigger", "", 0.0f, "Retrigger Mode"},
    {"Volume", "%", 0.5f, "Master Volume"},
};

constexpr int kFirstDefaultController = 75;
constexpr int kVolumeController = 7;

// The engine values of the table of parameters, for a value already clamped.
int waveOf(float v) { return (int)v; }
int transposeOf(float v) { return (int)((v - 0.5) * 24); } // semitones
int detuneOf(float v) { return (int)((v - 0.5) * 200); }   // cents
double cutoffOf(float v) { return std::pow((double)v, 1.59768749320893) * 0.287563131 + 0.497474747; }
int resonanceOf(float v) { return (int)(std::pow((double)v, 2.5) * 128); }
double envModOf(float v) { return std::pow((double)v, 2.75); }
int decayOf(float v, int nRate) { return (int)(((double)v * v * 3000 + 300) * nRate * 0.001); }
int glideOf(float v, int nRate) { return (int)(((double)v * v * 995 + 5) * nRate * 0.001); }
int volumeIndexOf(float v) { return std::clamp((int)(v * 16383), 0, kVolumeTableSize - 1); }

} // namespace

CZorvZub2Synth::CZorvZub2Synth(CZorvAudioPluginHost* ptrHost)
    : m_ptrPatchMemory(nullptr), m_ptrCurrentParameters(nullptr), m_ptrHost(ptrHost), m_nFilterTableRate(0),
      m_Notes{}, m_ptrWaveTables{nullptr, nullptr}, m_ptrFilterTable(nullptr), m_fVolumeTable(nullptr),
      m_fPitchTable(nullptr), m_fWeights(nullptr), m_nTimeTicks(0), m_nBendRange(200), m_nBend(0),
      m_bBendChanged(0), m_nHeldNote(-1), m_nVelocity(-1), m_nCurrentNote(-1), m_fVolume(0.31622776601684),
      m_fVolumeStep(0.0), m_nRampPosition(0), m_nRampLength(0), m_bVoiceActive(0), m_strFriendlyNames(nullptr),
      m_ptrControllerMap(nullptr), m_nFocusParameter(0), m_nPendingBinding(-1), m_ptrChunk(nullptr),
      m_nCurrentPatch(0), m_bReady(0), m_bValid(false), m_bInitialised(false)
{
    CZorvAudioPluginParameter* ptrTemplates[kNumParameters];
    for (int i = 0; i < kNumParameters; ++i)
        ptrTemplates[i] = new CZorvAudioPluginParameter(i, kParameters[i].strName, kParameters[i].strLabel,
                                                        kParameters[i].fDefault, false);
    m_ptrPatchMemory = new CZorvAudioPluginPatchMemory(kNumPrograms, kNumParameters, "Dorvelin", ptrTemplates);
    for (CZorvAudioPluginParameter* p : ptrTemplates)
        delete p;
    m_ptrCurrentParameters = m_ptrPatchMemory->getPtrParameters(0);
}

CZorvZub2Synth::~CZorvZub2Synth()
{
    delete[] m_ptrWaveTables[0];
    delete[] m_ptrWaveTables[1];
    delete[] m_ptrFilterTable;
    delete[] m_fVolumeTable;
    delete[] m_fPitchTable;
    delete[] m_fWeights;
    delete[] m_ptrChunk;
    delete m_ptrPatchMemory;
    delete[] m_strFriendlyNames;
    delete[] m_ptrControllerMap;
}

// ---------------------------------------------------------------------------
// Parameters

float CZorvZub2Synth::defaultValue(int nIndex)
{
    return (nIndex >= 0 && nIndex < kNumParameters) ? kParameters[nIndex].fDefault : 0.0f;
}

const char* CZorvZub2Synth::parameterName(int nIndex)
{
    return (nIndex >= 0 && nIndex < kNumParameters) ? kParameters[nIndex].strName : "";
}

const char* CZorvZub2Synth::parameterLabel(int nIndex)
{
    return (nIndex >= 0 && nIndex < kNumParameters) ? kParameters[nIndex].strLabel : "";
}

float CZorvZub2Synth::cleanValue(int nIndex, float v)
{
    if (v != v)
        return defaultValue(nIndex);
    return std::clamp(v, 0.0f, 1.0f);
}

void CZorvZub2Synth::formatDisplay(int nIndex, float v, int nRate, char* strText, size_t nSize)
{
    if (strText == nullptr || nSize == 0)
        return;
    v = cleanValue(nIndex, v);
    const double fPerMs = nRate * 0.001;
    // The percentages are computed in single precision, as they are shown.
    const float fPercent = v * 100.0f;
    switch (nIndex)
    {
    case kWave:
        std::snprintf(strText, nSize, "%s", waveOf(v) == 0 ? "Saw" : "Square");
        break;
    case kTranspose:
        std::snprintf(strText, nSize, "%+d", transposeOf(v));
        break;
    case kDetune:
        std::snprintf(strText, nSize, "%+d", detuneOf(v));
        break;
    case kDecay:
        std::snprintf(strText, nSize, "%d", fPerMs > 0.0 ? (int)(decayOf(v, nRate) / fPerMs) : 0);
        break;
    case kGlideTime:
        std::snprintf(strText, nSize, "%d", fPerMs > 0.0 ? (int)(glideOf(v, nRate) / fPerMs) : 0);
        break;
    case kRetrigger:
        std::snprintf(strText, nSize, "%s", waveOf(v) == 0 ? "Off" : "On");
        break;
    case kCutoff:
    case kResonance:
    case kEnvMod:
    case kVolume:
        std::snprintf(strText, nSize, "%.01f", fPercent);
        break;
    default:
        strText[0] = 0;
        break;
    }
}

void CZorvZub2Synth::cookParameters(bool bForce)
{
    if (m_ptrCurrentParameters == nullptr)
        return;
    bool bVoiceParameters = bForce;
    char strText[CZorvAudioPluginParameter::kTextBufferSize];
    for (int i = 0; i < kNumParameters; ++i)
    {
        CZorvAudioPluginParameter* p = m_ptrCurrentParameters[i];
        if (!bForce && !p->getDirty())
            continue;
        // Every value that reaches the engine, from the host, a chunk or a
        // controller, is held to 0..1 here once (NaN gives the default), so
        // no wave, volume or time index can leave its table.
        const float v = cleanValue(i, p->getFloatParameter());
        if (v != p->getFloatParameter() || std::isnan(p->getFloatParameter()))
            p->setFloatParameter(v);
        switch (i)
        {
        case kWave:
            p->setIntParameter(waveOf(v));
            break;
        case kTranspose:
            p->setIntParameter(transposeOf(v) * 100);
            break;
        case kDetune:
            p->setIntParameter(detuneOf(v));
            break;
        case kCutoff:
            p->setDoubleParameter(cutoffOf(v));
            break;
        case kResonance:
            p->setIntParameter(resonanceOf(v));
            break;
        case kEnvMod:
            p->setDoubleParameter(envModOf(v));
            break;
        case kDecay:
            p->setIntParameter(decayOf(v, m_nSampleRate));
            break;
        case kGlideTime:
            p->setIntParameter(glideOf(v, m_nSampleRate));
            break;
        case kRetrigger:
            p->setIntParameter(waveOf(v));
            break;
        case kVolume:
        {
            const double fTarget = m_fVolumeTable != nullptr ? m_fVolumeTable[volumeIndexOf(v)] : 0.0;
            p->setDoubleParameter(fTarget);
            m_nRampPosition = 0;
            m_fVolumeStep = m_nRampLength > 0 ? (fTarget - m_fVolume) / m_nRampLength : 0.0;
            if (m_nRampLength <= 0)
                m_fVolume = fTarget;
            break;
        }
        default:
            break;
        }
        formatDisplay(i, v, m_nSampleRate, strText, sizeof(strText));
        p->setParameterDisplay(strText);
        if (i != kVolume)
            bVoiceParameters = true;
    }
    if (bVoiceParameters && m_bInitialised)
        m_Voice.cookParameters(bForce);
    for (int i = 0; i < kNumParameters; ++i)
        m_ptrCurrentParameters[i]->setDirty(false);
}

void CZorvZub2Synth::selectPatch(int nPatch)
{
    nPatch = std::clamp(nPatch, 0, kNumPrograms - 1);
    m_nCurrentPatch.store(nPatch);
    m_ptrCurrentParameters = m_ptrPatchMemory->getPtrParameters(nPatch);
    m_bVoiceActive = 0;
    cookParameters(true);
    if (m_ptrHost != nullptr)
        m_ptrHost->patchChanged(nPatch);
}

void CZorvZub2Synth::setPatch(int nPatch)
{
    if (nPatch < 0 || nPatch >= kNumPrograms)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    const int bPrevious = m_bReady.exchange(0);
    selectPatch(nPatch);
    restoreReady(bPrevious);
}

// ---------------------------------------------------------------------------
// Tables and start-up

void CZorvZub2Synth::generateFreqTable(bool bFlag)
{
    if (!bFlag)
        return;
    // Two octaves below standard tuning: note 69 is 110 Hz here (and sounds
    // at 220 Hz through the oversampled oscillator).
    double f = 1.71875 * std::pow(1.059463094359, 3);
    for (int n = 0; n < kNumNotes; ++n)
    {
        m_Notes[n].fFrequency = f;
        f *= 1.059463094359;
    }
}

void CZorvZub2Synth::generatePitchModTable()
{
    if (m_fPitchTable == nullptr)
        return;
    const double fCent = std::pow(2.0, 1.0 / 1200.0);
    for (int i = 0; i < kPitchTableSize; ++i)
        m_fPitchTable[i] = std::pow(fCent, i - 9600);
}

void CZorvZub2Synth::generateTableInfo()
{
    // Band k serves notes up to rate / 2048 x 2^k Hz: band k holds 1024 / 2^k
    // harmonics, which then stay below the oversampled Nyquist frequency.
    double b = m_nSampleRate / 2048.0;
    int nOffset = 0;
    const int nLastOffset = (kWaveTableBands - 1) * kWaveTableSamples;
    for (int n = 0; n < kNumNotes; ++n)
    {
        while (m_Notes[n].fFrequency > b && b > 0.0)
        {
            b *= 2.0;
            nOffset += kWaveTableSamples;
        }
        m_Notes[n].nTableSize = kWaveTableSamples;
        m_Notes[n].nTableOffset = std::min(nOffset, nLastOffset);
    }
}

bool CZorvZub2Synth::loadWaveTables()
{
    bool bBoth = true;
    for (int t = 0; t < 2; ++t)
        if (m_ptrWaveTables[t] != nullptr)
            bBoth = loadWaveTable(t, m_ptrWaveTables[t]) && bBoth;
    return bBoth;
}

namespace {

template <typename T>
T* guardedArray(size_t n)
{
    T* p = new (std::nothrow) T[n]();
    if (g_checkMemoryAllocation() == 0 || p == nullptr)
    {
        delete[] p;
        return nullptr;
    }
    return p;
}

} // namespace

int CZorvZub2Synth::init(int nSampleRate)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    m_bReady.store(0);
    m_nSampleRate = nSampleRate;
    generateFreqTable(true);

    for (int t = 0; t < 2; ++t)
    {
        delete[] m_ptrWaveTables[t];
        m_ptrWaveTables[t] = guardedArray<float>(kWaveTableLength);
    }
    delete[] m_fPitchTable;
    m_fPitchTable = guardedArray<double>(kPitchTableSize);
    delete[] m_fVolumeTable;
    m_fVolumeTable = guardedArray<double>(kVolumeTableSize);
    delete[] m_fWeights;
    m_fWeights = guardedArray<float>((size_t)kWeightRows * 4);
    if (m_ptrWaveTables[0] == nullptr || m_ptrWaveTables[1] == nullptr || m_fPitchTable == nullptr ||
        m_fVolumeTable == nullptr || m_fWeights == nullptr)
        return 50;
    loadWaveTables();
    generateTableInfo();
    generatePitchModTable();

    // Each halving of the value lowers the gain by 10 dB: (k / 16384)^1.66096.
    m_fVolumeTable[0] = 0.0;
    for (int k = 1; k < kVolumeTableSize; ++k)
        m_fVolumeTable[k] =
            (float)std::pow(10.0, -(std::log10(k * std::pow(2.0, -14)) / (0.1 * std::log10(0.5))) / 20.0);

    // Catmull-Rom weights of the samples two ahead, one ahead, current and
    // one behind, per 12-bit fraction.
    for (int l = 0; l < kWeightRows; ++l)
    {
        const double x = l / 4096.0;
        const double x2 = x * x, x3 = x2 * x;
        float* w = m_fWeights + l * 4;
        w[0] = (float)(0.5 * x3 - 0.5 * x2);
        w[1] = (float)(-1.5 * x3 + 2.0 * x2 + 0.5 * x);
        w[2] = (float)(1.5 * x3 - 2.5 * x2 + 1.0);
        w[3] = (float)(-0.5 * x3 + x2 - 0.5 * x);
    }

    m_DCBlocker.init();
    m_CommandQueue.setQueueSize(512);
    m_nBendRange = 200;
    m_nBend = 0;
    m_fVolume = 0.31622776601684;
    m_fVolumeStep = 0.0;
    // 5 ms at the rate of init; later resets keep this length.
    m_nRampLength = m_nRampPosition = (int)(nSampleRate * 0.001 * 5);

    if (m_strFriendlyNames == nullptr)
        m_strFriendlyNames = new (std::nothrow) char[kNumParameters][80];
    if (m_ptrControllerMap == nullptr)
        m_ptrControllerMap = new (std::nothrow) int[kControllerMapSize];
    if (m_strFriendlyNames == nullptr || m_ptrControllerMap == nullptr)
        return 50;
    for (int i = 0; i < kNumParameters; ++i)
        std::snprintf(m_strFriendlyNames[i], 80, "%s", kParameters[i].strFriendlyName);
    std::fill(m_ptrControllerMap, m_ptrControllerMap + kControllerMapSize, -1);
    for (int i = 0; i < kNumParameters; ++i)
        m_ptrControllerMap[kFirstDefaultController + i] = i;
    m_ptrControllerMap[kVolumeController] = kVolume;

    m_nPendingBinding = -1;
    m_nFocusParameter = 0;
    m_bInitialised = true;
    return 0;
}

const float* CZorvZub2Synth::getFilterTable(int nIndex, const filtertableParameters& spec)
{
    if (nIndex != 0)
        return nullptr;
    if (m_ptrFilterTable != nullptr && m_nFilterTableRate == m_nSampleRate)
        return m_ptrFilterTable;
    if (spec.nCutoffSteps <= 0 || spec.nQsteps <= 0)
        return nullptr;
    const size_t nFloats = (size_t)spec.nQsteps * (size_t)spec.nCutoffSteps * CZorv303filter::kCellFloats;
    float* ptrNew = guardedArray<float>(nFloats);
    if (ptrNew == nullptr)
        return nullptr;
    CZorv303filter builder;
    if (builder.generate303filterTable(ptrNew, spec, m_nSampleRate) != 0)
    {
        delete[] ptrNew;
        return nullptr;
    }
    // The new table is whole before the old one goes.
    delete[] m_ptrFilterTable;
    m_ptrFilterTable = ptrNew;
    m_nFilterTableRate = m_nSampleRate;
    return m_ptrFilterTable;
}

int CZorvZub2Synth::reset(int nSampleRate)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    m_bReady.store(0);
    m_bValid = false;
    if (!m_bInitialised)
        return 51;
    m_nSampleRate = nSampleRate;
    const int nCode = m_Voice.init(nSampleRate, this, 0);
    if (nCode != 0)
        return nCode;

    m_DCBlocker.init();
    m_DCBlocker.setSampleRate(44100.0);
    m_DCBlocker.setType(CZorvOnePoleFilter::kHighPass);
    m_DCBlocker.setCutoff(0.0);
    m_DCBlocker.flush();
    m_DCBlocker.setSampleRate(nSampleRate);
    m_DCBlocker.setCutoff(8.0);

    m_nHeldNote = m_nCurrentNote = m_nVelocity = -1;
    m_nBend = 0;
    m_bBendChanged = 0;
    m_nTimeTicks = 0;
    m_bVoiceActive = 0;

    m_ptrCurrentParameters = m_ptrPatchMemory->getPtrParameters(m_nCurrentPatch.load());
    cookParameters(true);
    if (m_ptrHost != nullptr)
        m_ptrHost->patchChanged(m_nCurrentPatch.load());
    m_bValid = true;
    m_bReady.store(1);
    return 0;
}

// ---------------------------------------------------------------------------
// Rendering and commands (audio thread)

void CZorvZub2Synth::generate_synth(int nSampleIndex, float& fLeft, float& fRight)
{
    m_bBendChanged = 0;
    processGlobalQueue(nSampleIndex);
    interpolateVolumes();
    double x = 0.0;
    if (m_bVoiceActive)
    {
        ++m_nTimeTicks;
        x = m_Voice.generate_voice();
    }
    // The blocker runs on through silence so its state decays.
    const double y = m_DCBlocker.process_filter(x);
    fLeft = fRight = (float)(y * m_fVolume);
}

void CZorvZub2Synth::allNotesOff()
{
    m_Voice.allNotesOff();
    m_nHeldNote = m_nCurrentNote = m_nVelocity = -1;
}

void CZorvZub2Synth::noteOn(int nNote, int nVelocity)
{
    if (m_ptrHost != nullptr)
        m_ptrHost->midiMessageReceived(0, kNoteOnMessage, nNote, 0, 0.0);
    if (m_nCurrentNote >= 0)
        m_nHeldNote = m_nCurrentNote;
    m_bVoiceActive = m_Voice.noteOn(nNote, nVelocity);
    m_nCurrentNote = nNote;
    m_nVelocity = nVelocity;
}

void CZorvZub2Synth::noteOff(int nNote)
{
    if (m_ptrHost != nullptr)
        m_ptrHost->midiMessageReceived(0, kNoteOffMessage, nNote, 0, 0.0);
    if (m_nHeldNote < 0)
    {
        if (nNote == m_Voice.getCurrentNote())
            m_Voice.releaseAmp();
        m_nCurrentNote = -1;
    }
    else if (nNote == m_nHeldNote)
    {
        m_nHeldNote = -1;
    }
    else if (nNote == m_nCurrentNote)
    {
        // Back to the note held underneath.
        m_bVoiceActive = m_Voice.noteOn(m_nHeldNote, m_nVelocity);
        m_nCurrentNote = m_nHeldNote;
        m_nHeldNote = -1;
    }
}

int CZorvZub2Synth::processGlobalCommand(const CZorvAudioPluginCommand& command)
{
    switch (command.m_nType)
    {
    case kControllerCommand:
        switch (command.m_nData1)
        {
        case kAllNotesOffCommand:
            allNotesOff();
            if (m_ptrHost != nullptr)
                m_ptrHost->midiMessageReceived(0, kAllNotesOffController, 0, 0, 0.0);
            break;
        case kPitchBendCommand:
        {
            const double v = std::clamp(command.m_dValue, 0.0, 1.0);
            m_nBend = (int)((2.0 * v - 1.0) * m_nBendRange);
            m_bBendChanged = 1;
            break;
        }
        case kProgramChangeCommand:
        {
            const double v = std::clamp(command.m_dValue, 0.0, 1.0);
            const int bPrevious = m_bReady.exchange(0);
            selectPatch((int)std::lround(v * (kNumPrograms - 1)));
            restoreReady(bPrevious);
            break;
        }
        case kControllerChangeCommand:
        {
            const int nController = command.m_nData2;
            if (nController < 0 || nController >= kControllerMapSize || m_ptrControllerMap == nullptr)
                break;
            if (m_nPendingBinding >= 0 && m_nPendingBinding < kNumParameters)
            {
                m_ptrControllerMap[nController] = m_nPendingBinding;
                m_nPendingBinding = -1;
            }
            const int i = getControllerBinding(nController);
            if (i < 0)
                break;
            CZorvAudioPluginParameter* p = m_ptrCurrentParameters[i];
            p->setFloatParameter(cleanValue(i, (float)command.m_dValue));
            p->setDirty(true);
            if (m_ptrHost != nullptr)
                m_ptrHost->parameterChanged();
            cookParameters(false);
            // Marked again so that the plug-in passes it to the editor after
            // the block.
            p->setDirty(true);
            break;
        }
        default:
            break;
        }
        break;
    case kNoteOnCommand:
        if (command.m_nData1 >= 0 && command.m_nData1 <= 127)
            noteOn(command.m_nData1, command.m_nData2);
        break;
    case kNoteOffCommand:
        if (command.m_nData1 >= 0 && command.m_nData1 <= 127)
            noteOff(command.m_nData1);
        break;
    default:
        break;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// MIDI learn

int CZorvZub2Synth::getControllerBinding(int n) const
{
    if (m_ptrControllerMap == nullptr || n < 0 || n >= kControllerMapSize)
        return -1;
    const int p = m_ptrControllerMap[n];
    return (p >= 0 && p < kNumParameters) ? p : -1;
}

void CZorvZub2Synth::setControllerBinding(int n, int p)
{
    if (m_ptrControllerMap != nullptr && n >= 0 && n < kControllerMapSize)
        m_ptrControllerMap[n] = p;
}

void CZorvZub2Synth::bindParameterToNextCC()
{
    if (m_nFocusParameter < 0 || m_nFocusParameter >= kNumParameters || m_ptrControllerMap == nullptr)
        return;
    for (int n = 0; n < kControllerMapSize; ++n)
        if (m_ptrControllerMap[n] == m_nFocusParameter)
            m_ptrControllerMap[n] = -1;
    m_nPendingBinding = m_nFocusParameter;
}

void CZorvZub2Synth::bindParameterToDefaultCC()
{
    if (m_nFocusParameter < 0 || m_nFocusParameter >= kNumParameters || m_ptrControllerMap == nullptr)
        return;
    for (int n = 0; n < kControllerMapSize; ++n)
        if (m_ptrControllerMap[n] == m_nFocusParameter)
            m_ptrControllerMap[n] = -1;
    m_ptrControllerMap[kFirstDefaultController + m_nFocusParameter] = m_nFocusParameter;
}

int CZorvZub2Synth::getMIDIbindingForParameter(int p)
{
    if (m_ptrControllerMap == nullptr || p < 0 || p >= kNumParameters)
        return -1;
    int nFound = -1;
    for (int n = 0; n < kControllerMapSize; ++n)
    {
        if (m_ptrControllerMap[n] != p)
            continue;
        if (nFound < 0)
            nFound = n;
        else
            m_ptrControllerMap[n] = -1;
    }
    return nFound;
}

void CZorvZub2Synth::getFriendlyNameForParameter(int p, char* strText) const
{
    if (strText == nullptr)
        return;
    if (p < 0 || p >= kNumParameters || m_strFriendlyNames == nullptr)
    {
        strText[0] = 0;
        return;
    }
    std::snprintf(strText, 80, "%s", m_strFriendlyNames[p]);
}

} // namespace yp959
