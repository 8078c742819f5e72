/*
 * A single-voice synth engine: it keeps the patch parameters, turns their 0..1 values into engine
 * units, owns the voice, a DC-blocking high-pass and the master volume, and renders audio either
 * sample by sample or in runs between queued commands. init must come first: it takes the shared
 * tables and allocates the name and controller arrays, and reset returns 51 until it has
 * succeeded. reset then readies the voice and blocker for a sample rate and cooks every parameter.
 * On the audio thread, generate_block handles each command at its sample time and renders a run up
 * to the next one. m_bVoiceActive, m_bBlockerSounding, the volume ramp and the sound-off fade
 * together pick which rendering path each sample takes.
 */
#include "YP959/yp959synth.h"

#include "PluginFramework/PatchMemory/zorvparameter.h"
#include "PluginFramework/PatchMemory/zorvpatchmemory.h"
#include "PluginFramework/zorvmemoryguard.h"
#include "PluginFramework/zorvmessages.h"
#include "YP959/yp959wavetables.h"

#include "PluginFramework/zorvclones.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace yp959 {

namespace {

// One row per parameter: the host name, the unit label, the default 0..1 value, and the longer
// name that init copies into the friendly names.
struct ParameterTemplate
{
    const char* strName;
    const char* strLabel;
    float fDefault;
    const char* strFriendlyName;
};

// Every lookup in this file indexes this array by parameter index (defaults, names, labels,
// friendly names), so a row's position is its index.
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

// init binds parameter i to controller 75 + i and also binds controller 7 to volume, so the
// controller map needs an entry at 75 + the last parameter index.
constexpr int kFirstDefaultController = 75;
constexpr int kVolumeController = 7;

// The engine values of the table of parameters, for a value already clamped.
int waveOf(float v) { return (int)v; }
// 0 gives -12, 0.5 gives 0 and 1 gives +12. The cast truncates toward zero, so 0.25 gives -6 and
// 0.26 gives -5.
int transposeOf(float v) { return (int)((v - 0.5) * 24); } // semitones
// -100..+100, e.g. 0.75 gives +50.
int detuneOf(float v) { return (int)((v - 0.5) * 200); }   // cents
// Runs from 0.497474747 at 0 up to 0.785037878 at 1.
double cutoffOf(float v) { return std::pow((double)v, 1.59768749320893) * 0.287563131 + 0.497474747; }
// 0..128 on a steep curve: 0.5 gives 0.5^2.5 x 128 = 22.6, stored as 22.
int resonanceOf(float v) { return (int)(std::pow((double)v, 2.5) * 128); }
// 0..1, e.g. 0.5 gives about 0.149.
double envModOf(float v) { return std::pow((double)v, 2.75); }
// Returns a count of samples for 300..3300 ms. At 44100 Hz, v = 0.5 gives (750 + 300) x 44.1 =
// 46305.
int decayOf(float v, int nRate) { return (int)(((double)v * v * 3000 + 300) * nRate * 0.001); }
// Returns a count of samples for 5..1000 ms. At 44100 Hz the default 0.25 gives 67.1875 x 44.1 =
// 2962.
int glideOf(float v, int nRate) { return (int)(((double)v * v * 995 + 5) * nRate * 0.001); }
// Scales to 0..16383 and clamps to the last entry if the table is shorter.
int volumeIndexOf(float v) { return std::clamp((int)(v * 16383), 0, kVolumeTableSize - 1); }

} // namespace

// The table pointers stay null until init, so cooking before init yields a volume target of 0 and
// leaves the voice alone.
CZorvZub2Synth::CZorvZub2Synth(CZorvAudioPluginHost* ptrHost)
    : m_ptrPatchMemory(nullptr), m_ptrCurrentParameters(nullptr), m_ptrHost(ptrHost), m_nFilterTableRate(0),
      m_Notes{}, m_ptrWaveTables{nullptr, nullptr}, m_fVolumeTable(nullptr),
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
    // The templates are deleted right after this call, so the patch memory must not hold on to
    // them.
    m_ptrPatchMemory = new CZorvAudioPluginPatchMemory(kNumPrograms, kNumParameters, "Dorvelin", ptrTemplates);
    for (CZorvAudioPluginParameter* p : ptrTemplates)
        delete p;
    // Points at patch 0 until selectPatch or reset chooses another.
    m_ptrCurrentParameters = m_ptrPatchMemory->getPtrParameters(0);
}

