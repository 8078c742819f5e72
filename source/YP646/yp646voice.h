// One YP646 voice: two oscillators (band-limited saw, pulse, triangle or a
// table sine), two low-pass sections in series on one cutoff, an amplitude
// envelope EG1 and a filter envelope EG2, with the engine's LFO on pitch,
// pulse width and cutoff and velocity on both envelopes.
//
//   VCO1 x level + VCO2 x level --> section 1 (Q fixed) --> section 2 (VCF Res)
//        --> x EG1 --> out;  cutoff of both sections + EG2 x amount + LFO x amount
#pragma once

#include "PluginFramework/zorvaudioplugin.h"
#include "YP646/yp646bloscillators.h"
#include "YP646/yp646envelope.h"
#include "YP646/yp646filter.h"
#include "YP646/yp646splineosc3.h"

namespace yp646 {

class CZorvYP646Synth;

// All sound off fades a sounding voice to silence in this time: short
// enough to count as stopping at once, long enough that the fade's own steps
// stay below what the note itself does from sample to sample.
constexpr double kFadeSeconds = 0.002;

enum eVcoWave
{
    kWaveSaw = 0,
    kWaveSquare = 1,
    kWaveTriangle = 2,
    kWaveSine = 3
};

class CZorvYP646Voice : public CZorvAudioPluginComponent<CZorvYP646Synth>
{
public:
    CZorvYP646Voice();

    // 51 no owner; the engine's sinc (50) and filter table (10) codes; the
    // oscillators', filters' and envelopes' codes.
    int init(int nSampleRate, CZorvYP646Synth* ptrOwner, int nIndex) override;
    int processComponentCommand(const CZorvAudioPluginCommand& command) override;

    // 1 when EG1 runs afterwards.
    int noteOn(int nNote, int nVelocity);
    void noteOff(int nNote);
    // Quiet at once: envelopes idle, filters cleared, no note.
    void silence();
    // Fades the voice out over kFadeSeconds, then silences it and hands it
    // back to the engine; the note it held no longer answers a note-off.
    void fadeOut();
    bool isFading() const { return m_nFadeRemaining > 0; }
    // One frame: the voice as its block diagram reads, stage after stage.
    double generate_voice(int nSampleIndex);
    // The longest run renderRun takes (its scratch lives on the stack).
    static constexpr int kMaxRun = 64;
    // Up to kMaxRun frames (n at least 1) in which no command runs, added
    // into ptrMix: the same values, frame for frame, as n generate_voice
    // calls. ptrLfo holds the run's LFO values, null when the LFO is off;
    // bFirstMoves is the engine's modulationMoves() for the run's first
    // frame (later frames move with the LFO only). Envelopes go a phase at
    // a time, the filters a stretch of one cutoff at a time, and pitch and
    // pulse width are recomputed after the first frame only while the LFO
    // runs. Returns the frames rendered: fewer than n when the voice ended
    // and handed itself back to the engine.
    int renderRun(double* ptrMix, int n, const double* ptrLfo, bool bFirstMoves);
    // One parameter in engine units; the engine-wide ones are ignored.
    void setParameter(int nIndex, double fValue, int nIntValue);
    // The cutoff alone, inline: the one a host automates most, written to
    // every voice at once.
    void setCutoff(int nIntValue)
    {
        m_nCutoffIndex = nIntValue;
        if (m_fFilterEgAmount == 0.0 && m_fFilterLfoAmount == 0.0)
        {
            m_Section1.setCutoff(nIntValue);
            m_Section2.setCutoff(nIntValue);
        }
    }

    void setFreq(double fFrequency1, double fFrequency2);
    void resetOscs();
    void resetOsc1only();
    void resetOsc2only();

    void doEG1Mod();
    void doEG2Mod();
    void doPitchMod();
    void doPulsewidthMod();
    void doVCF1Mod();

    int queryState() const { return m_EG1.queryPhase(); }

