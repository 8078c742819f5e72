// QJ717's filter while its rows move (filtermoves.h), against the figures
// of two earlier forms of its carry that scripts/filter_references.sh
// regenerates from their commits into filtermoves_reference.txt, read by
// the case's name: 155216d, which carried the states as they were, and
// a01a27c, which carried them at the row's weight.
// - Where the resonance's controller jumps end to end at a low or middle
//   cutoff, the largest step and the energy above 5 kHz are no more than
//   the better of the two: a band narrowing goes on at its level instead
//   of dropping, and one widening instead of ringing out loud.
// - Where a band-pass or notch's resonance jumps by a square LFO at a low
//   or middle cutoff, no more than the carry that scaled the state at the
//   row's weight.
// - Where only the cutoff moves, no more than the carry that kept the
//   states as they were: a cutoff move rescales nothing.
// (Tolerances: 10 % and a fifth of a held step on the largest step, which
// a move's phase against the note shifts; 1 dB on the energy, or -60 dB,
// about what 16-bit rounding puts above 5 kHz.)
#include "filtermoves.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace
{
struct Reference
{
    int nSteps = 0;
    double fHighDB = 0.0, fStep = 0.0, fPeak = 0.0;
};

std::map<std::string, std::map<std::string, Reference>> references()
{
    // From the source tree (the compiler may shorten __FILE__ to a path
    // that only holds from the tree's top).
    const std::string path = std::string(ZORV_SOURCE_DIR) + "/tests/Blocks/filtermoves_reference.txt";
    std::ifstream in(path);
    std::map<std::string, std::map<std::string, Reference>> m;
    std::string line;
    while (std::getline(in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream s(line);
        std::string commit, name;
        Reference r;
        if (s >> commit >> name >> r.nSteps >> r.fHighDB >> r.fStep >> r.fPeak)
            m[name][commit] = r;
    }
    return m;
}
} // namespace

TEST(FilterMoves, NoWorseThanTheBetterEarlierCarry)
{
    const auto refs = references();
    ASSERT_FALSE(refs.empty()) << "no filtermoves_reference.txt beside the test";
    filtermoves::Bench bench;
    for (const filtermoves::Case& c : filtermoves::cases())
    {
        const bool bCutoffOnly = c.axis == filtermoves::kCutoff;
        const bool bJumps = c.axis == filtermoves::kResonance && c.fCutoff < 0.8;
        const bool bControllers = bJumps && c.how == filtermoves::kControllers;
        const bool bBandSquare =
            bJumps && c.how == filtermoves::kSquare && filtermoves::kTypes[c.nType].nGridB >= 2;
        if (!bCutoffOnly && !bControllers && !bBandSquare)
            continue;
        const std::string name = c.name();
        SCOPED_TRACE(name);
        const auto it = refs.find(name);
        ASSERT_TRUE(it != refs.end());
        ASSERT_EQ(it->second.count("155216d"), 1u);
        ASSERT_EQ(it->second.count("a01a27c"), 1u);
        const Reference& a = it->second.at("155216d");
        const Reference& b = it->second.at("a01a27c");
        filtermoves::Figures held;
        const filtermoves::Figures f = bench.play(c, held);
        const double fStep = f.fStep / held.fStep;
        const double fBoundStep = bCutoffOnly ? a.fStep : bBandSquare ? b.fStep : std::min(a.fStep, b.fStep);
        const double fBoundHigh = bCutoffOnly ? a.fHighDB : bBandSquare ? b.fHighDB : std::min(a.fHighDB, b.fHighDB);
        EXPECT_LE(fStep, 1.1 * fBoundStep + 0.2) << "155216d " << a.fStep << ", a01a27c " << b.fStep;
        EXPECT_LE(f.fHighDB, std::max(fBoundHigh + 1.0, -60.0))
            << "155216d " << a.fHighDB << ", a01a27c " << b.fHighDB;
    }
}