CZorvZub2Synth::~CZorvZub2Synth()
{
    // Frees the arrays from init and the chunk. The shared tables go when their shared_ptr members
    // are destroyed.
    delete[] m_ptrChunk;
    delete m_ptrPatchMemory;
    delete[] m_strFriendlyNames;
    delete[] m_ptrControllerMap;
}

// ---------------------------------------------------------------------------
// Parameters

float CZorvZub2Synth::defaultValue(int nIndex)
{
    // An index outside the table gives 0.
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
    // Only NaN compares unequal to itself, so NaN becomes the default. Infinities are clamped to 0
    // or 1 below.
    if (v != v)
        return defaultValue(nIndex);
    return std::clamp(v, 0.0f, 1.0f);
}

namespace
{
// "%d" (bSign: "%+d") into a buffer of any size, cut as printf cuts it.
void formatWhole(char* strText, size_t nSize, int n, bool bSign = false)
{
    // 12 bytes fit any 32-bit int with its sign and the terminator: "-2147483648" is 11
    // characters.
    char strDigits[12];
    zorvFormatWhole(strDigits, n, bSign);
    zorvCopyText(strText, strDigits, nSize);
}
} // namespace

// nRate is used only to turn the decay and glide sample counts back into milliseconds. A rate of 0
// shows 0 for both instead of dividing by zero.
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
        zorvCopyText(strText, waveOf(v) == 0 ? "Saw" : "Square", nSize);
        break;
    case kTranspose:
        formatWhole(strText, nSize, transposeOf(v), true);
        break;
    case kDetune:
        formatWhole(strText, nSize, detuneOf(v), true);
        break;
    case kDecay:
        // Converts the cooked sample count back to milliseconds, e.g. 46305 / 44.1 = 1050.
        formatWhole(strText, nSize, fPerMs > 0.0 ? (int)(decayOf(v, nRate) / fPerMs) : 0);
        break;
    case kGlideTime:
    {
        // The glide counter runs down twice per output sample (once per
        // oversampled step), so what is heard is half the cooked count.
        const double fMs = fPerMs > 0.0 ? glideOf(v, nRate) / (2.0 * fPerMs) : 0.0;
        // Below 10 ms it shows tenths. The default glide at 44100 Hz gives 2962 / 88.2 = 33.6,
        // shown as 34.
        if (fMs < 10.0)
            zorvFormatTenths(strText, nSize, fMs);
        else
            formatWhole(strText, nSize, (int)std::lround(fMs));
        break;
    }
    case kRetrigger:
        zorvCopyText(strText, waveOf(v) == 0 ? "Off" : "On", nSize);
        break;
    // These show the raw 0..1 value as a percentage, not the cooked value: 0.5 shows 50.0.
    case kCutoff:
    case kResonance:
    case kEnvMod:
    case kVolume:
        zorvFormatTenths(strText, nSize, fPercent);
        break;
    default:
        strText[0] = 0;
        break;
    }
}

// Converts the dirty parameters (all of them when bForce) into engine units, which it keeps in
// each parameter's int or double slot, and refreshes their display text. Decay and glide depend on
// m_nSampleRate, so they must be re-cooked after a rate change.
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
        // The clean value is written back only when it differs, so an in-range value keeps its
        // exact bits.
        if (v != p->getFloatParameter() || std::isnan(p->getFloatParameter()))
            p->setFloatParameter(v);
        switch (i)
        {
        case kWave:
            p->setIntParameter(waveOf(v));
            break;
        case kTranspose:
            // Stored in cents: a transpose of -6 semitones becomes -600.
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
            // A linear ramp from the current volume to the target over m_nRampLength samples. At
            // 44100 Hz that is 220 samples, so the step is (target - volume) / 220. Before init
            // the length is 0 and the volume jumps straight there.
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
        // Volume is applied here after the voice, so on its own it does not need the voice to
        // re-cook.
        if (i != kVolume)
            bVoiceParameters = true;
    }
    // The voice's cooking runs only after init has succeeded. bForce is passed on so that a patch
    // change re-cooks everything in the voice too.
    if (bVoiceParameters && m_bInitialised)
        m_Voice.cookParameters(bForce);
    // Every flag is cleared, including those of parameters skipped above.
    for (int i = 0; i < kNumParameters; ++i)
        m_ptrCurrentParameters[i]->setDirty(false);
}

