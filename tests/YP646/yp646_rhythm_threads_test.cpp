// The synth played in every host rhythm beside savers, a writer and a
// display reader: no block silent, no note late (tests/common/hostrhythm.h).
#include "YP646/yp646plugin.h"
#include "YP646/yp646parameters.h"
#include "tests/common/hostrhythm.h"

#include <gtest/gtest.h>

namespace {

const hostrhythm::Instrument& synth()
{
    static const hostrhythm::Instrument s_Instrument = [] {
        hostrhythm::Instrument i;
        i.create = yp646::createEffectInstance;
        i.nKey = 60;
        i.nParameter = yp646::kVcfCutoff;
        i.fA = 0.4f;
        i.fB = 0.6f;
        return i;
    }();
    return s_Instrument;
}

} // namespace

HOSTRHYTHM_TESTS(YP646Rhythm, synth)
