#include "PluginFramework/Lookupserver/zorvlookupserver2.h"

#include <cmath>
#include <cstdint>

#include "PluginFramework/Lookupserver/zorvfilterframe.h"
#include "PluginFramework/Lookupserver/zorvtablealloc.h"
#include "PluginFramework/zorvassert.h"

using zorvlookup::allocateTable;
using zorvlookup::freeTable;
using zorvlookup::freeTables;

CZorvFilterTableSet::~CZorvFilterTableSet()
{
    // The grids and frames live in the store.
    zorvlookup::freeTable(m_ptrGrids);
    zorvlookup::freeTable(m_ptrFrames);
    zorvlookup::freeTable(m_ptrStore);
}

float* CZorvFilterTableHold::getPtrFilterTable(int nFilterType) const
{
    const int m_nFilterTypes = getFilterTypes();
    ZORV_ASSERT(nFilterType>=0 && nFilterType<m_nFilterTypes);
    return m_ptrSet->m_ptrGrids[nFilterType];
}

const CZorvFilterFrame* CZorvFilterTableHold::getPtrFilterFrames(int nFilterType) const
{
    const int m_nFilterTypes = getFilterTypes();
    ZORV_ASSERT(nFilterType>=0 && nFilterType<m_nFilterTypes);
    return m_ptrSet->m_ptrFrames[nFilterType];
}

CZorvLookupServer::CZorvLookupServer()
    : m_bInitialised(0),
      m_nReferences(0),
      m_ptrOscWaveTables(nullptr),
      m_ptrInterpolationTable(nullptr),
      m_ptrLFOwaveTables(nullptr),
      m_ptrFilterTableSets(nullptr),
      m_ptrPitchModTable(nullptr),
      m_ptrAmpModTable(nullptr),
      m_ptrNoteInfoTable(nullptr),
      m_nCurrentSampleRate(44100),
      m_nOscTableSampleRate(-1),
      m_nOscWaveforms(-1),
      m_nLFOwaveforms(-1),
      m_nFilterTypes(-1),
      m_ptrFilterParameters(nullptr)
{
}

CZorvLookupServer::~CZorvLookupServer()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    removeAllTablesLocked();
    // At unload every set goes, held or not.
    while (m_ptrFilterTableSets)
    {
        CZorvFilterTableSet* ptrNext = m_ptrFilterTableSets->m_ptrNext;
        delete m_ptrFilterTableSets;
        m_ptrFilterTableSets = ptrNext;
    }
}

int CZorvLookupServer::init(int nSampleRate, int nOscWaveforms, int nOscWavesize,
                            int nInterpolationSize, int nInterpolationType,
                            int nLFOwaveforms, const int* ptrLFOwaveshapes, int nLFOwavesize,
                            bool bInverse, int nPitchSize, int nAmpSize,
                            int nFilterTypes, const filtertableParameters* ptrFilterParameters,
                            CZorvFilterTableHold& filterHold)
{
    (void)nOscWaveforms;
    (void)nOscWavesize;
    std::lock_guard<std::mutex> lock(m_mutex);
    // One hold belongs to one successful init.
    ZORV_ASSERT(filterHold.m_ptrSet==NULL);

    if (m_bInitialised)
    {
        // Later instances share what is built; their own reset moves their
        // hold to their own rate.
        CZorvFilterTableSet* ptrSet = nullptr;
        const int nResult = acquireFilterTables(m_nCurrentSampleRate, ptrSet);
        if (nResult != 0)
            return nResult;
        filterHold.m_ptrSet = ptrSet;
        m_nReferences++;
        return 0;
    }

    if (!validateSampleRate(nSampleRate))
        return 3;

    CZorvFilterTableSet* ptrSet = nullptr;
    int nResult = createInterpolationTable(nInterpolationSize, nInterpolationType);
    if (nResult == 0)
        nResult = createLFOwaveTables(nLFOwaveforms, ptrLFOwaveshapes, nLFOwavesize);
    if (nResult == 0)
    {
        nResult = storeFilterTableParameters(nFilterTypes, ptrFilterParameters);
        if (nResult == 0)
            nResult = acquireFilterTables(nSampleRate, ptrSet);
    }
    if (nResult == 0)
        nResult = createPitchModTable(bInverse, nPitchSize);
    if (nResult == 0)
        nResult = createAmpModTable(nAmpSize);

    if (nResult != 0)
    {
        if (ptrSet)
            releaseFilterTables(ptrSet);
        removeAllTablesLocked();
        return nResult;
    }
    m_nCurrentSampleRate = nSampleRate;
    filterHold.m_ptrSet = ptrSet;
    m_bInitialised = 1;
    m_nReferences++;
    return 0;
}

