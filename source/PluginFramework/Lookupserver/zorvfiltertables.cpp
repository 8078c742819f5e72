// Biquad coefficient grids of the lookup server: one grid per filter type over
// a geometric ladder of cutoffs and a curved ladder of Q values, so a voice's
// filter only picks a row while it plays.
#include <cmath>
#include <type_traits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "PluginFramework/Lookupserver/zorvfilterframe.h"
#include "PluginFramework/Lookupserver/zorvlookupserver2.h"
#include "PluginFramework/Lookupserver/zorvtablealloc.h"

using zorvlookup::allocateTable;

// Only low-pass, high-pass, band-pass and notch have formulas.
static const int kFilterFormulas = 4;
// One cache line.
static const size_t kFrameAlignment = 64;
static_assert(sizeof(CZorvFilterFrame) == kFrameAlignment, "a frame fills one cache line");
// A large page: a set's store starts on one.
static const size_t kStoreAlignment = 2u << 20;

static bool validateRecord(int nSampleRate, const filtertableParameters& r)
{
    const double fNyquist = nSampleRate * 0.5;
    // Written so that a NaN anywhere fails a test.
    return r.fLowCutoff > 0.0 && r.fLowCutoff <= fNyquist
        && r.fLowCutoff < r.fHighCutoff && r.fHighCutoff <= fNyquist
        && r.nCutoffSteps > 1
        && r.fLowQ >= 0.1 && r.fLowQ <= 1024.0
        && r.fLowQ <= r.fHighQ && r.fHighQ <= 1024.0
        && r.fQcurve >= 1.0 && r.fQcurve <= 4.0
        && r.nQsteps >= 1;
}

bool CZorvLookupServer::validateFilterTableParameters(int nSampleRate, int nRecords,
                                                      const filtertableParameters* ptrParameters)
{
    if (nRecords <= 0)
        return true;
    if (ptrParameters == nullptr || nRecords > kFilterFormulas)
        return false;
    for (int t = 0; t < nRecords; t++)
        if (!validateRecord(nSampleRate, ptrParameters[t]))
            return false;
    return true;
}

namespace
{
// What a row's coefficients take from its cutoff alone: every Q step of a
// cutoff shares them, so a grid works them out once a cutoff.
struct CutoffTerms
{
    double w, s, c;  // the cutoff in radians a sample, its sine and cosine

