// The bass synth played in every host rhythm beside savers, a writer and a
// display reader: no block silent, no note late (tests/common/hostrhythm.h).
#include "YP959/yp959plugin.h"
#include "YP959/yp959synth.h"
#include "tests/common/hostrhythm.h"

#include <gtest/gtest.h>

namespace {

const hostrhythm::Instrument& bass()
{
    static const hostrhythm::Instrument s_Instrument = [] {
        hostrhythm::Instrument i;
        i.create = yp959::createEffectInstance;
        i.nKey = 48;
        i.nParameter = yp959::kCutoff;
        i.fA = 0.4f;
        i.fB = 0.6f;
        return i;
    }();
    return s_Instrument;
}

} // namespace

HOSTRHYTHM_TESTS(YP959Rhythm, bass)
