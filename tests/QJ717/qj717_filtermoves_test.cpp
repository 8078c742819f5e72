// The part filter heard while it moves, against the same note under held
// settings: one held 110 Hz sine through every filter type, the cutoff
// moving, the resonance moving, and both together; LFO sine, square and
// triangle at 0.5, 5 and 20 Hz, controller jumps and filter envelope sweeps;
// resonance 0, 0.5, 0.8 and 1.0, the cutoff low, in the middle and high;
// 44.1 and 96 kHz (a table of cases that covers every value of every axis
// rather than their whole product). Against the carry that kept the
// state-variable states as they were at every move (no scale), whose
// figures are the table at the end (kBefore, one line a case in the order
// of the cases), in every case:
// - no more samples stepping beyond twice the held settings' largest step
//   than it (10 % and 2 more: an LFO's phase and a rounding move a count by
//   a few), and no more energy above 5 kHz (each click's) than it plus 3 dB,
//   or than -60 dB, about what 16-bit rounding puts above 5 kHz in such a
//   render;
// - where the resonance jumps (a square LFO, its controller), no louder
//   than twice the loudest held setting on its path (that carry: 30 times,
//   a narrow band's state read by a wide band at its own level);
// - elsewhere no louder than 1.3 times the loudest held setting on its path
//   or than that carry (a notch or high-pass jumping across the range
//   overshoots by itself). A carry that rescales the state when the cutoff
//   moves clicks and rings at twice the held level.
#include "qj717_testutil.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

using namespace qj717test;

