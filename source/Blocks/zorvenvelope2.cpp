#include "Blocks/zorvenvelope2.h"

#include "PluginFramework/zorvassert.h"

CZorvEnvelope2::CZorvEnvelope2()
    : m_nAttack(-1), m_nDecay(-1), m_fSustainLevel(-1.0), m_nRelease(-1), m_nStageLength(-1), m_fStep(-1.0),
      m_nPhase(kPhaseIdle), m_fLevel(-1.0), m_nCounter(-1), m_fReleaseInverse(-1.0), m_fReleaseScale(-1.0)
{
}

// As in CZorvEnvelope: a stage with no samples left gives the one sample that
// ends it and lands exactly on its target.
void CZorvEnvelope2::planAttack(int n)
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

void CZorvEnvelope2::planDecay(int n)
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

void CZorvEnvelope2::planRelease(int n)
{
    if (n <= 0 || !(m_fLevel > 0.0))
    {
        m_nPhase = kPhaseIdle;
        return;
    }
    m_nCounter = 0;
    m_nStageLength = n;
    m_fStep = -m_fLevel / n;
    // The curve restarts from the level of this moment: x runs from 1 to 0.
    m_fReleaseInverse = 1.0 / m_fLevel;
    m_fReleaseScale = m_fLevel * 0.00990099009901;
}

void CZorvEnvelope2::setAttack(int nAttack)
{
    ZORV_ASSERT(nAttack>=0);
    if (nAttack == m_nAttack)
        return;
    m_nAttack = nAttack;
    calcAttackStep();
}

void CZorvEnvelope2::setDecay(int nDecay)
{
    ZORV_ASSERT(nDecay>=0);
    if (nDecay == m_nDecay)
        return;
    m_nDecay = nDecay;
    calcDecayStep();
}

void CZorvEnvelope2::setSustain(double fSustainLevel)
{
    ZORV_ASSERT(fSustainLevel>=(double)0 && fSustainLevel <=(double)1);
    if (fSustainLevel == m_fSustainLevel)
        return;
    m_fSustainLevel = fSustainLevel;
    calcDecayStep();
}

void CZorvEnvelope2::setRelease(int nRelease, bool bRestart)
{
    ZORV_ASSERT(nRelease>=0);
    if (nRelease == m_nRelease)
        return;
    m_nRelease = nRelease;
    if (m_nPhase == kPhaseRelease && bRestart)
        m_nCounter = 0;
    calcReleaseStep();
}

void CZorvEnvelope2::start(double fLevel)
{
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

void CZorvEnvelope2::stop()
{
    if (m_nPhase == kPhaseRelease || m_nPhase == kPhaseIdle)
        return;
    m_nPhase = kPhaseRelease;
    m_nCounter = 0;
    planRelease(m_nRelease);
}

void CZorvEnvelope2::calcAttackStep()
{
    if (m_nPhase == kPhaseAttack)
        planAttack(m_nAttack - m_nCounter);
}

void CZorvEnvelope2::calcDecayStep()
{
    if (m_nPhase == kPhaseDecay)
        planDecay(m_nDecay - m_nCounter);
}

void CZorvEnvelope2::calcReleaseStep()
{
    if (m_nPhase == kPhaseRelease)
        planRelease(m_nRelease - m_nCounter);
}
