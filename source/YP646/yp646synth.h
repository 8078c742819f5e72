// The YP646 sound engine: the tables all voices share, 16 voices kept in
// busy, free and per-note node lists, the LFO, pitch bend and the two
// oscillator offsets. Queued MIDI commands become note starts, releases and
// bend; each call renders one mono sample, handed out on both sides.
//
// Threads: everything here runs on the audio thread, or on another thread
// while the plug-in holds its engine lock (rate changes, program changes).
#pragma once

#include "PluginFramework/NodeList/zorvnodelist.h"
#include "PluginFramework/zorvaudioplugin.h"
#include "YP646/yp646voice.h"
#include "YP646/yp646osc.h"

#include <cstdint>
#include <memory>

namespace yp646 {

constexpr int kNumVoices = 16;
constexpr int kNoteTableSize = 172;
constexpr int kLfoTableSize = 2048;
constexpr int kAmplitudeTableSize = 4097;
constexpr int kPitchTableSize = 19200;
constexpr int kPitchTableCentre = 9600;
constexpr int kCoefficientTableSize = 4096;
constexpr int kNumNoteLists = 160;

// Modulation record slots.
enum eModSource
{
    kModLfo = 1,
    kModEG1 = 2,
    kModEG2 = 3,
    kModVelocity = 4,
    kNumModSources = 5
};

// LFO shapes in table order (the voices read shape 3 as their sine).
enum eLfoShape
{
    kLfoSaw = 0,
    kLfoSquare = 1,
    kLfoTriangle = 2,
    kLfoSine = 3
};

// The table an "LFO Wave" value 1..4 plays, in the order of its display
// words SIN, SAW, SQU, TRI.
int lfoShapeForWave(int nWave);

// Pitch bend travels as controller 34 carrying the bend's upper 7 bits.
constexpr int kPitchBendController = 34;
// MIDI's all-sound-off and all-notes-off travel as their own numbers.
constexpr int kAllSoundOffController = 120;
constexpr int kAllNotesOffMidiController = 123;

// One note-table record: only the frequency is used.
struct NoteRecord
{
    float frequency;
    int32_t tableSize;
    int32_t tableOffset;
};

class CZorvYP646Synth : public CZorvAudioPlugin
{
public:
    // The band-limited oscillators' sinc table and its phase offsets, shared
    // by the engines of the process that use one specification.
    struct SincTables
    {
        std::shared_ptr<float> table;
        std::shared_ptr<int> offsets;
    };

    CZorvYP646Synth();
    ~CZorvYP646Synth() override;

    // Tables and queue; 50 when an allocation fails.
    int init(int nSampleRate) override;
    // 0, 2 for an unsupported rate, or a voice's code. Any failure leaves the
    // engine not ready (it renders nothing until a reset succeeds).
    int reset(int nSampleRate);

    void generate_synth(int nSampleIndex, float& fLeft, float& fRight);
    // A block, the same samples as generate_synth at 0 .. nFrames - 1, in
    // runs between the commands' times (renderRuns); the queue is checked
    // only where a command is due, and a stretch with no voice sounding only
    // moves the LFO on.
    // Either output may be null.
    void generate_block(float* ptrLeft, float* ptrRight, int nFrames, bool bAccumulate);
    int processGlobalCommand(const CZorvAudioPluginCommand& command) override;
    void setGlobalParameter(int nIndex, double fValue, int nIntValue);
    void setVoiceParameter(int nIndex, double fValue, int nIntValue);
    void setVoiceParameter(int nVoice, int nIndex, double fValue, int nIntValue);

    int dynamicAllocate(int nNote);
    void voiceIsFree(int nVoice);
    void allNotesOff();
    // Every voice faded out within a few milliseconds (no release); the
    // voices free themselves when their fade ends.
    void allSoundOff();
    void panic();

    // Table services for the voices' init.
    float* getFilterTable(int nType, filtertableParameters& specification);
    int getSincTable(sincTableParameters& specification, float*& ptrTable, int*& ptrOffsets);

