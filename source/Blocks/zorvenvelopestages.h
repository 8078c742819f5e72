// The stages that CZorvEnvelope and CZorvEnvelope2 share: a linear ADSR
// level counted in samples.
//
// Phases: 0 attack (towards 1.0), 1 decay (towards the sustain level),
// 2 sustain, 3 release (towards 0.0), 4 idle. A stage planned with n samples
// yields exactly n output samples. Setters store a changed value and, in the
// value's own phase, re-plan the rest of that stage at once; an equal value
// does nothing. Lengths are in samples; callers convert times.
//
// The envelope class derives from CZorvEnvelopeStages<itself> and gives two
// members the stages call without a virtual call on the audio thread:
// releaseOutput(level), the output for a release level, and
// onReleasePlanned(), run each time a release is planned from m_fLevel.
#pragma once

#include "PluginFramework/zorvassert.h"

template <class TEnvelope>
class CZorvEnvelopeStages
{
public:
    enum
    {
        kPhaseAttack = 0,
        kPhaseDecay = 1,
        kPhaseSustain = 2,
        kPhaseRelease = 3,
        kPhaseIdle = 4,
    };

    void setAttack(int nAttack);                 // asserts nAttack>=0
    void setDecay(int nDecay);                   // asserts nDecay>=0
    void setSustain(double fSustainLevel);       // asserts 0..1

    // Begins the attack from the level given (clamped to 0..1, NaN gives 0),
    // from any phase.
    void start(double fLevel);
    // Begins the release from the current level; ignored while releasing or idle.
    void stop();
    // Idle at once, at rest: for a voice whose output a fade has already
    // silenced, so its next start begins from zero with its own attack.
    void silence()
    {
        m_nPhase = kPhaseIdle;
        m_fLevel = 0.0;
        m_fStep = 0.0;
        m_nCounter = 0;
    }
    int queryPhase() const { return m_nPhase; }

    // n samples of the envelope into ptrOut, the same values and state as n
    // single steps; each stage's stretch runs as one loop. With
    // bStopWhenIdle it stops after the sample at which the envelope is idle.
    // Returns the samples written.
    inline int generate_run(double* ptrOut, int n, bool bStopWhenIdle);
    // The linear level (in the sustain phase: the level the decay ended on).
    double queryLevel() const { return m_fLevel; }

    // Re-plan the running stage with the stored length (only in their phase).
    void calcAttackStep();
    void calcDecayStep();
    void calcReleaseStep();

protected:
    CZorvEnvelopeStages();

    // Stores a changed release length. In the release, bRestart forgets the
    // samples already spent, so the new length runs in full from the current
    // level; without it the release runs the new length minus those samples.
    void changeRelease(int nRelease, bool bRestart);   // asserts nRelease>=0

    // One output sample, then one step on.
    inline double generateStage();

    int m_nAttack;
    int m_nDecay;
    double m_fSustainLevel;
    int m_nRelease;
    int m_nStageLength;
    double m_fStep;
    int m_nPhase;
    double m_fLevel;
    int m_nCounter;

private:
    void planAttack(int n, bool bReplan);
    void planDecay(int n);
    void planRelease(int n);
    inline void advance();

    TEnvelope& envelope() { return static_cast<TEnvelope&>(*this); }
};

template <class TEnvelope>
CZorvEnvelopeStages<TEnvelope>::CZorvEnvelopeStages()
    : m_nAttack(-1), m_nDecay(-1), m_fSustainLevel(-1.0), m_nRelease(-1), m_nStageLength(-1), m_fStep(-1.0),
      m_nPhase(kPhaseIdle), m_fLevel(-1.0), m_nCounter(-1)
{
}

template <class TEnvelope>
inline void CZorvEnvelopeStages<TEnvelope>::advance()
{
    ++m_nCounter;
    m_fLevel += m_fStep;
    // ">=" rather than "==": a stage re-planned shorter than the samples it
    // has already run has length 0 and must still end at this sample.
    if (m_nCounter >= m_nStageLength)
    {
        m_nCounter = 0;
        ++m_nPhase;
        if (m_nPhase == kPhaseDecay)
            planDecay(m_nDecay);
    }
}

template <class TEnvelope>
inline double CZorvEnvelopeStages<TEnvelope>::generateStage()
{
    switch (m_nPhase)
    {
    case kPhaseSustain:
        return m_fSustainLevel;
    case kPhaseAttack:
    case kPhaseDecay:
    {
        const double fOutput = m_fLevel;
        advance();
        return fOutput;
    }
    case kPhaseRelease:
    {
        const double fOutput = envelope().releaseOutput(m_fLevel);
        advance();
        return fOutput;
    }
    default:
        return 0.0;
    }
}

