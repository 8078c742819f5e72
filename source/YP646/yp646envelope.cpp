/*
 * A per-frame linear ADSR envelope. start sets up the attack; each generated frame adds the step
 * to the level and counts down the phase's remaining frames. nextPhase moves from attack to decay,
 * then to sustain, where a hold flag freezes the output at the sustain level. stop jumps to
 * release from the current level, and release ends in idle. The setters recompute the step so that
 * a running phase keeps its end time.
 */
#include "YP646/yp646envelope.h"

namespace yp646 {

CZorvEnvelope::CZorvEnvelope()
    : m_bInitialised(0), m_bHolding(0), m_Parameters{1, 1, 1.0, 1}, m_fAttackStep(0.0), m_fDecayStep(0.0),
      m_fReleaseStep(0.0), m_fAttackBaseLevel(0.0), m_nRemaining(0), m_fStep(0.0), m_nPhase(kEnvIdle),
      m_fLevel(0.0), m_nElapsed(0)
{
}

int CZorvEnvelope::init(envParameters& parameters)
{
    // Both flags go down before validation, so a rejected record leaves the envelope not
    // initialised and not holding.
    m_bHolding = 0;
    m_bInitialised = 0;
    const int nCode = setParameters(parameters);
    if (nCode != 0)
        return nCode;
    m_nRemaining = 0;
    m_fLevel = 0.0;
    m_fStep = 0.0;
    m_nPhase = kEnvIdle;
    m_bInitialised = 1;
    return 0;
}

void CZorvEnvelope::silence()
{
    m_bHolding = 0;
    m_nRemaining = 0;
    m_fLevel = 0.0;
    m_fStep = 0.0;
    m_nPhase = kEnvIdle;
}

int CZorvEnvelope::setParameters(envParameters& parameters)
{
    // All four checks pass before anything is copied, so a rejected record changes nothing.
    if (!validateAttack(parameters.attack) || !validateDecay(parameters.decay) ||
        !validateSustain(parameters.sustain) || !validateRelease(parameters.release))
        return 999;
    copyParameters(m_Parameters, parameters);
    m_fAttackBaseLevel = 0.0;
    return 0;
}

int CZorvEnvelope::start(double fLevel)
{
    m_nElapsed = 0;
    m_fLevel = fLevel;
    m_nPhase = kEnvAttack;
    m_nRemaining = m_Parameters.attack;
    // For example, start(0.2) with attack 4 gives a step of 0.2. The frames read 0.2, 0.4, 0.6 and
    // 0.8, and the level reaches 1.0 as decay begins.
    if (m_Parameters.attack > 0)
        m_fStep = m_fAttackStep = (1.0 - fLevel) / m_Parameters.attack;
    else
        m_nRemaining = 0;
    m_bHolding = 0;
    return 0;
}

int CZorvEnvelope::stop()
{
    if (m_nPhase == kEnvRelease || m_nPhase == kEnvIdle)
        return 0;
    m_nRemaining = m_Parameters.release;
    m_nPhase = kEnvRelease;
    m_bHolding = 0;
    m_nElapsed = 0;
    // With no release length or no level left to release, the envelope goes straight to idle.
    if (m_Parameters.release > 0 && m_fLevel > 0.0)
        m_fStep = m_fReleaseStep = -m_fLevel / m_Parameters.release;
    else
        m_nPhase = kEnvIdle;
    return 0;
}

void CZorvEnvelope::nextPhase()
{
    m_nElapsed = 0;
    ++m_nPhase;
    if (m_nPhase == kEnvDecay)
    {
        m_nRemaining = m_Parameters.decay;
        // For example, falling from 1.0 to sustain 0.5 over a decay of 10 gives a step of -0.05.
        if (m_Parameters.decay > 0 && m_fLevel > 0.0)
            m_fStep = m_fDecayStep = -(m_fLevel - m_Parameters.sustain) / m_Parameters.decay;
        else
            m_nRemaining = 0;
    }
    else if (m_nPhase == kEnvSustain)
    {
        m_bHolding = 1;
    }
    else if (m_nPhase > kEnvIdle)
    {
        // Incrementing past release lands on idle; any higher value is held at idle.
        m_nPhase = kEnvIdle;
    }
}

// The setters keep the running phase on time: its remaining frames become
// the new length minus what has elapsed, and the step is recomputed to land
// on the same target. Outside the phase only the stored step changes.

int CZorvEnvelope::setAttack(int nAttack)
{
    if (nAttack == m_Parameters.attack)
        return 0;
    m_Parameters.attack = nAttack;
    calcAttackStep();
    return 0;
}

int CZorvEnvelope::setDecay(int nDecay)
{
    if (nDecay == m_Parameters.decay)
        return 0;
    m_Parameters.decay = nDecay;
    calcDecayStep();
    return 0;
}

int CZorvEnvelope::setSustain(double fSustain)
{
    if (fSustain == m_Parameters.sustain)
        return 0;
    m_Parameters.sustain = fSustain;
    // The decay's target moved.
    calcDecayStep();
    return 0;
}

int CZorvEnvelope::setRelease(int nRelease)
{
    if (nRelease == m_Parameters.release)
        return 0;
    m_Parameters.release = nRelease;
    calcReleaseStep();
    return 0;
}

void CZorvEnvelope::calcAttackStep()
{
    const int n = m_Parameters.attack;
    if (m_nPhase == kEnvAttack)
    {
        // For example, an attack of 100 with 40 frames elapsed, changed to 60, leaves 20 frames to
        // climb from the current level to 1.0. Changed to 30 instead, remaining becomes 0 and the
        // phase ends on the next frame.
        m_nRemaining = n - m_nElapsed;
        if (m_nRemaining > 0)
            m_fStep = m_fAttackStep = (1.0 - m_fLevel) / m_nRemaining;
        else
            m_nRemaining = 0;
    }
    else if (n > 0)
    {
        // Outside the attack, the stored step assumes a climb from m_fAttackBaseLevel, which
        // setParameters sets to 0.
        m_fAttackStep = (1.0 - m_fAttackBaseLevel) / n;
    }
}

void CZorvEnvelope::calcDecayStep()
{
    const int n = m_Parameters.decay;
    if (m_nPhase == kEnvDecay)
    {
        m_nRemaining = n - m_nElapsed;
        if (m_nRemaining > 0 && m_fLevel > 0.0)
            m_fStep = m_fDecayStep = -(m_fLevel - m_Parameters.sustain) / m_nRemaining;
        else
            m_nRemaining = 0;
    }
    else if (n > 0)
    {
        // The stored decay step assumes a full fall from 1.0 to the sustain level.
        m_fDecayStep = -(1.0 - m_Parameters.sustain) / n;
    }
}

void CZorvEnvelope::calcReleaseStep()
{
    const int n = m_Parameters.release;
    if (m_nPhase == kEnvRelease)
    {
        m_nRemaining = n - m_nElapsed;
        if (m_nRemaining > 0 && m_fLevel > 0.0)
            m_fStep = m_fReleaseStep = -m_fLevel / m_nRemaining;
        else
            m_nPhase = kEnvIdle;
    }
    else if (n > 0)
    {
        // The stored release step assumes a fall from the sustain level to 0.
        m_fReleaseStep = -m_Parameters.sustain / n;
    }
}

int CZorvEnvelope::queryState(envParameters& parameters) const
{
    // An envelope that was never successfully initialised reports 1 and leaves parameters
    // untouched.
    if (!m_bInitialised)
        return 1;
    copyParameters(parameters, m_Parameters);
    return 0;
}

} // namespace yp646
