// ADSR envelope like CZorvEnvelope whose release output follows a cubic curve:
// with x = level / L0 (L0 the level the release was planned from) the output
// is L0 / 101 x (x + 100 x^3), which starts at L0, falls fast at first and
// then slowly towards silence, while the linear level underneath runs the
// release's sample count exactly.
#pragma once

#include "Blocks/zorvenvelopestages.h"

class CZorvEnvelope2 : public CZorvEnvelopeStages<CZorvEnvelope2>
{
public:
    CZorvEnvelope2() = default;

    // In the release: with bRestart the samples already spent are forgotten,
    // so the new length runs in full from the current level; without it the
    // release runs the new length minus the samples spent.
    void setRelease(int nRelease, bool bRestart) { changeRelease(nRelease, bRestart); }   // asserts nRelease>=0

    inline double generate_env2() { return generateStage(); }

private:
    friend class CZorvEnvelopeStages<CZorvEnvelope2>;

    double releaseOutput(double fLevel) const
    {
        const double x = fLevel * m_fReleaseInverse;
        return m_fReleaseScale * (x - x * x * x * (-100.0));
    }

    // The curve restarts from the level of this moment: x runs from 1 to 0.
    void onReleasePlanned()
    {
        m_fReleaseInverse = 1.0 / m_fLevel;
        m_fReleaseScale = m_fLevel * 0.00990099009901;
    }

    double m_fReleaseInverse = -1.0;   // 1 / L0
    double m_fReleaseScale = -1.0;     // L0 x 0.00990099009901 (L0 / 101, a little above)
};

extern template class CZorvEnvelopeStages<CZorvEnvelope2>;
