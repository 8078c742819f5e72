#include "YP959/yp959filter303.h"

#include "PluginFramework/zorvclones.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace yp959 {

CZorv303filter::CZorv303filter()
    : m_Spec{}, m_ptrCoefficients(nullptr), m_ptrGainTable(nullptr), m_nCutoff(0), m_nResonance(0),
      m_nMaxCutoff(-1), m_nMaxResonance(-1), m_nCell(0), m_fY1(0.0), m_fY2(0.0), m_fX1(0.0), m_fX2(0.0), m_fH(0.0),
      m_fNormCutoff(0.0), m_fNormResonance(0.0), m_fGain(1.0), m_fGainStep(0.0), m_nRampPosition(kRampLength),
      m_nRampLength(kRampLength), m_fDenormal(2.51188643150958e-10)
{
}

void CZorv303filter::setTableSpec(const filtertableParameters& spec)
{
    m_Spec = spec;
    m_nMaxCutoff = spec.nCutoffSteps - 1;
    m_nMaxResonance = spec.nQsteps - 1;
}

bool CZorv303filter::validateTableSpec(const filtertableParameters& s, int nRate)
{
    const double fNyquist = nRate / 2.0;
    return s.fLowCutoff > 0.0 && s.fLowCutoff <= fNyquist && s.fLowCutoff < s.fHighCutoff &&
           s.fHighCutoff <= fNyquist && s.nCutoffSteps > 1 && s.fLowQ >= 0.1 && s.fLowQ <= 1024.0 &&
           s.fLowQ <= s.fHighQ && s.fHighQ <= 1024.0 && s.fQcurve >= 1.0 && s.fQcurve <= 4.0 && s.nQsteps > 0;
}

int CZorv303filter::generate303filterTable(float* ptrTable, const filtertableParameters& spec, int nRate)
{
    if (ptrTable == nullptr || nRate < 44100 || !validateTableSpec(spec, nRate))
        return 1;
    setTableSpec(spec);
    // A logarithmic cutoff grid: each step multiplies by the same ratio.
    const double fRatio = std::pow(spec.fHighCutoff / spec.fLowCutoff, 1.0 / (spec.nCutoffSteps - 1));
    double f = spec.fLowCutoff;
    for (int i = 0; i < spec.nCutoffSteps; ++i)
    {
        for (int j = 0; j < spec.nQsteps; ++j)
            computeCoefficients18(ptrTable + ((size_t)j + (size_t)i * spec.nQsteps) * kCellFloats, f, i, j, nRate);
        f *= fRatio;
    }
    return 0;
}

void CZorv303filter::computeCoefficients18(float* c, double f, int i, int j, int nRate) const
{
    // One resonance step only: no resonance to spread over the steps.
    const double rq = m_Spec.nQsteps > 1 ? std::pow((double)j / (m_Spec.nQsteps - 1), m_Spec.fQcurve) : 0.0;
    // Resonance moves the cutoff: none lowers it by 19 semitones, full leaves it.
    const double w = f * std::pow(std::pow(2.0, 1.0 / 12.0), -19.0 * (1.0 - std::pow(rq, 0.33))) *
                     6.28318530717958 / nRate;
    // Near the top of the grid Q grows up to 39 times further.
    const double Q = m_Spec.fLowQ +
                     rq * (1.0 + 38.0 * std::pow((double)i / (m_Spec.nCutoffSteps - 1), 3.5)) *
                         (m_Spec.fHighQ - m_Spec.fLowQ);
    const double alpha = std::sin(w) / (2.0 * Q);
    const double cw = std::cos(w);
    c[0] = c[2] = (float)((1.0 - cw) * 0.5 / (1.0 + alpha));
    c[1] = (float)((1.0 - cw) / (1.0 + alpha));
    c[3] = (float)(2.0 * cw / (1.0 + alpha));
    c[4] = (float)(-(1.0 - alpha) / (1.0 + alpha));
    // One-pole low-pass by the bilinear transform: p = (1 - t) / (1 + t).
    const double t = std::tan(w / 2.0);
    const double p = (1.0 - t * t) / (1.0 + 2.0 * t + t * t);
    c[6] = (float)p;
    c[5] = (float)((1.0 - p) * 0.5);
}

