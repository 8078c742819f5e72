#include "YP959/yp959envelope2.h"

#include "PluginFramework/zorvclones.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace yp959 {

CZorvEnvelope2::CZorvEnvelope2()
    : m_nAttack(-1), m_nDecay(-1), m_fSustain(0.0), m_nRelease(-1), m_fCurve(0.0), m_fAttackStep(0.0),
      m_fDecayStep(0.0), m_fReleaseStep(0.0), m_nSamplesLeft(0), m_fStep(0.0), m_nPhase(kIdle), m_fLevel(0.0),
      m_nSamplesDone(0), m_fInverseRange(0.0), m_fCurveScale(1.0), m_fRange(0.0), m_fDecayFloor(0.0)
{
}

void CZorvEnvelope2::setCurveShape(double k)
{
    m_fCurve = k;
    m_fCurveScale = k != -1.0 ? 1.0 / (k + 1.0) : 0.0;
}

void CZorvEnvelope2::setAttack(int n)
{
    if (n == m_nAttack)
        return;
    m_nAttack = n;
    if (m_nPhase == kAttack)
        calcAttackStep();
}

void CZorvEnvelope2::setDecay(int n)
{
    if (n == m_nDecay)
        return;
    m_nDecay = n;
    if (m_nPhase == kDecay)
        calcDecayStep();
}

void CZorvEnvelope2::setRelease(int n, bool)
{
    if (n == m_nRelease)
        return;
    m_nRelease = n;
    if (m_nPhase == kRelease)
        calcReleaseStep();
}

void CZorvEnvelope2::setSustain(double s)
{
    m_fSustain = s;
    if (m_nPhase == kDecay)
        setRange(m_fLevel - s);
}

// The rest of a running phase after its length changed: what is left of the
// new length, from the level reached.
void CZorvEnvelope2::calcAttackStep()
{
    m_nSamplesLeft = m_nAttack - m_nSamplesDone;
    if (m_nSamplesLeft > 0)
    {
        m_nSamplesDone = 0;
        m_fStep = m_fAttackStep = (1.0 - m_fLevel) / m_nSamplesLeft;
    }
    else
        m_nSamplesLeft = 0; // ends at the next step
}

void CZorvEnvelope2::calcDecayStep()
{
    m_nSamplesLeft = m_nDecay - m_nSamplesDone;
    if (m_nSamplesLeft > 0 && m_fLevel > 0.0)
    {
        m_nSamplesDone = 0;
        m_fStep = m_fDecayStep = (m_fSustain - m_fLevel) / m_nSamplesLeft;
    }
    else
        m_nSamplesLeft = 0;
}

void CZorvEnvelope2::calcReleaseStep()
{
    m_nSamplesLeft = m_nRelease - m_nSamplesDone;
    if (m_nSamplesLeft > 0 && m_fLevel > 0.0)
    {
        m_nSamplesDone = 0;
        m_fStep = m_fReleaseStep = -m_fLevel / m_nSamplesLeft;
    }
    else
        m_nPhase = kIdle; // ends at once
}

void CZorvEnvelope2::start(double fFrom)
{
    fFrom = std::clamp(fFrom, 0.0, 1.0);
    if (fFrom != fFrom)
        fFrom = 0.0;
    m_fLevel = fFrom;
    m_fRange = m_fInverseRange = -1.0;
    m_fDecayFloor = m_fSustain;
    m_nSamplesDone = 0;
    m_nPhase = kAttack;
    m_nSamplesLeft = m_nAttack;
    if (m_nAttack > 0)
        m_fStep = m_fAttackStep = (1.0 - fFrom) / m_nAttack;
    else
    {
        m_nSamplesLeft = 0; // the attack lasts one sample
        m_fStep = 0.0;
    }
}

void CZorvEnvelope2::stop()
{
    if (m_nPhase == kRelease || m_nPhase == kIdle)
        return;
    // The release starts from what was heard, not from the linear ramp.
    if (m_nPhase == kDecay)
        m_fLevel = curve();
    else if (m_nPhase == kSustain)
        m_fLevel = m_fSustain;
    m_nPhase = kRelease;
    m_nSamplesDone = 0;
    m_nSamplesLeft = m_nRelease;
    if (m_nRelease > 0 && m_fLevel > 0.0)
        m_fStep = m_fReleaseStep = -m_fLevel / m_nRelease;
    else
        m_nPhase = kIdle;
}

namespace {

uint64_t bitsOf(double f)
{
    uint64_t n;
    std::memcpy(&n, &f, sizeof(n));
    return n;
}

// Whether the m additions of fStep to fLevel (positive) all land in the
// binade of fLevel; if so fLevel becomes their end and d the step they all
// add. There every sum rounds to a multiple of the same ulp u, so each adds
// fStep rounded to u, and fLevel + j d is exact: the levels the additions
// one by one give, to the bit, without each waiting on the one before. Not
// where fStep lies half-way between two multiples of u (its rounding then
// hangs on the level's last bit).
__attribute__((always_inline)) inline bool rampInOneBinade(int m, double& fLevel, double fStep, double& d)
{
    const double fStart = fLevel;
    if (!(fStart > 0.0) || m < 8)
        return false;
    const uint64_t nExponent = bitsOf(fStart) >> 52;
    if (nExponent == 0 || nExponent >= 0x7fe)
        return false;
    // The first sum's difference from the level is exact inside the binade.
    d = (fStart + fStep) - fStart;
    // Half the ulp is 2^-53 of the binade's floor; binades so low that it
    // would not be a normal number take the sums one by one.
    if (nExponent <= 53)
        return false;
    const uint64_t nHalfUlpBits = (nExponent - 53) << 52;
    double fHalfUlp;
    std::memcpy(&fHalfUlp, &nHalfUlpBits, sizeof(fHalfUlp));
    const double r = fStep - d;
    if (r == fHalfUlp || r == -fHalfUlp)
        return false;
    // The ramp is monotone: its end in the binade puts all of it there, if
    // above the binade's floor (a sum just below it rounds to a finer ulp).
    // A product m d too large for the binade lands outside it as well.
    const double fEnd = fStart + (double)m * d;
    if (!(fEnd > 0.0) || (bitsOf(fEnd) >> 52) != nExponent || (bitsOf(fEnd) & 0xfffffffffffffull) == 0)
        return false;
    fLevel = fEnd;
    return true;
}

} // namespace

