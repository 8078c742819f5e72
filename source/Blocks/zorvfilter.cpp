#include "Blocks/zorvfilter.h"

#include "PluginFramework/zorvassert.h"

CZorvFilter::CZorvFilter()
    : m_ptrCoefficients(nullptr),
      m_nCutoff(-1),
      m_nResonance(-1),
      m_nCutSteps(-1),
      m_nQsteps(-1),
      m_nRow(0),
      m_fY1(0.0), m_fY2(0.0),
      m_fX1(0.0), m_fX2(0.0)
{
}

void CZorvFilter::setCoefficients(float* ptrData)
{
    ZORV_ASSERT(ptrData!=NULL);
    m_ptrCoefficients = ptrData;
}

// Upper bound first, then the lower: a request above the top becomes the last
// step, a negative request (or any request before the grid is known) step 0.
int CZorvFilter::clampStep(int nStep, int nSteps)
{
    if (nStep > nSteps - 1)
        nStep = nSteps - 1;
    if (nStep < 0)
        nStep = 0;
    return nStep;
}

void CZorvFilter::computeRow()
{
    const int nCut = m_nCutoff < 0 ? 0 : m_nCutoff;
    const int nQ = m_nResonance < 0 ? 0 : m_nResonance;
    const int nQsteps = m_nQsteps < 0 ? 0 : m_nQsteps;
    m_nRow = (nCut * nQsteps + nQ) * 5;
}

void CZorvFilter::setTableSize(int nCutSteps, int nQsteps)
{
    ZORV_ASSERT(nCutSteps>0 && nQsteps>0);
    m_nCutSteps = nCutSteps;
    m_nQsteps = nQsteps;
    // A smaller grid must not leave the current row outside it.
    if (m_nCutoff >= 0)
        m_nCutoff = clampStep(m_nCutoff, m_nCutSteps);
    if (m_nResonance >= 0)
        m_nResonance = clampStep(m_nResonance, m_nQsteps);
    computeRow();
}

void CZorvFilter::setCutoff(int nCutoff)
{
    // Compared after clamping, so a first request of -1 still selects step 0.
    nCutoff = clampStep(nCutoff, m_nCutSteps);
    if (nCutoff == m_nCutoff)
        return;
    m_nCutoff = nCutoff;
    computeRow();
}

void CZorvFilter::setResonance(int nResonance)
{
    nResonance = clampStep(nResonance, m_nQsteps);
    if (nResonance == m_nResonance)
        return;
    m_nResonance = nResonance;
    computeRow();
}
