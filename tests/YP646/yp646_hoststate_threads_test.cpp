// The synth, which keeps no chunks, in every host state: a save (none) and a
// program change answer at once, the host reads its write back; a new
// instance's first note beside a saver (tests/common/hoststate.h).
#include "YP646/yp646plugin.h"
#include "YP646/yp646parameters.h"
#include "tests/common/hoststate.h"
#include "tests/common/savereentry.h"
#include "tests/common/writestep.h"

#include <gtest/gtest.h>

namespace {

const hoststate::Instrument& synth()
{
    static const hoststate::Instrument s_Instrument = [] {
        hoststate::Instrument i;
        i.create = yp646::createEffectInstance;
        i.bChunks = false;
        i.nKey = 60;
        i.nParameter = yp646::kVcfCutoff;
        i.fA = 0.25f;
        i.fB = 0.75f;
        i.nController = 1;
        i.nControllerParameter = -1;
        return i;
    }();
    return s_Instrument;
}

} // namespace

HOSTSTATE_TESTS(YP646HostState, synth, 30)
SAVE_REENTRY_TEST(YP646SaveReentry, synth)
WRITE_STEP_TEST(YP646WriteStep, synth)
