/*
 * Setters for the spline oscillator that check each argument before storing it. setParameters runs
 * every check and takes the whole set only when all of them pass; the table and weight setters
 * each replace one pointer.
 */
#include "YP646/yp646splineosc3.h"

namespace yp646 {

CZorvSplineOscillator3::CZorvSplineOscillator3()
    : CZorvTablePhase({0.0, nullptr, 0, nullptr}), m_nFractionMask(M_ACCURACY - 1), m_nPreviousPhase(0)
{
}

int CZorvSplineOscillator3::setParameters(splineosc3parameters& parameters)
{
    // The checks run in this order, so a null table with a bad size answers 4, not 5.
    if (!validateData(parameters.wavetable))
        return 4;
    if (!validateTableSize(parameters.tablesize))
        return 5;
    if (!validateCoefficients(parameters.coefficients))
        return 4;
    if (!inBand(parameters.frequency))
        return 3;
    takeParameters(parameters);
    m_nFractionMask = M_ACCURACY - 1;
    return 0;
}

int CZorvSplineOscillator3::setBaseWaveTable(float* p)
{
    if (!validateData(p))
        return 4;
    m_Parameters.wavetable = p;
    return 0;
}

int CZorvSplineOscillator3::setCoefficients(float* p)
{
    if (!validateCoefficients(p))
        return 4;
    m_Parameters.coefficients = p;
    return 0;
}

} // namespace yp646
