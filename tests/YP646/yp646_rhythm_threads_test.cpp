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

TEST(YP646Rhythm, Steady32) { hostrhythm::expectEveryNoteOnTime(synth(), hostrhythm::kRhythms[0]); }
TEST(YP646Rhythm, Steady128) { hostrhythm::expectEveryNoteOnTime(synth(), hostrhythm::kRhythms[1]); }
TEST(YP646Rhythm, Steady512) { hostrhythm::expectEveryNoteOnTime(synth(), hostrhythm::kRhythms[2]); }
TEST(YP646Rhythm, Bursts8x128) { hostrhythm::expectEveryNoteOnTime(synth(), hostrhythm::kRhythms[3]); }
TEST(YP646Rhythm, Bursts4x512) { hostrhythm::expectEveryNoteOnTime(synth(), hostrhythm::kRhythms[4]); }
TEST(YP646Rhythm, Jittered128) { hostrhythm::expectEveryNoteOnTime(synth(), hostrhythm::kRhythms[5]); }
