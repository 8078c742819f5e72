// The bass synthesizer's envelope: linear attack and release, and a decay
// whose output follows (x + k x^3) / (k + 1) of a linear ramp x from 1 to 0,
// so it falls steeply first and flattens towards the sustain.
#pragma once

namespace yp959 {

class CZorvEnvelope2
{
public:
    enum ePhase { kAttack = 0, kDecay = 1, kSustain = 2, kRelease = 3, kIdle = 4 };

    CZorvEnvelope2();

    void setAttack(int n);
    void setDecay(int n);
    void setSustain(double s);
    // bFlag has no audible effect in this version.
    void setRelease(int n, bool bFlag = false);
    void setCurveShape(double k);
    void calcAttackStep();
    void calcDecayStep();
    void calcReleaseStep();

    void start(double fFrom);
    void stop();
    int queryPhase() const { return m_nPhase; }

    double generate_env2()
    {
        double fAnswer;
        switch (m_nPhase)
        {
        case kSustain:
            return m_fSustain;
        case kIdle:
            return 0.0;
        case kDecay:
            fAnswer = curve();
            break;
        default:
            fAnswer = m_fLevel;
            break;
        }
        ++m_nSamplesDone;
        m_fLevel += m_fStep;
        if (m_nSamplesDone < m_nSamplesLeft && fAnswer >= 0.0)
            return fAnswer;
        endPhase();
        return fAnswer;
    }

    // n values, as n calls of generate_env2 give them, a stage at a time.
    // Answers the number of values up to and including the one after which
    // the envelope was idle (1 when it was idle already), else n.
    int generateRun(double* ptrOut, int n);

    double getLevel() const { return m_fLevel; }
    int getAttack() const { return m_nAttack; }
    int getDecay() const { return m_nDecay; }
    int getRelease() const { return m_nRelease; }
    double getSustain() const { return m_fSustain; }

private:
    // x runs from 1 at the start of the decay to 0 at its end. A decay that
    // starts at the sustain level has no range: the inverse is 0 and the
    // output stays at the floor instead of 0 x inf = NaN.
    double curve() const
    {
        const double x = (m_fLevel - m_fDecayFloor) * m_fInverseRange;
        return m_fDecayFloor + m_fRange * (x + m_fCurve * x * x * x) * m_fCurveScale;
    }
    void endPhase();
    void enterDecay();
    void setRange(double fRange)
    {
        m_fRange = fRange;
        m_fInverseRange = fRange != 0.0 ? 1.0 / fRange : 0.0;
    }

    int m_nAttack;
    int m_nDecay;
    double m_fSustain;
    int m_nRelease;
    double m_fCurve;
    double m_fAttackStep, m_fDecayStep, m_fReleaseStep;
    int m_nSamplesLeft;
    double m_fStep;
    int m_nPhase;
    double m_fLevel;
    int m_nSamplesDone;
    double m_fInverseRange;
    double m_fCurveScale;
    double m_fRange;
    double m_fDecayFloor;
};

} // namespace yp959
