// YP646's envelope: linear attack, decay and release counted in frames, with
// a sustain that holds its value. Setters may run while the envelope does and
// bend the running phase to its new length.
#pragma once

namespace yp646 {

struct envParameters
{
    int attack;      // frames, > 0
    int decay;       // frames, > 0
    double sustain;  // 0 .. 1
    int release;     // frames, > 0
};

enum eEnvelopePhase
{
    kEnvAttack = 0,
    kEnvDecay = 1,
    kEnvSustain = 2,
    kEnvRelease = 3,
    kEnvIdle = 4
};

class CZorvEnvelope
{
public:
    CZorvEnvelope();

    // 999 for a rejected record (the envelope stays not initialised).
    int init(envParameters& parameters);
    // 999 for an attack, decay or release of 0 or less or a sustain outside
    // 0..1; nothing changes then.
    int setParameters(envParameters& parameters);

    int setAttack(int nAttack);
    int setDecay(int nDecay);
    int setSustain(double fSustain);
    int setRelease(int nRelease);

    // Attack from fLevel to 1.0 (no clamping).
    int start(double fLevel);
    // Release from the current level; nothing when releasing or idle.
    int stop();
    // Idle at once, level 0.
    void silence();

    // The level of this frame; the step is taken after it is read.
    double generate_env()
    {
        if (m_bHolding)
            return m_Parameters.sustain;
        if (m_nPhase == kEnvIdle)
            return 0.0;
        const double fOut = m_fLevel;
        m_fLevel += m_fStep;
        --m_nRemaining;
        ++m_nElapsed;
        if (m_nRemaining <= 0)
            nextPhase();
        return fOut;
    }

    // n frames into ptrOut, the same values and state as n calls of
    // generate_env; each phase's stretch runs as one loop. With
    // bStopWhenIdle it stops after the frame at which the envelope is idle
    // (at once, after one frame of 0, when it already is). Returns the
    // frames written.
    int generate_run(double* ptrOut, int n, bool bStopWhenIdle)
    {
        int k = 0;
        while (k < n)
        {
            if (m_bHolding)
            {
                const double fSustain = m_Parameters.sustain;
                for (; k < n; ++k)
                    ptrOut[k] = fSustain;
                return n;
            }
            if (m_nPhase == kEnvIdle)
            {
                ptrOut[k++] = 0.0;
                if (bStopWhenIdle)
                    return k;
                for (; k < n; ++k)
                    ptrOut[k] = 0.0;
                return n;
            }
            // A phase with no frames left still takes the one step that ends it.
            int m = m_nRemaining < n - k ? m_nRemaining : n - k;
            if (m < 1)
                m = 1;
            double fLevel = m_fLevel;
            const double fStep = m_fStep;
            for (int j = 0; j < m; ++j, fLevel += fStep)
                ptrOut[k + j] = fLevel;
            m_fLevel = fLevel;
            m_nRemaining -= m;
            m_nElapsed += m;
            k += m;
            if (m_nRemaining <= 0)
            {
                nextPhase();
                if (m_nPhase == kEnvIdle && bStopWhenIdle)
                    return k;
            }
        }
        return n;
    }

    int queryState(envParameters& parameters) const;
    int queryPhase() const { return m_nPhase; }
    // In the sustain, where only a command moves the level.
    bool isHolding() const { return m_bHolding != 0; }
    double getLevel() const { return m_fLevel; }

    void calcAttackStep();
    void calcDecayStep();
    void calcReleaseStep();

    static bool validateAttack(int n) { return n > 0; }
    static bool validateDecay(int n) { return n > 0; }
    static bool validateRelease(int n) { return n > 0; }
    static bool validateSustain(double f) { return f >= 0.0 && f <= 1.0; }
    static bool validateStart(double f) { return f >= 0.0 && f <= 1.0; }
    static void copyParameters(envParameters& destination, const envParameters& source) { destination = source; }

private:
    void nextPhase();

    int m_bInitialised;
    int m_bHolding;
    envParameters m_Parameters;
    double m_fAttackStep;
    double m_fDecayStep;
    double m_fReleaseStep;
    double m_fAttackBaseLevel;
    int m_nRemaining;
    double m_fStep;
    int m_nPhase;
    double m_fLevel;
    int m_nElapsed;
};

} // namespace yp646
