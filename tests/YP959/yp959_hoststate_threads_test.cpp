// The bass synth's saves, program changes and chunk loads in every host
// state, and a new instance's first note beside a saver
// (tests/common/hoststate.h).
#include "YP959/yp959plugin.h"
#include "YP959/yp959synth.h"
#include "tests/common/hoststate.h"
#include "tests/common/savereentry.h"
#include "tests/common/writestep.h"

#include <gtest/gtest.h>

namespace {

const hoststate::Instrument& bass()
{
    static const hoststate::Instrument s_Instrument = [] {
        hoststate::Instrument i;
        i.create = yp959::createEffectInstance;
        i.bChunks = true;
        i.nKey = 48;
        i.nParameter = yp959::kCutoff;
        i.fA = 0.25f;
        i.fB = 0.75f;
        // Channel volume, bound to the volume from the start.
        i.nController = 7;
        i.nControllerParameter = yp959::kVolume;
        return i;
    }();
    return s_Instrument;
}

} // namespace

HOSTSTATE_TESTS(YP959HostState, bass, 100)
SAVE_REENTRY_TEST(YP959SaveReentry, bass)
WRITE_STEP_TEST(YP959WriteStep, bass)
