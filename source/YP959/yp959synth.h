// The bass synthesizer's engine: 32 patches of 10 parameters, the lookup
// tables, one voice, the output DC blocker and volume ramp, monophonic note
// memory, the controller map with MIDI learn, and the bank and patch chunks.
//
// Threads. generate_synth and processGlobalCommand run on the audio thread,
// which try-locks getMutex() once per block (the plug-in does) and renders
// silence when it cannot. Everything that rebuilds state (reset, setPatch,
// chunk loads, program copies) runs with that mutex held; the ready flag is
// cleared for the length of such an operation and restored afterwards only
// when the engine is valid, that is when its last reset succeeded.
#pragma once

#include "PluginFramework/zorvaudioplugin.h"
#include "PluginFramework/zorvenginelock.h"
#include "YP959/yp959host.h"
#include "YP959/yp959onepolefilter.h"
#include "YP959/yp959sharedtables.h"
#include "YP959/yp959voice.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class CZorvAudioPluginParameter;
class CZorvAudioPluginPatchMemory;

namespace yp959 {

enum eParameter
{
    kWave = 0,
    kTranspose,
    kDetune,
    kCutoff,
    kResonance,
    kEnvMod,
    kDecay,
    kGlideTime,
    kRetrigger,
    kVolume,
    kNumParameters
};

constexpr int kNumPrograms = 32;
constexpr int kNumNotes = 172;
constexpr int kControllerMapSize = 128;
constexpr uint32_t kBankChunkSize = 9776;
constexpr uint32_t kPatchChunkSize = 596;
constexpr int kHighestNote = 96;
constexpr int kVolumeTableSize = 16384;
constexpr int kPitchTableSize = 19200;
constexpr int kWeightRows = 4096;

// Engine command numbers on top of the framework's controller command.
enum eEngineCommand
{
    kAllNotesOffCommand = 130,
    kPitchBendCommand = 131,
    kAllSoundOffCommand = 132,
    kProgramChangeCommand = 134,
    kControllerChangeCommand = 136
};

struct NoteInfo
{
    double fFrequency;
    int nTableSize;
    int nTableOffset;
};

class CZorvZub2Synth : public CZorvAudioPlugin
{
public:
    explicit CZorvZub2Synth(CZorvAudioPluginHost* ptrHost);
    ~CZorvZub2Synth() override;

    // 0, or 50 when a table cannot be allocated.
    int init(int nSampleRate) override;
    int processGlobalCommand(const CZorvAudioPluginCommand& command) override;
    // 0, or the voice's code (1 no filter table for the rate, 51 no engine);
    // 1 also for a rate above kMaxSampleRate.
    int reset(int nSampleRate);
    // The rates the engine runs at. Above the highest, times cooked into
    // sample counts (a 5 s decay) would pass what an int holds; no audio
    // device runs faster.
    static constexpr int kMinSampleRate = 44100;
    static constexpr int kMaxSampleRate = 768000;
    static bool supportsSampleRate(int nRate) { return nRate >= kMinSampleRate && nRate <= kMaxSampleRate; }

    void generate_synth(int nSampleIndex, float& fLeft, float& fRight);
    // A whole block into the two outputs (a null output is skipped), in runs
    // between command times, then the commands stamped at or past its end:
    // the same samples, bit for bit, as generate_synth for frames 0 to
    // nFrames - 1 (written, or added when bAccumulate) and flushGlobalQueue.
    void generate_block(int nFrames, float* ptrLeft, float* ptrRight, bool bAccumulate);
    void cookParameters(bool bForce);
    void setPatch(int nPatch);

    // Built for the current rate when missing or built for another rate; the
    // new table is complete before the old one goes, so a failure leaves the
    // old one (and the voice's filter pointing into it) intact.
    const float* getFilterTable(int nIndex, const filtertableParameters& spec);

    // MIDI learn.
    void setFocusParameter(int p) { m_nFocusParameter = p; }
    int getFocusParameter() const { return m_nFocusParameter; }
    void bindParameterToNextCC();
    void bindParameterToDefaultCC();
    // The lowest controller bound to p, or -1; further controllers bound to p
    // are unbound on the way.
    int getMIDIbindingForParameter(int p);
    void getFriendlyNameForParameter(int p, char* strText) const;
    // The parameter controller n moves, or -1: entries outside 0..9 (such as
    // 65535 from a chunk) count as unbound.
    int getControllerBinding(int n) const;
    void setControllerBinding(int n, int p);
    int getPendingBinding() const { return m_nPendingBinding; }