void CZorvLookupServer::detach(CZorvFilterTableHold& filterHold)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A hold that init never filled stands for no reference: the engine's
    // init failed, and its destructor must not take another engine's.
    if (filterHold.m_ptrSet == nullptr)
        return;
    releaseFilterTables(filterHold.m_ptrSet);
    filterHold.m_ptrSet = nullptr;
    if (m_nReferences > 0)
        m_nReferences--;
    if (m_nReferences == 0)
        removeAllTablesLocked();
}

int CZorvLookupServer::resetFilterTable(int nNewSampleRate, CZorvFilterTableHold& filterHold)
{
    ZORV_ASSERT(nNewSampleRate>0);
    std::lock_guard<std::mutex> lock(m_mutex);
    CZorvFilterTableSet* ptrOld = filterHold.m_ptrSet;
    if (ptrOld == nullptr)
        return 1;
    if (ptrOld->m_nSampleRate == nNewSampleRate && !ptrOld->m_bStale)
        return 0;
    // The new grids exist before the old hold goes, so the engine can go on
    // reading its old grids until it takes the new pointers.
    CZorvFilterTableSet* ptrNew = nullptr;
    const int nResult = acquireFilterTables(nNewSampleRate, ptrNew);
    if (nResult != 0)
        return nResult;
    filterHold.m_ptrSet = ptrNew;
    releaseFilterTables(ptrOld);
    m_nCurrentSampleRate = nNewSampleRate;
    return 0;
}

int CZorvLookupServer::resetOscTable(int nNewSampleRate)
{
    ZORV_ASSERT(nNewSampleRate>0);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (nNewSampleRate != m_nOscTableSampleRate)
    {
        m_nCurrentSampleRate = nNewSampleRate;
        m_nOscTableSampleRate = nNewSampleRate;
    }
    return 0;
}

void CZorvLookupServer::removeAllTables()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    removeAllTablesLocked();
}

void CZorvLookupServer::removeAllTablesLocked()
{
    freeTables(m_ptrOscWaveTables, m_nOscWaveforms);
    freeTable(m_ptrInterpolationTable);
    freeTables(m_ptrLFOwaveTables, m_nLFOwaveforms);
    freeTable(m_ptrPitchModTable);
    freeTable(m_ptrAmpModTable);
    freeTable(m_ptrNoteInfoTable);
    freeTable(m_ptrFilterParameters);

    // Grids no engine holds go now; held ones stay until their hold lets go,
    // but are never handed out again.
    CZorvFilterTableSet** ptrLink = &m_ptrFilterTableSets;
    while (*ptrLink)
    {
        CZorvFilterTableSet* ptrSet = *ptrLink;
        if (ptrSet->m_nReferences <= 0)
        {
            *ptrLink = ptrSet->m_ptrNext;
            delete ptrSet;
        }
        else
        {
            ptrSet->m_bStale = true;
            ptrLink = &ptrSet->m_ptrNext;
        }
    }

    m_bInitialised = 0;
    m_nOscTableSampleRate = 0;
    m_nOscWaveforms = 0;
    m_nLFOwaveforms = 0;
    m_nFilterTypes = 0;
}

int CZorvLookupServer::getCurrentSampleRate() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bInitialised ? m_nCurrentSampleRate : 44100;
}

int CZorvLookupServer::getReferenceCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nReferences;
}

bool CZorvLookupServer::isInitialised() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bInitialised != 0;
}

int CZorvLookupServer::getFilterTableSetCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    for (const CZorvFilterTableSet* p = m_ptrFilterTableSets; p; p = p->m_ptrNext)
        n++;
    return n;
}

float* CZorvLookupServer::getPtrOscWaveTable(int nWaveform) const
{
    ZORV_ASSERT(nWaveform>=0 && nWaveform<m_nOscWaveforms);
    return m_ptrOscWaveTables ? m_ptrOscWaveTables[nWaveform] : nullptr;
}

