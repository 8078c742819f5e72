/*
 * Each voice holds two oscillators, each playing one of four waves. Their outputs are mixed by
 * level, passed through two filter sections in series, and scaled by EG1's gain from the engine's
 * amplitude table. EG2 and the LFO move the cutoff, and the LFO, bend and offsets move pitch and
 * pulse width. init must follow the engine's table set-up, because the voice keeps the owner's
 * table pointers and its modulation-source array, which every voice shares. generate_voice renders
 * one frame and renderRun renders a stretch using per-frame LFO values; both write the velocity
 * and envelope slots of that shared array before reading them. A voice frees itself through the
 * owner's voiceIsFree when EG1 falls idle or a fade ends.
 */
#include "YP646/yp646voice.h"

#include "YP646/yp646synth.h"
#include "YP646/yp646parameters.h"

namespace yp646 {

namespace {
// Maps MIDI velocity 0..127 onto 0..1, so a velocity of 64 becomes about 0.504.
constexpr double kVelocityScale = 0.007874015748031;  // 1/127
// Highest oscillator frequency as a share of the rate: a period of at least
// 2.2 frames keeps the saw's P/(P - 1) and both pulse segments finite.
constexpr double kMaxFrequencyRatio = 0.45;

// Truncates a table position and clamps it to 0..nLast. NaN and negatives fail the test below and
// give 0, so 12.9 gives 12 and 5000.7 with nLast 4096 gives 4096.
int clampIndex(double fIndex, int nLast)
{
    if (!(fIndex > 0.0))
        return 0;
    return fIndex < (double)nLast ? (int)fIndex : nLast;
}
} // namespace

CZorvYP646Voice::CZorvYP646Voice()
    : m_fLevel{0.0, 0.0}, m_nWave{kWaveSaw, kWaveSaw}, m_fNoteFrequency(0.0), m_nNote(-1),
      m_fPulseWidth{0.0, 0.0}, m_nPitchMod{0, 0}, m_ptrLowPassTable(nullptr), m_nCutoffIndex(0), m_nResonanceIndex(0),
      m_fVelocity(0.0), m_fPitchDepth{0.0, 0.0}, m_fPwmDepth{0.0, 0.0}, m_fFilterLfoAmount(0.0),
      m_fFilterEgAmount(0.0), m_fEG1VelocityAmount(0.0), m_fEG2VelocityAmount(0.0), m_ptrAmplitudeTable(nullptr),
      m_ptrPitchTable(nullptr), m_ptrCoefficientTable(nullptr), m_ptrModSources(nullptr), m_ptrOwner(nullptr),
      m_nVoiceNumber(0), m_bActive(0), m_fFadeGain(1.0), m_fFadeStep(0.0), m_nFadeRemaining(0)
{
}

int CZorvYP646Voice::init(int nSampleRate, CZorvYP646Synth* ptrOwner, int nIndex)
{
    // The rate is stored even when the owner check below fails.
    m_nSampleRate = nSampleRate;
    if (ptrOwner == nullptr)
        return 51;
    // The engine hands itself over as the component's owner.
    m_ptrOwner = ptrOwner;
    m_nVoiceNumber = nIndex;
    m_ptrAmplitudeTable = m_ptrOwner->getLogTable();
    m_ptrPitchTable = m_ptrOwner->getPitchModTable();
    m_ptrCoefficientTable = m_ptrOwner->getCoefficientTable();
    m_ptrModSources = m_ptrOwner->getModSourceTable();

    sincTableParameters sinc{14, 11};
    float* ptrSinc = nullptr;
    int* ptrOffsets = nullptr;
    // The sinc table and offsets come from the owner, and all six band-limited oscillators below
    // share that one table.
    int nCode = m_ptrOwner->getSincTable(sinc, ptrSinc, ptrOffsets);
    if (nCode != 0)
        return nCode;

    sawoscParameters saw{20.0, 0.5};
    squoscParameters square{20.0, 0.5, 0.6};
    trioscParameters triangle{20.0, 0.5, 0.2};
    // The components are set up in a fixed order, and the first failing code is returned at once,
    // which leaves the later components uninitialised.
    for (int k = 0; k < 2; ++k)
        if ((nCode = m_Saw[k].init(saw, sinc, nSampleRate, ptrSinc, ptrOffsets)) != 0)
            return nCode;
    for (int k = 0; k < 2; ++k)
        if ((nCode = m_Square[k].init(square, sinc, nSampleRate, ptrSinc, ptrOffsets)) != 0)
            return nCode;
    for (int k = 0; k < 2; ++k)
        if ((nCode = m_Triangle[k].init(triangle, sinc, nSampleRate, ptrSinc, ptrOffsets)) != 0)
            return nCode;
    // The sine oscillators play the engine's LFO sine table through the coefficient table,
    // starting at note 1's frequency. Each is retriggered so that it starts from phase 0.
    splineosc3parameters sine{m_ptrOwner->getNoteFreq(1), m_ptrOwner->getLFOwavetable(kLfoSine), kLfoTableSize,
                              m_ptrCoefficientTable};
    for (int k = 0; k < 2; ++k)
    {
        if ((nCode = m_Sine[k].init(sine, nSampleRate)) != 0)
            return nCode;
        m_Sine[k].retrigger();
    }

    filtertableParameters spec = voiceFilterSpecification();
    m_ptrLowPassTable = m_ptrOwner->getFilterTable(kLowPass, spec);
    // 10 means the engine could not supply a low-pass table for this rate and specification.
    if (m_ptrLowPassTable == nullptr)
        return 10;
    filterParameters filter{m_ptrLowPassTable, 496, 0};
    if ((nCode = m_Section1.init(filter, spec, nSampleRate)) != 0)
        return nCode;
    if ((nCode = m_Section2.init(filter, spec, nSampleRate)) != 0)
        return nCode;

    envParameters env{1, 1, 1.0, 1};
    if ((nCode = m_EG1.init(env)) != 0)
        return nCode;
    if ((nCode = m_EG2.init(env)) != 0)
        return nCode;

    // Leaves the voice silent and inactive; a note of -1 means the voice holds no note.
    m_bActive = 0;
    m_nNote = -1;
    m_fNoteFrequency = m_fVelocity = 0.0;
    m_fLevel[0] = m_fLevel[1] = 0.0;
    m_fPulseWidth[0] = m_fPulseWidth[1] = 0.0;
    m_fPitchDepth[0] = m_fPitchDepth[1] = m_fPwmDepth[0] = m_fPwmDepth[1] = 0.0;
    m_fFilterLfoAmount = m_fFilterEgAmount = 0.0;
    m_fEG1VelocityAmount = m_fEG2VelocityAmount = 0.0;
    m_nCutoffIndex = m_nResonanceIndex = 0;
    m_fFadeGain = 1.0;
    m_fFadeStep = 0.0;
    m_nFadeRemaining = 0;
    return 0;
}

int CZorvYP646Voice::processComponentCommand(const CZorvAudioPluginCommand& command)
{
    // Only controller commands reach setParameter, with data1 as the index, the double as the
    // value and data2 as the integer value. The result is always 1.
    if (command.m_nType == kControllerCommand)
        setParameter(command.m_nData1, command.m_dValue, command.m_nData2);
    return 1;
}

// Caps a frequency at 0.45 of the rate, so at 44100 Hz anything above 19845 Hz plays at 19845.
double CZorvYP646Voice::limitFrequency(double f) const
{
    const double fMax = m_nSampleRate * kMaxFrequencyRatio;
    return f < fMax ? f : fMax;
}

// Looks up a cents offset in the pitch table centred at kPitchTableCentre. The index is clamped,
// so offsets outside -9600..+9599 cents play at the edge ratio; for example, +1200 reads entry
// 10800.
double CZorvYP646Voice::pitchRatio(int nCents) const
{
    int i = nCents + kPitchTableCentre;
    i = i < 0 ? 0 : (i >= kPitchTableSize ? kPitchTableSize - 1 : i);
    return m_ptrPitchTable[i];
}

double CZorvYP646Voice::getOscFrequency(int nVco) const
{
    // A wave value outside the four shapes reports 0 Hz.
    switch (m_nWave[nVco])
    {
    case kWaveSaw:
        return m_Saw[nVco].getFrequency();
    case kWaveSquare:
        return m_Square[nVco].getFrequency();
    case kWaveTriangle:
        return m_Triangle[nVco].getFrequency();
    case kWaveSine:
        return m_Sine[nVco].getFrequency();
    default:
        return 0.0;
    }
}

// Every wave, the sine included, takes its frequency through its own setter,
// which recomputes only when the value really changes.
void CZorvYP646Voice::setOscFrequency(int nVco, double f)
{
    f = limitFrequency(f);
    // Only the oscillator of the selected wave is updated. The others keep their old frequency,
    // which is why a wave change in setParameter sets the frequency again.
    switch (m_nWave[nVco])
    {
    case kWaveSaw:
        m_Saw[nVco].setFrequency(f);
        break;
    case kWaveSquare:
        m_Square[nVco].setFrequency(f);
        break;
    case kWaveTriangle:
        m_Triangle[nVco].setFrequency(f);
        break;
    case kWaveSine:
        m_Sine[nVco].setFrequency(f);
        break;
    default:
        break;
    }
}

void CZorvYP646Voice::restartOsc(int nVco)
{
    // The sine restarts through retrigger, while the band-limited waves use trigger.
    switch (m_nWave[nVco])
    {
    case kWaveSaw:
        m_Saw[nVco].trigger();
        break;
    case kWaveSquare:
        m_Square[nVco].trigger();
        break;
    case kWaveTriangle:
        m_Triangle[nVco].trigger();
        break;
    case kWaveSine:
        m_Sine[nVco].retrigger();
        break;
    default:
        break;
    }
}

void CZorvYP646Voice::setFreq(double fFrequency1, double fFrequency2)
{
    setOscFrequency(0, fFrequency1);
    setOscFrequency(1, fFrequency2);
}

void CZorvYP646Voice::resetOscs()
{
    restartOsc(0);
    restartOsc(1);
}

void CZorvYP646Voice::resetOsc1only() { restartOsc(0); }

void CZorvYP646Voice::resetOsc2only() { restartOsc(1); }

int CZorvYP646Voice::noteOn(int nNote, int nVelocity)
{
    // Returns 0 and does nothing until init has supplied the owner and the pitch table.
    if (m_ptrOwner == nullptr || m_ptrPitchTable == nullptr)
        return 0;
    // A voice taken while it fades starts from rest: what it still plays is
    // a sound already stopped.
    if (m_nFadeRemaining > 0)
        silence();
    m_nNote = nNote;
    m_fNoteFrequency = m_ptrOwner->getNoteFreq(nNote);
    m_fVelocity = nVelocity * kVelocityScale;
    int nBend = 0, nOffset1 = 0, nOffset2 = 0;
    m_ptrOwner->getPitchBend(nBend);
    m_ptrOwner->getDetune1(0, nOffset1);
    m_ptrOwner->getDetune2(0, nOffset2);
    // Each oscillator starts at the note's frequency times the ratio of the current bend plus its
    // own offset, without any LFO term.
    setFreq(m_fNoteFrequency * pitchRatio(nBend + nOffset1), m_fNoteFrequency * pitchRatio(nBend + nOffset2));
    // Clearing the stored LFO cents makes the next doPitchMod call, or the next run's per-frame
    // check, apply any LFO term from scratch.
    m_nPitchMod[0] = m_nPitchMod[1] = 0;
    // From rest, both envelopes start at 0, the filter memories are flushed and the oscillators
    // restart their phase, so each new note begins the same way.
    if (m_EG1.queryPhase() == kEnvIdle)
    {
        m_EG1.start(0.0);
        m_EG2.start(0.0);
        m_Section1.flush();
        m_Section2.flush();
        resetOscs();
    }
    else
    {
        // Taken while still sounding: both envelopes start again from where
        // they are; oscillators and filters carry on.
        m_EG1.start(m_EG1.generate_env());
        m_EG2.start(m_EG2.generate_env());
    }
    // The active flag follows EG1's phase after start, and it is also the return value.
    m_bActive = m_EG1.queryPhase() <= kEnvRelease ? 1 : 0;
    return m_bActive;
}

void CZorvYP646Voice::noteOff(int)
{
    // Both envelopes enter release, but the voice stays active. It is freed later by
    // generate_voice or renderRun, once EG1 reaches idle.
    m_EG1.stop();
    m_EG2.stop();
}

void CZorvYP646Voice::silence()
{
    // A hard stop: envelopes, filters, note, active flag and any fade are cleared. voiceIsFree is
    // not called here, so callers that need the voice back in the free list call it themselves.
    m_EG1.silence();
    m_EG2.silence();
    m_Section1.flush();
    m_Section2.flush();
    m_nNote = -1;
    m_bActive = 0;
    m_fFadeGain = 1.0;
    m_nFadeRemaining = 0;
}

void CZorvYP646Voice::fadeOut()
{
    // A second call during a fade is ignored, so the fade is never lengthened or restarted.
    if (m_nFadeRemaining > 0)
        return;
    // The fade lasts rate x kFadeSeconds frames, at least 1, and loses 1/n of gain per frame; with
    // n = 4 the frames play at gains 1, 0.75, 0.5 and 0.25.
    const int n = (int)(m_nSampleRate * kFadeSeconds);
    m_nFadeRemaining = n > 1 ? n : 1;
    m_fFadeGain = 1.0;
    m_fFadeStep = 1.0 / m_nFadeRemaining;
    m_nNote = -1;
}

inline int CZorvYP646Voice::cutoffRow(double fEG2, double fLfo) const
{
    // The modulation term is EG2 times its filter amount plus the LFO times its amount. A zero
    // amount skips its term, and the sum is scaled by kCutoffModRange and truncated before being
    // added to the base cutoff row.
    double m = 0.0;
    if (m_fFilterEgAmount != 0.0)
        m += fEG2 * m_fFilterEgAmount;
    if (m_fFilterLfoAmount != 0.0)
        m += fLfo * m_fFilterLfoAmount;
    return m_nCutoffIndex + (int)(m * kCutoffModRange);
}

inline double CZorvYP646Voice::egGain(double fEG1) const
{
    // EG1's level, scaled by kGainTableScale, picks a gain from the amplitude table, with the
    // index clamped to the table.
    return m_ptrAmplitudeTable[clampIndex(fEG1 * kGainTableScale, kAmplitudeTableSize - 1)];
}

void CZorvYP646Voice::doEG1Mod()
{
    // Scales the EG1 value already written to the shared slot this frame by velocityScale, but
    // only for a positive amount. It must run after generate_voice writes the slot.
    const double a = m_fEG1VelocityAmount;
    if (a > 0.0)
        m_ptrModSources[kModEG1] *= velocityScale(a);
}

void CZorvYP646Voice::doEG2Mod()
{
    const double a = m_fEG2VelocityAmount;
    if (a > 0.0)
        m_ptrModSources[kModEG2] *= velocityScale(a);
}

void CZorvYP646Voice::doPitchMod()
{
    // The owner's flags report whether bend or an offset changed this frame. A change of bend
    // marks both oscillators.
    int nBend = 0, nOffset[2] = {0, 0};
    const int bBend = m_ptrOwner->getPitchBend(nBend);
    bool bChanged[2];
    bChanged[0] = m_ptrOwner->getDetune1(0, nOffset[0]) != 0 || bBend != 0;
    bChanged[1] = m_ptrOwner->getDetune2(0, nOffset[1]) != 0 || bBend != 0;
    const double fLfo = m_ptrModSources[kModLfo];
    for (int k = 0; k < 2; ++k)
    {
        // An oscillator gets a new frequency only when its flag is set or its LFO cents differ
        // from the stored value. The new frequency comes from oscFrequency of bend plus offset
        // plus LFO cents.
        const int nMod = lfoCents(fLfo, m_fPitchDepth[k]);
        // Only a change of bend, offset or LFO term costs a new frequency;
        // a depth turned back to 0 returns the oscillator to its own pitch.
        if (bChanged[k] || nMod != m_nPitchMod[k])
        {
            m_nPitchMod[k] = nMod;
            setOscFrequency(k, oscFrequency(nBend + nOffset[k] + nMod));
        }
    }
}

void CZorvYP646Voice::doPulsewidthMod()
{
    const double fLfo = m_ptrModSources[kModLfo];
    for (int k = 0; k < 2; ++k)
    {
        // Only an oscillator playing the square wave with a non-zero PWM depth has its width
        // written.
        if (m_nWave[k] != kWaveSquare || m_fPwmDepth[k] == 0.0)
            continue;
        m_Square[k].setPulseWidth(modulatedPulseWidth(k, fLfo));
    }
}

void CZorvYP646Voice::doVCF1Mod()
{
    // Both sections always share one cutoff row, taken from this frame's EG2 and LFO slots.
    const int c = cutoffRow(m_ptrModSources[kModEG2], m_ptrModSources[kModLfo]);
    m_Section1.setCutoff(c);
    m_Section2.setCutoff(c);
}

double CZorvYP646Voice::generateOsc(int nVco)
{
    switch (m_nWave[nVco])
    {
    case kWaveSaw:
        return m_Saw[nVco].generate_saw();
    case kWaveSquare:
        return m_Square[nVco].generate_square();
    case kWaveTriangle:
        return m_Triangle[nVco].generate_tri();
    case kWaveSine:
        // The sine plays at half the level of the other waves.
        return m_Sine[nVco].generate_osc3() * 0.5;
    default:
        return 0.0;
    }
}

double CZorvYP646Voice::generate_voice(int)
{
    // The shared array is written voice by voice, so each voice must fill its velocity and
    // envelope slots before any of its modulation reads them.
    m_ptrModSources[kModVelocity] = m_fVelocity;
    m_ptrModSources[kModEG1] = m_EG1.generate_env();
    m_ptrModSources[kModEG2] = m_EG2.generate_env();
    doEG1Mod();
    doEG2Mod();
    // With the LFO still and no bend or offset change, pitch and pulse width
    // stay where they are.
    if (m_ptrOwner->modulationMoves())
    {
        doPitchMod();
        doPulsewidthMod();
    }
    doVCF1Mod();

    const double s = generateOsc(0) * m_fLevel[0] + generateOsc(1) * m_fLevel[1];
    const double y = m_Section2.process_filter(m_Section1.process_filter(s));
    double fOut = y * egGain(m_ptrModSources[kModEG1]);

    // The fade gain is applied before it is lowered. On the fade's last frame the voice is
    // silenced and freed, and that frame's sample is still returned.
    if (m_nFadeRemaining > 0)
    {
        fOut *= m_fFadeGain;
        m_fFadeGain -= m_fFadeStep;
        if (--m_nFadeRemaining == 0)
        {
            silence();
            m_ptrOwner->voiceIsFree(m_nVoiceNumber);
            return fOut;
        }
    }
    // The active flag ensures voiceIsFree is called once, on the first idle frame, and not on
    // every later frame.
    if (m_EG1.queryPhase() == kEnvIdle && m_bActive)
    {
        m_ptrOwner->voiceIsFree(m_nVoiceNumber);
        m_nNote = -1;
        m_bActive = 0;
        m_nFadeRemaining = 0;
    }
    return fOut;
}

// Fills ptrOut from index nFrom up to n, where n is an end index rather than a count. With LFO
// values present and a pitch or width that moves, each frame repeats doPitchMod and
// doPulsewidthMod for this oscillator, reading bend and offset once because they hold within a
// run. Otherwise a plain loop fills the buffer.
template <class Generate>
void CZorvYP646Voice::oscRun(int k, double* ptrOut, int nFrom, int n, const double* ptrLfo, Generate generate)
{
    int j = nFrom;
    if (ptrLfo != nullptr)
    {
        // What doPitchMod and doPulsewidthMod do for this oscillator alone,
        // frame by frame (bend and offsets hold within a run).
        const bool bPitch = m_fPitchDepth[k] != 0.0 || m_nPitchMod[k] != 0;
        const bool bWidth = m_nWave[k] == kWaveSquare && m_fPwmDepth[k] != 0.0;
        if (bPitch || bWidth)
        {
            int nBend = 0, nOffset = 0;
            m_ptrOwner->getPitchBend(nBend);
            if (k == 0)
                m_ptrOwner->getDetune1(0, nOffset);
            else
                m_ptrOwner->getDetune2(0, nOffset);
            for (; j < n; ++j)
            {
                if (bPitch)
                {
                    const int nMod = lfoCents(ptrLfo[j], m_fPitchDepth[k]);
                    if (nMod != m_nPitchMod[k])
                    {
                        m_nPitchMod[k] = nMod;
                        setOscFrequency(k, oscFrequency(nBend + nOffset + nMod));
                    }
                }
                if (bWidth)
                    m_Square[k].setPulseWidth(modulatedPulseWidth(k, ptrLfo[j]));
                ptrOut[j] = generate();
            }
            return;
        }
    }
    for (; j < n; ++j)
        ptrOut[j] = generate();
}

void CZorvYP646Voice::oscRun(int k, double* ptrOut, int nFrom, int n, const double* ptrLfo)
{
    // Wraps the active wave's generator in a lambda for the template. An unknown wave gives
    // silence.
    switch (m_nWave[k])
    {
    case kWaveSaw:
    {
        CZorvSawOscillator2& osc = m_Saw[k];
        oscRun(k, ptrOut, nFrom, n, ptrLfo, [&osc] { return osc.generate_saw(); });
        break;
    }
    case kWaveSquare:
    {
        CZorvSquareOscillator2& osc = m_Square[k];
        oscRun(k, ptrOut, nFrom, n, ptrLfo, [&osc] { return osc.generate_square(); });
        break;
    }
    case kWaveTriangle:
    {
        CZorvTriangleOscillator2& osc = m_Triangle[k];
        oscRun(k, ptrOut, nFrom, n, ptrLfo, [&osc] { return osc.generate_tri(); });
        break;
    }
    case kWaveSine:
    {
        CZorvSplineOscillator3& osc = m_Sine[k];
        oscRun(k, ptrOut, nFrom, n, ptrLfo, [&osc] { return osc.generate_osc3() * 0.5; });
        break;
    }
    default:
        oscRun(k, ptrOut, nFrom, n, ptrLfo, [] { return 0.0; });
        break;
    }
}

// Renders up to n frames into ptrMix, adding to what is there, and returns the number of frames m
// actually done. m can be shorter than n when a fade ends or EG1 stops early, and EG2 then runs
// exactly those m frames.
int CZorvYP646Voice::renderRun(double* ptrMix, int n, const double* ptrLfo, bool bFirstMoves)
{
    double fEG1[kMaxRun], fEG2[kMaxRun], fSignal[kMaxRun], fOsc2[kMaxRun];
    int nCutoff[kMaxRun];
    // A fade ends the voice at its last frame, an envelope at the frame it
    // falls idle.
    if (m_nFadeRemaining > 0 && m_nFadeRemaining < n)
        n = m_nFadeRemaining;
    // Whether each envelope holds is read before its run, so the fast paths below refer to the
    // state at the run's start.
    const bool bEG1Held = m_EG1.isHolding();
    const bool bEG2Still = m_EG2.isHolding() || m_EG2.queryPhase() == kEnvIdle;
    const int m = m_EG1.generate_run(fEG1, n, m_bActive != 0);
    m_EG2.generate_run(fEG2, m, false);
    if (m_fEG1VelocityAmount > 0.0)
    {
        const double f = velocityScale(m_fEG1VelocityAmount);
        for (int j = 0; j < m; ++j)
            fEG1[j] *= f;
    }
    if (m_fEG2VelocityAmount > 0.0)
    {
        const double f = velocityScale(m_fEG2VelocityAmount);
        for (int j = 0; j < m; ++j)
            fEG2[j] *= f;
    }

    // The first frame moves pitch and pulse width as generate_voice does
    // (the engine's LFO value is this run's first); the oscillators then
    // follow the LFO on their own.
    if (bFirstMoves)
    {
        doPitchMod();
        doPulsewidthMod();
    }
    oscRun(0, fSignal, 0, m, ptrLfo);
    oscRun(1, fOsc2, 0, m, ptrLfo);
    const double fLevel1 = m_fLevel[0], fLevel2 = m_fLevel[1];
    for (int j = 0; j < m; ++j)
        fSignal[j] = fSignal[j] * fLevel1 + fOsc2[j] * fLevel2;

    // Both sections in stretches of one cutoff row.
    const double fLfoStill = m_ptrModSources[kModLfo];
    // With no moving EG2 filter term and no per-frame LFO filter term, one cutoff row serves the
    // whole run.
    if ((m_fFilterEgAmount == 0.0 || bEG2Still) && (ptrLfo == nullptr || m_fFilterLfoAmount == 0.0))
    {
        const int c = cutoffRow(fEG2[0], ptrLfo != nullptr ? ptrLfo[0] : fLfoStill);
        m_Section1.setCutoff(c);
        m_Section2.setCutoff(c);
        m_Section1.process_run(fSignal, m);
        m_Section2.process_run(fSignal, m);
    }
    else
    {
        for (int j = 0; j < m; ++j)
            nCutoff[j] = cutoffRow(fEG2[j], ptrLfo != nullptr ? ptrLfo[j] : fLfoStill);
        // Otherwise the frames are split into stretches of equal row, so rows 10, 10, 11, 11, 11
        // become runs of 2 and 3 frames. Each stretch is filtered in place through both sections.
        for (int j = 0; j < m;)
        {
            int e = j + 1;
            while (e < m && nCutoff[e] == nCutoff[j])
                ++e;
            m_Section1.setCutoff(nCutoff[j]);
            m_Section2.setCutoff(nCutoff[j]);
            m_Section1.process_run(fSignal + j, e - j);
            m_Section2.process_run(fSignal + j, e - j);
            j = e;
        }
    }

    // EG1's gain, the fade's, into the mix.
    if (m_nFadeRemaining > 0)
    {
        for (int j = 0; j < m; ++j)
        {
            ptrMix[j] += fSignal[j] * egGain(fEG1[j]) * m_fFadeGain;
            m_fFadeGain -= m_fFadeStep;
        }
        m_nFadeRemaining -= m;
        if (m_nFadeRemaining == 0)
        {
            silence();
            m_ptrOwner->voiceIsFree(m_nVoiceNumber);
            return m;
        }
    }
    else if (bEG1Held)
    {
        // A holding EG1 gives one gain for the whole run.
        const double fGain = egGain(fEG1[0]);
        for (int j = 0; j < m; ++j)
            ptrMix[j] += fSignal[j] * fGain;
    }
    else
    {
        for (int j = 0; j < m; ++j)
            ptrMix[j] += fSignal[j] * egGain(fEG1[j]);
    }

    // The voice is freed once, as in generate_voice.
    if (m_EG1.queryPhase() == kEnvIdle && m_bActive)
    {
        m_ptrOwner->voiceIsFree(m_nVoiceNumber);
        m_nNote = -1;
        m_bActive = 0;
        m_nFadeRemaining = 0;
    }
    return m;
}

void CZorvYP646Voice::setParameter(int nIndex, double fValue, int nIntValue)
{
    switch (nIndex)
    {
    case kVco1Level:
    case kVco2Level:
        // The level value 0..1 is scaled by 4096 into the amplitude table, so 0.5 reads entry
        // 2048; out-of-range values clamp.
        if (m_ptrAmplitudeTable != nullptr)
            m_fLevel[nIndex == kVco2Level] = m_ptrAmplitudeTable[clampIndex(fValue * 4096.0, kAmplitudeTableSize - 1)];
        break;
    case kVco1Wave:
    case kVco2Wave:
    {
        const int k = nIndex == kVco2Wave;
        // Repeating the current wave changes nothing and does not restart the oscillator.
        if (nIntValue == m_nWave[k])
            break;
        m_nWave[k] = nIntValue;
        if (m_ptrPitchTable == nullptr || m_ptrOwner == nullptr)
            break;
        int nBend = 0, nOffset = 0;
        m_ptrOwner->getPitchBend(nBend);
        if (k == 0)
            m_ptrOwner->getDetune1(0, nOffset);
        else
            m_ptrOwner->getDetune2(0, nOffset);
        // The newly selected oscillator gets the note's pitch with bend and offset, and its LFO
        // term is cleared so that modulation applies afresh. A square also gets the stored width,
        // and the oscillator restarts from its start of cycle.
        setOscFrequency(k, m_fNoteFrequency * pitchRatio(nBend + nOffset));
        m_nPitchMod[k] = 0;
        if (nIntValue == kWaveSquare)
            m_Square[k].setPulseWidth(m_fPulseWidth[k]);
        restartOsc(k);
        break;
    }
    case kVco1PitchMod:
    case kVco2PitchMod:
        m_fPitchDepth[nIndex == kVco2PitchMod] = fValue;
        break;
    case kVco1PulseWidth:
    case kVco2PulseWidth:
        m_fPulseWidth[nIndex == kVco2PulseWidth] = fValue;
        // The width goes to the square oscillator even when another wave plays, so it is ready if
        // the square is chosen.
        m_Square[nIndex == kVco2PulseWidth].setPulseWidth(fValue);
        break;
    case kVco1Pwm:
    case kVco2Pwm:
        m_fPwmDepth[nIndex == kVco2Pwm] = fValue;
        break;
    case kVcfCutoff:
        setCutoff(nIntValue);
        break;
    case kVcfResonance:
    {
        m_nResonanceIndex = nIntValue;
        // The first section is held at resonance row 3, or at its last row if it has fewer steps;
        // only the second section follows the value.
        const int nLast = m_Section1.getSpecification().qSteps - 1;
        m_Section1.setResonance(3 < nLast ? 3 : nLast);
        m_Section2.setResonance(nIntValue);
        break;
    }
    case kVcfEg:
        m_fFilterEgAmount = fValue;
        break;
    case kVcfLfo:
        m_fFilterLfoAmount = fValue;
        break;
    case kEg1Attack:
        m_EG1.setAttack(nIntValue);
        break;
    case kEg1Decay:
        m_EG1.setDecay(nIntValue);
        break;
    case kEg1Sustain:
        m_EG1.setSustain(fValue);
        break;
    case kEg1Release:
        m_EG1.setRelease(nIntValue);
        break;
    case kEg1Velocity:
        m_fEG1VelocityAmount = fValue;
        break;
    case kEg2Attack:
        m_EG2.setAttack(nIntValue);
        break;
    case kEg2Decay:
        m_EG2.setDecay(nIntValue);
        break;
    case kEg2Sustain:
        m_EG2.setSustain(fValue);
        break;
    case kEg2Release:
        m_EG2.setRelease(nIntValue);
        break;
    case kEg2Velocity:
        m_fEG2VelocityAmount = fValue;
        break;
    default:
        break;
    }
}

} // namespace yp646
