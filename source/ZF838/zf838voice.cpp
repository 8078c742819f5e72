/*
 * Sets up one drum voice and turns the pad's parameters into its playing state; the render path
 * itself is inline in the header. init binds the voice to the engine's sample info, modulation
 * tables and first filter table, and must come before setPatch(int), which reads the engine's
 * patch memory. noteOn calls update, which loads the pad's filter and tuning settings, derives the
 * base playback rate and force-cooks every pad parameter; cookParameters later re-applies only
 * dirty ones. noteOff releases the amplitude envelope according to the note-off mode and hold
 * flag, and finishNote hands the voice back through the engine's voiceIsFree.
 */
#include "ZF838/zf838voice.h"

#include "ZF838/zf838parameters.h"
#include "ZF838/zf838synth.h"
#include "PluginFramework/PatchMemory/zorvparameter.h"
#include "PluginFramework/PatchMemory/zorvpatchmemory.h"
#include "PluginFramework/Wave/zorvwave2.h"
#include "PluginFramework/zorvassert.h"

namespace zf838 {

namespace {

// Stage 1 always runs at this resonance step, which rounds the knee a little
// without adding a peak; stage 2 carries the pad's own Q.
constexpr int kStage1Resonance = 3;
// Velocity 127 maps to just under 1.0; velocity 64 gives about 0.504.
constexpr double kVelocityScale = 0.007874015748031; // just below 1/127
constexpr double kGainScale = 3.0517578125e-05;       // 2^-15: 16-bit units to +-1

} // namespace

// Most fields hold -1 until init and update give them real values; m_nLastCutoffStep starts far
// below any cutoff step, so the first modulated sample always sets the filter.
CZorvZF838voice::CZorvZF838voice()
    : m_nSampleRate(-1), m_ptrSampleInfo(nullptr), m_ptrAmpTable(nullptr), m_ptrPitchTable(nullptr),
      m_fAmpIndex(-1.0), m_fLevel(-1.0), m_fPan(-1.0), m_fLeftGain(-1.0), m_fRightGain(-1.0), m_fAmpValue(-1.0),
      m_bHold(0), m_bPitchMod(0), m_nDetune(0), m_nTranspose(0), m_fBaseRate(-1.0), m_fPitchValue(-1.0),
      m_nPad(-1), m_nNoteOffMode(0), m_bFilterEngaged(0), m_nFilterType(0), m_nCutoffIndex(0),
      m_nResonanceIndex(0), m_fFilterValue(-1.0), m_fVelocity(-1.0), m_fPitchDepth(-1.0), m_fFilterDepth(-1.0),
      m_fAmpVelAmount(-1.0), m_fFilterVelAmount(-1.0), m_fPitchVelAmount(-1.0), m_ptrEngine(nullptr),
      m_nIndex(-1), m_bBusy(0), m_nPatch(-1), m_ptrParameters(nullptr), m_ptrPatchMemory(nullptr),
      m_fMonoValue(-1.0), m_nLastPitchCents(0), m_nLastCutoffStep(-1000000)
{
}

int CZorvZF838voice::init(int nSampleRate, CZorvZF838synth* ptrEngine, int nIndex)
{
    m_nSampleRate = nSampleRate;
    // A null engine leaves only the rate set and answers kErrNoEngine; every other field keeps its
    // constructor value.
    if (ptrEngine == nullptr)
        return kErrNoEngine;
    ZORV_ASSERT(nSampleRate>0);
    m_ptrEngine = ptrEngine;
    m_nIndex = nIndex;
    m_ptrPatchMemory = m_ptrEngine->getPatchMemory();
    m_ptrSampleInfo = m_ptrEngine->getPtrSampleInfo();
    m_ptrAmpTable = m_ptrEngine->getPtrAmpModTable();
    m_ptrPitchTable = m_ptrEngine->getPtrPitchModTable();
    m_fBaseRate = (double)nSampleRate;
    m_Player.setSampleRate((double)nSampleRate);
    // Both stages start on type 0's grid; cooking kVCFType later swaps in the pad's own type.
    float* ptrTable = m_ptrEngine->getPtrFilterTable(0);
    ZORV_ASSERT(ptrTable!=NULL);
    m_Filter1.setTableSize(kZF838CutoffSteps, kZF838ResonanceSteps);
    m_Filter2.setTableSize(kZF838CutoffSteps, kZF838ResonanceSteps);
    m_Filter1.setCoefficients(ptrTable, m_ptrEngine->getPtrFilterFrames(0));
    m_Filter2.setCoefficients(ptrTable, m_ptrEngine->getPtrFilterFrames(0));
    m_nPad = -1;
    m_bBusy = 0;
    return 0;
}

void CZorvZF838voice::setPatch(int nPatch)
{
    ZORV_ASSERT(m_ptrPatchMemory!=NULL);
    m_nPatch = nPatch;
    m_ptrParameters = m_ptrPatchMemory->getPtrParameters(nPatch);
}

// Takes the parameter array as given, without going through patch memory, so it works before init.
void CZorvZF838voice::setPatch(int nPatch, CZorvAudioPluginParameter** ptrParameters)
{
    m_nPatch = nPatch;
    m_ptrParameters = ptrParameters;
}

void CZorvZF838voice::update(int nPad)
{
    m_nPad = nPad;
    // Everything is zeroed so nothing from the voice's previous pad survives; the forced cook
    // below fills the rest.
    m_nResonanceIndex = 0;
    m_nFilterType = 0;
    m_nCutoffIndex = 0;
    m_bPitchMod = 0;
    m_nDetune = 0;
    m_nTranspose = 0;
    m_bFilterEngaged = 0;
    m_fAmpIndex = m_fLevel = m_fPan = m_fLeftGain = m_fRightGain = 0.0;
    m_fAmpValue = m_fFilterValue = m_fPitchValue = 0.0;
    m_fBaseRate = m_fVelocity = m_fPitchDepth = m_fFilterDepth = 0.0;
    m_fAmpVelAmount = m_fFilterVelAmount = m_fPitchVelAmount = m_fMonoValue = 0.0;

    // Each pad owns a block of kParamsPerPad parameters; pad 2's block starts at 2 ×
    // kParamsPerPad.
    CZorvAudioPluginParameter** p = m_ptrParameters + kParamsPerPad * nPad;
    m_nFilterType = p[kVCFType]->getIntParameter();
    m_nCutoffIndex = p[kVCFCut]->getIntParameter();
    m_nResonanceIndex = p[kVCFQ]->getIntParameter();
    m_fFilterDepth = p[kVCFEG]->getDoubleParameter();
    m_nTranspose = p[kVSOTrn]->getIntParameter();
    m_nDetune = p[kVSODet]->getIntParameter();

    // Base rate = out^2 / pad rate, so that the player's increment
    // 4096 x out / rate plays pad-rate frames per second at the output rate.
    const SAMPLEINFO* ptrInfo = m_ptrSampleInfo[nPad];
    const short* ptrData = m_ptrEngine->getWave(nPad);
    // The file's whole rate: the 16-bit field holds only its low bits.
    ZORV_ASSERT(ptrInfo!=NULL && ptrData!=NULL && ptrInfo->dwSampleRate>0);
    // For example, a 22050 Hz pad played at 44100 Hz gives 44100 × 2 = 88200.
    m_fBaseRate = (double)m_nSampleRate * ((double)m_nSampleRate / (double)ptrInfo->dwSampleRate);
    // Sets the rate at the pad's transpose and detune with no envelope offset, and resets the
    // remembered cents to 0.
    applyPlaybackRate(0);
    m_Player.setSampleSize(ptrInfo->dwNumSamples);
    m_Player.setSampleData(ptrData);

    // Forced, so every case runs, including kVCFType, which flushes the filters and reloads their
    // coefficients.
    cookParameters(true);
}

void CZorvZF838voice::noteOn(int, int nVelocity, int nPad)
{
    // update zeroes m_fVelocity, so the velocity must be set after it.
    update(nPad);
    m_fVelocity = nVelocity * kVelocityScale;
    m_Filter1.flush();
    m_Filter2.flush();
    m_FilterEnvelope.start(0.0);
    m_PitchEnvelope.start(0.0);
    m_Player.start(0);
    // A voice whose amplitude has not been released carries on from its level
    // (a retriggered held drum does not click down to 0 first).
    const int nPhase = m_AmpEnvelope.queryPhase();
    // Phases 0 to 2 count as unreleased; the envelope restarts from the value generate_env gives
    // now.
    if (nPhase == 0 || nPhase == 1 || nPhase == 2)
        m_AmpEnvelope.start(m_AmpEnvelope.generate_env());
    else
        m_AmpEnvelope.start(0.0);
    // The render path calls finishNote only while this is 1, so a voice that starts already ended
    // is never handed back.
    m_bBusy = isBusy();
}

void CZorvZF838voice::noteOff(int)
{
    if (m_nNoteOffMode == 1)
    {
        // Mode 1 ignores the decay setting: at 48000 Hz the release is 240 samples (5 ms).
        m_AmpEnvelope.setRelease((int)(m_nSampleRate * 0.001 * 5.0));
        m_AmpEnvelope.stop();
    }
    else if (!m_bHold)
    {
        // A decay at its top sets m_bHold, and then note off leaves the envelope running.
        m_AmpEnvelope.stop();
    }
}

int CZorvZF838voice::isBusy() const
{
    // Phase 4 is taken as the ended amplitude envelope; a stopped player also makes the voice
    // idle.
    return (m_AmpEnvelope.queryPhase() != 4 && m_Player.queryIsPlaying()) ? 1 : 0;
}

void CZorvZF838voice::applyDecayRule(CZorvEnvelope& envelope, int nSamples, bool bAmplitude)
{
    // The top of the decay range holds (shown as "Sustain"). Compared with >=
    // rather than ==, so that the rule survives rounding differences between
    // the cooked value and this top.
    const int nTop = (int)(m_nSampleRate * 0.001 * 5000.0);
    // At 48000 Hz the top is 240000 samples (5000 ms); sustain 1.0 then keeps the envelope at full
    // level.
    if (nSamples >= nTop)
    {
        envelope.setDecay(1);
        envelope.setSustain(1.0);
        envelope.setRelease(1);
        if (bAmplitude)
            m_bHold = 1;
    }
    else
    {
        // A negative length is clamped to 0.
        if (nSamples < 0)
            nSamples = 0;
        // Decay and release share one length and sustain is 0, so the envelope falls to silence
        // over nSamples.
        envelope.setDecay(nSamples);
        envelope.setSustain(0.0);
        envelope.setRelease(nSamples);
        if (bAmplitude)
            m_bHold = 0;
    }
}

void CZorvZF838voice::applyFilterRule()
{
    // Skips the filter only when nothing could change the sound: no envelope, no resonance, and
    // type 0 at its top step or type 1 at step 0.
    const bool bBypass = m_fFilterDepth == 0.0 && m_nResonanceIndex == 0 &&
                         ((m_nFilterType == 0 && m_nCutoffIndex == kZF838MaxCutoff) ||
                          (m_nFilterType == 1 && m_nCutoffIndex == 0));
    m_bFilterEngaged = bBypass ? 0 : 1;
    // With a depth, the render path works out the step for every sample, so no cutoff is set here.
    if (m_fFilterDepth == 0.0)
    {
        m_Filter1.setCutoff(m_nCutoffIndex);
        m_Filter2.setCutoff(m_nCutoffIndex);
    }
    m_nLastCutoffStep = m_nCutoffIndex;
    if (m_fFilterDepth != 0.0)
        m_nLastCutoffStep = -1000000; // set on the next sample
}

void CZorvZF838voice::cookParameters(bool bForce)
{
    // Nothing is cooked before update gives a pad or before setPatch gives parameters.
    if (m_nPad < 0 || m_ptrParameters == nullptr)
        return;
    CZorvAudioPluginParameter** p = m_ptrParameters + kParamsPerPad * m_nPad;
    for (int k = 0; k < kParamsPerPad; ++k)
    {
        CZorvAudioPluginParameter* ptrParam = p[k];
        // Dirty flags are only read here, never cleared.
        if (!bForce && !ptrParam->getDirty())
            continue;
        const int n = ptrParam->getIntParameter();
        const double d = ptrParam->getDoubleParameter();
        switch (k)
        {
        case kNoteOffMode: m_nNoteOffMode = n; break;
        // Re-applying at 0 cents resets m_nLastPitchCents, so the next pitch-modulated sample
        // recomputes its rate.
        case kVSOTrn: m_nTranspose = n; applyPlaybackRate(0); break;
        case kVSODet: m_nDetune = n; applyPlaybackRate(0); break;
        case kVSOAttk: m_PitchEnvelope.setAttack(n < 0 ? 0 : n); break;
        case kVSODecy: applyDecayRule(m_PitchEnvelope, n, false); break;
        case kVSOVel: m_fPitchVelAmount = d; break;
        case kVSOEG:
            m_fPitchDepth = d;
            // Once set, m_bPitchMod stays 1 until the next update, even if the depth is cooked
            // back to 0.
            if (d != 0.0)
                m_bPitchMod = 1;
            break;
        case kVCFType:
        {
            m_nFilterType = n;
            float* ptrTable = m_ptrEngine->getPtrFilterTable(n);
            ZORV_ASSERT(ptrTable!=NULL);
            // The stages are flushed before their tables change, so state built on the old type's
            // coefficients is not carried into the new.
            m_Filter1.flush();
            m_Filter2.flush();
            m_Filter1.setCoefficients(ptrTable, m_ptrEngine->getPtrFilterFrames(n));
            m_Filter2.setCoefficients(ptrTable, m_ptrEngine->getPtrFilterFrames(n));
            applyFilterRule();
            break;
        }
        case kVCFCut: m_nCutoffIndex = n; applyFilterRule(); break;
        case kVCFQ:
            m_nResonanceIndex = n;
            m_Filter1.setResonance(kStage1Resonance);
            m_Filter2.setResonance(n);
            applyFilterRule();
            break;
        case kVCFAttk: m_FilterEnvelope.setAttack(n < 0 ? 0 : n); break;
        case kVCFDecy: applyDecayRule(m_FilterEnvelope, n, false); break;
        case kVCFVel: m_fFilterVelAmount = d; break;
        case kVCFEG: m_fFilterDepth = d; applyFilterRule(); break;
        case kVCAAttk: m_AmpEnvelope.setAttack(n < 0 ? 0 : n); break;
        case kVCADecy: applyDecayRule(m_AmpEnvelope, n, true); break;
        case kVCAVel: m_fAmpVelAmount = d; break;
        case kLevel: m_fLevel = d; break;
        case kPan:
            m_fPan = d;
            // Linear pan that also folds in the 16-bit-to-±1 scale: pan 0.5 gives each side 0.5 ×
            // 2^-15.
            m_fLeftGain = (1.0 - d) * kGainScale;
            m_fRightGain = d * kGainScale;
            break;
        default: break; // routing, modes and effects belong to the engine
        }
    }
}

void CZorvZF838voice::silence()
{
    // Unlike finishNote, this does not call voiceIsFree; clearing m_bBusy also keeps the render
    // path from calling it later.
    m_bBusy = 0;
    m_AmpEnvelope.stop();
    m_FilterEnvelope.stop();
    m_PitchEnvelope.stop();
}

void CZorvZF838voice::finishNote()
{
    // Hand the voice back once, on the sample its note ends; the engine then
    // no longer renders it.
    m_bBusy = 0;
    // m_bBusy is already 0, so the render path's check cannot hand back the same note twice.
    m_ptrEngine->voiceIsFree(m_nIndex, m_nPad);
    m_AmpEnvelope.stop();
    m_FilterEnvelope.stop();
    m_PitchEnvelope.stop();
}

} // namespace zf838