    CutoffTerms(int nSampleRate, double fCutoff)
        : w(fCutoff * 6.28318530717958 / nSampleRate), s(sin(w)), c(cos(w))
    {
    }
};

typedef double Pair __attribute__((vector_size(16)));

// The same value in every lane of T (a lone double, or a pair of rows).
template <typename T>
T splat(double v)
{
    if constexpr (std::is_same<T, double>::value)
        return v;
    else
        return T{v, v};
}
double lane(double v, int)
{
    return v;
}
double lane(Pair v, int i)
{
    return v[i];
}
double sinhOf(double v)
{
    return sinh(v);
}
Pair sinhOf(Pair v)
{
    return Pair{sinh(v[0]), sinh(v[1])};
}

// The rows for the Q values in fQ's lanes (one row, or two rows that share a
// cutoff) of a type with a formula (0 to 3): each lane the same operations in
// the same order, so a pair's rows are the bits of two lone ones.
template <typename T>
void rowsFor(const CutoffTerms& terms, T fQ, int nFilterType, float* ptrRows)
{
    const double w = terms.w, s = terms.s, c = terms.c;
    T alpha, b0, b1, b2;
    switch (nFilterType)
    {
    case 0: // low-pass
        alpha = s / (2.0 * fQ);
        b0 = splat<T>((1.0 - c) / 2.0);
        b1 = splat<T>(1.0 - c);
        b2 = splat<T>((1.0 - c) / 2.0);
        break;
    case 1: // high-pass
        alpha = s / (2.0 * fQ);
        b0 = splat<T>((1.0 + c) / 2.0);
        b1 = splat<T>(-(1.0 + c));
        b2 = splat<T>((1.0 + c) / 2.0);
        break;
    case 2: // band-pass, 0 dB peak. Q stands where the bandwidth form has
            // ln(2)/2 x octaves, so a larger value widens the band.
        alpha = s * sinhOf(fQ * w / s);
        b0 = alpha;
        b1 = splat<T>(0.0);
        b2 = -alpha;
        break;
    default: // notch, with the same bandwidth-like Q
        alpha = s * sinhOf(fQ * w / s);
        b0 = splat<T>(1.0);
        b1 = splat<T>(-2.0 * c);
        b2 = splat<T>(1.0);
        break;
    }
    const T a0 = 1.0 + alpha;
    const T a1 = splat<T>(-2.0 * c);
    const T a2 = 1.0 - alpha;
    const T r[5] = {b0 / a0, b1 / a0, b2 / a0, -a1 / a0, -a2 / a0};
    for (int i = 0; i < (int)(sizeof(T) / sizeof(double)); i++)
        for (int j = 0; j < 5; j++)
            ptrRows[i * 5 + j] = (float)lane(r[j], i);
}

// The weight of each Q step, for the carry between rows
// (zorvfilterframe.h), the same at every cutoff of the grid. A low-pass
// reads no band state: 1, nothing is scaled. A high-pass reads its low
// state as much at every resonance and its band state at the damping 1/Q:
// that reading, marked to scale the band state alone (below 0). A
// band-pass or notch reads its band state alone, at 2 sinh Q, its damping
// with the cutoff at 0, before D and the prewarp widen it towards the top.
void weights(int nFilterType, const double* ptrQ, int nQsteps, double* ptrWeight)
{
    for (int l = 0; l < nQsteps; l++)
        ptrWeight[l] = nFilterType == 0 ? 1.0 : nFilterType == 1 ? -1.0 / ptrQ[l] : 2.0 * sinh(ptrQ[l]);
}

void rowOf(const CutoffTerms& terms, float* ptrRow, double fQ, int nFilterType)
{
    if (nFilterType < 0 || nFilterType > 3)
    {
        for (int i = 0; i < 5; i++)
            ptrRow[i] = 0.0f;
        return;
    }
    rowsFor(terms, fQ, nFilterType, ptrRow);
}

// The rows of one cutoff's nQsteps Q steps, two at a time, with a division
// of pairs in place of two.
void rowsOf(const CutoffTerms& terms, const double* ptrQ, int nQsteps, int nFilterType, float* ptrRows)
{
    int l = 0;
    if (nFilterType >= 0 && nFilterType <= 3)
        for (; l + 1 < nQsteps; l += 2)
            rowsFor(terms, Pair{ptrQ[l], ptrQ[l + 1]}, nFilterType, ptrRows + l * 5);
    for (; l < nQsteps; l++)
        rowOf(terms, ptrRows + l * 5, ptrQ[l], nFilterType);
}
} // namespace

void CZorvLookupServer::computeCoefficients(int nSampleRate, float* ptrRow, double fCutoff,
                                            double fQ, int nFilterType)
{
    rowOf(CutoffTerms(nSampleRate, fCutoff), ptrRow, fQ, nFilterType);
}

int CZorvLookupServer::storeFilterTableParameters(int nRecords, const filtertableParameters* ptrParameters)
{
    zorvlookup::freeTable(m_ptrFilterParameters);
    m_nFilterTypes = 0;
    if (nRecords <= 0)
        return 0;
    if (ptrParameters == nullptr)
        return 1;
    filtertableParameters* ptrCopy = allocateTable<filtertableParameters>((uint64_t)nRecords);
    if (!ptrCopy)
        return 1;
    for (int t = 0; t < nRecords; t++)
        ptrCopy[t] = ptrParameters[t];
    m_ptrFilterParameters = ptrCopy;
    m_nFilterTypes = nRecords;
    return 0;
}