namespace
{
// What moves.
enum Axis
{
    kCutoffMoves,
    kResonanceMoves,
    kBothMove,
};
// How it moves: an LFO wave (the LFO Wave parameter's values) at a rate,
// the axes' controllers jumping end to end, or filter envelopes sweeping.
enum How
{
    kSine,
    kSquare,
    kTriangle,
    kControllers,
    kEnvelopes,
};
struct Move
{
    How how;
    double fHz;  // the LFO's rate
};
const Move kMoves[] = {
    {kSine, 0.5},     {kSine, 5.0},     {kSine, 20.0},        {kSquare, 0.5},    {kSquare, 5.0},  {kSquare, 20.0},
    {kTriangle, 0.5}, {kTriangle, 5.0}, {kTriangle, 20.0},    {kControllers, 0}, {kEnvelopes, 0},
};
const int kNumMoves = (int)(sizeof(kMoves) / sizeof(kMoves[0]));
const float kResonances[] = {0.0f, 0.5f, 0.8f, 1.0f};
const float kCutoffs[] = {0.2f, 0.5f, 0.85f};
// The settings held for the reference: cutoffs across the range and every
// cutoff step near the note (110 Hz is step 129 of the low- and high-pass
// grids, 143 of the band grids: a sweep at a resonance of 100 passes a peak
// one step wide there), at every resonance of a path.
std::vector<float> heldCutoffs()
{
    std::vector<float> v = {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.85f, 0.9f, 1.0f};
    for (int nStep = 123; nStep <= 149; nStep++)
        v.push_back((nStep + 0.5f) / 484.0f);
    return v;
}
const float kHeldResonances[] = {0.0f, 0.25f, 0.5f, 0.8f, 1.0f};

struct Case
{
    int nRate;
    int nType;  // 1 to 10
    Axis axis;
    int nMove;  // in kMoves
    float fResonance, fCutoff;
};

// The cases: at 44.1 kHz every move of every axis for every type, at 96 kHz
// four moves of each, the resonance and cutoff turning through their values
// from case to case so that each meets every type, axis and move; then the
// moves that were heard to click (20 Hz at full resonance in the middle,
// and the resonance jumping high at 96 kHz).
std::vector<Case> cases()
{
    std::vector<Case> v;
    for (int nRate : {44100, 96000})
        for (int nType = 1; nType <= 10; nType++)
            for (int a = 0; a < 3; a++)
                for (int m = 0; m < kNumMoves; m++)
                {
                    if (nRate == 96000 && (m + nType + a) % 3 != 0)
                        continue;
                    v.push_back({nRate, nType, (Axis)a, m, kResonances[(m + nType + 2 * a) % 4],
                                 kCutoffs[(m + 2 * nType + a) % 3]});
                }
    for (int nType : {3, 4, 7, 8})
        for (int m : {2, 5})
            v.push_back({44100, nType, kCutoffMoves, m, 1.0f, 0.5f});
    for (int nType : {4, 8})
        v.push_back({96000, nType, kResonanceMoves, 4, 0.5f, 0.85f});
    return v;
}

// What a render gives a listener: its peak, its largest step from one
// sample to the next, how many steps go beyond a threshold, and its energy
// above 5 kHz in dB.
struct Figures
{
    double fPeak = 0.0, fStep = 0.0;
    int nSteps = 0;
    double fHighDB = -300.0;
};

// Two high-pass sections at 5 kHz (Butterworth's 24 dB an octave).
class HighBand
{
public:
    explicit HighBand(int nRate)
    {
        const double w = 2.0 * M_PI * 5000.0 / nRate, c = std::cos(w), alpha = std::sin(w) / std::sqrt(2.0);
        const double a0 = 1.0 + alpha;
        b0 = (1.0 + c) / 2.0 / a0;
        b1 = -(1.0 + c) / a0;
        b2 = b0;
        a1 = -2.0 * c / a0;
        a2 = (1.0 - alpha) / a0;
    }
    // The energy of x above 5 kHz.
    double energy(const std::vector<float>& x, size_t nFrom, size_t nTo)
    {
        double z[2][4] = {};
        double e = 0.0;
        for (size_t i = nFrom; i < nTo; i++)
        {
            double y = x[i];
            for (auto& s : z)
            {
                const double out = b0 * y + b1 * s[0] + b2 * s[1] - a1 * s[2] - a2 * s[3];
                s[1] = s[0];
                s[0] = y;
                s[3] = s[2];
                s[2] = out;
                y = out;
            }
            e += y * y;
        }
        return e;
    }

private:
    double b0, b1, b2, a1, a2;
};

class FilterMoves : public EngineFixture
{
protected:
    void at(int nRate)
    {
        if (nRate == m_nRate && m_bLoaded)
            return;
        resetAt(nRate);
        m_nRate = nRate;
        if (m_bLoaded)
            return;
        m_bLoaded = true;
        // 110 whole cycles: the loop is seamless.
        addZone(0, loadSample(sine(110.0, kRate, kRate), 1, kRate));
    }
    // Every modulation off, the envelopes' filter sweep short, and the VCF
    // type n with a resonance and cutoff.
    void still(int nType, float fResonance, float fCutoff)
    {
        setSynthParam(0, kSynthVCFType, ((float)nType + 0.5f) / 10.0f);
        setSynthParam(0, kSynthVCFQ, fResonance);
        setSynthParam(0, kSynthVCFCut, fCutoff);
        for (int k : {kSynthVCFEG, kSynthVCFLFO, kSynthVCFQEG, kSynthVCFQLFO})
            setSynthParam(0, k, 0.5f);
        setSynthParam(0, kSynthEG2Attk, 0.0f);
        setSynthParam(0, kSynthEG2Decy, 0.05f);
        setSynthParam(0, kSynthEG2Sust, 0.0f);
        setSynthParam(0, kSynthEG2Rels, 0.0f);
    }
    // Key 60 played in nSegments notes of nFrames each (each ended before
    // the next starts; its end is not heard in the figures), with before(j,
    // k) called before each of its blocks (j the note, k the frame): the
    // figures of what the notes played, steps counted beyond fThreshold.
    template <class TBefore>
    Figures play(int nSegments, int nFrames, double fThreshold, TBefore before)
    {
        Figures f;
        HighBand high(m_nRate);
        double fEnergy = 0.0;
        for (int j = 0; j < nSegments; j++)
        {
            clearRecorded();
            midi(0, kNoteOnCommand, 60, 0.0, 100);
            for (int k = 0; k < nFrames; k += kBlock)
            {
                before(j, k);
                render(std::min(kBlock, nFrames - k));
            }
            const std::vector<float>& x = recorded[0];
            for (size_t i = 0; i < x.size(); i++)
            {
                EXPECT_TRUE(std::isfinite(x[i])) << "sample " << i;
                f.fPeak = std::max(f.fPeak, (double)std::fabs(x[i]));
                if (i > 0)
                {
                    const double d = std::fabs((double)x[i] - x[i - 1]);
                    f.fStep = std::max(f.fStep, d);
                    f.nSteps += d > fThreshold ? 1 : 0;
                }
            }
            fEnergy += high.energy(x, 0, x.size());
            synth->panic();
            render(kBlock);
        }
        f.fHighDB = 10.0 * std::log10(fEnergy + 1e-30);
        return f;
    }
    // The held settings' figures (peak, largest step) at the current rate,
    // worked out once a type and rate.
    const std::map<std::pair<float, float>, Figures>& held(int nType)
    {
        auto& m = m_held[std::make_pair(nType, m_nRate)];
        if (!m.empty())
            return m;
        for (float fResonance : kHeldResonances)
            for (float fCutoff : heldCutoffs())
            {
                still(nType, fResonance, fCutoff);
                m[std::make_pair(fResonance, fCutoff)] = play(1, m_nRate * 3 / 20, 1e9, [](int, int) {});
            }
        return m;
    }
    // The loudest peak and largest step of the held settings on a case's
    // path: every cutoff at its resonance, every resonance at its cutoff,
    // or all of them.
    Figures heldOnPath(const Case& c)
    {
        Figures f;
        for (const auto& h : held(c.nType))
        {
            const bool bOn = c.axis == kBothMove || (c.axis == kCutoffMoves && h.first.first == c.fResonance)
                          || (c.axis == kResonanceMoves && h.first.second == c.fCutoff);
            if (!bOn)
                continue;
            f.fPeak = std::max(f.fPeak, h.second.fPeak);
            f.fStep = std::max(f.fStep, h.second.fStep);
        }
        return f;
    }
    // The case played: its modulation set up from still, then the note.
    Figures play(const Case& c, double fThreshold)
    {
        still(c.nType, c.fResonance, c.fCutoff);
        const Move& m = kMoves[c.nMove];
        const bool bCutoff = c.axis != kResonanceMoves, bResonance = c.axis != kCutoffMoves;
        if (m.how == kControllers)
        {
            // Each axis's controller between its ends every 11 ms, inside a
            // block (CC 82 the cutoff, CC 83 the resonance).
            const int nJump = m_nRate / 90;
            int nNext = 0, nJumps = 0;
            return play(1, m_nRate * 3 / 10, fThreshold, [&](int, int k) {
                for (; nNext < k + kBlock; nNext += nJump, nJumps++)
                {
                    const bool bTop = (nJumps & 1) == 0;
                    const int nAt = std::max(0, nNext - k);
                    if (bCutoff)
                        midi(0, kControllerCommand, 82, bTop ? 1.0 : 0.0, bTop ? 127 : 0, nAt);
                    if (bResonance)
                        midi(0, kControllerCommand, 83, bTop ? 1.0 : 0.0, bTop ? 127 : 0, nAt);
                }
            });
        }
        if (m.how == kEnvelopes)
        {
            // Full depth from the held setting, each note one sweep.
            if (bCutoff)
                setSynthParam(0, kSynthVCFEG, 1.0f);
            if (bResonance)
                setSynthParam(0, kSynthVCFQEG, 1.0f);
            return play(4, m_nRate / 10, fThreshold, [](int, int) {});
        }
        const float kWaves[] = {1.0f, 0.5f, 0.75f};  // sine, square, triangle
        setSynthParam(0, kSynthLFOWave, kWaves[m.how]);
        // The rate law's inverse (LFO Freq v gives 19.99 v^4 + 0.01 Hz).
        setSynthParam(0, kSynthLFOFreq, (float)std::pow((m.fHz - 0.01) / 19.99, 0.25));
        if (bCutoff)
            setSynthParam(0, kSynthVCFLFO, 1.0f);
        if (bResonance)
            setSynthParam(0, kSynthVCFQLFO, 1.0f);
        // Past a square's first jump at the slowest rate.
        const int nFrames = m.fHz < 1.0 ? m_nRate * 11 / 10 : m_nRate * 3 / 10;
        return play(1, nFrames, fThreshold, [](int, int) {});
    }

