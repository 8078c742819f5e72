#include "YP959/yp959onepolefilter.h"

#include "YP959/yp959vector.h"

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
    if (m_fSampleRate <= 0.0)
        return;
    // t = tan(w / 2); a1 = (1 - t^2) / (1 + 2t + t^2) = (1 - t) / (1 + t).
    const double t = std::tan(m_fCutoff * 6.28318530717958 / m_fSampleRate * 0.5);
    m_fA1 = (1.0 - t * t) / (1.0 + 2.0 * t + t * t);
    if (m_nType == kHighPass)
    {
        m_fB0 = 1.0;
        m_fB1 = -1.0;
    }
    else
        m_fB0 = m_fB1 = (1.0 - m_fA1) * 0.5;
}

} // namespace yp959

namespace yp959 {

YP959_VECTOR_CLONES void CZorvOnePoleFilter::processRun(const double* __restrict ptrIn, double* __restrict ptrOut,
                                                        int n)
{
    if (n <= 0)
        return;
    double fPrevOut = m_fPrevOut, fDenormal = m_fDenormal;
    int k = 0;
    if (m_fB0 == 1.0 && m_fB1 == -1.0)
    {
        // The high-pass: 1 x + (-1) x1 is x - x1 to the bit, so the
        // differences go first, in vectors; the feedback follows, two
        // samples a turn so that the denormal guard's sign stays put.
        ptrOut[0] = ptrIn[0] - m_fPrevIn;
        for (int j = 1; j < n; ++j)
            ptrOut[j] = ptrIn[j] - ptrIn[j - 1];
        const double fA1 = m_fA1;
        for (; k + 2 <= n; k += 2)
        {
            const double y0 = ptrOut[k] + fA1 * fPrevOut + fDenormal;
            const double y1 = ptrOut[k + 1] + fA1 * y0 + -fDenormal;
            ptrOut[k] = y0;
            ptrOut[k + 1] = y1;
            fPrevOut = y1;
        }
        if (k < n)
        {
            fPrevOut = ptrOut[k] = ptrOut[k] + fA1 * fPrevOut + fDenormal;
            fDenormal = -fDenormal;
        }
    }
    else
    {
        const double fB0 = m_fB0, fB1 = m_fB1, fA1 = m_fA1;
        double fPrevIn = m_fPrevIn;
        for (; k < n; ++k)
        {
            const double y = fB0 * ptrIn[k] + fB1 * fPrevIn + fA1 * fPrevOut + fDenormal;
            fDenormal = -fDenormal;
            fPrevIn = ptrIn[k];
            fPrevOut = ptrOut[k] = y;
        }
    }
    m_fPrevIn = ptrIn[n - 1];
    m_fPrevOut = fPrevOut;
    m_fDenormal = fDenormal;
}

} // namespace yp959
