// Shared lookup tables of the QJ717 and ZF838 engines: interpolation weights,
// LFO wave cycles, biquad coefficient grids, a cents-to-ratio pitch table, a
// note table and an amplitude curve. Rendering indexes these instead of doing
// transcendental maths per sample.
//
// One server per deliverable (the product's engine source defines
// `g_lookupserver`). The first engine's init builds the tables, later engines
// only add a reference, and the last detach frees them.
//
// The coefficient grids are the only tables that depend on the sample rate.
// Instances of one deliverable may run at different rates, and one instance's
// reset must never free or rewrite grids another instance is reading on its
// audio thread. So grids live in one set per sample rate, reference-counted by
// the engines holding them through a CZorvFilterTableHold:
//
//   engine member:   CZorvFilterTableHold m_filterHold;
//   init:            code = g_lookupserver.init(rate, ..., records, m_filterHold);
//                    m_ptrFilterTables = m_filterHold.getPtrFilterTable();
//   reset(rate):     if (g_lookupserver.resetFilterTable(rate, m_filterHold)) fail;
//                    m_ptrFilterTables = m_filterHold.getPtrFilterTable();
//   destructor:      g_lookupserver.detach(m_filterHold);
//
// A reset builds (or shares) the new rate's set before it lets go of the old
// one, and a failed reset leaves the hold on the old set. detach on a hold
// whose init failed does nothing, so the engine's destructor may call it
// unconditionally.
//
// init, resetFilterTable, detach and removeAllTables lock the server; they run
// on the threads that create, reset and destroy instances. The getters only
// return pointers, which the engines copy once after init and after each reset
// and read on the audio thread.
#pragma once

#include <mutex>

struct CZorvFilterFrame;

// Describes one coefficient grid; its position in the record array is its
// filter type (0 low-pass, 1 high-pass, 2 band-pass, 3 notch).
struct filtertableParameters
{
    double fLowCutoff;   // Hz, cutoff of step 0
    double fHighCutoff;  // Hz, end of the ladder (not itself reached)
    int nCutoffSteps;
    double fLowQ;        // Q of step 0
    double fHighQ;       // Q of the last step
    double fQcurve;      // exponent shaping the Q ladder
    int nQsteps;
};

// One entry per MIDI note 0 to 191. Only the value is used; the other two
// words are kept at 0.
struct noteInfo
{
    float fValue;
    int nTableSize;
    int nTableOffset;
};

// The coefficient grids of one sample rate, shared by every hold on it.
class CZorvFilterTableSet
{
private:
    friend class CZorvLookupServer;
    friend class CZorvFilterTableHold;
    CZorvFilterTableSet() = default;
    ~CZorvFilterTableSet();

    int m_nSampleRate = -1;
    int m_nFilterTypes = 0;
    float** m_ptrGrids = nullptr;   // m_nFilterTypes grids
    CZorvFilterFrame** m_ptrFrames = nullptr;  // and their rows' frames,
    unsigned char* m_ptrStore = nullptr;  // all of them inside one store
    int m_nReferences = 0;
    bool m_bStale = false;           // built from records no longer current
    CZorvFilterTableSet* m_ptrNext = nullptr;
};

// One engine's reference to the grids of its sample rate. Not copyable: the
// reference belongs to exactly one engine.
class CZorvFilterTableHold
{
public:
    CZorvFilterTableHold() = default;
    CZorvFilterTableHold(const CZorvFilterTableHold&) = delete;
    CZorvFilterTableHold& operator=(const CZorvFilterTableHold&) = delete;

    bool isHeld() const { return m_ptrSet != nullptr; }
    // Rate of the held grids, -1 when nothing is held.
    int getSampleRate() const { return m_ptrSet ? m_ptrSet->m_nSampleRate : -1; }
    int getFilterTypes() const { return m_ptrSet ? m_ptrSet->m_nFilterTypes : 0; }
    // The array of per-type grids (null when nothing is held).
    float** getPtrFilterTable() const { return m_ptrSet ? m_ptrSet->m_ptrGrids : nullptr; }
    // The array of per-type frame tables, beside it.
    CZorvFilterFrame** getPtrFilterFrames() const { return m_ptrSet ? m_ptrSet->m_ptrFrames : nullptr; }
    // Grid of one type: cutoff steps x Q steps rows of 5 floats; the row of
    // cutoff step k and Q step l starts at float (k x Q steps + l) x 5.
    float* getPtrFilterTable(int nFilterType) const;
    // The frames of that grid's rows, one per row in the same order (see
    // zorvfilterframe.h): what a filter playing the grid carries its state
    // from row to row with.
    const CZorvFilterFrame* getPtrFilterFrames(int nFilterType) const;

private:
    friend class CZorvLookupServer;
    CZorvFilterTableSet* m_ptrSet = nullptr;
};

class CZorvLookupServer
{
public:
    CZorvLookupServer();
    // Releases whatever is still built, whatever the reference count.
    ~CZorvLookupServer();
    CZorvLookupServer(const CZorvLookupServer&) = delete;
    CZorvLookupServer& operator=(const CZorvLookupServer&) = delete;