float* CZorvLookupServer::getPtrLFOWaveTable(int nLFOWaveform) const
{
    ZORV_ASSERT(nLFOWaveform>=0 && nLFOWaveform<m_nLFOwaveforms);
    return m_ptrLFOwaveTables[nLFOWaveform];
}

// ---------------------------------------------------------------------------
// Validators

bool CZorvLookupServer::validateSampleRate(int nSampleRate)
{
    return nSampleRate > 44099;
}

// Power of two by the framework's rule: round the base-2 logarithm and compare
// two to that power with the size.
static bool isPowerOfTwo(int nSize)
{
    if (nSize <= 0)
        return false;
    return (int)pow(2.0, floor(log((double)nSize) / log(2.0) + 0.5)) == nSize;
}

bool CZorvLookupServer::validateOscWavesize(int nSize)
{
    return isPowerOfTwo(nSize) && nSize <= 524288;
}

bool CZorvLookupServer::validateLFOwavesize(int nSize)
{
    return isPowerOfTwo(nSize) && nSize <= 524288;
}

void CZorvLookupServer::cleanup(int nCount, float* ptrValues)
{
    if (nCount <= 0 || ptrValues == nullptr)
        return;
    double fSum = 0.0;
    for (int i = 0; i < nCount; i++)
        fSum += ptrValues[i];
    const float fMean = (float)(fSum / nCount);
    float fPeak = 0.0f;
    for (int i = 0; i < nCount; i++)
    {
        ptrValues[i] -= fMean;
        fPeak = std::fabs(ptrValues[i]) > fPeak ? std::fabs(ptrValues[i]) : fPeak;
    }
    // A constant table has no peak to normalise to; it stays at zero.
    if (fPeak > 0.0f)
        for (int i = 0; i < nCount; i++)
            ptrValues[i] /= fPeak;
}

// ---------------------------------------------------------------------------
// Table builders. Each releases the table it replaces, then allocates through
// the memory guard; a failed allocation gives 1.

int CZorvLookupServer::createOscWaveTables(int, int, int)
{
    return 0;
}

int CZorvLookupServer::createInterpolationTable(int nSize, int nType)
{
    if (nSize <= 0)
        return 0;
    if (nType < 0)
        return 18;
    freeTable(m_ptrInterpolationTable);
    if (nType == 0)
    {
        // Linear: the weight of the next frame at fraction i / size.
        float* ptrTable = allocateTable<float>((uint64_t)nSize);
        if (!ptrTable)
            return 1;
        for (int i = 0; i < nSize; i++)
            ptrTable[i] = (float)((double)i / (double)nSize);
        m_ptrInterpolationTable = ptrTable;
    }
    else if (nType == 1)
    {
        // Catmull-Rom: four weights per fraction x, for the samples two ahead,
        // one ahead, at and one behind the read position.
        float* ptrTable = allocateTable<float>((uint64_t)nSize * 4);
        if (!ptrTable)
            return 1;
        for (int i = 0; i < nSize; i++)
        {
            const double x = (double)i / (double)nSize;
            const double x2 = x * x;
            const double x3 = x2 * x;
            ptrTable[4 * i + 0] = (float)(0.5 * x3 - 0.5 * x2);
            ptrTable[4 * i + 1] = (float)(-1.5 * x3 + 2.0 * x2 + 0.5 * x);
            ptrTable[4 * i + 2] = (float)(1.5 * x3 - 2.5 * x2 + 1.0);
            ptrTable[4 * i + 3] = (float)(-0.5 * x3 + x2 - 0.5 * x);
        }
        m_ptrInterpolationTable = ptrTable;
    }
    return 0;
}