    // Chunks. The writers answer the engine's chunk buffer (valid until the
    // next write or the engine's end) and only read the engine; null and
    // size 0 when it cannot be allocated. The readers validate the whole
    // image before changing anything: 0 accepted, 1 refused.
    unsigned char* saveBank(uint32_t& nSize);
    unsigned char* savePatch(uint32_t& nSize);
    // The same chunks in two steps, for a save that blocks render beside
    // (the plug-in's getChunk, without the engine lock). What blocks change
    // (every patch's values, the current patch, the controller map) as the
    // chunks store them: value bits and the map's words.
    struct StagedChunk
    {
        uint32_t nBankValues[kNumPrograms][kNumParameters];
        uint32_t nPatchValues[kNumParameters];
        uint16_t nMap[kControllerMapSize];
        int nPatch;
    };
    // captureChunk copies it, engine lock held (at the end of a block that
    // changed it, on the audio thread): no lock, allocation or wait.
    // applyWrite applies a host's write to such a copy as the engine does
    // (writtenValue into the current program's values)
    // (any thread). writeStaged builds the chunk from a copy and the patch
    // names, which only operations change, through the chunk codec
    // (yp959chunkcodec.h) into stagedLength bytes (false: no buffer).
    void captureChunk(StagedChunk& staged) const;
    static void applyWrite(StagedChunk& staged, int nIndex, float fValue);
    // Counts what moves a copy's values other than their own words: a
    // program selected (by whatever), the controller map changed. Engine
    // lock held.
    uint32_t layoutChanges() const { return m_nLayoutChanges; }
    static uint32_t stagedLength(bool bBank);
    bool writeStaged(const StagedChunk& staged, bool bBank, unsigned char* ptrOut);
    int loadBank(const unsigned char* ptrData, uint64_t nSize);
    int loadPatch(const unsigned char* ptrData, uint64_t nSize, bool bFlag = false);
    void freeSerialisedData();
    const unsigned char* getSerialisedData() const { return m_ptrChunk; }


    // Parameter values, cooked and shown. v is clamped to 0..1 first (NaN
    // gives the default).
    static float cleanValue(int nIndex, float v);
    // What a write of v leaves in the current program's value nIndex: the
    // one rule the engine, a save's copy and the display apply.
    static float writtenValue(int nIndex, float v) { return cleanValue(nIndex, v); }
    static float defaultValue(int nIndex);
    static const char* parameterName(int nIndex);
    static const char* parameterLabel(int nIndex);
    // The display text of value v (at most 255 characters).
    static void formatDisplay(int nIndex, float v, int nSampleRate, char* strText, size_t nSize);
    // Any thread: the rate the displays are formatted at (set with the
    // engine's rate, under the lock).
    int displayRate() const { return m_nDisplayRate.load(std::memory_order_relaxed); }

    void allNotesOff();
    void panic() { m_bVoiceActive = 0; }
    void voiceIsFree() { m_bVoiceActive = 0; }
    CZorvAudioPluginPatchMemory* getPtrPatchMemory() const { return m_ptrPatchMemory; }
    CZorvAudioPluginParameter** getPtrPatchData() const { return m_ptrCurrentParameters; }
    double getNoteFreq(int n) const { return m_Notes[clampNote(n)].fFrequency; }
    int getTableSize(int n) const { return m_Notes[clampNote(n)].nTableSize; }
    int getTableOffset(int n) const { return m_Notes[clampNote(n)].nTableOffset; }
    const float* getWaveFormPtr(int t) const { return m_ptrWaveTables[t == 0 ? 0 : 1]; }
    // The band at nOffset of that table widened, reversed and wrapped
    // (WaveTables).
    const double* getReversedBand(int t, int nOffset) const
    {
        return m_ptrWaveStore != nullptr
                   ? m_ptrWaveStore->ptrReversed[t == 0 ? 0 : 1] + nOffset / kWaveTableSamples * kReversedBandLength
                   : nullptr;
    }
    const double* getLogTable() const { return m_fVolumeTable; }
    const double* getPitchModTable() const { return m_fPitchTable; }
    const float* getCoefficientTable() const { return m_fWeights; }
    const double* getWideCoefficientTable() const
    {
        return m_ptrCommonTables != nullptr ? m_ptrCommonTables->ptrWideWeights : nullptr;
    }
    // The bend in cents; answers whether a bend command ran this sample.
    bool getPitchBend(int& nBend) const
    {
        nBend = m_nBend;
        return m_bBendChanged != 0;
    }
    uint64_t getTimeTicks() const { return m_nTimeTicks; }
    int queryState() const { return m_bReady.load(); }
    bool isValid() const { return m_bValid; }
    std::atomic<int> m_nDisplayRate{44100};
    int ms2samples(double ms) const { return (int)(ms * m_nSampleRate * 0.001); }
    int samples2ms(int n) const { return (int)(n / (m_nSampleRate * 0.001)); }
    void interpolateVolumes()
    {
        if (m_nRampPosition < m_nRampLength)
        {
            ++m_nRampPosition;
            m_fVolume += m_fVolumeStep;
        }
    }
    void generateFreqTable(bool bFlag);
    void generateTableInfo();

