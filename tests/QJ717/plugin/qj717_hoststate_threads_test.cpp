// The sampler's saves, program changes and chunk loads in every host state,
// and a new instance's first note beside a saver (tests/common/hoststate.h).
#include "QJ717/qj717plugin.h"
#include "QJ717/qj717synth.h"
#include "tests/common/hoststate.h"
#include "tests/common/savereentry.h"
#include "tests/common/writestep.h"
#include "qj717hostdriven.h"

#include <gtest/gtest.h>

using namespace qj717;

namespace {

const hoststate::Instrument& sampler()
{
    static const hoststate::Instrument s_Instrument = [] {
        hoststate::Instrument i;
        i.create = qj717host::newLoopingSampler;
        i.bChunks = true;
        i.nKey = 60;
        i.nParameter = kTimbreParamBase + kTimbrePan;
        i.fA = 0.25f;
        i.fB = 0.75f;
        // Channel volume: part 1's volume.
        i.nController = 7;
        i.nControllerParameter = kTimbreParamBase + kTimbreVolume;
        return i;
    }();
    return s_Instrument;
}

} // namespace

HOSTSTATE_TESTS(QJ717HostState, sampler, 300)
SAVE_REENTRY_TEST(QJ717SaveReentry, sampler)
WRITE_STEP_TEST(QJ717WriteStep, sampler)