    // Builds every table on the first call; a later call only counts a
    // reference (whatever rate it asks for) and gives filterHold the grids of
    // the current rate. Returns 0; 3 for a rate of 44099 or less; 18 for a
    // negative interpolation type; 1 when memory runs out, the LFO size is not
    // a power of two up to 524288, or the filter records are missing or
    // invalid. On failure everything built by this call is released and the
    // reference count is unchanged. The oscillator wave arguments are accepted
    // and ignored.
    int init(int nSampleRate, int nOscWaveforms, int nOscWavesize,
             int nInterpolationSize, int nInterpolationType,
             int nLFOwaveforms, const int* ptrLFOwaveshapes, int nLFOwavesize,
             bool bInverse, int nPitchSize, int nAmpSize,
             int nFilterTypes, const filtertableParameters* ptrFilterParameters,
             CZorvFilterTableHold& filterHold);

    // Drops the reference of a successful init and its hold on the grids;
    // frees every table with the last reference. Does nothing for a hold that
    // init never filled.
    void detach(CZorvFilterTableHold& filterHold);

    // Moves filterHold to the grids of nNewSampleRate, building them from the
    // server's records unless another hold already has them. 0 on success (or
    // when the hold already has that rate); 1 when the records are invalid for
    // the rate, memory runs out, or the hold is not the hold of a successful
    // init. A failure leaves the hold on its previous grids.
    int resetFilterTable(int nNewSampleRate, CZorvFilterTableHold& filterHold);

    // Records the rate of the (never built) oscillator tables; returns 0.
    int resetOscTable(int nNewSampleRate);

    // Releases every table and the record copy; grids still held by an engine
    // stay alive until that hold lets go. The reference count and the current
    // rate are left as they are.
    void removeAllTables();

    // Rate of the last successful build or reset, 44100 while unbuilt.
    int getCurrentSampleRate() const;
    int getReferenceCount() const;
    bool isInitialised() const;
    // Number of distinct per-rate grid sets alive (held or current).
    int getFilterTableSetCount() const;

    float** getPtrOscWaveTable() const { return m_ptrOscWaveTables; }
    float* getPtrOscWaveTable(int nWaveform) const;
    float* getPtrInterpolationTable() const { return m_ptrInterpolationTable; }
    float** getPtrLFOWaveTable() const { return m_ptrLFOwaveTables; }
    float* getPtrLFOWaveTable(int nLFOWaveform) const;
    float* getPtrPitchModTable() const { return m_ptrPitchModTable; }
    float* getPtrAmpModTable() const { return m_ptrAmpModTable; }
    noteInfo* getPtrNoteInfoTable() const { return m_ptrNoteInfoTable; }
    int getOscWaveforms() const { return m_nOscWaveforms; }
    int getLFOwaveforms() const { return m_nLFOwaveforms; }
    int getFilterTypes() const { return m_nFilterTypes; }

    static bool validateSampleRate(int nSampleRate);
    static bool validateOscWavesize(int nSize);
    static bool validateLFOwavesize(int nSize);
    // True when every record describes a grid that can be built at this rate.
    static bool validateFilterTableParameters(int nSampleRate, int nRecords,
                                              const filtertableParameters* ptrParameters);
    // Writes the five floats of one grid row (b0/a0, b1/a0, b2/a0, -a1/a0,
    // -a2/a0) for a cutoff in Hz, a Q value and a filter type 0 to 3.
    static void computeCoefficients(int nSampleRate, float* ptrRow, double fCutoff,
                                    double fQ, int nFilterType);
    // Removes the mean and normalises to a peak of 1 (a silent table is left
    // at zero).
    static void cleanup(int nCount, float* ptrValues);

private:
    int createOscWaveTables(int nWaveforms, int nWavesize, int nSampleRate);
    int createInterpolationTable(int nSize, int nType);
    int createLFOwaveTables(int nWaveforms, const int* ptrLFOwaveshapes, int nSize);
    int createPitchModTable(bool bInverse, int nSize);
    int createNoteInfoTable(bool bInverse);
    int createAmpModTable(int nSize);
    // Keeps a copy of the records for later rebuilds.
    int storeFilterTableParameters(int nRecords, const filtertableParameters* ptrParameters);
    // Builds the grids of one rate from the stored records; null on failure.
    CZorvFilterTableSet* createFilterTables(int nSampleRate, int& nResult);
    // A hold on the grids of a rate: shares an existing set or builds one.
    int acquireFilterTables(int nSampleRate, CZorvFilterTableSet*& ptrSet);
    void releaseFilterTables(CZorvFilterTableSet* ptrSet);
    CZorvFilterTableSet* findFilterTables(int nSampleRate) const;
    void removeAllTablesLocked();

    mutable std::mutex m_mutex;

    int m_bInitialised;
    int m_nReferences;
    float** m_ptrOscWaveTables;
    float* m_ptrInterpolationTable;
    float** m_ptrLFOwaveTables;
    CZorvFilterTableSet* m_ptrFilterTableSets;  // every live per-rate set
    float* m_ptrPitchModTable;
    float* m_ptrAmpModTable;
    noteInfo* m_ptrNoteInfoTable;
    int m_nCurrentSampleRate;
    int m_nOscTableSampleRate;
    int m_nOscWaveforms;
    int m_nLFOwaveforms;
    int m_nFilterTypes;
    filtertableParameters* m_ptrFilterParameters;
};