    int m_nRate = kRate;
    bool m_bLoaded = false;
    std::map<std::pair<int, int>, std::map<std::pair<float, float>, Figures>> m_held;
};

// The figures of the carry that kept the states as they were, case by case
// (rendered by this test's cases through a build whose carry scales
// nothing): samples stepping beyond twice the held settings' largest step,
// the energy above 5 kHz in dB, and the peak over the held settings' on the
// case's path.
struct Before
{
    int nSteps;
    double fHighDB;
    double fPeak;
};
extern const Before kBefore[];
extern const size_t kNumBefore;

const char* const kTypeNames[] = {"", "LP12", "HP12", "BP12", "BR12", "LP24", "HP24", "BP24", "BR24", "LP+BR", "LP+HP"};
const char* const kAxisNames[] = {"cutoff", "resonance", "both"};
const char* const kHowNames[] = {"sine", "square", "triangle", "controller jumps", "envelope sweeps"};
} // namespace

TEST_F(FilterMoves, NoLouderAndNoMoreClicksThanHeld)
{
    const std::vector<Case> all = cases();
    ASSERT_EQ(kNumBefore, all.size());
    for (size_t i = 0; i < all.size(); i++)
    {
        const Case& c = all[i];
        const Move& m = kMoves[c.nMove];
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << c.nRate << " Hz, " << kTypeNames[c.nType] << ", "
                                        << kAxisNames[c.axis] << " moving by " << kHowNames[m.how] << " "
                                        << m.fHz << " Hz, resonance " << c.fResonance << ", cutoff " << c.fCutoff);
        at(c.nRate);
        const Figures h = heldOnPath(c);
        ASSERT_GT(h.fPeak, 0.0);
        const Figures f = play(c, 2.0 * h.fStep);
        const Before& b = kBefore[i];
        const double fTimes = f.fPeak / h.fPeak;
        const bool bResonanceJumps = c.axis != kCutoffMoves && (m.how == kSquare || m.how == kControllers);
        EXPECT_LE(fTimes, bResonanceJumps ? 2.0 : std::max(1.3, 1.02 * b.fPeak)) << "times the held " << h.fPeak;
        EXPECT_LE(f.nSteps, b.nSteps + b.nSteps / 10 + 2)
            << "largest step " << f.fStep / h.fStep << " times the held " << h.fStep;
        EXPECT_LE(f.fHighDB, std::max(b.fHighDB + 3.0, -60.0));
    }
}

