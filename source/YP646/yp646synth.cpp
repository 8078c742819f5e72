/*
 * Runs the YP646 voice engine. init builds the rate-independent tables (note frequencies, LFO
 * shapes, interpolation weights, and pitch and level curves shared across engines); reset then
 * sets up the LFO, voices and voice lists for one rate, and only reset sets m_nEngineState to 1,
 * which commands and allocation check. generate_block splits each block at the times of queued
 * commands and either writes silence when no voice is busy or hands the span to renderRuns, which
 * mixes the busy voices into one mono signal copied to both outputs. Voices move between a free
 * list, a busy list and a list for each note through dynamicAllocate, the note and controller
 * commands, voiceIsFree and panic. Change flags (bend, VCO offsets, LFO stop) set by commands are
 * cleared after the next run or frame, so voices see each change once.
 */
#include "YP646/yp646synth.h"

#include "YP646/yp646parameters.h"
#include "YP646/yp646rates.h"

#include "PluginFramework/Lookupserver/zorvsharedtable.h"

#include <cmath>
#include <new>
#include <vector>

namespace yp646 {

namespace {

// Tables shared by every engine of the process (zorvsharedtable.h): the
// pitch and level curves (the same at every rate), the low-pass table of a
// rate and specification, and the sinc table pair of a specification.

bool sameSpecification(const filtertableParameters& a, const filtertableParameters& b)
{
    // Two specifications match only when every field is equal, so a cached low-pass table is
    // reused for another engine only on an exact match.
    return a.lowestCutoff == b.lowestCutoff && a.highestCutoff == b.highestCutoff &&
           a.cutoffSteps == b.cutoffSteps && a.lowestQ == b.lowestQ && a.highestQ == b.highestQ &&
           a.qCurvePower == b.qCurvePower && a.qSteps == b.qSteps;
}

// A low-pass table depends on both the rate and the specification, so the shared cache keys on the
// pair.
struct LowPassKey
{
    int rate;
    filtertableParameters specification;
};

struct SameLowPass
{
    bool operator()(const LowPassKey& a, const LowPassKey& b) const
    {
        return a.rate == b.rate && sameSpecification(a.specification, b.specification);
    }
};

// Only the zero-crossing count and the oversampling decide whether a cached sinc pair fits a
// request.
struct SameSinc
{
    bool operator()(const sincTableParameters& a, const sincTableParameters& b) const
    {
        return a.zeroCrossings == b.zeroCrossings && a.oversampling == b.oversampling;
    }
};

// A table of nCount floats that fill (true on success) writes, or null.
template <class Fill>
std::shared_ptr<float> builtTable(long nCount, Fill fill)
{
    // A failed allocation and a fill that answers false both give null, so callers see a single
    // failure case.
    std::shared_ptr<float> ptrTable = zorvNewSharedArray<float>((size_t)nCount);
    if (ptrTable == nullptr || !fill(ptrTable.get()))
        return nullptr;
    return ptrTable;
}

// Process-wide caches. Each engine keeps its own shared_ptr to the tables it took (the m_*Hold
// members), so a table stays valid while that engine holds it.
CZorvSharedTable<float> s_PitchTables, s_AmplitudeTables;
CZorvSharedTable<float, LowPassKey, SameLowPass> s_LowPassTables;
CZorvSharedTable<CZorvYP646Synth::SincTables, sincTableParameters, SameSinc> s_SincTables;

} // namespace

// Maps the LFO wave parameter 1..4 to a table index; anything else gives -1. setGlobalParameter
// handles 0 (LFO off) before it calls this.
int lfoShapeForWave(int nWave)
{
    switch (nWave)
    {
    case 1:
        return kLfoSine;
    case 2:
        return kLfoSaw;
    case 3:
        return kLfoSquare;
    case 4:
        return kLfoTriangle;
    default:
        return -1;
    }
}

// Only links the voice nodes and empties the lists: no table exists and the state stays 0 until
// init and a successful reset.
CZorvYP646Synth::CZorvYP646Synth()
    : m_nEngineState(0), m_nMaxVoices(kNumVoices), m_nFilterTableRate(0), m_ptrNoteTable(nullptr),
      m_ptrLfoTables(nullptr), m_ptrWaveForm(nullptr), m_ptrLowPassTable(nullptr), m_ptrAmplitudeTable(nullptr),
      m_ptrPitchTable(nullptr), m_ptrCoefficientTable(nullptr), m_ptrSincTable(nullptr), m_ptrSincOffsets(nullptr),
      m_nSincZeroCrossings(0), m_nSincOversampling(0), m_bLfoOn(0), m_bLfoStopped(0), m_nPitchBend(0), m_nVco1Offset(0),
      m_nVco2Offset(0), m_nBendRange(200), m_bBendChanged(0), m_bVco1Changed(0), m_bVco2Changed(0),
      m_fMainVolume(0.0), m_ptrModSources(nullptr)
{
    // Node i stands for voice i; getNodeID is how the lists lead back to m_Voices.
    for (int i = 0; i < kNumVoices; ++i)
        m_Nodes[i].init(i);
    m_BusyList.init(kListType0);
    m_FreeList.init(kListType0);
    for (int n = 0; n < kNumNoteLists; ++n)
        m_NoteLists[n].init(kListType1);
}

CZorvYP646Synth::~CZorvYP646Synth() { freeTables(); }

// Deletes the arrays this engine owns and drops its holds on shared tables. m_ptrWaveForm points
// into the LFO block, and the low-pass, pitch, amplitude and sinc pointers point into held tables,
// so those are only nulled, never deleted.
void CZorvYP646Synth::freeTables()
{
    delete[] m_ptrNoteTable;
    delete[] m_ptrLfoTables;
    delete[] m_ptrCoefficientTable;
    delete[] m_ptrModSources;
    m_LowPassHold.reset();
    m_AmplitudeHold.reset();
    m_PitchHold.reset();
    m_SincHold.reset();
    m_ptrNoteTable = nullptr;
    m_ptrLfoTables = m_ptrWaveForm = m_ptrLowPassTable = m_ptrAmplitudeTable = nullptr;
    m_ptrPitchTable = m_ptrCoefficientTable = m_ptrSincTable = nullptr;
    m_ptrSincOffsets = nullptr;
    m_ptrModSources = nullptr;
}

// Allocates and fills the rate-independent tables and returns 50 when any allocation fails. It
// does not touch m_nEngineState, so the engine stays silent until a reset succeeds.
int CZorvYP646Synth::init(int nSampleRate)
{
    m_nSampleRate = nSampleRate;
    m_nMaxVoices = kNumVoices;
    // Freeing first lets a repeated init drop the previous tables instead of leaking them.
    freeTables();
    m_nFilterTableRate = 0;
    m_ptrNoteTable = new (std::nothrow) NoteRecord[kNoteTableSize];
    m_ptrLfoTables = new (std::nothrow) float[4 * kLfoTableSize];
    // Ratio of an offset of j - 9600 cents.
    m_PitchHold = s_PitchTables.acquire([] {
        return builtTable(kPitchTableSize, [](float* ptrTable) {
            // 2^(1/1200), the ratio of one cent: each step of j multiplies the ratio by one cent,
            // and j equal to kPitchTableCentre gives 1.0.
            const double fCent = std::pow(2.0, 0.0008333333333333334);
            for (int j = 0; j < kPitchTableSize; ++j)
                ptrTable[j] = (float)std::pow(fCent, (double)(j - kPitchTableCentre));
            return true;
        });
    });
    // Level 0..1 (x 4096) to gain over 100 dB.
    m_AmplitudeHold = s_AmplitudeTables.acquire([] {
        return builtTable(kAmplitudeTableSize, [](float* ptrTable) {
            // Entry 0 is true silence. j = 4096 gives 10^0 = 1.0 (0 dB); j = 2048 gives 10^((1 -
            // 10.05) / 20), about 0.353 (-9 dB); j = 1 gives about 1e-5 (-100 dB).
            ptrTable[0] = 0.0f;
            for (int j = 1; j < kAmplitudeTableSize; ++j)
                ptrTable[j] = (float)std::pow(10.0, (1.0 - std::pow(101.0, (4096.0 - j) / 4096.0)) / 20.0);
            return true;
        });
    });
    // These raw pointers stay valid only while m_PitchHold and m_AmplitudeHold are held.
    m_ptrPitchTable = m_PitchHold.get();
    m_ptrAmplitudeTable = m_AmplitudeHold.get();
    m_ptrCoefficientTable = new (std::nothrow) float[kCoefficientTableSize];
    m_ptrModSources = new (std::nothrow) double[kNumModSources];
    // A failed allocation returns 50 and leaves the allocated arrays in place; the next init or
    // the destructor frees them through freeTables.
    if (m_ptrNoteTable == nullptr || m_ptrLfoTables == nullptr || m_ptrPitchTable == nullptr ||
        m_ptrAmplitudeTable == nullptr || m_ptrCoefficientTable == nullptr || m_ptrModSources == nullptr)
        return 50;
    if (m_CommandQueue.setQueueSize(kZorvCommandRingSize) != 0)
        return 50;

    // Equal temperament from 6.875 Hz three semitones up (MIDI note 0), by
    // repeated multiplication.
    double f = 6.875 * 1.059463094359 * 1.059463094359 * 1.059463094359;
    // Note 0 is 6.875 × 2^(3/12), about 8.18 Hz. After 69 steps of about 2^(1/12) the frequency is
    // 440 Hz at note 69.
    for (int n = 0; n < kNoteTableSize; ++n)
    {
        // Table size and offset start at 0 for every note, which is what getTableSize and
        // getTableOffset then report.
        m_ptrNoteTable[n] = NoteRecord{(float)f, 0, 0};
        f *= 1.059463094359;
    }

    // The four shapes sit one after another in one block, at shape index × kLfoTableSize. The
    // formulas describe one cycle over 2048 entries: for example, the saw rises to 0.9995 at i =
    // 1023, jumps to -0.9995 at i = 1024 and ends near 0.
    float* ptrSaw = m_ptrLfoTables + kLfoSaw * kLfoTableSize;
    float* ptrSquare = m_ptrLfoTables + kLfoSquare * kLfoTableSize;
    float* ptrTriangle = m_ptrLfoTables + kLfoTriangle * kLfoTableSize;
    float* ptrSine = m_ptrLfoTables + kLfoSine * kLfoTableSize;
    for (int i = 0; i < kLfoTableSize; ++i)
    {
        const float fi = (float)i;
        ptrSaw[i] = i <= 1023 ? fi / 1023.5f : fi / 1023.5f - 2.0f;
        ptrSquare[i] = i <= 1023 ? 1.0f : -1.0f;
        if (i <= 511)
            ptrTriangle[i] = fi / 511.75f;
        else if (i <= 1535)
            ptrTriangle[i] = 1.0f - (fi - 512.0f) / 511.75f;
        else
            ptrTriangle[i] = (fi - 1536.0f) / 511.75f - 1.0f;
        ptrSine[i] = (float)std::sin(i * 6.28318530717958 / 2048.0);
    }
    // m_ptrWaveForm points into the LFO block, so freeTables must not delete it on its own.
    m_ptrWaveForm = ptrSaw;

    // Linear weights: with them CZorvSplineOscillator3 blends neighbours linearly. For example,
    // fraction 1024 gives weight 0.25 on the next entry.
    for (int j = 0; j < kCoefficientTableSize; ++j)
        m_ptrCoefficientTable[j] = (float)j / 4096.0f;

    for (int k = 0; k < kNumModSources; ++k)
        m_ptrModSources[k] = 0.0;
    m_fMainVolume = 0.0;
    m_nPitchBend = 0;
    m_nBendRange = 0;
    m_nVco1Offset = m_nVco2Offset = 0;
    m_bBendChanged = m_bVco1Changed = m_bVco2Changed = 0;
    m_bLfoOn = m_bLfoStopped = 0;
    return 0;
}

// Sets the state to 0 first and sets it to 1 only after every step has succeeded. It answers 2 for
// an unsupported rate, 50 when init has not allocated, or the first failing code from the LFO or a
// voice.
int CZorvYP646Synth::reset(int nSampleRate)
{
    // A refused rate, or a reset that fails part-way, leaves the engine
    // silent rather than playing with another rate's settings.
    m_nEngineState = 0;
    if (!isSupportedSampleRate(nSampleRate))
        return 2;
    if (m_ptrModSources == nullptr || m_ptrLfoTables == nullptr)
        return 50;
    m_nSampleRate = nSampleRate;
    for (int k = 0; k < kNumModSources; ++k)
        m_ptrModSources[k] = 0.0;

    // The starting frequency rate / kLfoTableSize steps the LFO one entry per sample; the
    // kLfoFrequency parameter sets the actual rate afterwards.
    oscParameters lfo{(double)nSampleRate / kLfoTableSize, m_ptrLfoTables, kLfoTableSize};
    int nCode = m_Lfo.init(lfo, nSampleRate);
    if (nCode != 0)
        return nCode;

    // The lists are emptied before the voices are set up, so no node from the previous rate stays
    // linked.
    m_BusyList.init(kListType0);
    m_FreeList.init(kListType0);
    for (int n = 0; n < kNumNoteLists; ++n)
        m_NoteLists[n].init(kListType1);
    for (int i = 0; i < kNumVoices; ++i)
    {
        nCode = m_Voices[i].init(nSampleRate, this, i);
        if (nCode != 0)
            return nCode;
        m_Voices[i].getQueue().setQueueSize(2);
        // Only the first m_nMaxVoices nodes go on the free list. With a limit of 4, voices 4 and
        // up are initialised but never allocated.
        if (i < m_nMaxVoices)
        {
            m_Nodes[i].init(i);
            m_FreeList.add2List(&m_Nodes[i]);
        }
    }

    // The default bend range is 200; see the pitch-bend scaling in processGlobalCommand.
    m_nBendRange = 200;
    m_nPitchBend = 0;
    m_nVco1Offset = m_nVco2Offset = 0;
    m_bBendChanged = m_bVco1Changed = m_bVco2Changed = 0;
    m_nEngineState = 1;
    return 0;
}

// Single-frame path: clears the bend flag, serves the commands due at this sample and renders one
// frame.
void CZorvYP646Synth::generate_synth(int nSampleIndex, float& fLeft, float& fRight)
{
    m_bBendChanged = 0;
    processGlobalQueue(nSampleIndex);
    renderFrame(fLeft, fRight);
}

// Answers the end of the span that can be rendered without serving commands. With a pending time
// of 100 and nIndex 10 of 256 frames it answers 100; a time of 5 answers 11; a time of 300 is
// capped at 256.
int CZorvYP646Synth::nextCommandIndex(int nIndex, int nFrames) const
{
    // A held-back command waits for its time; a kNoCommand record just
    // consumed (or a spent budget) leaves work for the very next sample.
    if (m_PendingCommand.m_nType != kNoCommand)
    {
        const int nTime = m_PendingCommand.m_nTime;
        return nTime <= nIndex ? nIndex + 1 : (nTime < nFrames ? nTime : nFrames);
    }
    return m_CommandQueue.isEmpty() ? nFrames : nIndex + 1;
}

void CZorvYP646Synth::generate_block(float* ptrLeft, float* ptrRight, int nFrames, bool bAccumulate)
{
    int i = 0;
    while (i < nFrames)
    {
        // The flag is cleared before each span's commands, so it marks only a bend received in
        // this span.
        m_bBendChanged = 0;
        processGlobalQueue(i);
        const int nEnd = nextCommandIndex(i, nFrames);
        if (m_BusyList.getPtrRoot() == nullptr)
        {
            // Nothing sounds until the next command: silence, and the LFO
            // where sample by sample would have left it.
            if (m_bLfoOn)
                m_ptrModSources[kModLfo] = m_Lfo.advance(nEnd - i);
            m_bVco1Changed = m_bVco2Changed = m_bLfoStopped = 0;
            // When accumulating, the buffers are left untouched: silence adds nothing.
            if (!bAccumulate)
                for (int k = i; k < nEnd; ++k)
                {
                    if (ptrLeft != nullptr)
                        ptrLeft[k] = 0.0f;
                    if (ptrRight != nullptr)
                        ptrRight[k] = 0.0f;
                }
            i = nEnd;
            continue;
        }
        renderRuns(i, nEnd, ptrLeft, ptrRight, bAccumulate);
        i = nEnd;
    }
}

// Splits [nStart, nEnd) into runs of at most kMaxRun frames. Each run fills an LFO row, lets every
// busy voice add into fMix, then scales by the main volume and writes or adds the same mono value
// to both outputs.
void CZorvYP646Synth::renderRuns(int nStart, int nEnd, float* ptrLeft, float* ptrRight, bool bAccumulate)
{
    constexpr int kMaxRun = CZorvYP646Voice::kMaxRun;
    double fMix[kMaxRun], fLfo[kMaxRun];
    for (int i = nStart; i < nEnd;)
    {
        const int n = nEnd - i < kMaxRun ? nEnd - i : kMaxRun;
        // The voices read the LFO's first value of the run where a frame
        // would (its first frame's pitch move), the rest from the run's row.
        if (m_bLfoOn)
        {
            for (int j = 0; j < n; ++j)
                fLfo[j] = m_Lfo.generate_osc();
            m_ptrModSources[kModLfo] = fLfo[0];
        }
        for (int j = 0; j < n; ++j)
            fMix[j] = 0.0;
        // Evaluated once per run while the change flags are still set, so every voice in the run
        // sees the same answer.
        const bool bFirstMoves = modulationMoves();
        const double* ptrLfo = m_bLfoOn ? fLfo : nullptr;
        for (int id = m_BusyList.beginTraverse(); id != -1; id = m_BusyList.nextNode())
            m_Voices[id].renderRun(fMix, n, ptrLfo, bFirstMoves);
        // After the run the LFO source holds the run's last value, the same value frame-by-frame
        // rendering would leave.
        if (m_bLfoOn)
            m_ptrModSources[kModLfo] = fLfo[n - 1];
        // Clearing the flags only after all voices have rendered means each change reaches every
        // voice once.
        m_bVco1Changed = m_bVco2Changed = m_bLfoStopped = m_bBendChanged = 0;

        const double fVolume = m_fMainVolume;
        for (int j = 0; j < n; ++j)
        {
            const float f = (float)(fMix[j] * fVolume);
            if (ptrLeft != nullptr)
                ptrLeft[i + j] = bAccumulate ? ptrLeft[i + j] + f : f;
            if (ptrRight != nullptr)
                ptrRight[i + j] = bAccumulate ? ptrRight[i + j] + f : f;
        }
        i += n;
    }
}

// Same result as a one-frame run: advance the LFO, sum the busy voices, apply the main volume and
// clear the change flags.
void CZorvYP646Synth::renderFrame(float& fLeft, float& fRight)
{
    if (m_bLfoOn)
        m_ptrModSources[kModLfo] = m_Lfo.generate_osc();

    double fSum = 0.0;
    for (int id = m_BusyList.beginTraverse(); id != -1; id = m_BusyList.nextNode())
        fSum += m_Voices[id].generate_voice(0);

    fLeft = fRight = (float)(fSum * m_fMainVolume);
    m_bVco1Changed = m_bVco2Changed = m_bLfoStopped = 0;
}

// A node's kListType0 data holds the note whose list it is on, or -1 when it is on none. The range
// check skips -1, so calling this twice is harmless.
void CZorvYP646Synth::takeOutOfNoteList(CZorvNode& node)
{
    const int nNote = node.getListData1(kListType0);
    if (nNote >= 0 && nNote < kNumNoteLists)
        m_NoteLists[nNote].removeFromList(&node);
    node.setListData1(kListType0, -1);
}

// Ignores every command while the engine is not reset and always answers 1; out-of-range notes are
// dropped.
int CZorvYP646Synth::processGlobalCommand(const CZorvAudioPluginCommand& command)
{
    if (m_nEngineState == 0)
        return 1;
    switch (command.m_nType)
    {
    case kNoteOnCommand:
    {
        const int nNote = command.m_nData1;
        if (nNote < 0 || nNote > 127)
            break;
        const int v = dynamicAllocate(nNote);
        // When noteOn answers 0, the node goes straight back from the busy list to the free list,
        // so this note keeps no busy voice.
        if (v >= 0 && m_Voices[v].noteOn(nNote, command.m_nData2) == 0)
        {
            CZorvNode& node = m_Nodes[v];
            m_BusyList.removeFromList(&node);
            takeOutOfNoteList(node);
            m_FreeList.add2List(&node);
        }
        break;
    }
    case kNoteOffCommand:
    {
        const int nNote = command.m_nData1;
        if (nNote < 0 || nNote > 127)
            break;
        // Only the voice at the root of this note's list is released; another voice on the same
        // note waits for a later note-off.
        CZorvNode* ptrNode = m_NoteLists[nNote].getPtrRoot();
        if (ptrNode == nullptr)
            break;
        // Leaving the note list first lets the next note-off for this note reach the next voice.
        // The voice stays busy while its envelopes release.
        takeOutOfNoteList(*ptrNode);
        CZorvYP646Voice& voice = m_Voices[ptrNode->getNodeID()];
        voice.getEG1().stop();
        voice.getEG2().stop();
        break;
    }
    case kControllerCommand:
        if (command.m_nData1 == kPitchBendController)
        {
            // Only the data byte is used, clamped to 0..127. With range 200: 127 gives +200, 64
            // gives 0, and 0 gives (int)(-64 / 63 × 200) = -203.
            const int nData2 = command.m_nData2 < 0 ? 0 : (command.m_nData2 > 127 ? 127 : command.m_nData2);
            m_nPitchBend = (int)((nData2 - 64) / 63.0 * m_nBendRange);
            m_bBendChanged = 1;
        }
        else if (command.m_nData1 == kAllNotesOffMidiController)
        {
            allNotesOff();
        }
        else if (command.m_nData1 == kAllSoundOffController)
        {
            allSoundOff();
        }
        break;
    default:
        break;
    }
    return 1;
}

void CZorvYP646Synth::setGlobalParameter(int nIndex, double fValue, int nIntValue)
{
    switch (nIndex)
    {
    case kVco1Transpose:
    case kVco1Detune:
        // Transpose and detune write the same offset, so each write replaces what the other wrote.
        m_nVco1Offset = nIntValue;
        m_bVco1Changed = 1;
        break;
    case kVco2Transpose:
    case kVco2Detune:
        m_nVco2Offset = nIntValue;
        m_bVco2Changed = 1;
        break;
    case kLfoWave:
        if (nIntValue == 0)
        {
            // The stopped flag is set only if the LFO was running; retrigger makes the LFO start
            // from its beginning when it is switched back on.
            m_bLfoStopped |= m_bLfoOn;
            m_bLfoOn = 0;
            if (m_ptrModSources != nullptr)
                m_ptrModSources[kModLfo] = 0.0;
            m_Lfo.retrigger();
        }
        else
        {
            // An unknown wave still turns the LFO on, with the table it already had.
            const int nShape = lfoShapeForWave(nIntValue);
            if (nShape >= 0 && m_ptrLfoTables != nullptr)
                m_Lfo.setBaseWaveTable(m_ptrLfoTables + nShape * kLfoTableSize);
            m_bLfoOn = 1;
        }
        break;
    case kLfoFrequency:
        m_Lfo.setFrequency(fValue);
        break;
    case kMaxVoices:
    {
        // The limit is clamped to 1..kNumVoices. A change rebuilds the lists through panic, which
        // cuts every sounding voice.
        const int nVoices = nIntValue < 1 ? 1 : (nIntValue > kNumVoices ? kNumVoices : nIntValue);
        if (nVoices != m_nMaxVoices)
        {
            m_nMaxVoices = nVoices;
            panic();
        }
        break;
    }
    case kBendRange:
        m_nBendRange = nIntValue;
        break;
    case kMainVolume:
    {
        if (m_ptrAmplitudeTable == nullptr)
            break;
        // fValue 0..1 indexes the level curve at 0..4096, and the result is doubled. For example,
        // 0.5 gives index 2048, 0.353 × 2 ≈ 0.71.
        const double fIndex = fValue * 4096.0;
        const int i = fIndex > 0.0 ? (fIndex < 4096.0 ? (int)fIndex : 4096) : 0;
        m_fMainVolume = 2.0 * m_ptrAmplitudeTable[i];
        break;
    }
    default:
        break;
    }
}

void CZorvYP646Synth::setVoiceParameter(int nIndex, double fValue, int nIntValue)
{
    // Cutoff goes through setCutoff with the integer value only; every other parameter goes to
    // setParameter on every voice.
    if (nIndex == kVcfCutoff)
    {
        for (int v = 0; v < kNumVoices; ++v)
            m_Voices[v].setCutoff(nIntValue);
        return;
    }
    for (int v = 0; v < kNumVoices; ++v)
        m_Voices[v].setParameter(nIndex, fValue, nIntValue);
}

void CZorvYP646Synth::setVoiceParameter(int nVoice, int nIndex, double fValue, int nIntValue)
{
    // A voice index outside 0..kNumVoices-1 is ignored.
    if (nVoice >= 0 && nVoice < kNumVoices)
        m_Voices[nVoice].setParameter(nIndex, fValue, nIntValue);
}

// Answers the voice id, or -1 when the engine is not reset, the note is out of range or both lists
// are empty. A free node is taken first; a stolen node is taken off its old note's list before it
// joins the new one.
int CZorvYP646Synth::dynamicAllocate(int nNote)
{
    if (m_nEngineState == 0 || nNote < 0 || nNote > 127)
        return -1;
    CZorvNode* ptrNode = m_FreeList.getPtrRoot();
    if (ptrNode != nullptr)
    {
        m_FreeList.removeFromList(ptrNode);
    }
    else
    {
        // Steal the voice allocated longest ago, sounding or releasing.
        ptrNode = m_BusyList.getPtrRoot();
        if (ptrNode == nullptr)
            return -1;
        takeOutOfNoteList(*ptrNode);
        m_BusyList.removeFromList(ptrNode);
    }
    m_BusyList.add2List(ptrNode);
    m_NoteLists[nNote].add2List(ptrNode);
    // Records the note so that takeOutOfNoteList can find this node's note list later.
    ptrNode->setListData1(kListType0, nNote);
    return ptrNode->getNodeID();
}

// Moves a finished voice's node from the busy list to the free list; an out-of-range id is
// ignored.
void CZorvYP646Synth::voiceIsFree(int nVoice)
{
    if (nVoice < 0 || nVoice >= kNumVoices)
        return;
    CZorvNode& node = m_Nodes[nVoice];
    // A voice dropped by panic is in neither list any more.
    if (node.getPrevious(kListType0) == nullptr && m_BusyList.getPtrRoot() != &node)
        return;
    takeOutOfNoteList(node);
    m_BusyList.removeFromList(&node);
    m_FreeList.add2List(&node);
}

// Releases every busy voice still attached to a note; voices already released (data -1) are
// skipped so they are not stopped twice. They stay busy until voiceIsFree.
void CZorvYP646Synth::allNotesOff()
{
    if (m_nEngineState == 0)
        return;
    // Nothing is removed from the busy list inside the loop, so following getNext stays valid.
    for (CZorvNode* ptrNode = m_BusyList.getPtrRoot(); ptrNode != nullptr; ptrNode = ptrNode->getNext(kListType0))
    {
        if (ptrNode->getListData1(kListType0) == -1)
            continue;
        CZorvYP646Voice& voice = m_Voices[ptrNode->getNodeID()];
        voice.getEG1().stop();
        voice.getEG2().stop();
        takeOutOfNoteList(*ptrNode);
    }
}

void CZorvYP646Synth::allSoundOff()
{
    if (m_nEngineState == 0)
        return;
    // Each sounding voice fades out on its own and frees itself; none
    // answers its note's note-off any more.
    for (CZorvNode* ptrNode = m_BusyList.getPtrRoot(); ptrNode != nullptr; ptrNode = ptrNode->getNext(kListType0))
    {
        // takeOutOfNoteList follows, so a late note-off finds no voice to stop.
        m_Voices[ptrNode->getNodeID()].fadeOut();
        takeOutOfNoteList(*ptrNode);
    }
}

// Rebuilds the lists from scratch: the first m_nMaxVoices nodes become free and every note list is
// emptied. Voices that were sounding are in no list any more, so rendering no longer reaches them
// and they fall silent at once.
void CZorvYP646Synth::panic()
{
    // Without a successful reset the voices may hold another rate's tables:
    // they stay out of the lists.
    if (m_nEngineState == 0)
        return;
    m_BusyList.init(kListType0);
    m_FreeList.init(kListType0);
    for (int i = 0; i < m_nMaxVoices && i < kNumVoices; ++i)
    {
        m_Nodes[i].init(i);
        m_FreeList.add2List(&m_Nodes[i]);
    }
    for (int n = 0; n < kNumNoteLists; ++n)
        m_NoteLists[n].init(kListType1);
}

float* CZorvYP646Synth::getFilterTable(int nType, filtertableParameters& specification)
{
    if (nType != kLowPass)
        return nullptr;
    if (m_ptrLowPassTable != nullptr && m_nFilterTableRate == m_nSampleRate)
        return m_ptrLowPassTable;
    if (specification.cutoffSteps <= 1 || specification.qSteps <= 0 || specification.cutoffSteps > 4096 ||
        specification.qSteps > 4096)
        return nullptr;
    // The new table is taken before the old one goes: a failure keeps the
    // old one, which voices still point at, alive.
    const long nFloats = (long)specification.qSteps * specification.cutoffSteps * 5;
    std::shared_ptr<float> ptrTable = s_LowPassTables.acquire(LowPassKey{m_nSampleRate, specification}, [&] {
        return builtTable(nFloats, [&](float* ptrBuilt) {
            CZorvFilter builder;
            return builder.generateLPfilterTable(ptrBuilt, specification, m_nSampleRate) == 0;
        });
    });
    if (ptrTable == nullptr)
        return nullptr;
    m_LowPassHold = ptrTable;
    m_ptrLowPassTable = ptrTable.get();
    m_nFilterTableRate = m_nSampleRate;
    return m_ptrLowPassTable;
}

// Reuses the held pair when zero crossings and oversampling both match. Otherwise it takes a pair
// with 2 × zeroCrossings × 2^oversampling floats and one offset per phase: 8 crossings with
// oversampling 5 give 32 phases and 512 floats. Answers 50 on failure.
int CZorvYP646Synth::getSincTable(sincTableParameters& specification, float*& ptrTable, int*& ptrOffsets)
{
    if (m_ptrSincTable != nullptr && m_ptrSincOffsets != nullptr &&
        specification.zeroCrossings == m_nSincZeroCrossings && specification.oversampling == m_nSincOversampling)
    {
        ptrTable = m_ptrSincTable;
        ptrOffsets = m_ptrSincOffsets;
        return 0;
    }
    // Unlike getFilterTable, the old pair is dropped before the new one is sought, so on failure
    // both outputs and the held pointers are null.
    m_SincHold.reset();
    m_ptrSincTable = nullptr;
    m_ptrSincOffsets = nullptr;
    ptrTable = nullptr;
    ptrOffsets = nullptr;
    if (!CZorvImpulseRing::validateSincTableSpec(specification))
        return 50;
    // One table pair for each zero-crossing count and oversampling (the voices all ask for the same).
    m_SincHold = s_SincTables.acquire(specification, [&]() -> std::shared_ptr<SincTables> {
        const int nPhases = 1 << specification.oversampling;
        std::shared_ptr<SincTables> ptrPair(new (std::nothrow) SincTables);
        if (ptrPair == nullptr)
            return nullptr;
        ptrPair->table = zorvNewSharedArray<float>((size_t)2 * specification.zeroCrossings * nPhases);
        ptrPair->offsets = zorvNewSharedArray<int>((size_t)nPhases);
        if (ptrPair->table == nullptr || ptrPair->offsets == nullptr ||
            makeSincTable(ptrPair->table.get(), ptrPair->offsets.get(), specification) != 0)
            return nullptr;
        return ptrPair;
    });
    if (m_SincHold == nullptr)
        return 50;
    m_ptrSincTable = m_SincHold->table.get();
    m_ptrSincOffsets = m_SincHold->offsets.get();
    m_nSincZeroCrossings = specification.zeroCrossings;
    m_nSincOversampling = specification.oversampling;
    ptrTable = m_ptrSincTable;
    ptrOffsets = m_ptrSincOffsets;
    return 0;
}

float CZorvYP646Synth::getNoteFreq(int nNote) const
{
    // Each note getter answers 0 when init has not allocated or the note is outside
    // 0..kNoteTableSize-1.
    if (m_ptrNoteTable == nullptr || nNote < 0 || nNote >= kNoteTableSize)
        return 0.0f;
    return m_ptrNoteTable[nNote].frequency;
}

int CZorvYP646Synth::getTableSize(int nNote) const
{
    if (m_ptrNoteTable == nullptr || nNote < 0 || nNote >= kNoteTableSize)
        return 0;
    return m_ptrNoteTable[nNote].tableSize;
}

int CZorvYP646Synth::getTableOffset(int nNote) const
{
    if (m_ptrNoteTable == nullptr || nNote < 0 || nNote >= kNoteTableSize)
        return 0;
    return m_ptrNoteTable[nNote].tableOffset;
}

float* CZorvYP646Synth::getLFOwavetable(int nShape) const
{
    // Shapes 0..3 only; anything else, or no LFO block, gives null.
    if (m_ptrLfoTables == nullptr || nShape < 0 || nShape > 3)
        return nullptr;
    return m_ptrLfoTables + nShape * kLfoTableSize;
}

int CZorvYP646Synth::countBusy()
{
    int n = 0;
    // The count stops at kNumVoices + 1, so a result above kNumVoices means the busy list links
    // more nodes than there are voices.
    for (CZorvNode* p = m_BusyList.getPtrRoot(); p != nullptr && n <= kNumVoices; p = p->getNext(kListType0))
        ++n;
    return n;
}

} // namespace yp646