ZORV_BASELINE_AND_AVX2_ANY_CALLER int CZorvEnvelope2::generateRun(double* ptrOut, int n)
{
    int k = 0;
    while (k < n)
    {
        if (m_nPhase == kSustain || m_nPhase == kIdle)
        {
            const double fValue = m_nPhase == kSustain ? m_fSustain : 0.0;
            const int nIdleAfter = m_nPhase == kIdle ? std::max(k, 1) : n;
            for (; k < n; ++k)
                ptrOut[k] = fValue;
            return nIdleAfter;
        }
        // One stage in passes: the linear ramp (the same sums in the same
        // order as sample by sample, so the same values to the bit), then
        // the decay's curve over it, then the check for a value below 0.
        const bool bDecay = m_nPhase == kDecay;
        const int nDone = m_nSamplesDone;
        // The stage ends at the sample that completes it (the first, when
        // it is complete already) unless a negative value ends it earlier.
        int m = std::min(std::max(m_nSamplesLeft - nDone, 1), n - k);
        double* __restrict o = ptrOut + k;
        const double fStep = m_fStep;
        double fLevel = m_fLevel;
        const double fFloor = m_fDecayFloor, fInverse = m_fInverseRange, fRange = m_fRange, fCurve = m_fCurve,
                     fScale = m_fCurveScale;
        auto decayCurve = [&](double fRamp) __attribute__((always_inline))
        {
            const double x = (fRamp - fFloor) * fInverse;
            return fFloor + fRange * (x + fCurve * x * x * x) * fScale;
        };
        int j;
        double d;
        const bool bOneBinade = rampInOneBinade(m, fLevel, fStep, d);
        // Lanes as wide as the values, so that the check for a negative
        // value runs in vectors. A ramp inside a positive binade is positive
        // throughout.
        long long nNegative = 0;
        if (bOneBinade && bDecay)
        {
            for (j = 0; j < m; ++j)
                o[j] = decayCurve(m_fLevel + (double)j * d);
            // No negative value (nor NaN) to look for where x stays in
            // [0, 2] over the (monotone) ramp and the curve's factors are
            // finite and at least 0 (the scale above 0, the shape small
            // enough that x^3 times it stays finite): the curve is then the
            // floor plus a term at least 0, if not below it then +inf.
            const double fLow = std::min(m_fLevel, fLevel), fHigh = std::max(m_fLevel, fLevel);
            const double fMax = std::numeric_limits<double>::max();
            const bool bNonNegative = fFloor >= 0.0 && fInverse >= 0.0 && fRange >= 0.0 && fRange <= fMax &&
                                      fCurve >= 0.0 && fCurve <= 1e300 && fScale > 0.0 && fScale <= fMax &&
                                      fLow >= fFloor && (fHigh - fFloor) * fInverse <= 2.0;
            if (!bNonNegative)
                for (j = 0; j < m; ++j)
                    nNegative |= o[j] >= 0.0 ? 0 : 1;
        }
        else if (bOneBinade)
            for (j = 0; j < m; ++j)
                o[j] = m_fLevel + (double)j * d;
        else
        {
            for (j = 0; j < m; ++j)
            {
                o[j] = fLevel;
                fLevel += fStep;
            }
            if (bDecay)
                for (j = 0; j < m; ++j)
                    o[j] = decayCurve(o[j]);
            for (j = 0; j < m; ++j)
                nNegative |= o[j] >= 0.0 ? 0 : 1;
        }
        const bool bNegative = nNegative != 0;
        bool bEnded = nDone + m >= m_nSamplesLeft;
        if (bNegative)
        {
            // Ends at the first negative value: the level as it was then.
            j = 0;
            while (o[j] >= 0.0)
                ++j;
            m = j + 1;
            fLevel = m_fLevel;
            for (j = 0; j < m; ++j)
                fLevel += fStep;
            bEnded = true;
        }
        m_fLevel = fLevel;
        m_nSamplesDone = nDone + m;
        k += m;
        if (!bEnded)
            return n;
        endPhase();
    }
    return n;
}

void CZorvEnvelope2::enterDecay()
{
    m_nSamplesLeft = m_nDecay;
    if (m_nDecay > 0 && m_fLevel > 0.0)
        m_fStep = m_fDecayStep = -(m_fLevel - m_fSustain) / m_nDecay;
    else
    {
        m_nSamplesLeft = 0;
        m_fStep = 0.0;
    }
    m_fDecayFloor = m_fSustain;
    setRange(m_fLevel - m_fSustain);
    m_fCurveScale = m_fCurve != -1.0 ? 1.0 / (m_fCurve + 1.0) : 0.0;
}

void CZorvEnvelope2::endPhase()
{
    m_nSamplesDone = 0;
    ++m_nPhase;
    if (m_nPhase == kDecay)
        enterDecay();
    else if (m_nPhase == kSustain)
        m_fLevel = m_fSustain;
    else if (m_nPhase > kIdle)
        m_nPhase = kIdle;
}

} // namespace yp959