    int getCurrentPatch() const { return m_nCurrentPatch.load(); }
    int getCurrentNote() const { return m_nCurrentNote; }
    int getHeldNote() const { return m_nHeldNote; }
    int getVelocity() const { return m_nVelocity; }
    int getBend() const { return m_nBend; }
    double getVolume() const { return m_fVolume; }
    int getRampLength() const { return m_nRampLength; }
    bool isVoiceActive() const { return m_bVoiceActive != 0; }
    CZorvZub2Voice& voice() { return m_Voice; }
    CZorvAudioPluginHost* getHost() const { return m_ptrHost; }
    CZorvEngineLock& getMutex() { return m_Mutex; }
    // Heavy operations restore the ready flag through this, so a failed
    // reset keeps the engine silent.
    void restoreReady(int bPrevious) { m_bReady.store(bPrevious && m_bValid ? 1 : 0); }
    // Pretends the engine has sounded for n samples. Defined beside the
    // tests only: no bundle carries it.
    void advanceTimeTicks(uint64_t n);

private:
    static int clampNote(int n) { return n < 0 ? 0 : (n >= kNumNotes ? kNumNotes - 1 : n); }
    void noteOn(int nNote, int nVelocity);
    void noteOff(int nNote);
    void selectPatch(int nPatch);
    // Bank (true) or patch chunk: built from the staged copy, or applied
    // whole once the codec accepted it.
    unsigned char* finishChunk(bool bBank, uint32_t& nSize);
    void encodeStaged(const StagedChunk& staged, bool bBank, unsigned char* ptrOut);
    int loadChunk(bool bBank, const unsigned char* ptrData, uint64_t nSize);
    unsigned char* newChunk(uint32_t nSize);
    // One sample after the queue ran.
    float renderSample();
    // Samples nStart to nEnd - 1, in which no command runs.
    void renderRun(int nStart, int nEnd, float* ptrLeft, float* ptrRight, bool bAccumulate);
    // All sound off fading, sample by sample from nStart while it lasts, at
    // most to nEnd; returns where it stopped. Out of line: a block without
    // a fade pays one comparison for it.
    __attribute__((noinline)) int renderSoundOff(int nStart, int nEnd, float* ptrLeft, float* ptrRight,
                                                 bool bAccumulate);
    // The end of the stretch that starts at nIndex once the queue ran there.
    int nextCommandIndex(int nIndex, int nFrames) const;
    // One sample of the DC blocker's tail once the voice is free.
    double blockerTail();
    // All sound off: the voice fades out over kSoundOffMilliseconds (no
    // release), then falls silent; a note played meanwhile fades back in.
    void startSoundOff();
    // The fade's gain for this sample, then one step on (fading only).
    double soundOffGain();
    // The voice and its tail silent at once, as after a natural end.
    void silenceVoice();

    static constexpr double kBlockerFloor = 1e-8;

    CZorvAudioPluginPatchMemory* m_ptrPatchMemory;
    CZorvAudioPluginParameter** m_ptrCurrentParameters;
    CZorvAudioPluginHost* m_ptrHost;
    int m_nFilterTableRate;
    NoteInfo m_Notes[kNumNotes];
    std::shared_ptr<const WaveTables> m_ptrWaveStore;
    const float* m_ptrWaveTables[2];
    // Shared with every instance in the process, read-only.
    std::shared_ptr<const CommonTables> m_ptrCommonTables;
    std::shared_ptr<const float> m_ptrFilterTable;
    const double* m_fVolumeTable;
    const double* m_fPitchTable;
    const float* m_fWeights;
    CZorvZub2Voice m_Voice;
    CZorvOnePoleFilter m_DCBlocker;
    // The blocker still has a tail to play out; idle output is exact zero.
    bool m_bBlockerSounding = false;
    uint64_t m_nTimeTicks; // 64 bits: never wraps in a session
    int m_nBendRange;
    int m_nBend;
    int m_bBendChanged;
    int m_nHeldNote;
    int m_nVelocity;
    int m_nCurrentNote;
    double m_fVolume;
    double m_fVolumeStep;
    int m_nRampPosition, m_nRampLength;
    // All sound off: samples into the fade, its length, and +1 while fading
    // out, -1 while a note played meanwhile fades back in, 0 otherwise.
    static constexpr double kSoundOffMilliseconds = 2.5;
    int m_nSoundOffPosition = 0, m_nSoundOffLength = 1, m_nSoundOffDirection = 0;
    int m_bVoiceActive;
    char (*m_strFriendlyNames)[80];
    int* m_ptrControllerMap;
    int m_nFocusParameter;
    int m_nPendingBinding;
    unsigned char* m_ptrChunk;
    // The copy saveBank and savePatch take under the engine lock.
    StagedChunk m_Staged{};
    std::atomic<int> m_nCurrentPatch;
    uint32_t m_nLayoutChanges = 0;
    std::atomic<int> m_bReady;
    bool m_bValid;
    bool m_bInitialised;
    CZorvEngineLock m_Mutex;
};

} // namespace yp959