    // Read-outs for the engine and tests.
    CZorvEnvelope& getEG1() { return m_EG1; }
    CZorvEnvelope& getEG2() { return m_EG2; }
    CZorvFilter& getSection1() { return m_Section1; }
    CZorvFilter& getSection2() { return m_Section2; }
    CZorvSawOscillator2& getSaw(int nVco) { return m_Saw[nVco]; }
    CZorvSquareOscillator2& getSquare(int nVco) { return m_Square[nVco]; }
    CZorvTriangleOscillator2& getTriangle(int nVco) { return m_Triangle[nVco]; }
    CZorvSplineOscillator3& getSine(int nVco) { return m_Sine[nVco]; }
    int getWave(int nVco) const { return m_nWave[nVco]; }
    double getLevel(int nVco) const { return m_fLevel[nVco]; }
    // The frequency the VCO's current-wave oscillator plays (0 when none).
    double getOscFrequency(int nVco) const;
    int getNote() const { return m_nNote; }
    int isActive() const { return m_bActive; }
    double getVelocity() const { return m_fVelocity; }
    double getNoteFrequency() const { return m_fNoteFrequency; }

private:
    // The laws both forms call: the LFO's pitch term in cents, an
    // oscillator's frequency for its cents, the pulse width under the LFO,
    // the filter's cutoff row, and the gain of an EG1 level.
    // A pitch depth of 1 swings the pitch an octave either way, a pulse-width
    // depth of 1 the width by half; the filter's modulation sum of 1 moves
    // the cutoff kCutoffModRange rows; EG1's level 0..1 reads the gain table
    // over kGainTableScale entries.
    static constexpr double kPitchDepthCents = 1200.0;
    static constexpr double kPwmSwing = 0.5;
    static constexpr int kCutoffModRange = 496;
    static constexpr double kGainTableScale = 4096.0;
    static int lfoCents(double fLfo, double fDepth)
    {
        return fDepth != 0.0 ? (int)(fLfo * fDepth * kPitchDepthCents) : 0;
    }
    double oscFrequency(int nCents) const { return m_fNoteFrequency * pitchRatio(nCents); }
    double modulatedPulseWidth(int nVco, double fLfo) const
    {
        return m_fPulseWidth[nVco] + fLfo * kPwmSwing * m_fPwmDepth[nVco];
    }
    int cutoffRow(double fEG2, double fLfo) const;
    double egGain(double fEG1) const;
    // The velocity scale of an envelope with this velocity amount.
    double velocityScale(double fAmount) const { return m_fVelocity * fAmount + (1.0 - fAmount); }

    // renderRun's oscillator k: frames nFrom .. n - 1 into ptrOut, pitch and
    // pulse width following ptrLfo frame by frame when it is given.
    template <class Generate>
    void oscRun(int k, double* ptrOut, int nFrom, int n, const double* ptrLfo, Generate generate);
    void oscRun(int k, double* ptrOut, int nFrom, int n, const double* ptrLfo);

    // The frequency an oscillator may take: held below the rate's Nyquist
    // limit, so that no pitch setting gives a period of two frames or less.
    double limitFrequency(double f) const;
    double pitchRatio(int nCents) const;
    void setOscFrequency(int nVco, double f);
    void restartOsc(int nVco);
    double generateOsc(int nVco);

    CZorvSawOscillator2 m_Saw[2];
    CZorvSquareOscillator2 m_Square[2];
    CZorvTriangleOscillator2 m_Triangle[2];
    CZorvSplineOscillator3 m_Sine[2];
    CZorvFilter m_Section1;
    CZorvFilter m_Section2;
    CZorvEnvelope m_EG1;
    CZorvEnvelope m_EG2;
    double m_fLevel[2];
    int m_nWave[2];
    double m_fNoteFrequency;
    int m_nNote;
    double m_fPulseWidth[2];
    // The LFO's pitch term (cents) in each oscillator's frequency.
    int m_nPitchMod[2];
    float* m_ptrLowPassTable;
    int m_nCutoffIndex;
    int m_nResonanceIndex;
    double m_fVelocity;
    double m_fPitchDepth[2];
    double m_fPwmDepth[2];
    double m_fFilterLfoAmount;
    double m_fFilterEgAmount;
    double m_fEG1VelocityAmount;
    double m_fEG2VelocityAmount;
    float* m_ptrAmplitudeTable;
    float* m_ptrPitchTable;
    float* m_ptrCoefficientTable;
    double* m_ptrModSources;
    CZorvYP646Synth* m_ptrOwner;
    int m_nVoiceNumber;
    int m_bActive;
    // All sound off: the gain on the output while the fade runs, its step,
    // and the frames left (0: no fade).
    double m_fFadeGain;
    double m_fFadeStep;
    int m_nFadeRemaining;
};

} // namespace yp646