int CZorvLookupServer::createLFOwaveTables(int nWaveforms, const int* ptrLFOwaveshapes, int nSize)
{
    if (nWaveforms <= 0)
        return 0;
    ZORV_ASSERT(ptrLFOwaveshapes!=NULL);
    freeTables(m_ptrLFOwaveTables, m_nLFOwaveforms);
    m_nLFOwaveforms = nWaveforms;
    if (!validateLFOwavesize(nSize))
        return 1;
    m_ptrLFOwaveTables = allocateTable<float*>((uint64_t)nWaveforms);
    if (!m_ptrLFOwaveTables)
        return 1;

    const float h = (float)(nSize / 2);
    const float q = (float)(nSize / 4);
    const int nHalf = nSize / 2;
    const int nQuarter = nSize / 4;
    for (int w = 0; w < nWaveforms; w++)
    {
        float* ptrWave = allocateTable<float>((uint64_t)nSize);
        if (!ptrWave)
            return 1;
        m_ptrLFOwaveTables[w] = ptrWave;
        switch (ptrLFOwaveshapes[w])
        {
        case 0: // saw: 0 rising to just under 1, a jump to just above -1, back to 0
            for (int j = 0; j < nSize; j++)
                ptrWave[j] = j < nHalf ? (float)j / (h - 0.5f) : (float)j / (h - 0.5f) - 2.0f;
            break;
        case 1: // square
            for (int j = 0; j < nSize; j++)
                ptrWave[j] = j < nHalf ? 1.0f : -1.0f;
            break;
        case 2: // triangle: 0 up to 1 at a quarter, down to -1 at three quarters
            for (int j = 0; j < nSize; j++)
            {
                if (j < nQuarter)
                    ptrWave[j] = (float)j / (q - 0.25f);
                else if (j < 3 * nQuarter)
                    ptrWave[j] = -(((float)j - q) / (q - 0.25f) - 1.0f);
                else
                    ptrWave[j] = ((float)j - 3.0f * q) / (q - 0.25f) - 1.0f;
            }
            break;
        case 3: // sine
            for (int j = 0; j < nSize; j++)
                ptrWave[j] = (float)sin(j * (6.28318530717958 / nSize));
            break;
        default:
            // An unknown shape stays silent (the allocation is zeroed).
            break;
        }
    }
    return 0;
}

int CZorvLookupServer::createPitchModTable(bool bInverse, int nSize)
{
    if (nSize <= 0)
        return 0;
    freeTable(m_ptrPitchModTable);
    const uint64_t nEntries = (uint64_t)nSize * 2;
    float* ptrTable = allocateTable<float>(nEntries);
    if (!ptrTable)
        return 1;
    // One entry per cent, 1.0 at entry nSize: rising ratios, or falling ones
    // (periods) with the inverse flag.
    for (uint64_t i = 0; i < nEntries; i++)
    {
        const double fCents = bInverse ? (double)nSize - (double)i : (double)i - (double)nSize;
        ptrTable[i] = (float)pow(2.0, fCents / 1200.0);
    }
    m_ptrPitchModTable = ptrTable;
    if (bInverse)
        return createNoteInfoTable(true);
    return 0;
}

int CZorvLookupServer::createNoteInfoTable(bool bInverse)
{
    freeTable(m_ptrNoteInfoTable);
    noteInfo* ptrTable = allocateTable<noteInfo>(192);
    if (!ptrTable)
        return 1;
    const double c = 1.059463094359;
    // Step by step in double: the inverse form is the period ratio to middle
    // C (1.0 at note 60), the other the frequency in Hz (440 at note 69).
    double fValue = bInverse ? 32.0 : 6.875 * c * c * c;
    for (int n = 0; n < 192; n++)
    {
        ptrTable[n].fValue = (float)fValue;
        ptrTable[n].nTableSize = 0;
        ptrTable[n].nTableOffset = 0;
        fValue = bInverse ? fValue / c : fValue * c;
    }
    m_ptrNoteInfoTable = ptrTable;
    return 0;
}

int CZorvLookupServer::createAmpModTable(int nSize)
{
    if (nSize <= 0)
        return 0;
    freeTable(m_ptrAmpModTable);
    float* ptrTable = allocateTable<float>((uint64_t)nSize);
    if (!ptrTable)
        return 1;
    // Each halving of the index lowers the level by 10 dB: (i/n)^(log2(10)/2).
    ptrTable[0] = 0.0f;
    for (int i = 1; i < nSize; i++)
    {
        const double fDecibels = -(log10((double)i / nSize) / (0.1 * log10(0.5)));
        ptrTable[i] = (float)pow(10.0, fDecibels / 20.0);
    }
    m_ptrAmpModTable = ptrTable;
    return 0;
}