namespace {

// The pairs of a run, from memory or from the oscillator.
struct PairsFromMemory
{
    const double* __restrict ptrPairs;
    CZorvDecimator::Pair next()
    {
        const CZorvDecimator::Pair x = {ptrPairs[0], ptrPairs[1]};
        ptrPairs += 2;
        return x;
    }
    void finish() {}
};

struct PairsFromOscillator
{
    CZorvOscillator& osc;
    CZorvOscillator::Lanes s;
    CZorvDecimator::Pair next() { return CZorvOscillator::pair(s); }
    void finish() { osc.store(s); }
};

struct PairsFromGlide
{
    CZorvOscillator& osc;
    CZorvOscillator::Lanes s;
    const unsigned* __restrict ptrIncrements;
    const double* const* __restrict ptrBands;
    CZorvDecimator::Pair next()
    {
        const CZorvDecimator::Pair x = CZorvOscillator::pair(s, ptrIncrements, ptrBands);
        ptrIncrements += 2;
        ptrBands += 2;
        return x;
    }
    void finish() { osc.store(s); }
};

} // namespace

template <typename TSource>
__attribute__((always_inline)) inline void CZorv303filter::runFrom(TSource& source, CZorvDecimator& decimator,
                                                                   const int* __restrict ptrSteps,
                                                                   const double* __restrict ptrAmp,
                                                                   CZorvOnePoleFilter& blocker,
                                                                   double* __restrict ptrOut, int n)
{
    CZorvDecimator::Lanes d = decimator.load();
    CZorvOnePoleFilter::Lanes b = blocker.load();
    if (m_ptrCoefficients == nullptr)
    {
        for (int k = 0; k < n; ++k)
        {
            const double x = CZorvDecimator::step(d, source.next());
            if (ptrSteps[k] != m_nCutoff)
                setCutoff(ptrSteps[k]);
            ptrOut[k] = CZorvOnePoleFilter::step(b, process_filter(x) * ptrAmp[k]);
        }
        decimator.store(d);
        blocker.store(b);
        source.finish();
        return;
    }
    double fY1 = m_fY1, fY2 = m_fY2, fX1 = m_fX1, fX2 = m_fX2, fH = m_fH, fDenormal = m_fDenormal;
    // The decimated input two samples ahead of the filter. The recurrence
    // bounds the pass; with the input's oscillator and decimator steps
    // written two samples earlier they are done by the time it needs them,
    // instead of waiting behind it for room in the scheduler (a sample
    // ahead gains nothing, three no more than two).
    double fXNext = n > 0 ? CZorvDecimator::step(d, source.next()) : 0.0;
    double fXNext2 = n > 1 ? CZorvDecimator::step(d, source.next()) : 0.0;
    // The pass for the blocker's type, so that the choice is made once.
    auto pass = [&](auto bHighPass) __attribute__((always_inline))
    {
        int k = 0;
        while (k < n)
        {
            if (ptrSteps[k] != m_nCutoff)
                setCutoff(ptrSteps[k]);
            const int nCutoff = m_nCutoff;
            const float* c = m_ptrCoefficients + m_nCell;
            const double fCell[kCellFloats] = {c[0], c[1], c[2], c[3], c[4], c[5], c[6]};
            // The gain ramps for what is left of its 96 samples, then holds.
            double fGain = m_fGain;
            int nRamp = m_nRampLength - m_nRampPosition;
            const double fGainStep = m_fGainStep;
            double fC5X1 = fCell[5] * fX1;
            auto sample = [&]() __attribute__((always_inline))
            {
                if (nRamp > 0)
                {
                    --nRamp;
                    fGain += fGainStep;
                }
                const double x = fXNext;
                fXNext = fXNext2;
                if (k + 2 < n)
                    fXNext2 = CZorvDecimator::step(d, source.next());
                // h of every sample but the last is not needed: a register
                // saved.
                double h;
                const double y = recurrence(fCell, x, fC5X1, fX1, fX2, fY1, fY2, h, fDenormal);
                const double v = y * fGain * ptrAmp[k];
                ptrOut[k] = bHighPass ? CZorvOnePoleFilter::stepHighPass(b, v) : CZorvOnePoleFilter::step(b, v);
                ++k;
            };
            // The stretch over which the step holds (at least this sample: a
            // step outside the table is set again at every sample), two
            // samples a turn where it lasts.
            do
            {
                sample();
                if (k >= n || ptrSteps[k] != nCutoff)
                    break;
                sample();
            } while (k < n && ptrSteps[k] == nCutoff);
            // The last sample's h from the state it left: its input, the
            // input and output before it.
            fH = fC5X1 + fCell[5] * fX2 + fCell[6] * fY2;
            m_nRampPosition = m_nRampLength - std::max(nRamp, 0);
            m_fGain = fGain;
            m_fY1 = fY1;
            m_fY2 = fY2;
            m_fX1 = fX1;
            m_fX2 = fX2;
            m_fH = fH;
            m_fDenormal = fDenormal;
        }
    };
    if (blocker.isHighPass())
        pass(std::true_type());
    else
        pass(std::false_type());
    decimator.store(d);
    blocker.store(b);
    source.finish();
}

