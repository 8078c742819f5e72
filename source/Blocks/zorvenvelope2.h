// ADSR envelope like CZorvEnvelope whose release output follows a cubic curve:
// with x = level / L0 (L0 the level the release was planned from) the output
// is L0 / 101 x (x + 100 x^3), which starts at L0, falls fast at first and
// then slowly towards silence, while the linear level underneath runs the
// release's sample count exactly.
#pragma once

class CZorvEnvelope2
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

    CZorvEnvelope2();

    void setAttack(int nAttack);                 // asserts nAttack>=0
    void setDecay(int nDecay);                   // asserts nDecay>=0
    void setSustain(double fSustainLevel);       // asserts 0..1
    // In the release: with bRestart the samples already spent are forgotten,
    // so the new length runs in full from the current level; without it the
    // release runs the new length minus the samples spent.
    void setRelease(int nRelease, bool bRestart); // asserts nRelease>=0

    void start(double fLevel);
    void stop();
    int queryPhase() const { return m_nPhase; }
    double queryLevel() const { return m_fLevel; }

    inline double generate_env2();

    void calcAttackStep();
    void calcDecayStep();
    void calcReleaseStep();

private:
    void planAttack(int n);
    void planDecay(int n);
    void planRelease(int n);
    inline void advance();

    int m_nAttack;
    int m_nDecay;
    double m_fSustainLevel;
    int m_nRelease;
    int m_nStageLength;
    double m_fStep;
    int m_nPhase;
    double m_fLevel;
    int m_nCounter;
    double m_fReleaseInverse;   // 1 / L0
    double m_fReleaseScale;     // L0 x 0.00990099009901 (L0 / 101, a little above)
};

inline void CZorvEnvelope2::advance()
{
    ++m_nCounter;
    m_fLevel += m_fStep;
    // ">=": a stage re-planned shorter than what it has run still ends here.
    if (m_nCounter >= m_nStageLength)
    {
        m_nCounter = 0;
        ++m_nPhase;
        if (m_nPhase == kPhaseDecay)
            planDecay(m_nDecay);
    }
}

inline double CZorvEnvelope2::generate_env2()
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
        const double x = m_fLevel * m_fReleaseInverse;
        const double fOutput = m_fReleaseScale * (x - x * x * x * (-100.0));
        advance();
        return fOutput;
    }
    default:
        return 0.0;
    }
}
