/*
 * Each setter stores its value and recomputes the coefficients at once, so rate, type and cutoff
 * may be set in any order.
 */
#include "YP959/yp959onepolefilter.h"

#include <cmath>

namespace yp959 {

void CZorvOnePoleFilter::init()
{
    m_fSampleRate = 44100.0;
    m_fCutoff = 0.0;
    m_nType = kLowPass;
    m_fB0 = m_fB1 = m_fA1 = 0.0;
    m_fPrevOut = m_fPrevIn = 0.0;
    m_fDenormal = 2.51188643150958e-10;
}

void CZorvOnePoleFilter::setSampleRate(double fRate)
{
    m_fSampleRate = fRate;
    calculateCoefficients();
}

void CZorvOnePoleFilter::setType(int nType)
{
    m_nType = nType;
    calculateCoefficients();
}

void CZorvOnePoleFilter::setCutoff(double fHz)
{
    m_fCutoff = fHz;
    calculateCoefficients();
}

void CZorvOnePoleFilter::calculateCoefficients()
{
    // A rate of zero or below keeps the old coefficients instead of dividing by it.
    if (m_fSampleRate <= 0.0)
        return;
    // t = tan(w / 2); a1 = (1 - t^2) / (1 + 2t + t^2) = (1 - t) / (1 + t).
    const double t = std::tan(m_fCutoff * 6.28318530717958 / m_fSampleRate * 0.5);
    // At a cutoff of a quarter of the rate, t is 1 and a1 is 0.
    m_fA1 = (1.0 - t * t) / (1.0 + 2.0 * t + t * t);
    if (m_nType == kHighPass)
    {
        // Exactly 1 and -1, which isHighPass tests to pick the cheaper step.
        m_fB0 = 1.0;
        m_fB1 = -1.0;
    }
    else
        m_fB0 = m_fB1 = (1.0 - m_fA1) * 0.5;
}

} // namespace yp959