CZorvFilterTableSet* CZorvLookupServer::createFilterTables(int nSampleRate, int& nResult)
{
    nResult = 1;
    if (!validateFilterTableParameters(nSampleRate, m_nFilterTypes, m_ptrFilterParameters))
        return nullptr;
    CZorvFilterTableSet* ptrSet = new (std::nothrow) CZorvFilterTableSet;
    if (!ptrSet)
        return nullptr;
    ptrSet->m_nSampleRate = nSampleRate;
    if (m_nFilterTypes <= 0)
    {
        nResult = 0;
        return ptrSet;
    }

    // One store holds the set: every grid's frames, then every grid, each
    // starting on a cache line. It starts on a large page, and its whole
    // large pages are advised to be such (see adviseLargePages): tens of
    // MiB read at scattered rows, written whole by every first instance and
    // rate change, cost a few dozen first-write faults instead of
    // thousands. The part of a large page at its end stays on small pages,
    // which back no more than it uses. Not cleared: the build writes every
    // row and frame.
    // validateFilterTableParameters allows at most kFilterFormulas records.
    const uint64_t kMaxRows = (SIZE_MAX / 4) / kFilterFormulas / (sizeof(CZorvFilterFrame) + kFrameAlignment);
    uint64_t nFrameBytes = 0, nGridBytes = 0;
    for (int t = 0; t < m_nFilterTypes; t++)
    {
        const filtertableParameters& r = m_ptrFilterParameters[t];
        const uint64_t nRows = (uint64_t)r.nCutoffSteps * (uint64_t)r.nQsteps;
        if (nRows > kMaxRows)
        {
            delete ptrSet;
            return nullptr;
        }
        nFrameBytes += nRows * sizeof(CZorvFilterFrame);
        nGridBytes += (nRows * 5 * sizeof(float) + kFrameAlignment - 1) & ~(uint64_t)(kFrameAlignment - 1);
    }
    const uint64_t nBytes = nFrameBytes + nGridBytes;
    ptrSet->m_ptrGrids = allocateTable<float*>((uint64_t)m_nFilterTypes);
    ptrSet->m_ptrFrames = allocateTable<CZorvFilterFrame*>((uint64_t)m_nFilterTypes);
    if (ptrSet->m_ptrGrids && ptrSet->m_ptrFrames)
        ptrSet->m_ptrStore = zorvlookup::allocateBytes(nBytes + kStoreAlignment - 1);
    // The Q ladder of a grid and its band readings, reused by the next.
    double* ptrQ = nullptr;
    int nMostQsteps = 1;
    if (ptrSet->m_ptrStore)
    {
        for (int t = 0; t < m_nFilterTypes; t++)
            nMostQsteps = m_ptrFilterParameters[t].nQsteps > nMostQsteps ? m_ptrFilterParameters[t].nQsteps : nMostQsteps;
        ptrQ = allocateTable<double>(2 * (uint64_t)nMostQsteps);
    }
    if (!ptrQ)
    {
        delete ptrSet;
        return nullptr;
    }
    ptrSet->m_nFilterTypes = m_nFilterTypes;
    double* const ptrWeight = ptrQ + nMostQsteps;
    const uintptr_t nAt = ((uintptr_t)ptrSet->m_ptrStore + kStoreAlignment - 1) & ~(uintptr_t)(kStoreAlignment - 1);
    zorvlookup::adviseLargePages((void*)nAt, (size_t)(nBytes & ~(uint64_t)(kStoreAlignment - 1)));
    uintptr_t nFramesAt = nAt, nGridAt = nAt + (uintptr_t)nFrameBytes;

    for (int t = 0; t < m_nFilterTypes; t++)
    {
        const filtertableParameters& r = m_ptrFilterParameters[t];
        const uint64_t nRows = (uint64_t)r.nCutoffSteps * (uint64_t)r.nQsteps;
        CZorvFilterFrame* ptrFrames = reinterpret_cast<CZorvFilterFrame*>(nFramesAt);
        std::uninitialized_default_construct_n(ptrFrames, (size_t)nRows);
        float* ptrGrid = reinterpret_cast<float*>(nGridAt);
        ptrSet->m_ptrFrames[t] = ptrFrames;
        ptrSet->m_ptrGrids[t] = ptrGrid;
        nFramesAt += (uintptr_t)(nRows * sizeof(CZorvFilterFrame));
        nGridAt += (uintptr_t)((nRows * 5 * sizeof(float) + kFrameAlignment - 1) & ~(uint64_t)(kFrameAlignment - 1));

        // The Q ladder is the same for every cutoff: worked out once, a
        // power a step, rather than once a row. A curve above 1 crowds the
        // Q steps towards the low end. A single step would be 0/0: it is
        // the lowest Q.
        for (int l = 0; l < r.nQsteps; l++)
        {
            const double fPosition = r.nQsteps > 1 ? (double)l / (double)(r.nQsteps - 1) : 0.0;
            ptrQ[l] = r.fLowQ + (r.fHighQ - r.fLowQ) * pow(fPosition, r.fQcurve);
        }
        weights(t, ptrQ, r.nQsteps, ptrWeight);
        // Geometric cutoff ladder, multiplied step by step: step k is
        // low x (high/low)^(k/steps), the last one ratio below the high end.
        const double fRatio = pow(r.fHighCutoff / r.fLowCutoff, 1.0 / r.nCutoffSteps);
        double fCutoff = r.fLowCutoff;
        for (int k = 0; k < r.nCutoffSteps; k++)
        {
            // A cutoff's frames are built while its rows are still in the
            // cache, rather than in a second pass over the whole grid.
            const uint64_t nFirst = (uint64_t)k * r.nQsteps;
            const CutoffTerms terms(nSampleRate, fCutoff);
            rowsOf(terms, ptrQ, r.nQsteps, t, ptrGrid + nFirst * 5);
            CZorvFilterFrame::buildAll(ptrGrid + nFirst * 5, (size_t)r.nQsteps, ptrFrames + nFirst, ptrWeight);
            fCutoff *= fRatio;
        }
    }
    zorvlookup::freeTable(ptrQ);
    nResult = 0;
    return ptrSet;
}

