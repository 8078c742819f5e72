#include "Blocks/zorvfilter.h"

#include "PluginFramework/zorvassert.h"


CZorvFilter::CZorvFilter()
    : m_ptrCoefficients(nullptr),
      m_ptrFrames(nullptr),
      m_nCutoff(-1),
      m_nResonance(-1),
      m_nCutSteps(-1),
      m_nQsteps(-1),
      m_nRow(0),
      m_nRowStride(0),
      m_nCutRows(0),
      m_nQRow(0),
      m_nStateRow(0),
      m_fState{0.0, 0.0, 0.0, 0.0}
{
}

void CZorvFilter::setCoefficients(float* ptrData, const CZorvFilterFrame* ptrFrames)
{
    ZORV_ASSERT(ptrData!=NULL);
    ZORV_ASSERT(ptrFrames!=NULL);
    m_ptrCoefficients = ptrData;
    m_ptrFrames = ptrFrames;
    // Another grid: the state is taken as it is.
    m_nStateRow = m_nRow;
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
    m_nStateRow = m_nRow;
}
