// What the host and the editor read right after a write, in every host
// state (tests/common/hostwrites.h): a patch selector recalling another
// synth patch into its part.
#include "QJ717/qj717plugin.h"
#include "QJ717/qj717synth.h"
#include "tests/common/hostwrites.h"

using namespace qj717;

namespace {

const hostwrites::Product& sampler()
{
    static const hostwrites::Product s_Product{createEffectInstance, {}};
    return s_Product;
}

// The same at 120 beats a minute: the LFO's rate shown as a division of the
// beat while it is synced.
const hostwrites::Product& samplerWithTempo()
{
    static const hostwrites::Product s_Product{createEffectInstance, {}, hostwrites::tempoHost};
    return s_Product;
}

// Part 1's LFO running and synced: its rate shows a division.
hostwrites::Write lfoSync()
{
    return {"part 1's LFO Sync",
            [](AEffect* e) {
                e->setParameter(e, kFirstSynthParam + kSynthLFOWave, 0.3f);
                e->setParameter(e, kFirstSynthParam + kSynthLFOSync, 0.0f);
                hostwrites::block(e, 32);
            },
            kFirstSynthParam + kSynthLFOSync, 1.0f};
}

// Part 1's selector on synth patch 1, whose filter differs from patch 0's.
hostwrites::Write patchSelector()
{
    return {"part 1's patch selector",
            [](AEffect* e) {
                // Patch 0 edited and kept apart from patch 1: its filter, and
                // every setting but the LFO's sync moved.
                for (int k = 0; k < kNumSynthParams; k++)
                    if (k != kSynthLFOSync)
                        e->setParameter(e, kFirstSynthParam + k, 0.3f);
                e->setParameter(e, kFirstSynthParam + kSynthVCFType, 0.1f);
                e->setParameter(e, kFirstSynthParam + kSynthVCFCut, 0.55f);
                hostwrites::block(e, 32);
            },
            0, 1.0f / 15.0f};
}

} // namespace

HOSTWRITES_DISPLAY_TESTS(QJ717HostWrites, sampler, kTimbreParamBase + kTimbrePan, 0.4f, 0.6f)
HOSTWRITES_OTHERS_TEST(QJ717HostWrites, PatchSelectorPublishedInEveryState, sampler, patchSelector)
HOSTWRITES_OTHERS_TEST(QJ717HostWrites, LfoSyncPublishedInEveryState, samplerWithTempo, lfoSync)

// Every parameter at a known tempo: LFO Sync and the rate it shows depend on it.
TEST(QJ717HostWrites, EveryParameterShowsItsWrittenTextAtOnceAtATempo)
{
    hostwrites::expectWrittenTextsAtOnce(samplerWithTempo(), {0.0f, 0.13f, 0.5f, 0.77f, 1.0f});
}