CZorvFilterTableSet* CZorvLookupServer::findFilterTables(int nSampleRate) const
{
    for (CZorvFilterTableSet* p = m_ptrFilterTableSets; p; p = p->m_ptrNext)
        if (p->m_nSampleRate == nSampleRate && !p->m_bStale)
            return p;
    return nullptr;
}

int CZorvLookupServer::acquireFilterTables(int nSampleRate, CZorvFilterTableSet*& ptrSet)
{
    ptrSet = findFilterTables(nSampleRate);
    if (ptrSet)
    {
        ptrSet->m_nReferences++;
        return 0;
    }
    int nResult = 1;
    ptrSet = createFilterTables(nSampleRate, nResult);
    if (!ptrSet)
        return nResult;
    ptrSet->m_nReferences = 1;
    ptrSet->m_ptrNext = m_ptrFilterTableSets;
    m_ptrFilterTableSets = ptrSet;
    return 0;
}

void CZorvLookupServer::releaseFilterTables(CZorvFilterTableSet* ptrSet)
{
    if (--ptrSet->m_nReferences > 0)
        return;
    for (CZorvFilterTableSet** ptrLink = &m_ptrFilterTableSets; *ptrLink; ptrLink = &(*ptrLink)->m_ptrNext)
    {
        if (*ptrLink == ptrSet)
        {
            *ptrLink = ptrSet->m_ptrNext;
            break;
        }
    }
    delete ptrSet;
}
