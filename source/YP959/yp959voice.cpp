#include "YP959/yp959voice.h"

#include "PluginFramework/PatchMemory/zorvparameter.h"
#include "YP959/yp959synth.h"
#include "YP959/yp959wavetables.h"

#include "PluginFramework/zorvclones.h"

#include <algorithm>

namespace yp959 {

namespace {

// The voice's filter table: eleven octaves from MIDI note 0 in quarter
// semitones, Q 1 to 2 shaped by the power 1.25, 129 resonance steps.
const filtertableParameters kFilterSpec = {8.175798916, 16744.03618, 529, 1.0, 2.0, 1.25, 129};

constexpr double kCutoffBase = 0.497474747;
constexpr double kCutoffSpan = 0.287563131;

} // namespace

CZorvZub2Voice::CZorvZub2Voice()
    : m_ptrParameters(nullptr), m_ptrVolumeTable(nullptr), m_ptrPitchTable(nullptr), m_ptrWeights(nullptr),
      m_nWaveform(0), m_nCurrentNote(-1), m_nGlideSourceNote(-1), m_fBaseFrequency(-1.0), m_nFineTune(0),
      m_nTransposition(0), m_nRetrigger(0), m_bGliding(0), m_nGlideTime(9600), m_fGlideOffset(0.0),
      m_nGlideDistance(0), m_fGlideStep(0.0), m_nGlideCounter(0), m_ptrFilterTable(nullptr), m_fEgMod(0.0),
      m_fCutoff(0.0), m_nResonance(0), m_fSweepRest(0.0), m_fSweepPeak(0.0), m_nLastNoteTick(-1), m_nPreviousNoteTick(-1), m_fSweep(0.0),
      m_nFilterDecay(-1), m_fAmpLevel(-1.0), m_fFilterLevel(-1.0), m_ptrEngine(nullptr), m_nIndex(0),
      m_nSampleRate(44100), m_bActive(0)
{
}

int CZorvZub2Voice::init(int nSampleRate, CZorvZub2Synth* ptrEngine, int nIndex)
{
    m_nSampleRate = nSampleRate;
    m_nIndex = nIndex;
    m_ptrEngine = ptrEngine;
    if (ptrEngine == nullptr)
        return 51;

    m_ptrVolumeTable = ptrEngine->getLogTable();
    m_ptrPitchTable = ptrEngine->getPitchModTable();
    m_ptrWeights = ptrEngine->getCoefficientTable();
    m_ptrParameters = ptrEngine->getPtrPatchData();
    m_nWaveform = 0;

    // The output rate, not twice it: two steps per output sample raise every
    // note one octave (note 69 sounds at 220 Hz).
    m_Oscillator.setSampleRate(nSampleRate);
    m_Oscillator.setCoefficients(m_ptrWeights, ptrEngine->getWideCoefficientTable());
    m_Oscillator.setBaseWaveTable(ptrEngine->getWaveFormPtr(0), ptrEngine->getReversedBand(0, 0));
    m_Oscillator.setTableSize(kWaveTableSamples);
    m_Oscillator.setFrequency(ptrEngine->getNoteFreq(1));
    m_Oscillator.retrigger();

    const float* ptrTable = ptrEngine->getFilterTable(0, kFilterSpec);
    if (ptrTable == nullptr)
        return 1;
    m_ptrFilterTable = ptrTable;
    m_Filter.setTableSpec(kFilterSpec);
    m_Filter.setCoefficients(ptrTable);
    m_Filter.setPtrAmpModTable(m_ptrVolumeTable);
    // Back to step 0 each, with the gain target of that cell (-1 is clamped
    // to 0 and differs from any step held).
    m_Filter.setCutoff(-1);
    m_Filter.setResonance(-1);
    m_Filter.flush();

    m_Decimator.flush();

    const int nPerMs = nSampleRate / 1000;
    m_AmpEnvelope.setCurveShape(16.0);
    m_AmpEnvelope.setAttack(nPerMs * 3);
    m_AmpEnvelope.setDecay(nPerMs * 5000);
    m_AmpEnvelope.setSustain(0.0);
    m_AmpEnvelope.setRelease(nPerMs * 25);
    m_FilterEnvelope.setCurveShape(16.0);
    m_FilterEnvelope.setAttack(nPerMs);
    m_FilterEnvelope.setDecay(nPerMs * 100);
    m_FilterEnvelope.setRelease(nPerMs * 100);
    m_FilterEnvelope.setSustain(0.0);

    m_nLastNoteTick = m_nPreviousNoteTick = -1;
    m_fSweep = 0.0;
    m_nRetrigger = 0;
    m_fBaseFrequency = -1.0;
    m_nGlideTime = 9600;
    m_bActive = 0;
    m_fEgMod = 0.0;
    m_fCutoff = 0.0;
    m_nResonance = 0;
    updateSweepLevels();
    m_nFineTune = m_nTransposition = 0;
    m_bGliding = 0;
    m_fGlideOffset = 0.0;
    m_nGlideDistance = 0;
    m_fGlideStep = 0.0;
    m_nGlideCounter = 0;
    m_nFilterDecay = -1;
    m_fAmpLevel = m_fFilterLevel = -1.0;
    m_nCurrentNote = m_nGlideSourceNote = -1;
    return 0;
}

void CZorvZub2Voice::updateSweepLevels()
{
    // R undoes the engine's cutoff curve (0..1); O is the envelope amount.
    // The envelope moves a multiplier from H (peak) down to S (rest).
    const double R = (m_fCutoff - kCutoffBase) / kCutoffSpan;
    const double O = m_fEgMod;
    m_fSweepRest =
        (0.048746884816272984 * R + 0.868020304568528) * ((0.152631579 * R + 0.684210526 - 1) * O + 1);
    m_fSweepPeak = (1.035532995 - 0.022263996206270065 * R) * ((1.5 - 0.183333333 * R - 1) * O + 1);
}

inline void CZorvZub2Voice::setBand(int nBand)
{
    const int nOffset = m_ptrEngine->getTableOffset(nBand);
    m_Oscillator.setBaseWaveTable(m_ptrEngine->getWaveFormPtr(m_nWaveform) + nOffset,
                                  m_ptrEngine->getReversedBand(m_nWaveform, nOffset));
}

// Inline: a glide calls it at every whole cent, inside the runs.
inline void CZorvZub2Voice::updatePitch(int nBandNote)
{
    int nBend = 0;
    m_ptrEngine->getPitchBend(nBend);
    const int c = m_nFineTune + m_nTransposition + (int)m_fGlideOffset + nBend;
    const int nBand = std::clamp(nBandNote + c / 100, 0, kNumNotes - 1);
    setBand(nBand);
    const int nCents = std::clamp(c, -9600, 9599);
    const double f = m_fBaseFrequency * m_ptrPitchTable[nCents + 9600];
    if (f != m_Oscillator.getFrequency())
        m_Oscillator.setFrequency(f);
}

inline bool CZorvZub2Voice::glideStep(double& fOffset, int& nCounter)
{
    const int nBefore = (int)fOffset;
    // Two calls per output sample: the glide lasts half its counter in
    // output samples, linear in cents.
    if (--nCounter >= 0)
        fOffset += m_fGlideStep;
    bool bRecompute = (int)fOffset != nBefore;
    if (nCounter <= 0)
    {
        m_fBaseFrequency = m_ptrEngine->getNoteFreq(m_nCurrentNote);
        fOffset = 0.0;
        m_nGlideSourceNote = m_nCurrentNote;
        m_bGliding = 0;
        bRecompute = true;
    }
    return bRecompute;
}

inline bool CZorvZub2Voice::glideStep()
{
    return glideStep(m_fGlideOffset, m_nGlideCounter);
}

void CZorvZub2Voice::doPitchMod()
{
    int nBend = 0;
    bool bRecompute = m_ptrEngine->getPitchBend(nBend);
    if (m_bGliding && glideStep())
        bRecompute = true;
    if (bRecompute)
        updatePitch(m_nGlideSourceNote);
}

ZORV_BASELINE_AND_AVX2 void CZorvZub2Voice::glideRun(double* ptrOut, int n)
{
    // The pitch holds between the whole cents the glide crosses: the steps
    // in between are one run of the oscillator each.
    int nStart = 0;
    for (int k = 0; k < n && m_bGliding; ++k)
        if (glideStep())
        {
            m_Oscillator.generateRun(ptrOut + nStart, k - nStart);
            updatePitch(m_nGlideSourceNote);
            nStart = k;
        }
    m_Oscillator.generateRun(ptrOut + nStart, n - nStart);
}

double CZorvZub2Voice::generate_voice()
{
    doPitchMod();
    const double s1 = m_Oscillator.generate_osc();
    doPitchMod();
    const double s2 = m_Oscillator.generate_osc();
    const double x = m_Decimator.process_decimate(s1, s2);

    const double fe = m_FilterEnvelope.generate_env2();
    m_fFilterLevel = fe;
    const int nStep = cutoffStep(fe);
    if (nStep != m_Filter.getCutoff())
        m_Filter.setCutoff(nStep);

    const double a = m_AmpEnvelope.generate_env2();
    m_fAmpLevel = a * (1.0 + 0.007231635 * m_fSweep);

    const double y = m_Filter.process_filter(x) * m_fAmpLevel;

    if (m_AmpEnvelope.queryPhase() == CZorvEnvelope2::kIdle && m_bActive)
    {
        m_ptrEngine->voiceIsFree();
        m_bActive = 0;
    }
    return y;
}

ZORV_BASELINE_AND_AVX2_ANY_CALLER int CZorvZub2Voice::renderRun(double* ptrOut, int n, CZorvOnePoleFilter& blocker)
{
    double fAmp[kMaxRun], fFilter[kMaxRun], fOsc[2 * kMaxRun];
    // The amp envelope says where the voice ends; the filter envelope runs
    // only as far.
    int nDone = m_AmpEnvelope.generateRun(fAmp, n);
    if (!m_bActive)
        nDone = n;
    m_FilterEnvelope.generateRun(fFilter, nDone);
    // The cutoff steps and the amplifier's gain (accent included) in
    // vectors, then decimator, filter, amplifier and blocker in one pass.
    const double fAccent = 1.0 + 0.007231635 * m_fSweep;
    const double fCutoff = m_fCutoff, fRest = m_fSweepRest, fSpan = m_fSweepPeak - m_fSweepRest;
    int nSteps[kMaxRun];
    for (int k = 0; k < nDone; ++k)
    {
        nSteps[k] = (int)(fCutoff * (fRest + fSpan * fFilter[k]) * 528) + 16;
        fAmp[k] *= fAccent;
    }
    // Pitch moves inside a run only while gliding; otherwise the oscillator
    // keeps its increment for the whole run. Either way it is read in that
    // one pass where it can be, gliding with each step's increment and band
    // worked out first.
    if (!m_Oscillator.canRunInPairs())
    {
        glideRun(fOsc, 2 * nDone);
        m_Filter.processRun(fOsc, m_Decimator, nSteps, fAmp, blocker, ptrOut, nDone);
    }
    else if (m_bGliding)
    {
        unsigned nIncrements[2 * kMaxRun];
        const double* ptrBands[2 * kMaxRun];
        // glideStep's steps with the offset and counter in registers (in
        // the members they made a chain through memory), written back
        // before every pitch update, which reads them.
        double fOffset = m_fGlideOffset;
        int nCounter = m_nGlideCounter;
        unsigned nIncrement = (unsigned)m_Oscillator.getIncrement();
        const double* ptrBand = m_Oscillator.getReversedTable();
        for (int k = 0; k < 2 * nDone; ++k)
        {
            if (m_bGliding && glideStep(fOffset, nCounter))
            {
                m_fGlideOffset = fOffset;
                m_nGlideCounter = nCounter;
                updatePitch(m_nGlideSourceNote);
                nIncrement = (unsigned)m_Oscillator.getIncrement();
                ptrBand = m_Oscillator.getReversedTable();
            }
            nIncrements[k] = nIncrement;
            ptrBands[k] = ptrBand;
        }
        m_fGlideOffset = fOffset;
        m_nGlideCounter = nCounter;
        m_Filter.processRun(m_Oscillator, nIncrements, ptrBands, m_Decimator, nSteps, fAmp, blocker,
                            ptrOut, nDone);
    }
    else
        m_Filter.processRun(m_Oscillator, nullptr, nullptr, m_Decimator, nSteps, fAmp, blocker, ptrOut,
                            nDone);
    m_fFilterLevel = fFilter[nDone - 1];
    m_fAmpLevel = fAmp[nDone - 1];
    if (m_AmpEnvelope.queryPhase() == CZorvEnvelope2::kIdle && m_bActive)
    {
        m_ptrEngine->voiceIsFree();
        m_bActive = 0;
    }
    return nDone;
}

void CZorvZub2Voice::glide(int nNote)
{
    if (m_nGlideTime <= 0)
    {
        m_bGliding = 0;
        m_nGlideSourceNote = nNote;
        m_nCurrentNote = nNote;
        m_fBaseFrequency = (float)m_ptrEngine->getNoteFreq(nNote);
        m_fGlideOffset = 0.0;
        return;
    }
    m_nGlideDistance = nNote * 100 - (m_nGlideSourceNote * 100 + (int)m_fGlideOffset);
    if (m_nGlideDistance == 0)
    {
        m_bGliding = 0;
        m_fGlideOffset = 0.0;
        m_fGlideStep = 0.0;
        return;
    }
    // The offset goes on from where it is: a glide during a glide starts at
    // the pitch reached.
    m_bGliding = 1;
    m_nGlideCounter = m_nGlideTime;
    m_fGlideStep = (double)m_nGlideDistance / m_nGlideTime;
}

int CZorvZub2Voice::noteOn(int nNote, int)
{
    cookParameters(true);
    m_FilterEnvelope.setRelease(m_nFilterDecay);
    m_FilterEnvelope.setDecay(m_nFilterDecay);

    // Closely spaced notes build up a small accent.
    if (m_nCurrentNote >= 0)
    {
        m_nPreviousNoteTick = m_nLastNoteTick;
        m_nLastNoteTick = (int64_t)m_ptrEngine->getTimeTicks();
        const double a = (double)(m_nLastNoteTick - m_nPreviousNoteTick) / m_nSampleRate;
        if (a >= 0.0 && a <= 1.0 && m_fSweep < 2.0)
            m_fSweep += (1.0 - a) * (1.0 - a);
        else
            m_fSweep = 0.0;
    }
    else
        m_fSweep = 0.0;

    if (m_AmpEnvelope.queryPhase() > CZorvEnvelope2::kSustain || m_nCurrentNote < 0 || m_nRetrigger == 1)
    {
        m_fGlideOffset = 0.0;
        m_bGliding = 0;
        m_fBaseFrequency = m_ptrEngine->getNoteFreq(nNote);
        m_nCurrentNote = m_nGlideSourceNote = nNote;
    }
    else
    {
        if (!m_bGliding)
        {
            m_nGlideSourceNote = m_nCurrentNote;
            m_fBaseFrequency = m_ptrEngine->getNoteFreq(m_nCurrentNote);
        }
        m_nCurrentNote = nNote;
        glide(nNote);
    }

    updatePitch(m_nGlideSourceNote);

    if (m_bGliding)
        m_AmpEnvelope.start(m_fAmpLevel);
    else if (m_AmpEnvelope.queryPhase() == CZorvEnvelope2::kIdle)
    {
        m_FilterEnvelope.start(0.0);
        m_AmpEnvelope.start(0.0);
        m_Filter.flush();
        m_Decimator.flush();
    }
    else
    {
        m_FilterEnvelope.start(m_fFilterLevel);
        m_AmpEnvelope.start(m_fAmpLevel);
    }
    m_bActive = 1;
    return 1;
}

void CZorvZub2Voice::noteOff(int nNote)
{
    if (nNote == m_nCurrentNote)
        m_AmpEnvelope.stop();
}

void CZorvZub2Voice::allNotesOff()
{
    m_AmpEnvelope.stop();
    m_FilterEnvelope.stop();
}

void CZorvZub2Voice::silence()
{
    // A release of no length ends an envelope where it is; the release
    // times come back for the next note.
    const int nAmpRelease = m_nSampleRate / 1000 * 25;
    m_AmpEnvelope.setRelease(0, true);
    m_AmpEnvelope.stop();
    m_AmpEnvelope.setRelease(nAmpRelease, true);
    m_FilterEnvelope.setRelease(0, true);
    m_FilterEnvelope.stop();
    m_FilterEnvelope.setRelease(m_nFilterDecay, true);
    m_nCurrentNote = -1;
    m_bActive = 0;
}

void CZorvZub2Voice::cookParameters(bool bForce)
{
    m_ptrParameters = m_ptrEngine != nullptr ? m_ptrEngine->getPtrPatchData() : nullptr;
    if (m_ptrParameters == nullptr)
        return;
    for (int i = 0; i < kVolume; ++i)
    {
        CZorvAudioPluginParameter* p = m_ptrParameters[i];
        if (!bForce && !p->getDirty())
            continue;
        switch (i)
        {
        case kWave:
            m_nWaveform = p->getIntParameter() == 0 ? 0 : 1;
            if (m_bActive)
            {
                int nBend = 0;
                m_ptrEngine->getPitchBend(nBend);
                const int c = m_nFineTune + m_nTransposition + (int)m_fGlideOffset + nBend;
                const int nBand = std::clamp(m_nCurrentNote + c / 100, 0, kNumNotes - 1);
                setBand(nBand);
            }
            break;
        case kTranspose:
        case kDetune:
            if (i == kTranspose)
                m_nTransposition = p->getIntParameter();
            else
                m_nFineTune = p->getIntParameter();
            if (m_bActive)
                updatePitch(m_nCurrentNote);
            break;
        case kCutoff:
            m_fCutoff = p->getDoubleParameter();
            updateSweepLevels();
            break;
        case kResonance:
            if (p->getIntParameter() != m_nResonance)
            {
                m_nResonance = p->getIntParameter();
                m_Filter.setResonance(m_nResonance);
            }
            break;
        case kEnvMod:
            m_fEgMod = p->getDoubleParameter();
            updateSweepLevels();
            break;
        case kDecay:
            m_nFilterDecay = p->getIntParameter();
            m_FilterEnvelope.setDecay(m_nFilterDecay);
            m_FilterEnvelope.setRelease(m_nFilterDecay);
            break;
        case kGlideTime:
            m_nGlideTime = p->getIntParameter();
            break;
        case kRetrigger:
            m_nRetrigger = p->getIntParameter() != 0 ? 1 : 0;
            break;
        default:
            break;
        }
    }
}

} // namespace yp959
