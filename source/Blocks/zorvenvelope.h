// Linear ADSR envelope counted in samples: the stages of
// CZorvEnvelopeStages, whose release falls in a straight line.
#pragma once

#include "Blocks/zorvenvelopestages.h"

class CZorvEnvelope : public CZorvEnvelopeStages<CZorvEnvelope>
{
public:
    CZorvEnvelope() = default;

    void setRelease(int nRelease) { changeRelease(nRelease, false); }   // asserts nRelease>=0

    inline double generate_env() { return generateStage(); }

private:
    friend class CZorvEnvelopeStages<CZorvEnvelope>;
    double releaseOutput(double fLevel) const { return fLevel; }
    void onReleasePlanned() {}
};

extern template class CZorvEnvelopeStages<CZorvEnvelope>;