namespace
{
const Before kBefore[] = {
    {0, -41.7, 0.079},  // 0
    {0, -4.6, 0.148},
    {0, -7.1, 0.030},
    {0, -51.8, 1.000},
    {2, -10.7, 0.080},
    {6, -0.9, 0.034},
    {0, -32.6, 0.025},
    {0, -60.6, 1.004},
    {0, -10.3, 0.149},
    {0, -4.8, 0.033},
    {0, -7.0, 0.062},  // 10
    {0, -73.6, 1.000},
    {0, -83.7, 0.875},
    {0, -33.1, 1.000},
    {0, -88.3, 1.000},
    {0, -71.2, 0.941},
    {0, -23.7, 1.002},
    {0, -66.6, 0.915},
    {0, -79.8, 0.911},
    {0, -33.1, 1.000},
    {0, -73.9, 0.877},  // 20
    {0, -71.0, 1.000},
    {0, -44.3, 0.058},
    {0, -22.8, 0.052},
    {0, 9.6, 0.062},
    {0, -43.0, 0.025},
    {0, -7.7, 0.026},
    {0, -9.4, 0.026},
    {0, -44.8, 0.053},
    {0, -57.5, 0.025},
    {0, 9.1, 0.058},  // 30
    {0, -10.2, 0.027},
    {0, -33.0, 0.025},
    {0, -46.0, 0.239},
    {0, 5.7, 0.084},
    {0, -48.2, 1.369},
    {0, -53.4, 0.130},
    {1, -6.7, 0.055},
    {1, 1.6, 0.057},
    {0, -53.1, 0.430},
    {0, -36.9, 0.253},  // 40
    {75, 10.1, 0.081},
    {0, -4.5, 0.050},
    {0, -50.8, 0.006},
    {0, -48.6, 0.559},
    {0, -31.3, 0.756},
    {0, -36.9, 1.000},
    {0, -32.9, 1.000},
    {3, -11.7, 0.803},
    {10, -20.3, 1.361},
    {0, -35.7, 0.963},  // 50
    {0, -29.4, 0.974},
    {0, -37.6, 0.746},
    {0, -23.3, 1.235},
    {0, -47.4, 1.000},
    {0, -22.8, 0.200},
    {0, 4.3, 0.076},
    {0, -44.2, 0.028},
    {0, -43.4, 0.033},
    {0, -8.0, 0.033},
    {0, -7.5, 0.040},  // 60
    {0, -35.3, 0.025},
    {0, -24.4, 0.047},
    {0, -7.3, 0.044},
    {0, -9.5, 0.048},
    {0, -30.8, 0.001},
    {0, -50.0, 0.949},
    {0, -53.2, 1.015},
    {0, -42.1, 1.017},
    {1, -25.4, 1.083},
    {50, -21.5, 1.151},  // 70
    {18, -12.1, 0.813},
    {0, -55.1, 0.957},
    {0, -47.6, 0.984},
    {0, -42.4, 1.172},
    {51, -10.2, 0.869},
    {0, -51.7, 0.789},
    {0, -28.8, 0.963},
    {0, -41.0, 1.036},
    {149, -20.6, 1.208},
    {8, -19.5, 0.990},  // 80
    {30, -24.7, 1.102},
    {84, 10.1, 7.586},
    {0, -36.1, 0.990},
    {0, -42.7, 0.901},
    {225, -18.5, 1.103},
    {163, 9.0, 5.429},
    {0, -47.5, 1.000},
    {0, -37.7, 0.895},
    {0, -36.4, 0.963},
    {0, -27.1, 1.058},  // 90
    {1, -18.2, 0.952},
    {759, -7.4, 0.946},
    {2108, -0.2, 0.983},
    {0, -46.9, 0.892},
    {34, -25.6, 0.960},
    {0, -21.1, 1.126},
    {61, -11.7, 1.824},
    {0, -25.6, 0.945},
    {0, -56.5, 0.974},
    {0, -49.5, 1.000},  // 100
    {0, -38.1, 0.953},
    {9, -19.5, 0.893},
    {6, -18.8, 1.492},
    {78, -11.2, 1.688},
    {0, -55.0, 1.005},
    {0, -45.9, 0.861},
    {0, -41.0, 1.268},
    {113, -11.4, 1.712},
    {0, -43.8, 0.996},
    {25, -28.2, 0.364},  // 110
    {0, -25.9, 1.000},
    {0, -34.5, 1.000},
    {1, -20.2, 0.978},
    {17, -7.9, 2.391},
    {146, -13.9, 1.000},
    {33, -26.2, 0.999},
    {0, -27.4, 1.000},
    {0, -33.8, 1.000},
    {173, 20.1, 29.602},
    {8, -25.4, 1.000},  // 120
    {0, -47.5, 0.972},
    {0, -41.3, 1.170},
    {144, -19.4, 1.232},
    {1, -18.2, 1.052},
    {720, -7.4, 1.127},
    {2297, -0.2, 1.085},
    {2, -31.9, 0.517},
    {2, -26.6, 1.009},
    {0, -30.4, 1.264},
    {91, -11.7, 1.069},  // 130
    {0, -44.5, 0.855},
    {0, -53.9, 0.413},
    {0, -4.6, 0.111},
    {157, 10.5, 0.097},
    {0, -51.9, 1.000},
    {2, -11.9, 0.113},
    {0, -4.6, 0.048},
    {0, -47.6, 0.068},
    {0, -49.5, 1.006},
    {0, -9.1, 0.245},  // 140
    {4, -5.8, 0.048},
    {0, -35.7, 0.036},
    {0, -35.9, 1.000},
    {0, -73.3, 0.383},
    {0, -79.3, 1.000},
    {0, -35.9, 1.000},
    {0, -94.0, 0.501},
    {0, -61.2, 1.112},
    {0, -43.7, 0.994},
    {0, -69.6, 0.762},  // 150
    {0, -78.9, 1.000},
    {0, -23.5, 1.004},
    {0, -62.3, 0.999},
    {0, -39.4, 0.197},
    {0, -0.1, 0.079},
    {56, 8.1, 0.091},
    {0, -45.4, 0.036},
    {0, -10.1, 0.037},
    {0, -3.3, 0.045},
    {0, -30.6, 0.250},  // 160
    {0, -48.4, 0.036},
    {0, -42.7, 0.037},
    {3, -8.0, 0.041},
    {0, -19.3, 0.037},
    {0, -43.7, 0.266},
    {17, 4.3, 0.100},
    {0, -43.4, 1.304},
    {0, -55.0, 0.160},
    {0, -10.4, 0.068},
    {4, -1.0, 0.067},  // 170
    {0, -52.1, 0.907},
    {0, -39.4, 0.302},
    {0, -14.7, 0.080},
    {3, -1.8, 0.071},
    {0, -41.2, 0.024},
    {0, -52.9, 0.311},
    {0, -53.8, 0.494},
    {64, -24.6, 1.000},
    {0, -51.7, 1.000},
    {0, -55.3, 0.386},  // 180
    {12, -7.2, 1.000},
    {0, -52.8, 0.977},
    {0, -39.4, 0.983},
    {0, -27.2, 0.994},
    {0, -44.4, 0.855},
    {0, -30.2, 0.990},
    {0, -38.4, 0.000},
    {0, 0.1, 0.086},
    {0, -44.2, 0.050},
    {0, -46.2, 0.043},  // 190
    {0, -10.6, 0.045},
    {0, -5.1, 0.048},
    {0, -53.3, 0.000},
    {0, -2.5, 0.104},
    {0, 4.5, 0.055},
    {5, -8.3, 0.051},
    {0, -14.9, 0.034},
    {0, -55.0, 0.287},
    {0, -56.1, 0.789},
    {0, -45.9, 0.767},  // 200
    {0, -54.4, 0.646},
    {10, -18.5, 0.737},
    {30, -11.9, 0.479},
    {0, -55.3, 0.060},
    {0, -59.4, 1.086},
    {0, -42.3, 0.916},
    {70, -9.6, 0.415},
    {16, -40.9, 1.129},
    {46, -29.0, 1.002},
    {0, -34.1, 1.057},  // 210
    {0, -54.7, 1.032},
    {1, -44.6, 0.998},
    {11, -3.4, 5.668},
    {0, -41.7, 1.101},
    {12, -35.4, 0.998},
    {0, -36.2, 1.040},
    {0, -54.9, 1.054},
    {174, 16.8, 18.704},
    {0, -67.0, 1.000},
    {7, -34.2, 0.988},  // 220
    {0, -50.6, 0.941},
    {41, -26.8, 0.852},
    {0, -52.5, 0.328},
    {82, -15.7, 0.493},
    {1734, -4.6, 0.825},
    {0, -40.9, 0.961},
    {0, -34.2, 0.983},
    {0, -24.8, 0.755},
    {66, -10.5, 0.815},
    {0, -45.7, 0.025},  // 230
    {0, -52.9, 1.000},
    {0, -44.7, 1.000},
    {0, -33.8, 0.979},
    {9, -19.6, 0.880},
    {12, -19.2, 1.770},
    {84, -10.9, 1.787},
    {0, -52.1, 1.005},
    {0, -44.8, 0.857},
    {0, -37.4, 1.107},
    {130, -10.9, 1.813},  // 240
    {0, -47.3, 0.997},
    {0, -43.9, 0.991},
    {0, -27.6, 0.891},
    {7, -21.7, 1.000},
    {8, -20.4, 1.000},
    {24, 7.5, 21.007},
    {84, 7.6, 5.681},
    {0, -42.5, 1.000},
    {0, -29.0, 0.971},
    {0, -21.2, 1.000},  // 250
    {235, -10.3, 1.004},
    {40, -26.5, 0.904},
    {0, -38.9, 0.968},
    {0, -32.3, 1.128},
    {0, -28.1, 1.529},
    {1, -18.3, 1.158},
    {770, -6.4, 1.391},
    {1556, -5.7, 1.390},
    {0, -34.2, 0.626},
    {2, -28.6, 0.988},  // 260
    {0, -36.6, 1.490},
    {123, -13.0, 1.108},
    {0, -29.6, 0.411},
    {0, -52.7, 0.502},
    {0, -12.1, 0.229},
    {145, 0.2, 0.159},
    {0, -55.1, 1.000},
    {7, -18.2, 0.336},
    {12, -4.1, 0.144},
    {0, -39.8, 0.263},  // 270
    {0, -57.4, 1.000},
    {0, -24.8, 0.376},
    {19, -5.2, 0.141},
    {0, -21.9, 0.109},
    {0, -81.4, 1.000},
    {0, -59.1, 0.995},
    {0, -59.2, 1.337},
    {0, -71.7, 1.000},
    {0, -33.6, 0.998},
    {0, -83.9, 1.518},  // 280
    {0, -86.2, 0.980},
    {0, -43.9, 0.995},
    {0, -58.6, 1.532},
    {0, -59.1, 1.143},
    {0, -32.3, 0.999},
    {0, -43.0, 0.108},
    {0, -8.5, 0.157},
    {0, -6.0, 0.132},
    {0, -43.5, 0.108},
    {4, -11.6, 0.112},  // 290
    {6, -6.5, 0.124},
    {0, -36.1, 0.108},
    {0, -52.5, 0.108},
    {0, -7.2, 0.140},
    {9, -14.1, 0.112},
    {0, -13.6, 0.113},
    {0, -38.8, 0.001},
    {0, 0.5, 0.109},
    {0, -44.4, 0.399},
    {0, -56.1, 0.050},  // 300
    {0, -10.6, 0.024},
    {0, -1.7, 0.025},
    {0, -61.9, 0.010},
    {0, -44.5, 0.276},
    {0, 2.6, 0.048},
    {0, -8.0, 0.013},
    {8, -39.3, 0.982},
    {0, -41.8, 0.459},
    {0, -42.0, 0.459},
    {0, -36.1, 1.000},  // 310
    {1, -34.3, 1.000},
    {3, -35.5, 0.545},
    {0, -23.8, 1.643},
    {0, -72.0, 0.989},
    {0, -41.6, 0.977},
    {0, -49.7, 0.862},
    {24, -10.4, 0.883},
    {0, -72.0, 1.000},
    {0, -44.1, 0.155},
    {0, -1.9, 0.057},  // 320
    {0, -12.3, 0.020},
    {0, -46.3, 0.006},
    {0, -11.5, 0.006},
    {0, -3.4, 0.012},
    {0, -51.4, 0.014},
    {0, -40.8, 0.018},
    {202, 11.6, 0.074},
    {0, -17.7, 0.012},
    {0, -54.9, 0.000},
    {0, 2.2, 0.033},  // 330
    {230, 7.7, 0.035},
    {0, -7.4, 0.138},
    {0, -75.3, 0.874},
    {0, -61.1, 1.056},
    {0, -70.1, 0.990},
    {0, -66.3, 1.000},
    {0, -41.6, 0.058},
    {0, -38.5, 0.025},
    {0, -41.1, 0.037},
    {0, -6.9, 0.026},  // 340
    {0, 8.1, 0.084},
    {0, -6.4, 0.038},
    {0, -34.1, 0.257},
    {0, -48.3, 0.006},
    {0, -45.5, 0.473},
    {0, -29.8, 1.000},
    {0, -32.5, 0.994},
    {12, -19.4, 1.359},
    {0, -29.4, 0.033},
    {0, 1.2, 0.036},  // 350
    {0, -2.4, 0.044},
    {5, -36.9, 0.949},
    {0, -49.8, 1.770},
    {0, -42.1, 0.957},
    {92, -7.3, 0.869},
    {737, -16.2, 1.191},
    {156, 17.6, 15.213},
    {781, -15.3, 1.088},
    {0, -30.7, 0.870},
    {53, -11.3, 0.585},  // 360
    {126, -21.9, 0.981},
    {196, -22.1, 1.016},
    {168, -20.8, 1.000},
    {57, -10.7, 1.758},
    {107, -24.1, 1.434},
    {125, -24.8, 1.000},
    {6, 5.0, 8.825},
    {226, -22.2, 1.000},
    {292, -21.8, 1.000},
    {0, -45.2, 0.969},  // 370
    {1, -24.3, 1.368},
    {64, -28.8, 0.769},
    {243, -6.4, 1.095},
    {0, -4.2, 0.115},
    {12, -15.1, 0.110},
    {4, -36.1, 1.011},
    {0, -30.1, 0.036},
    {0, -32.7, 1.000},
    {0, -32.7, 1.000},
    {0, -40.5, 0.994},  // 380
    {0, -19.6, 1.007},
    {537, 12.7, 0.088},
    {339, 8.2, 0.045},
    {0, -21.7, 0.036},
    {0, -39.4, 0.269},
    {0, -51.6, 0.178},
    {0, -44.9, 0.909},
    {396, 10.3, 0.067},
    {138, -20.5, 1.000},
    {11, -4.1, 1.005},  // 390
    {14, -23.7, 1.043},
    {0, 6.0, 0.092},
    {1, -8.7, 0.039},
    {0, 3.4, 0.096},
    {0, -8.3, 0.034},
    {36, -29.7, 0.823},
    {40, -12.2, 0.436},
    {66, -23.2, 1.027},
    {80, -31.4, 1.077},
    {16, -8.3, 4.355},  // 400
    {116, -29.7, 1.045},
    {0, -63.3, 1.000},
    {19, -31.3, 0.987},
    {0, -50.3, 0.432},
    {4, -38.3, 0.861},
    {140, -7.5, 0.820},
    {14, -32.5, 1.000},
    {12, -17.2, 1.089},
    {12, -32.4, 0.967},
    {0, -58.7, 1.000},  // 410
    {0, -40.3, 0.988},
    {16, -18.5, 1.000},
    {2, -39.5, 1.000},
    {333, -7.1, 1.008},
    {435, -17.1, 1.381},
    {300, -2.0, 1.680},
    {317, -18.3, 1.611},
    {0, -35.6, 0.521},
    {0, -50.9, 1.007},
    {0, -27.5, 0.267},  // 420
    {1234, 5.0, 0.195},
    {0, -42.8, 1.277},
    {0, -66.3, 1.586},
    {0, -42.2, 1.535},
    {0, -2.6, 0.162},
    {107, -6.3, 0.120},
    {0, -46.0, 0.108},
    {0, -9.4, 0.112},
    {181, -24.2, 0.451},
    {328, 8.0, 0.022},  // 430
    {0, 6.6, 0.047},
    {0, -41.2, 0.903},
    {7, -22.0, 1.738},
    {0, -41.1, 1.000},
    {0, -67.6, 1.000},
    {0, -43.1, 0.093},
    {0, -41.6, 0.008},
    {0, -48.0, 0.010},
    {0, -12.6, 0.012},
    {0, -43.9, 1.055},  // 440
    {59, -11.0, 1.015},
    {0, -43.6, 0.738},
    {67, -11.0, 1.329},
    {0, -45.9, 0.992},
    {20, -14.8, 0.842},
    {0, -37.4, 0.732},
    {71, -10.9, 1.328},
    {30, -18.7, 1.000},
    {30, -20.8, 1.017},
};
const size_t kNumBefore = sizeof(kBefore) / sizeof(kBefore[0]);
} // namespace