// A stage of n samples moves the level from where it is to its target in n
// equal steps. A stage that has no samples left (n <= 0) still gives the one
// sample that ends it.
// - An attack of length 0 at note-on lands exactly on 1.0: the step in force
//   then is stale (a previous note's release, or the constructor's -1.0) and
//   would throw the level anywhere. An attack re-planned shorter than the
//   samples it has run keeps the step it was running with, so turning the
//   attack down mid-stage never jumps the level to full.
// - A decay with no samples left lands exactly on the sustain level, whether
//   planned after the attack or re-planned shorter: a level left above the
//   sustain level would make the release start above what is heard and jump
//   up at note-off.
template <class TEnvelope>
inline int CZorvEnvelopeStages<TEnvelope>::generate_run(double* ptrOut, int n, bool bStopWhenIdle)
{
    int k = 0;
    while (k < n)
    {
        switch (m_nPhase)
        {
        case kPhaseSustain:
        {
            // Only a command ends the sustain.
            const double fSustain = m_fSustainLevel;
            for (; k < n; k++)
                ptrOut[k] = fSustain;
            return n;
        }
        case kPhaseAttack:
        case kPhaseDecay:
        case kPhaseRelease:
        {
            // The steps left in the stage (at least the one advance() takes
            // before it moves on), then the move as advance() makes it.
            int m = m_nStageLength - m_nCounter;
            if (m < 1)
                m = 1;
            if (m > n - k)
                m = n - k;
            double fLevel = m_fLevel;
            const double fStep = m_fStep;
            if (m_nPhase == kPhaseRelease)
                for (int j = 0; j < m; j++, fLevel += fStep)
                    ptrOut[k + j] = envelope().releaseOutput(fLevel);
            else
                for (int j = 0; j < m; j++, fLevel += fStep)
                    ptrOut[k + j] = fLevel;
            m_fLevel = fLevel;
            m_nCounter += m;
            k += m;
            if (m_nCounter >= m_nStageLength)
            {
                m_nCounter = 0;
                ++m_nPhase;
                if (m_nPhase == kPhaseDecay)
                    planDecay(m_nDecay);
                if (m_nPhase == kPhaseIdle && bStopWhenIdle)
                    return k;
            }
            break;
        }
        default:
            ptrOut[k++] = 0.0;
            if (bStopWhenIdle)
                return k;
            for (; k < n; k++)
                ptrOut[k] = 0.0;
            return n;
        }
    }
    return n;
}

template <class TEnvelope>
void CZorvEnvelopeStages<TEnvelope>::planAttack(int n, bool bReplan)
{
    if (n <= 0)
    {
        m_nStageLength = 0;
        if (!bReplan)
            m_fStep = 1.0 - m_fLevel;
        return;
    }
    m_nCounter = 0;
    m_nStageLength = n;
    m_fStep = (1.0 - m_fLevel) / n;
}

template <class TEnvelope>
void CZorvEnvelopeStages<TEnvelope>::planDecay(int n)
{
    if (n <= 0 || !(m_fLevel > 0.0))
    {
        m_nStageLength = 0;
        m_fStep = m_fSustainLevel - m_fLevel;
        return;
    }
    m_nCounter = 0;
    m_nStageLength = n;
    m_fStep = (m_fSustainLevel - m_fLevel) / n;
}

template <class TEnvelope>
void CZorvEnvelopeStages<TEnvelope>::planRelease(int n)
{
    if (n <= 0 || !(m_fLevel > 0.0))
    {
        m_nPhase = kPhaseIdle;
        return;
    }
    m_nCounter = 0;
    m_nStageLength = n;
    m_fStep = -m_fLevel / n;
    envelope().onReleasePlanned();
}

template <class TEnvelope>
void CZorvEnvelopeStages<TEnvelope>::setAttack(int nAttack)
{
    ZORV_ASSERT(nAttack>=0);
    if (nAttack == m_nAttack)
        return;
    m_nAttack = nAttack;
    calcAttackStep();
}

template <class TEnvelope>
void CZorvEnvelopeStages<TEnvelope>::setDecay(int nDecay)
{
    ZORV_ASSERT(nDecay>=0);
    if (nDecay == m_nDecay)
        return;
    m_nDecay = nDecay;
    calcDecayStep();
}

template <class TEnvelope>
void CZorvEnvelopeStages<TEnvelope>::setSustain(double fSustainLevel)
{
    ZORV_ASSERT(fSustainLevel>=(double)0 && fSustainLevel <=(double)1);
    if (fSustainLevel == m_fSustainLevel)
        return;
    m_fSustainLevel = fSustainLevel;
    // In the sustain phase the new level is simply returned from the next sample.
    calcDecayStep();
}

template <class TEnvelope>
void CZorvEnvelopeStages<TEnvelope>::changeRelease(int nRelease, bool bRestart)
{
    ZORV_ASSERT(nRelease>=0);
    if (nRelease == m_nRelease)
        return;
    m_nRelease = nRelease;
    if (m_nPhase == kPhaseRelease && bRestart)
        m_nCounter = 0;
    calcReleaseStep();
}

template <class TEnvelope>
void CZorvEnvelopeStages<TEnvelope>::start(double fLevel)
{
    // Written so that NaN falls to 0.
    if (fLevel > 0.0)
    {
        if (fLevel >= 1.0)
            fLevel = 1.0;
    }
    else
        fLevel = 0.0;
    m_fLevel = fLevel;
    m_nPhase = kPhaseAttack;
    m_nCounter = 0;
    planAttack(m_nAttack, false);
}

template <class TEnvelope>
void CZorvEnvelopeStages<TEnvelope>::stop()
{
    if (m_nPhase == kPhaseRelease || m_nPhase == kPhaseIdle)
        return;
    m_nPhase = kPhaseRelease;
    m_nCounter = 0;
    planRelease(m_nRelease);
}

template <class TEnvelope>
void CZorvEnvelopeStages<TEnvelope>::calcAttackStep()
{
    if (m_nPhase == kPhaseAttack)
        planAttack(m_nAttack - m_nCounter, true);
}

template <class TEnvelope>
void CZorvEnvelopeStages<TEnvelope>::calcDecayStep()
{
    if (m_nPhase == kPhaseDecay)
        planDecay(m_nDecay - m_nCounter);
}

template <class TEnvelope>
void CZorvEnvelopeStages<TEnvelope>::calcReleaseStep()
{
    if (m_nPhase == kPhaseRelease)
        planRelease(m_nRelease - m_nCounter);
}
