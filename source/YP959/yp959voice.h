// The single voice of the bass synthesizer. Per output sample:
//
//   osc (x2, twice oversampled) -> decimator -> 303 filter -> x amp envelope
//                                               ^ cutoff step from the
//                                                 filter envelope sweep
//
// The oscillator steps twice per output sample with its increment computed
// for the output rate, so a note sounds one octave above the note table,
// which is itself two octaves low: note 69 sounds at 220 Hz.
#pragma once

#include "YP959/yp959decimator.h"
#include "YP959/yp959envelope2.h"
#include "YP959/yp959filter303.h"
#include "YP959/yp959onepolefilter.h"
#include "YP959/yp959osc.h"

#include <cstdint>

class CZorvAudioPluginParameter;

namespace yp959 {

class CZorvZub2Synth;

class CZorvZub2Voice
{
public:
    CZorvZub2Voice();
    virtual ~CZorvZub2Voice() = default;

    // 0, 1 without a filter table for this rate, 51 without an engine.
    virtual int init(int nSampleRate, CZorvZub2Synth* ptrEngine, int nIndex);

    // The longest run renderRun takes: long enough that what each run costs
    // besides its samples stays small, the buffers (some 15 KiB of stack)
    // small enough for any audio thread.
    static constexpr int kMaxRun = 256;

    double generate_voice();
    // Up to kMaxRun samples (n at least 1) of a stretch in which no command
    // runs and the bend did not change, through blocker into ptrOut: the
    // same values as n calls of generate_voice, each passed to
    // blocker.process_filter. Answers how many were rendered: fewer than n
    // when the voice ended (and freed itself) at the last of them.
    int renderRun(double* ptrOut, int n, CZorvOnePoleFilter& blocker);
    int noteOn(int nNote, int nVelocity);
    void noteOff(int nNote);
    void allNotesOff();
    // Both envelopes idle at once, without their release: the next note
    // starts from silence, with no glide from the last.
    void silence();
    void cookParameters(bool bForce);
    bool isBusy() const { return m_AmpEnvelope.queryPhase() != CZorvEnvelope2::kIdle; }
    int queryState() const { return m_AmpEnvelope.queryPhase(); }
    // The amp envelope only (the filter envelope runs its own course).
    void releaseAmp() { m_AmpEnvelope.stop(); }

    // Read-outs for tests and the engine.
    int getCurrentNote() const { return m_nCurrentNote; }
    int getGlideSourceNote() const { return m_nGlideSourceNote; }
    bool isGliding() const { return m_bGliding != 0; }
    double getGlideOffset() const { return m_fGlideOffset; }
    int getGlideCounter() const { return m_nGlideCounter; }
    double getSweep() const { return m_fSweep; }
    int getWaveform() const { return m_nWaveform; }
    int getGlideTime() const { return m_nGlideTime; }
    int getRetrigger() const { return m_nRetrigger; }
    double getAmpLevel() const { return m_fAmpLevel; }
    double getFilterLevel() const { return m_fFilterLevel; }
    int cutoffStep(double fe) const
    {
        // Scaled to the 528 steps of the table, offset by 16 steps.
        return (int)(m_fCutoff * (m_fSweepRest + (m_fSweepPeak - m_fSweepRest) * fe) * 528) + 16;
    }
    const CZorvOscillator& oscillator() const { return m_Oscillator; }
    const CZorv303filter& filter() const { return m_Filter; }
    const CZorvEnvelope2& ampEnvelope() const { return m_AmpEnvelope; }
    const CZorvEnvelope2& filterEnvelope() const { return m_FilterEnvelope; }
    bool isActive() const { return m_bActive != 0; }

private:
    void doPitchMod();
    // The glide's bookkeeping for one oscillator step; true when the pitch
    // must be worked out again.
    bool glideStep();
    // The same on an offset and counter held elsewhere (in registers for a
    // run, written back before a pitch update reads them).
    bool glideStep(double& fOffset, int& nCounter);
    // n oscillator steps into ptrOut within a run (no bend change), gliding
    // or not: the same values as n times doPitchMod and generate_osc.
    void glideRun(double* ptrOut, int n);
    void glide(int nNote);
    // Pitch from fine tune, transposition, glide and bend; band from
    // nBandNote plus the whole semitones of the offset.
    void updatePitch(int nBandNote);
    // The oscillator reads band nBand of the current waveform.
    void setBand(int nBand);
    // The sweep's rest (S) and peak (H) multipliers follow the cutoff and
    // the envelope amount only: computed when either is cooked.
    void updateSweepLevels();

    CZorvAudioPluginParameter** m_ptrParameters;
    const double* m_ptrVolumeTable;
    const double* m_ptrPitchTable;
    const float* m_ptrWeights;
    CZorvOscillator m_Oscillator;
    CZorv303filter m_Filter;
    CZorvEnvelope2 m_AmpEnvelope;
    CZorvEnvelope2 m_FilterEnvelope;
    CZorvDecimator m_Decimator;
    int m_nWaveform;
    int m_nCurrentNote;
    int m_nGlideSourceNote;
    double m_fBaseFrequency;
    int m_nFineTune;
    int m_nTransposition;
    int m_nRetrigger;
    int m_bGliding;
    int m_nGlideTime;
    double m_fGlideOffset;
    int m_nGlideDistance;
    double m_fGlideStep;
    int m_nGlideCounter;
    const float* m_ptrFilterTable;
    double m_fEgMod;
    double m_fCutoff;
    int m_nResonance;
    double m_fSweepRest, m_fSweepPeak;
    int64_t m_nLastNoteTick, m_nPreviousNoteTick;
    double m_fSweep;
    int m_nFilterDecay;
    double m_fAmpLevel;
    double m_fFilterLevel;
    CZorvZub2Synth* m_ptrEngine;
    int m_nIndex;
    int m_nSampleRate;
    int m_bActive;
};

} // namespace yp959
