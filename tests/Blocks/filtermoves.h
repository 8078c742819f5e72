// QJ717's filter heard while its rows move, at the filter alone: a 110 Hz
// sine through every filter type (the voice's sections and grids), the
// cutoff, the resonance or both moving by an LFO (sine, square, triangle at
// 0.5, 5 and 20 Hz), by their controllers jumping end to end every 11 ms,
// or by an envelope sweeping from the top, against the same sine through
// the settings held on the case's path. Only the filter's interface that
// every form of its carry has had is used (a grid set from the lookup
// server, setCoefficients, the steps, process_moving), so that the same
// measure runs on another form of the filter: scripts/filter_references.sh
// builds it against earlier ones for the reference figures the table test
// reads (filtermoves_reference.txt).
#pragma once

#include "Blocks/zorvfilter.h"
#include "PluginFramework/Lookupserver/zorvlookupserver2.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace filtermoves
{
// QJ717's grids (low-pass, high-pass, band-pass, notch), 485 cutoff steps by
// 129 resonance steps.
const int kCutSteps = 485, kQsteps = 129;
const filtertableParameters kGrids[4] = {
    {16.3515978312874, 21096.1636424237, kCutSteps, 0.707106781, 100.0, 3.0, kQsteps},
    {16.3515978312874, 21096.1636424237, kCutSteps, 0.707106781, 100.0, 3.0, kQsteps},
    {16.3515978312874, 10548.08182121185, kCutSteps, 0.707106781, 4.0, 1.9, kQsteps},
    {16.3515978312874, 10548.08182121185, kCutSteps, 0.707106781, 4.0, 1.9, kQsteps},
};
// The voice's types 1 to 10: the grids of its two sections (a, then b) and
// whether a runs; a stays at resonance step 3, b's resonance moves.
struct Type
{
    const char* name;
    int nGridA, nGridB;
    bool bCascade;
};
const Type kTypes[] = {
    {"LP12", 0, 0, false}, {"HP12", 1, 1, false}, {"BP12", 2, 2, false}, {"BR12", 3, 3, false},
    {"LP24", 0, 0, true},  {"HP24", 1, 1, true},  {"BP24", 2, 2, true},  {"BR24", 3, 3, true},
    {"LP+BR", 3, 0, true}, {"LP+HP", 0, 1, true},
};
const int kSectionAResonance = 3;

enum Axis { kCutoff, kResonance, kBoth };
enum How { kSine, kSquare, kTriangle, kControllers, kEnvelopes };
const char* const kAxisNames[] = {"cutoff", "resonance", "both"};
const char* const kHowNames[] = {"sine", "square", "triangle", "jumps", "sweeps"};

struct Case
{
    int nRate;
    int nType;  // in kTypes
    Axis axis;
    How how;
    double fHz;  // an LFO's rate
    double fResonance, fCutoff;  // the held setting, 0 to 1

    std::string name() const
    {
        char s[128];
        std::snprintf(s, sizeof(s), "%d/%s/%s/%s%g/q%g/c%g", nRate, kTypes[nType].name, kAxisNames[axis],
                      kHowNames[how], how <= kTriangle ? fHz : 0.0, fResonance, fCutoff);
        return s;
    }
};

// Every move of every axis for every type at 44.1 kHz, and a third of them at
// 96 kHz, the resonance and cutoff turning through their values from case to
// case so that each meets every type, axis and move; then the moves heard to
// click (the resonance jumping at a low and a middle cutoff in the band
// types, 20 Hz at full resonance in the middle).
inline std::vector<Case> cases()
{
    struct Move { How how; double fHz; };
    const Move moves[] = {{kSine, 0.5},     {kSine, 5.0},     {kSine, 20.0},     {kSquare, 0.5},
                          {kSquare, 5.0},   {kSquare, 20.0},  {kTriangle, 0.5},  {kTriangle, 5.0},
                          {kTriangle, 20.0}, {kControllers, 0}, {kEnvelopes, 0}};
    const double resonances[] = {0.0, 0.5, 0.8, 1.0};
    const double cutoffs[] = {0.2, 0.5, 0.85};
    std::vector<Case> v;
    // (n: the type's number, 1 to 10.)
    for (int nRate : {44100, 96000})
        for (int n = 1; n <= 10; n++)
            for (int a = 0; a < 3; a++)
                for (int m = 0; m < 11; m++)
                {
                    if (nRate == 96000 && (m + n + a) % 3 != 0)
                        continue;
                    v.push_back({nRate, n - 1, (Axis)a, moves[m].how, moves[m].fHz, resonances[(m + n + 2 * a) % 4],
                                 cutoffs[(m + 2 * n + a) % 3]});
                }
    for (int t : {2, 3, 6, 7})
        for (double fCutoff : {0.2, 0.5})
            for (int nRate : {44100, 96000})
                v.push_back({nRate, t, kResonance, kControllers, 0.0, 0.5, fCutoff});
    for (int t : {2, 3, 6, 7})
        v.push_back({44100, t, kCutoff, kSine, 20.0, 1.0, 0.5});
    return v;
}

// What a listener notices: the peak, the largest step from one sample to the
// next, how many steps go beyond a threshold, the energy above 5 kHz (dB).
struct Figures
{
    double fPeak = 0.0, fStep = 0.0;
    int nSteps = 0;
    double fHighDB = -300.0;
};

// Two high-pass sections at 5 kHz (24 dB an octave): what is left of a
// 110 Hz sine there is the clicks.
inline double highEnergy(const std::vector<double>& x, int nRate)
{
    const double w = 2.0 * M_PI * 5000.0 / nRate, c = std::cos(w), alpha = std::sin(w) / std::sqrt(2.0);
    const double a0 = 1.0 + alpha;
    const double b0 = (1.0 + c) / 2.0 / a0, b1 = -(1.0 + c) / a0, a1 = -2.0 * c / a0, a2 = (1.0 - alpha) / a0;
    double z[2][4] = {};
    double e = 0.0;
    for (double v : x)
    {
        for (auto& s : z)
        {
            const double out = b0 * v + b1 * s[0] + b0 * s[1] - a1 * s[2] - a2 * s[3];
            s[1] = s[0];
            s[0] = v;
            s[3] = s[2];
            s[2] = out;
            v = out;
        }
        e += v * v;
    }
    return e;
}

class Bench
{
public:
    ~Bench()
    {
        for (auto& h : m_holds)
            m_server.detach(*h.second);
    }

    // The case's figures, steps counted beyond twice the held settings'
    // largest step; held: those settings' loudest peak and largest step.
    Figures play(const Case& c, Figures& fHeld)
    {
        fHeld = heldOnPath(c);
        return render(c.nRate, c.nType, c.axis, c.how, c.fHz, c.fResonance, c.fCutoff, 2.0 * fHeld.fStep);
    }

private:
    static int steps(double v, int nSteps) { return std::clamp((int)(v * (nSteps - 1) + 0.5), 0, nSteps - 1); }

    const CZorvFilterTableHold& hold(int nRate)
    {
        auto& h = m_holds[nRate];
        if (!h)
        {
            h.reset(new CZorvFilterTableHold);
            // A later rate: init counts a reference, the reset moves it.
            m_server.init(nRate, 0, 0, 4096, 0, 0, nullptr, 0, true, 19200, 4097, 4, kGrids, *h);
            m_server.resetFilterTable(nRate, *h);
        }
        return *h;
    }

    // nFrames of the sine through the type's sections with the steps at each
    // sample from law(k, cutoff, resonance), in blocks of 64 with the moves
    // inside, over nNotes notes (each from a silent filter).
    template <class TLaw>
    Figures run(int nRate, int nType, int nNotes, int nFrames, double fThreshold, TLaw law)
    {
        const Type& t = kTypes[nType];
        const CZorvFilterTableHold& h = hold(nRate);
        Figures f;
        double fEnergy = 0.0;
        std::vector<double> out(nFrames);
        std::vector<int> cut(nFrames), res(nFrames);
        for (int j = 0; j < nNotes; j++)
        {
            for (int k = 0; k < nFrames; k++)
                law(k, cut[k], res[k]);
            CZorvFilter a, b;
            a.setCoefficients(h.getPtrFilterTable(t.nGridA), h.getPtrFilterFrames(t.nGridA));
            b.setCoefficients(h.getPtrFilterTable(t.nGridB), h.getPtrFilterFrames(t.nGridB));
            a.setTableSize(kCutSteps, kQsteps);
            b.setTableSize(kCutSteps, kQsteps);
            a.setResonance(kSectionAResonance);
            a.setCutoff(cut[0]);
            b.setResonance(res[0]);
            b.setCutoff(cut[0]);
            a.flush();
            b.flush();
            for (int k = 0; k < nFrames; k++)
                out[k] = 0.25 * std::sin(2.0 * M_PI * 110.0 * k / nRate);
            for (int k0 = 0; k0 < nFrames; k0 += 64)
            {
                const int nTo = std::min(nFrames, k0 + 64);
                auto next = [&](int k) {
                    for (int m = k + 1; m < nTo; m++)
                        if (cut[m] != cut[m - 1] || res[m] != res[m - 1])
                            return m;
                    return nTo;
                };
                auto moves = [&](int k) {
                    a.setCutoff(cut[k]);
                    b.setCutoff(cut[k]);
                    b.setResonance(res[k]);
                };
                if (k0 > 0)
                    moves(k0);
                if (t.bCascade)
                    CZorvFilter::process_moving<2>(a, b, out.data(), k0, nTo, next, moves);
                else
                    CZorvFilter::process_moving<1>(b, b, out.data(), k0, nTo, next, moves);
            }
            for (int k = 0; k < nFrames; k++)
            {
                f.fPeak = std::max(f.fPeak, std::fabs(out[k]));
                if (k > 0)
                {
                    const double d = std::fabs(out[k] - out[k - 1]);
                    f.fStep = std::max(f.fStep, d);
                    f.nSteps += d > fThreshold ? 1 : 0;
                }
            }
            fEnergy += highEnergy(out, nRate);
        }
        f.fHighDB = 10.0 * std::log10(fEnergy + 1e-30);
        return f;
    }

    Figures held(int nRate, int nType, double fResonance, double fCutoff)
    {
        const int nCut = steps(fCutoff, kCutSteps), nRes = steps(fResonance, kQsteps);
        return run(nRate, nType, 1, nRate * 3 / 20, 1e9, [&](int, int& nC, int& nR) {
            nC = nCut;
            nR = nRes;
        });
    }

    Figures render(int nRate, int nType, Axis axis, How how, double fHz, double fResonance, double fCutoff,
                   double fThreshold)
    {
        const int nCut = steps(fCutoff, kCutSteps), nRes = steps(fResonance, kQsteps);
        const bool bCut = axis != kResonance, bRes = axis != kCutoff;
        if (how == kControllers)
        {
            // Each axis's controller between its ends every 11 ms, the top
            // first.
            const int nJump = nRate / 90;
            return run(nRate, nType, 1, nRate * 3 / 10, fThreshold, [&](int k, int& nC, int& nR) {
                const bool bTop = (k / nJump) % 2 == 0;
                nC = bCut ? (bTop ? kCutSteps - 1 : 0) : nCut;
                nR = bRes ? (bTop ? kQsteps - 1 : 0) : nRes;
            });
        }
        if (how == kEnvelopes)
        {
            // Full depth from the held setting, falling to it over 50 ms;
            // four notes.
            return run(nRate, nType, 4, nRate / 10, fThreshold, [&](int k, int& nC, int& nR) {
                const double e = std::exp(-k / (0.015 * nRate));
                nC = std::min(kCutSteps - 1, nCut + (bCut ? (int)(e * (kCutSteps - 1)) : 0));
                nR = std::min(kQsteps - 1, nRes + (bRes ? (int)(e * (kQsteps - 1)) : 0));
            });
        }
        // The LFO, -1 to 1, at full depth around the held setting; long
        // enough to pass a slow square's first jump.
        const int nFrames = fHz < 1.0 ? nRate * 11 / 10 : nRate * 3 / 10;
        return run(nRate, nType, 1, nFrames, fThreshold, [=](int k, int& nC, int& nR) {
            const double p = std::fmod(fHz * k / nRate, 1.0);
            const double l = how == kSine ? std::sin(2.0 * M_PI * p)
                           : how == kSquare ? (p < 0.5 ? 1.0 : -1.0)
                                            : (p < 0.25 ? 4.0 * p : p < 0.75 ? 2.0 - 4.0 * p : 4.0 * p - 4.0);
            nC = std::clamp(nCut + (bCut ? (int)(l * (kCutSteps - 1)) : 0), 0, kCutSteps - 1);
            nR = std::clamp(nRes + (bRes ? (int)(l * (kQsteps - 1)) : 0), 0, kQsteps - 1);
        });
    }

    // The loudest peak and largest step of the settings held on the path:
    // cutoffs across the range at the case's resonance, resonances across
    // the range at its cutoff, or both.
    Figures heldOnPath(const Case& c)
    {
        const double cutoffs[] = {0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.85, 0.9, 1.0};
        const double resonances[] = {0.0, 0.25, 0.5, 0.8, 1.0};
        Figures f;
        for (double q : resonances)
            for (double k : cutoffs)
            {
                const bool bOn = c.axis == kBoth || (c.axis == kCutoff && q == c.fResonance)
                              || (c.axis == kResonance && k == c.fCutoff);
                if (!bOn)
                    continue;
                Figures& h = m_held[{c.nRate, c.nType, q, k}];
                if (h.fPeak == 0.0)
                    h = held(c.nRate, c.nType, q, k);
                f.fPeak = std::max(f.fPeak, h.fPeak);
                f.fStep = std::max(f.fStep, h.fStep);
            }
        // The case's own setting, held, when it is not among them.
        Figures& h = m_held[{c.nRate, c.nType, c.fResonance, c.fCutoff}];
        if (h.fPeak == 0.0)
            h = held(c.nRate, c.nType, c.fResonance, c.fCutoff);
        f.fPeak = std::max(f.fPeak, h.fPeak);
        f.fStep = std::max(f.fStep, h.fStep);
        return f;
    }

    CZorvLookupServer m_server;
    std::map<int, std::unique_ptr<CZorvFilterTableHold>> m_holds;
    std::map<std::tuple<int, int, double, double>, Figures> m_held;
};

} // namespace filtermoves
