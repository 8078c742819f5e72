/*
 * Builds tables of biquad rows (low-pass, high-pass, band-pass, band-reject) and runs the selected
 * row through the state-variable section declared with it. init checks the rate and the table
 * specification, stores the specification, then takes the table and indices through setParameters.
 * That stored specification bounds every index and gives the row stride that processing uses.
 * Handing over a table clears the cached row pointer, so the next sample converts its row afresh.
 * Generating a table also overwrites the stored specification, since qOfStep reads it.
 */
#include "YP646/yp646filter.h"

#include "YP646/yp646rates.h"
#include "PluginFramework/Lookupserver/zorvstatevariable.h"

#include <algorithm>
#include <cmath>

namespace yp646 {

filtertableParameters voiceFilterSpecification()
{
    // Seven fields in declaration order: lowest and highest cutoff in Hz, cutoff steps, lowest and
    // highest Q, Q curve power, Q steps.
    return filtertableParameters{16.3515978312874, 21096.1636424237, 497, 0.707106781, 800.0, 3.0, 129};
}

CZorvFilter::CZorvFilter()
    : m_bInitialised(0), m_Specification{0.0, 0.0, 0, 0.0, 0.0, 0.0, 0}, m_ptrTable(nullptr), m_nCutoffIndex(0),
      m_nResonanceIndex(0), m_nSampleRate(0), m_ptrRow(nullptr), m_fA1(0.0), m_fA2(0.0), m_fA3(0.0), m_fM0(0.0),
      m_fM1(0.0), m_fM2(0.0), m_fS1(0.0), m_fS2(0.0)
{
}

// The section's coefficients as the row's state-variable form gives them
// (PluginFramework/Lookupserver/zorvstatevariable.h).
void CZorvFilter::loadRow(const float* c)
{
    const CZorvStateVariableRow row(c);
    m_fA1 = row.a1;
    m_fA2 = row.a2;
    m_fA3 = row.a3;
    m_fM0 = row.m0;
    m_fM1 = row.m1;
    m_fM2 = row.m2;
    // Remembering the row lets process_filter and process_run skip the conversion while the
    // indices stay put.
    m_ptrRow = c;
}

bool CZorvFilter::validateSpecification(const filtertableParameters& s, int nSampleRate)
{
    // Cutoffs must lie in (0, rate/2], so at 44100 Hz the highest allowed is 22050. Q must stay
    // within 0.1..1024 and the curve power within 1..4.
    const double fHalf = nSampleRate * 0.5;
    return s.lowestCutoff > 0.0 && s.lowestCutoff <= fHalf && s.lowestCutoff < s.highestCutoff &&
           s.highestCutoff <= fHalf && s.cutoffSteps > 1 && s.lowestQ >= 0.1 && s.lowestQ <= 1024.0 &&
           s.lowestQ <= s.highestQ && s.highestQ <= 1024.0 && s.qCurvePower >= 1.0 && s.qCurvePower <= 4.0 &&
           s.qSteps > 0;
}

int CZorvFilter::init(filterParameters& parameters, filtertableParameters& specification, int nSampleRate)
{
    // Cleared first, so any refusal below leaves the filter reporting uninitialised.
    m_bInitialised = 0;
    if (!isSupportedSampleRate(nSampleRate))
        return 2;
    m_nSampleRate = nSampleRate;
    if (!validateSpecification(specification, nSampleRate))
        return 10;
    // Stored before setParameters, which checks the indices against these step counts.
    m_Specification = specification;
    const int nCode = setParameters(parameters);
    if (nCode != 0)
        return nCode;
    flush();
    m_bInitialised = 1;
    return 0;
}

int CZorvFilter::setParameters(filterParameters& parameters)
{
    if (parameters.table == nullptr)
        return 7;
    if (parameters.cutoffIndex < 0 || parameters.cutoffIndex >= m_Specification.cutoffSteps)
        return 8;
    if (parameters.resonanceIndex < 0 || parameters.resonanceIndex >= m_Specification.qSteps)
        return 9;
    m_ptrTable = parameters.table;
    // Nulled even if the pointer is unchanged, so a table rewritten in place is reread on the next
    // sample.
    m_ptrRow = nullptr;
    m_nCutoffIndex = parameters.cutoffIndex;
    m_nResonanceIndex = parameters.resonanceIndex;
    return 0;
}

int CZorvFilter::setCoefficientsTable(float* ptrTable)
{
    if (ptrTable == nullptr)
        return 7;
    m_ptrTable = ptrTable;
    m_ptrRow = nullptr;
    return 0;
}

int CZorvFilter::queryState(filterParameters& parameters) const
{
    if (!m_bInitialised)
        return 1;
    parameters.table = m_ptrTable;
    parameters.cutoffIndex = m_nCutoffIndex;
    parameters.resonanceIndex = m_nResonanceIndex;
    return 0;
}

int CZorvFilter::generateLPfilterTable(float* t, filtertableParameters& s, int r) { return generateTable(t, s, r, kLowPass); }
int CZorvFilter::generateHPfilterTable(float* t, filtertableParameters& s, int r) { return generateTable(t, s, r, kHighPass); }
int CZorvFilter::generateBPfilterTable(float* t, filtertableParameters& s, int r) { return generateTable(t, s, r, kBandPass); }
int CZorvFilter::generateBRfilterTable(float* t, filtertableParameters& s, int r) { return generateTable(t, s, r, kBandReject); }

int CZorvFilter::generateTable(float* ptrTable, filtertableParameters& s, int nSampleRate, int nType)
{
    // Refusals come in this order: specification (10), null table (7), rate (2). Nothing is
    // written or stored on any of them.
    if (!validateSpecification(s, nSampleRate))
        return 10;
    if (ptrTable == nullptr)
        return 7;
    if (!isSupportedSampleRate(nSampleRate))
        return 2;
    m_Specification = s;
    // The ratio divides by the number of steps, so the last row sits one step
    // below the highest cutoff.
    const double fRatio = std::pow(s.highestCutoff / s.lowestCutoff, 1.0 / s.cutoffSteps);
    // With lowest 100 Hz, highest 400 Hz and 2 steps, the ratio is 2 and the rows sit at 100 and
    // 200 Hz.
    double f = s.lowestCutoff;
    for (int i = 0; i < s.cutoffSteps; ++i)
    {
        for (int j = 0; j < s.qSteps; ++j)
            computeCoefficients(ptrTable + ((long)i * s.qSteps + j) * 5, f, i, j, nType, nSampleRate);
        f *= fRatio;
    }
    return 0;
}

double CZorvFilter::qOfStep(int j) const
{
    const filtertableParameters& s = m_Specification;
    if (s.qSteps <= 1)
        return s.lowestQ;
    // For 0.707..800 with power 3 over 129 steps, step 64 gives 0.707 + 799.293·(64/128)³ ≈ 100.6,
    // and step 128 gives 800.
    return s.lowestQ + (s.highestQ - s.lowestQ) * std::pow((double)j / (s.qSteps - 1), s.qCurvePower);
}

void CZorvFilter::computeCoefficients(float* ptrRow, double fFrequency, int, int nQIndex, int nType,
                                      int nSampleRate) const
{
    const double w = fFrequency * 6.28318530717958 / nSampleRate;
    const double s = std::sin(w);
    const double c = std::cos(w);
    const double q = qOfStep(nQIndex);
    // Low- and high-pass take alpha = sin w / q, twice the cookbook's, so
    // the Q scale reads half the cookbook's Q.
    const double alpha = (nType == kLowPass || nType == kHighPass) ? s / q : s * std::sinh(q * w / s);
    const double a0 = 1.0 + alpha, a1 = -2.0 * c, a2 = 1.0 - alpha;
    double b0, b1, b2;
    switch (nType)
    {
    case kHighPass:
        b0 = (1.0 + c) / 2.0;
        b1 = -(1.0 + c);
        b2 = (1.0 + c) / 2.0;
        break;
    case kBandPass:
        b0 = alpha;
        b1 = 0.0;
        b2 = -alpha;
        break;
    case kBandReject:
        b0 = 1.0;
        b1 = -2.0 * c;
        b2 = 1.0;
        break;
    // Any type other than the three above gets the low-pass numerator.
    default:
        b0 = (1.0 - c) / 2.0;
        b1 = 1.0 - c;
        b2 = (1.0 - c) / 2.0;
        break;
    }
    // Divided by a0 so the row's leading denominator is 1; the last two entries are the negated
    // feedback weights.
    ptrRow[0] = (float)(b0 / a0);
    ptrRow[1] = (float)(b1 / a0);
    ptrRow[2] = (float)(b2 / a0);
    ptrRow[3] = (float)(-a1 / a0);
    ptrRow[4] = (float)(-a2 / a0);
}

} // namespace yp646
