#include "Blocks/zorvenvelope.h"

#include "PluginFramework/zorvassert.h"

CZorvEnvelope::CZorvEnvelope()
    : m_nAttack(-1), m_nDecay(-1), m_fSustainLevel(-1.0), m_nRelease(-1), m_nStageLength(-1), m_fStep(-1.0),
      m_nPhase(kPhaseIdle), m_fLevel(-1.0), m_nCounter(-1)
{
}

// A stage of n samples moves the level from where it is to its target in n
// equal steps. A stage that has no samples left (n <= 0: a zero length, or a
// re-plan shorter than the samples already run) still gives the one sample
// that ends it; its step lands exactly on the target, so the level never
// overshoots and never carries a stale step (a previous note's release, or
// the constructor's -1.0) into the next stage.
void CZorvEnvelope::planAttack(int n)
{
    if (n <= 0)
    {
        m_nStageLength = 0;
        m_fStep = 1.0 - m_fLevel;
        return;
    }
    m_nCounter = 0;
    m_nStageLength = n;
    m_fStep = (1.0 - m_fLevel) / n;
}

void CZorvEnvelope::planDecay(int n)
{
    if (n <= 0 || !(m_fLevel > 0.0))
    {
        m_nStageLength = 0;
        m_fStep = m_fSustainLevel - m_fLevel;
        return;
    }
    m_nCounter = 0;
    m_nStageLength = n;
    m_fStep = (m_fSustainLevel - m_fLevel) / n;
}

void CZorvEnvelope::planRelease(int n)
{
    if (n <= 0 || !(m_fLevel > 0.0))
    {
        m_nPhase = kPhaseIdle;
        return;
    }
    m_nCounter = 0;
    m_nStageLength = n;
    m_fStep = -m_fLevel / n;
}

void CZorvEnvelope::setAttack(int nAttack)
{
    ZORV_ASSERT(nAttack>=0);
    if (nAttack == m_nAttack)
        return;
    m_nAttack = nAttack;
    calcAttackStep();
}

void CZorvEnvelope::setDecay(int nDecay)
{
    ZORV_ASSERT(nDecay>=0);
    if (nDecay == m_nDecay)
        return;
    m_nDecay = nDecay;
    calcDecayStep();
}

void CZorvEnvelope::setSustain(double fSustainLevel)
{
    ZORV_ASSERT(fSustainLevel>=(double)0 && fSustainLevel <=(double)1);
    if (fSustainLevel == m_fSustainLevel)
        return;
    m_fSustainLevel = fSustainLevel;
    // In the sustain phase the new level is simply returned from the next sample.
    calcDecayStep();
}

void CZorvEnvelope::setRelease(int nRelease)
{
    ZORV_ASSERT(nRelease>=0);
    if (nRelease == m_nRelease)
        return;
    m_nRelease = nRelease;
    calcReleaseStep();
}

void CZorvEnvelope::start(double fLevel)
{
    // Written so that NaN falls to 0.
    if (fLevel > 0.0)
    {
        if (fLevel >= 1.0)
            fLevel = 1.0;
    }
    else
        fLevel = 0.0;
    m_fLevel = fLevel;
    m_nPhase = kPhaseAttack;
    m_nCounter = 0;
    planAttack(m_nAttack);
}

void CZorvEnvelope::stop()
{
    if (m_nPhase == kPhaseRelease || m_nPhase == kPhaseIdle)
        return;
    m_nPhase = kPhaseRelease;
    m_nCounter = 0;
    planRelease(m_nRelease);
}

void CZorvEnvelope::calcAttackStep()
{
    if (m_nPhase == kPhaseAttack)
        planAttack(m_nAttack - m_nCounter);
}

void CZorvEnvelope::calcDecayStep()
{
    if (m_nPhase == kPhaseDecay)
        planDecay(m_nDecay - m_nCounter);
}

void CZorvEnvelope::calcReleaseStep()
{
    if (m_nPhase == kPhaseRelease)
        planRelease(m_nRelease - m_nCounter);
}