// The order matters: the parameters are switched, the sounding note is released, and the new patch
// is cooked in full before the host is told. setPatch calls this under the engine lock; a program
// change calls it from the command queue.
void CZorvZub2Synth::selectPatch(int nPatch)
{
    nPatch = std::clamp(nPatch, 0, kNumPrograms - 1);
    m_nCurrentPatch.store(nPatch);
    m_ptrCurrentParameters = m_ptrPatchMemory->getPtrParameters(nPatch);
    ++m_nLayoutChanges;
    // A sounding note fades with the all-notes-off release rather than
    // stopping dead, which clicks.
    allNotesOff();
    cookParameters(true);
    if (m_ptrHost != nullptr)
        m_ptrHost->patchChanged(nPatch);
}

void CZorvZub2Synth::setPatch(int nPatch)
{
    if (nPatch < 0 || nPatch >= kNumPrograms)
        return;
    std::lock_guard<CZorvEngineLock> lock(m_Mutex);
    // Not ready while the patch changes, then back to what it was before, so an engine that has
    // not been reset stays not ready.
    const int bPrevious = m_bReady.exchange(0);
    selectPatch(nPatch);
    restoreReady(bPrevious);
}

// ---------------------------------------------------------------------------
// Tables and start-up

void CZorvZub2Synth::generateFreqTable(bool bFlag)
{
    // With false the frequencies are left as they are.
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

// Walks the notes upward and moves to the next band each time a frequency passes the boundary,
// which doubles as it goes. This relies on the frequencies rising with the note. At 44100 Hz the
// first boundary is 21.5 Hz, so 110 Hz passes 21.5, 43.1 and 86.1 and lands in band 3.
void CZorvZub2Synth::generateTableInfo()
{
    // Band k serves notes up to rate / 2048 x 2^k Hz: band k holds 1024 / 2^k
    // harmonics, which then stay below the oversampled Nyquist frequency.
    double b = m_nSampleRate / 2048.0;
    int nOffset = 0;
    const int nLastOffset = (kWaveTableBands - 1) * kWaveTableSamples;
    for (int n = 0; n < kNumNotes; ++n)
    {
        // Without b > 0, a rate of 0 would keep b at 0 and never leave the loop.
        while (m_Notes[n].fFrequency > b && b > 0.0)
        {
            b *= 2.0;
            nOffset += kWaveTableSamples;
        }
        m_Notes[n].nTableSize = kWaveTableSamples;
        // Notes above the last band's range stay in the last band.
        m_Notes[n].nTableOffset = std::min(nOffset, nLastOffset);
    }
}

// Returns 50 when the tables or arrays cannot be had, with m_bInitialised still false, so a later
// reset returns 51.
int CZorvZub2Synth::init(int nSampleRate)
{
    std::lock_guard<CZorvEngineLock> lock(m_Mutex);
    m_bReady.store(0);
    m_nSampleRate = nSampleRate;
    m_nDisplayRate.store(nSampleRate, std::memory_order_relaxed);
    generateFreqTable(true);

    // The pitch, volume, weight and wave tables are the same at every rate
    // and in every instance: built by the first, shared by the rest.
    m_ptrCommonTables = acquireCommonTables();
    m_fPitchTable = m_ptrCommonTables != nullptr ? m_ptrCommonTables->ptrPitch : nullptr;
    m_fVolumeTable = m_ptrCommonTables != nullptr ? m_ptrCommonTables->ptrVolume : nullptr;
    m_fWeights = m_ptrCommonTables != nullptr ? m_ptrCommonTables->ptrWeights : nullptr;
    m_ptrWaveStore = acquireWaveTables();
    for (int t = 0; t < 2; ++t)
        m_ptrWaveTables[t] = m_ptrWaveStore != nullptr ? m_ptrWaveStore->ptrWaves[t] : nullptr;
    if (m_ptrWaveStore == nullptr || m_ptrCommonTables == nullptr)
        return 50;
    generateTableInfo();

    m_DCBlocker.init();
    m_CommandQueue.setQueueSize(kZorvCommandRingSize);
    m_nBendRange = 200;
    m_nBend = 0;
    m_fVolume = 0.31622776601684;
    m_fVolumeStep = 0.0;
    // 5 ms at the rate of init; later resets keep this length.
    m_nRampLength = m_nRampPosition = (int)(nSampleRate * 0.001 * 5);
    // At least 1, so soundOffGain never divides by zero.
    m_nSoundOffLength = std::max(1, (int)(nSampleRate * 0.001 * kSoundOffMilliseconds));
    m_nSoundOffPosition = m_nSoundOffDirection = 0;

    // Allocated only once, so a repeated init reuses them.
    if (m_strFriendlyNames == nullptr)
        m_strFriendlyNames = new (std::nothrow) char[kNumParameters][80];
    if (m_ptrControllerMap == nullptr)
        m_ptrControllerMap = new (std::nothrow) int[kControllerMapSize];
    if (m_strFriendlyNames == nullptr || m_ptrControllerMap == nullptr)
        return 50;
    for (int i = 0; i < kNumParameters; ++i)
        std::snprintf(m_strFriendlyNames[i], 80, "%s", kParameters[i].strFriendlyName);
    // Everything starts unbound; then each parameter gets its default controller, and volume
    // answers controller 7 as well.
    std::fill(m_ptrControllerMap, m_ptrControllerMap + kControllerMapSize, -1);
    for (int i = 0; i < kNumParameters; ++i)
        m_ptrControllerMap[kFirstDefaultController + i] = i;
    m_ptrControllerMap[kVolumeController] = kVolume;
    ++m_nLayoutChanges;

    m_nPendingBinding = -1;
    m_nFocusParameter = 0;
    m_bInitialised = true;
    return 0;
}

// Only table 0 exists. The cache is keyed by rate alone. If a new table cannot be had, this
// returns null and the old one stays held.
const float* CZorvZub2Synth::getFilterTable(int nIndex, const filtertableParameters& spec)
{
    if (nIndex != 0)
        return nullptr;
    if (m_ptrFilterTable != nullptr && m_nFilterTableRate == m_nSampleRate)
        return m_ptrFilterTable.get();
    // Shared with the other instances at this rate. The new table is held
    // before the old one goes.
    std::shared_ptr<const float> ptrNew = acquireFilterTable(m_nSampleRate, spec);
    if (ptrNew == nullptr)
        return nullptr;
    m_ptrFilterTable = std::move(ptrNew);
    m_nFilterTableRate = m_nSampleRate;
    return m_ptrFilterTable.get();
}

// Return codes: 51 before a successful init, 1 above kMaxSampleRate, otherwise whatever the
// voice's init returns. m_bValid and ready are set again only when every step succeeds.
int CZorvZub2Synth::reset(int nSampleRate)
{
    std::lock_guard<CZorvEngineLock> lock(m_Mutex);
    m_bReady.store(0);
    m_bValid = false;
    if (!m_bInitialised)
        return 51;
    if (nSampleRate > kMaxSampleRate)
        return 1;
    m_nSampleRate = nSampleRate;
    m_nDisplayRate.store(nSampleRate, std::memory_order_relaxed);
    const int nCode = m_Voice.init(nSampleRate, this, 0);
    if (nCode != 0)
        return nCode;

    m_DCBlocker.init();
    // The blocker's state is flushed first; it then gets an 8 Hz cutoff at the real rate.
    m_DCBlocker.setSampleRate(44100.0);
    m_DCBlocker.setType(CZorvOnePoleFilter::kHighPass);
    m_DCBlocker.setCutoff(0.0);
    m_DCBlocker.flush();
    m_DCBlocker.setSampleRate(nSampleRate);
    m_DCBlocker.setCutoff(8.0);
    m_bBlockerSounding = false;

    m_nHeldNote = m_nCurrentNote = m_nVelocity = -1;
    m_nBend = 0;
    m_bBendChanged = 0;
    m_nTimeTicks = 0;
    m_bVoiceActive = 0;

    // The current patch is re-read because a program change may have moved it. Cooking it in full
    // then rescales decay and glide to the new rate.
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
    // The bend flag is cleared before the queue runs, so it marks only a bend that arrives at this
    // sample.
    m_bBendChanged = 0;
    processGlobalQueue(nSampleIndex);
    fLeft = fRight = renderSample();
}

// The volume ramp advances every sample, even in silence. The voice goes through the blocker, the
// blocker's tail is played out once the voice stops, the sound-off fade is applied next and the
// volume last.
float CZorvZub2Synth::renderSample()
{
    interpolateVolumes();
    double y = 0.0;
    if (m_bVoiceActive)
    {
        ++m_nTimeTicks;
        y = m_DCBlocker.process_filter(m_Voice.generate_voice());
        m_bBlockerSounding = true;
    }
    else if (m_bBlockerSounding)
        y = blockerTail();
    if (m_nSoundOffDirection != 0)
        y *= soundOffGain();
    return (float)(y * m_fVolume);
}

// With nothing sounding there is nothing to fade, so any fade in progress is cancelled.
void CZorvZub2Synth::startSoundOff()
{
    m_nHeldNote = m_nCurrentNote = m_nVelocity = -1;
    if (!m_bVoiceActive && !m_bBlockerSounding)
    {
        m_nSoundOffDirection = m_nSoundOffPosition = 0;
        return;
    }
    m_nSoundOffDirection = 1;
}

// x runs from 1 down to 0 over m_nSoundOffLength samples, and g = 3x² - 2x³, so halfway gives 0.5.
// Reaching the end silences the voice. A direction of -1, set by noteOn, walks back to 0 and ends
// the fade at full gain.
double CZorvZub2Synth::soundOffGain()
{
    // Smooth at both ends (no slope where it leaves the note or reaches
    // silence), so no step is larger than the note's own.
    const double x = 1.0 - (double)m_nSoundOffPosition / m_nSoundOffLength;
    const double g = x * x * (3.0 - 2.0 * x);
    m_nSoundOffPosition += m_nSoundOffDirection;
    if (m_nSoundOffPosition >= m_nSoundOffLength)
    {
        silenceVoice();
        m_nSoundOffPosition = m_nSoundOffDirection = 0;
    }
    else if (m_nSoundOffPosition <= 0)
        m_nSoundOffPosition = m_nSoundOffDirection = 0;
    return g;
}

void CZorvZub2Synth::silenceVoice()
{
    m_Voice.silence();
    m_bVoiceActive = 0;
    m_DCBlocker.flush();
    m_bBlockerSounding = false;
}

// Example: with a command held back for time 100, at nIndex 10 and 256 frames, the run ends at
// 100. If the held time is 300 it stops at 256.
int CZorvZub2Synth::nextCommandIndex(int nIndex, int nFrames) const
{
    // After the queue ran at nIndex, a command it holds back waits for its
    // time, and until then the queue does nothing. A kNoCommand record just
    // consumed (or a spent budget) leaves work for the very next sample.
    if (m_PendingCommand.m_nType != kNoCommand)
    {
        const int nTime = m_PendingCommand.m_nTime;
        return nTime <= nIndex ? nIndex + 1 : (nTime < nFrames ? nTime : nFrames);
    }
    return m_CommandQueue.isEmpty() ? nFrames : nIndex + 1;
}

namespace {

// A null output is skipped, as it is in storeRun.
void store(float* ptrOut, int nIndex, float f, bool bAccumulate)
{
    if (ptrOut != nullptr)
        ptrOut[nIndex] = bAccumulate ? ptrOut[nIndex] + f : f;
}

// n samples from ptrRun into both outputs from nIndex on.
void storeRun(float* ptrLeft, float* ptrRight, int nIndex, const float* ptrRun, int n, bool bAccumulate)
{
    for (float* ptrOut : {ptrLeft, ptrRight})
    {
        if (ptrOut == nullptr)
            continue;
        if (bAccumulate)
            for (int k = 0; k < n; ++k)
                ptrOut[nIndex + k] += ptrRun[k];
        else
            std::memcpy(ptrOut + nIndex, ptrRun, sizeof(float) * (size_t)n);
    }
}

} // namespace

// Fills nStart..nEnd in up to four stages: voice runs in chunks of at most kMaxRun, the blocker's
// tail at a steady volume inlined on a local copy of its state, a per-sample loop for the tail or
// ramp that remains, and then exact zeros.
ZORV_BASELINE_AND_AVX2_ANY_CALLER void CZorvZub2Synth::renderRun(int nStart, int nEnd, float* ptrLeft, float* ptrRight, bool bAccumulate)
{
    double fVoice[CZorvZub2Voice::kMaxRun];
    float fOut[CZorvZub2Voice::kMaxRun];
    int i = nStart;
    while (i < nEnd && m_bVoiceActive)
    {
        // The voice's run comes through the blocker.
        const int nDone = m_Voice.renderRun(fVoice, std::min(nEnd - i, CZorvZub2Voice::kMaxRun), m_DCBlocker);
        m_nTimeTicks += (uint64_t)nDone;
        m_bBlockerSounding = true;
        // At a steady volume straight into the host's buffers where it can.
        const bool bDirect =
            m_nRampPosition >= m_nRampLength && !bAccumulate && ptrLeft != nullptr && ptrRight != nullptr;
        // With no ramp running the volume is constant for the whole chunk. Otherwise every sample
        // steps the ramp.
        if (m_nRampPosition >= m_nRampLength)
        {
            const double fVolume = m_fVolume;
            float* ptrL = bDirect ? ptrLeft + i : fOut;
            float* ptrR = bDirect ? ptrRight + i : fOut;
            for (int k = 0; k < nDone; ++k)
                ptrL[k] = ptrR[k] = (float)(fVoice[k] * fVolume);
        }
        else
            for (int k = 0; k < nDone; ++k)
            {
                interpolateVolumes();
                fOut[k] = (float)(fVoice[k] * m_fVolume);
            }
        if (!bDirect)
            storeRun(ptrLeft, ptrRight, i, fOut, nDone, bAccumulate);
        i += nDone;
    }
    // The blocker's tail at a steady volume, in registers.
    while (i < nEnd && m_bBlockerSounding && m_nRampPosition >= m_nRampLength)
    {
        const int n = std::min(nEnd - i, CZorvZub2Voice::kMaxRun);
        const double fVolume = m_fVolume;
        CZorvOnePoleFilter::Lanes b = m_DCBlocker.load();
        int k = 0;
        // Once the input is zero on both taps of the high-pass, 1 * 0 +
        // (-1) * 0 is +0, and adding it leaves a1 y1 as it is (a -0 turns
        // +0, which adding the denormal guard hides): the feedback alone
        // gives the same values.
        const bool bHighPass = m_DCBlocker.isHighPass();
        // Straight into the host's buffers where it can.
        const bool bDirect = !bAccumulate && ptrLeft != nullptr && ptrRight != nullptr;
        float* ptrL = bDirect ? ptrLeft + i : fOut;
        float* ptrR = bDirect ? ptrRight + i : fOut;
        while (k < n)
        {
            double y;
            // Feedback alone, with the denormal guard flipping its sign each sample as the
            // filter's own step would.
            if (bHighPass && b.fPrevIn == 0.0)
            {
                y = b.fA1 * b.fPrevOut + b.fDenormal;
                b.fDenormal = -b.fDenormal;
                b.fPrevOut = y;
            }
            else
                y = CZorvOnePoleFilter::step(b, 0.0);
            // Once below the floor the state is zeroed, the tail ends, and this last sample is
            // written as zero.
            if (std::fabs(y) < kBlockerFloor)
            {
                b.fPrevIn = b.fPrevOut = 0.0;
                m_bBlockerSounding = false;
                ptrL[k] = ptrR[k] = (float)(0.0 * fVolume);
                ++k;
                break;
            }
            ptrL[k] = ptrR[k] = (float)(y * fVolume);
            ++k;
        }
        // The local lanes must be stored back, or the next call would pick up the tail from stale
        // state.
        m_DCBlocker.store(b);
        if (!bDirect)
            storeRun(ptrLeft, ptrRight, i, fOut, k, bAccumulate);
        i += k;
    }
    // The blocker's tail, and the volume ramp while it lasts.
    for (; i < nEnd && (m_bBlockerSounding || m_nRampPosition < m_nRampLength); ++i)
    {
        interpolateVolumes();
        const float f = m_bBlockerSounding ? (float)(blockerTail() * m_fVolume) : (float)(0.0 * m_fVolume);
        store(ptrLeft, i, f, bAccumulate);
        store(ptrRight, i, f, bAccumulate);
    }
    // Silence is exact zero: nothing to compute.
    if (i < nEnd)
        for (float* ptrOut : {ptrLeft, ptrRight})
        {
            if (ptrOut == nullptr)
                continue;
            if (bAccumulate)
                for (int k = i; k < nEnd; ++k)
                    ptrOut[k] += 0.0f;
            else
                std::memset(ptrOut + i, 0, sizeof(float) * (size_t)(nEnd - i));
        }
}

// Each sample goes through the full per-sample path while the fade lasts. The return value is
// where the fade ended, or nEnd.
int CZorvZub2Synth::renderSoundOff(int nStart, int nEnd, float* ptrLeft, float* ptrRight, bool bAccumulate)
{
    int i = nStart;
    for (; i < nEnd && m_nSoundOffDirection != 0; ++i)
    {
        const float f = renderSample();
        store(ptrLeft, i, f, bAccumulate);
        store(ptrRight, i, f, bAccumulate);
        m_bBendChanged = 0;
    }
    return i;
}

// Each pass handles the commands due at i, then renders up to the next command time. A sound-off
// fade and a bend sample take the per-sample path, and everything else goes to renderRun.
void CZorvZub2Synth::generate_block(int nFrames, float* ptrLeft, float* ptrRight, bool bAccumulate)
{
    int i = 0;
    while (i < nFrames)
    {
        m_bBendChanged = 0;
        processGlobalQueue(i);
        const int nEnd = nextCommandIndex(i, nFrames);
        if (m_nSoundOffDirection != 0)
            i = renderSoundOff(i, nEnd, ptrLeft, ptrRight, bAccumulate);
        // The fade may have used up the whole span, in which case the loop goes back for the
        // queue.
        if (i >= nEnd)
            continue;
        if (m_bBendChanged)
        {
            // A bend moves the pitch at its sample only: that one sample on
            // its own, the rest as a run.
            const float f = renderSample();
            store(ptrLeft, i, f, bAccumulate);
            store(ptrRight, i, f, bAccumulate);
            m_bBendChanged = 0;
            ++i;
        }
        renderRun(i, nEnd, ptrLeft, ptrRight, bAccumulate);
        i = nEnd;
    }
    // Anything still queued is passed to flushGlobalQueue once the block is filled.
    flushGlobalQueue();
}

double CZorvZub2Synth::blockerTail()
{
    // The blocker's tail decays after the voice; once below -160 dB it would
    // only hover on its denormal guard, so it stops and silence is zero.
    const double y = m_DCBlocker.process_filter(0.0);
    if (std::fabs(y) >= kBlockerFloor)
        return y;
    m_DCBlocker.flush();
    m_bBlockerSounding = false;
    return 0.0;
}

// The voice handles its own release. Only the note memory is cleared here.
void CZorvZub2Synth::allNotesOff()
{
    m_Voice.allNotesOff();
    m_nHeldNote = m_nCurrentNote = m_nVelocity = -1;
}

// Two notes are remembered. Pressing 60 and then 64 leaves 64 current and 60 held; letting go of
// 64 returns to 60 at 64's velocity.
void CZorvZub2Synth::noteOn(int nNote, int nVelocity)
{
    // Played while all sound off fades: the voice takes the note and fades
    // back in from where the fade had got to.
    if (m_nSoundOffDirection > 0)
        m_nSoundOffDirection = -1;
    if (m_ptrHost != nullptr)
        m_ptrHost->midiMessageReceived(0, kNoteOnMessage, nNote, 0, 0.0);
    // The note that was sounding becomes the held one, and any earlier held note is forgotten.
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
        // The envelope is released only if the voice is still on this note.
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

// Every command, handled or ignored, returns 1.
int CZorvZub2Synth::processGlobalCommand(const CZorvAudioPluginCommand& command)
{
    switch (command.m_nType)
    {
    case kControllerCommand:
        switch (command.m_nData1)
        {
        case kAllSoundOffCommand:
            startSoundOff();
            if (m_ptrHost != nullptr)
                m_ptrHost->midiMessageReceived(0, kAllNotesOffController, 0, 0, 0.0);
            break;
        case kAllNotesOffCommand:
            allNotesOff();
            if (m_ptrHost != nullptr)
                m_ptrHost->midiMessageReceived(0, kAllNotesOffController, 0, 0, 0.0);
            break;
        case kPitchBendCommand:
        {
            const double v = std::clamp(command.m_dValue, 0.0, 1.0);
            // 0..1 maps to -range..+range: with the default 200, 0.75 gives +100 and 0.5 gives 0.
            m_nBend = (int)((2.0 * v - 1.0) * m_nBendRange);
            m_bBendChanged = 1;
            break;
        }
        case kProgramChangeCommand:
        {
            const double v = std::clamp(command.m_dValue, 0.0, 1.0);
            const int bPrevious = m_bReady.exchange(0);
            // 0..1 is rounded onto the patch numbers: 1 gives the last patch.
            selectPatch((int)std::lround(v * (kNumPrograms - 1)));
            restoreReady(bPrevious);
            break;
        }
        case kControllerChangeCommand:
        {
            const int nController = command.m_nData2;
            if (nController < 0 || nController >= kControllerMapSize || m_ptrControllerMap == nullptr)
                break;
            // A pending learn takes this controller first, so the same message also sets the newly
            // bound parameter.
            if (m_nPendingBinding >= 0 && m_nPendingBinding < kNumParameters)
            {
                m_ptrControllerMap[nController] = m_nPendingBinding;
                m_nPendingBinding = -1;
                ++m_nLayoutChanges;
            }
            const int i = getControllerBinding(nController);
            if (i < 0)
                break;
            CZorvAudioPluginParameter* p = m_ptrCurrentParameters[i];
            p->setFloatParameter(writtenValue(i, (float)command.m_dValue));
            p->setDirty(true);
            if (m_ptrHost != nullptr)
                m_ptrHost->parameterChanged();
            // Cooks only the dirty parameters, which here is just this one plus any already
            // marked.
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
    // -1 for an unbound controller, a number out of range, or an entry that does not name a
    // parameter.
    if (m_ptrControllerMap == nullptr || n < 0 || n >= kControllerMapSize)
        return -1;
    const int p = m_ptrControllerMap[n];
    return (p >= 0 && p < kNumParameters) ? p : -1;
}

// p is stored unchecked. Readers go through getControllerBinding, which turns anything outside
// 0..kNumParameters-1 into -1.
void CZorvZub2Synth::setControllerBinding(int n, int p)
{
    if (m_ptrControllerMap != nullptr && n >= 0 && n < kControllerMapSize)
    {
        m_ptrControllerMap[n] = p;
        ++m_nLayoutChanges;
    }
}

// Unbinds the focused parameter everywhere; the next controller-change message then binds it.
void CZorvZub2Synth::bindParameterToNextCC()
{
    if (m_nFocusParameter < 0 || m_nFocusParameter >= kNumParameters || m_ptrControllerMap == nullptr)
        return;
    for (int n = 0; n < kControllerMapSize; ++n)
        if (m_ptrControllerMap[n] == m_nFocusParameter)
            m_ptrControllerMap[n] = -1;
    m_nPendingBinding = m_nFocusParameter;
    ++m_nLayoutChanges;
}

// Unbinds the focused parameter everywhere and puts it back on 75 + its index. A pending learn is
// left as it is.
void CZorvZub2Synth::bindParameterToDefaultCC()
{
    if (m_nFocusParameter < 0 || m_nFocusParameter >= kNumParameters || m_ptrControllerMap == nullptr)
        return;
    for (int n = 0; n < kControllerMapSize; ++n)
        if (m_ptrControllerMap[n] == m_nFocusParameter)
            m_ptrControllerMap[n] = -1;
    m_ptrControllerMap[kFirstDefaultController + m_nFocusParameter] = m_nFocusParameter;
    ++m_nLayoutChanges;
}

// Returns the lowest controller bound to p and unbinds any others, so afterwards p has at most one
// controller.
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
        {
            m_ptrControllerMap[n] = -1;
            ++m_nLayoutChanges;
        }
    }
    return nFound;
}

// strText must have room for 80 characters, the size of each friendly name.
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
