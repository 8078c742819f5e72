#include "YP959/yp959envelope2.h"

#include "YP959/yp959vector.h"

#include <algorithm>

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

YP959_VECTOR_CLONES int CZorvEnvelope2::generateRun(double* ptrOut, int n)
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
        // One stage in locals; the sums run in the same order as sample by
        // sample, so the values are the same to the bit.
        const bool bDecay = m_nPhase == kDecay;
        const double fFloor = m_fDecayFloor, fInverse = m_fInverseRange, fRange = m_fRange, fCurve = m_fCurve,
                     fScale = m_fCurveScale, fStep = m_fStep;
        const int nLeft = m_nSamplesLeft;
        double fLevel = m_fLevel;
        int nDone = m_nSamplesDone;
        bool bEnded = false;
        while (k < n)
        {
            double fAnswer = fLevel;
            if (bDecay)
            {
                const double x = (fLevel - fFloor) * fInverse;
                fAnswer = fFloor + fRange * (x + fCurve * x * x * x) * fScale;
            }
            ++nDone;
            fLevel += fStep;
            ptrOut[k++] = fAnswer;
            if (!(nDone < nLeft && fAnswer >= 0.0))
            {
                bEnded = true;
                break;
            }
        }
        m_fLevel = fLevel;
        m_nSamplesDone = nDone;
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
