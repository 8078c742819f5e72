// Linear ADSR envelope counted in samples.
//
// Phases: 0 attack (towards 1.0), 1 decay (towards the sustain level),
// 2 sustain, 3 release (towards 0.0), 4 idle. A stage planned with n samples
// yields exactly n output samples. Setters store a changed value and, in the
// value's own phase, re-plan the rest of that stage at once; an equal value
// does nothing. Lengths are in samples; callers convert times.
#pragma once

class CZorvEnvelope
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

    CZorvEnvelope();

    void setAttack(int nAttack);                 // asserts nAttack>=0
    void setDecay(int nDecay);                   // asserts nDecay>=0
    void setSustain(double fSustainLevel);       // asserts 0..1
    void setRelease(int nRelease);               // asserts nRelease>=0

    // Begins the attack from the level given (clamped to 0..1, NaN gives 0),
    // from any phase.
    void start(double fLevel);
    // Begins the release from the current level; ignored while releasing or idle.
    void stop();
    int queryPhase() const { return m_nPhase; }
    // The linear level (in the sustain phase: the level the decay ended on).
    double queryLevel() const { return m_fLevel; }

    inline double generate_env();

    // Re-plan the running stage with the stored length (only in their phase).
    void calcAttackStep();
    void calcDecayStep();
    void calcReleaseStep();

private:
    void planAttack(int n);
    void planDecay(int n);
    void planRelease(int n);

    int m_nAttack;
    int m_nDecay;
    double m_fSustainLevel;
    int m_nRelease;
    int m_nStageLength;
    double m_fStep;
    int m_nPhase;
    double m_fLevel;
    int m_nCounter;
};

inline double CZorvEnvelope::generate_env()
{
    switch (m_nPhase)
    {
    case kPhaseSustain:
        return m_fSustainLevel;
    case kPhaseAttack:
    case kPhaseDecay:
    case kPhaseRelease:
    {
        const double fOutput = m_fLevel;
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
        return fOutput;
    }
    default:
        return 0.0;
    }
}