ZORV_BASELINE_AND_AVX2_ANY_CALLER void CZorv303filter::processRun(const double* ptrPairs, CZorvDecimator& decimator,
                                                                  const int* ptrSteps, const double* ptrAmp,
                                                                  CZorvOnePoleFilter& blocker, double* ptrOut, int n)
{
    PairsFromMemory source{ptrPairs};
    runFrom(source, decimator, ptrSteps, ptrAmp, blocker, ptrOut, n);
}

ZORV_BASELINE_AND_AVX2_ANY_CALLER void CZorv303filter::processRun(CZorvOscillator& osc, const unsigned* ptrIncrements,
                                                                  const double* const* ptrBands,
                                                                  CZorvDecimator& decimator, const int* ptrSteps,
                                                                  const double* ptrAmp, CZorvOnePoleFilter& blocker,
                                                                  double* ptrOut, int n)
{
    if (ptrIncrements != nullptr && ptrBands != nullptr)
    {
        PairsFromGlide source{osc, osc.load(), ptrIncrements, ptrBands};
        runFrom(source, decimator, ptrSteps, ptrAmp, blocker, ptrOut, n);
        return;
    }
    PairsFromOscillator source{osc, osc.load()};
    runFrom(source, decimator, ptrSteps, ptrAmp, blocker, ptrOut, n);
}

void CZorv303filter::setCutoff(int nStep)
{
    if (nStep == m_nCutoff)
        return;
    m_nCutoff = std::clamp(nStep, 0, std::max(0, m_nMaxCutoff));
    m_nCell = (m_nCutoff * m_Spec.nQsteps + m_nResonance) * kCellFloats;
    m_fNormCutoff = m_nMaxCutoff > 0 ? (double)m_nCutoff / m_nMaxCutoff : 0.0;
    setGainTarget();
}

void CZorv303filter::setResonance(int nStep)
{
    if (nStep == m_nResonance)
        return;
    m_nResonance = std::clamp(nStep, 0, std::max(0, m_nMaxResonance));
    m_nCell = (m_nCutoff * m_Spec.nQsteps + m_nResonance) * kCellFloats;
    // Normalised by the step count (the table uses count - 1): the gain comes
    // out slightly high at full resonance, as the voice was tuned with.
    m_fNormResonance = (m_Spec.nQsteps > 0 ? std::pow((double)m_nResonance / m_Spec.nQsteps, m_Spec.fQcurve) : 0.0) *
                       (1.0 + 2.5 * std::pow(m_fNormCutoff, 2.5));
    setGainTarget();
}

void CZorv303filter::setGainTarget()
{
    double fTarget = 1.0;
    if (m_ptrGainTable != nullptr)
    {
        const int k = std::clamp((int)((0.9 * m_fNormCutoff + 0.1) * 16383), 0, 16383);
        const double fQ = m_Spec.fLowQ + m_fNormResonance * (m_Spec.fHighQ - m_Spec.fLowQ);
        fTarget = fQ > 0.0 ? m_ptrGainTable[k] / fQ : 0.0;
    }
    m_nRampPosition = 0;
    m_fGainStep = (fTarget - m_fGain) / m_nRampLength;
}

} // namespace yp959