    float getNoteFreq(int nNote) const;
    int getTableSize(int nNote) const;
    int getTableOffset(int nNote) const;
    float* getLogTable() const { return m_ptrAmplitudeTable; }
    float* getPitchModTable() const { return m_ptrPitchTable; }
    float* getCoefficientTable() const { return m_ptrCoefficientTable; }
    float* getWaveFormPtr() const { return m_ptrWaveForm; }
    double* getModSourceTable() const { return m_ptrModSources; }
    float* getLFOwavetable(int nShape) const;
    int getPitchBend(int& nCents) const
    {
        nCents = m_nPitchBend;
        return m_bBendChanged;
    }
    int getDetune1(int, int& nCents) const
    {
        nCents = m_nVco1Offset;
        return m_bVco1Changed;
    }
    int getDetune2(int, int& nCents) const
    {
        nCents = m_nVco2Offset;
        return m_bVco2Changed;
    }
    int queryState() const { return m_nEngineState; }
    // Whether this frame may move an oscillator's pitch or pulse width: the
    // LFO runs or has just stopped, or bend or an offset changed.
    bool modulationMoves() const { return (m_bLfoOn | m_bLfoStopped | m_bBendChanged | m_bVco1Changed | m_bVco2Changed) != 0; }

    // Read-outs for the plug-in and tests.
    int getMaxVoices() const { return m_nMaxVoices; }
    int getBendRange() const { return m_nBendRange; }
    double getMainVolume() const { return m_fMainVolume; }
    int getLfoOn() const { return m_bLfoOn; }
    CZorvOscillator& getLfo() { return m_Lfo; }
    CZorvYP646Voice& getVoice(int nVoice) { return m_Voices[nVoice]; }
    CZorvNodeList& getBusyList() { return m_BusyList; }
    CZorvNodeList& getFreeList() { return m_FreeList; }
    CZorvNodeList& getNoteList(int nNote) { return m_NoteLists[nNote]; }
    CZorvNode& getNode(int nVoice) { return m_Nodes[nVoice]; }
    // The note a voice holds (its node's note word), -1 for none.
    int getVoiceNote(int nVoice) const { return m_Nodes[nVoice].getListData1(kListType0); }
    // Number of voices in the busy list.
    int countBusy();

private:
    void freeTables();
    // One frame after the queue ran: the plain form, voice by voice.
    void renderFrame(float& fLeft, float& fRight);
    // Frames nStart .. nEnd - 1, in which no command runs, in runs of up to
    // CZorvYP646Voice::kMaxRun: the LFO's values made once for all voices,
    // each voice a run at a time. The same output as renderFrame over them.
    void renderRuns(int nStart, int nEnd, float* ptrLeft, float* ptrRight, bool bAccumulate);
    // After the queue ran at nIndex: the first index at which it may have
    // work again (nFrames when nothing is waiting).
    int nextCommandIndex(int nIndex, int nFrames) const;
    void rebuildLists();
    void takeOutOfNoteList(CZorvNode& node);

    int m_nEngineState;
    int m_nMaxVoices;
    int m_nFilterTableRate;
    NoteRecord* m_ptrNoteTable;
    float* m_ptrLfoTables;
    float* m_ptrWaveForm;
    // The low-pass, level, pitch and sinc tables depend on nothing but the
    // rate or their specification: instances of the process share them
    // read-only (the holds keep them alive; the pointers are their data).
    std::shared_ptr<float> m_LowPassHold;
    std::shared_ptr<float> m_AmplitudeHold;
    std::shared_ptr<float> m_PitchHold;
    std::shared_ptr<SincTables> m_SincHold;
    float* m_ptrLowPassTable;
    float* m_ptrAmplitudeTable;
    float* m_ptrPitchTable;
    float* m_ptrCoefficientTable;
    float* m_ptrSincTable;
    int* m_ptrSincOffsets;
    int m_nSincZeroCrossings;
    int m_nSincOversampling;
    CZorvOscillator m_Lfo;
    int m_bLfoOn;
    // Set when the LFO stops, until one frame has returned the voices to it.
    int m_bLfoStopped;
    int m_nPitchBend;
    int m_nVco1Offset;
    int m_nVco2Offset;
    int m_nBendRange;
    int m_bBendChanged;
    int m_bVco1Changed;
    int m_bVco2Changed;
    double m_fMainVolume;
    CZorvYP646Voice m_Voices[kNumVoices];
    CZorvNode m_Nodes[kNumVoices];
    double* m_ptrModSources;
    CZorvNodeList m_NoteLists[kNumNoteLists];
    CZorvNodeList m_BusyList;
    CZorvNodeList m_FreeList;
};

} // namespace yp646
