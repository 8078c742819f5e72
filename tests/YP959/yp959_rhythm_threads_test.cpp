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

TEST(YP959Rhythm, Steady32) { hostrhythm::expectEveryNoteOnTime(bass(), hostrhythm::kRhythms[0]); }
TEST(YP959Rhythm, Steady128) { hostrhythm::expectEveryNoteOnTime(bass(), hostrhythm::kRhythms[1]); }
TEST(YP959Rhythm, Steady512) { hostrhythm::expectEveryNoteOnTime(bass(), hostrhythm::kRhythms[2]); }
TEST(YP959Rhythm, Bursts8x128) { hostrhythm::expectEveryNoteOnTime(bass(), hostrhythm::kRhythms[3]); }
TEST(YP959Rhythm, Bursts4x512) { hostrhythm::expectEveryNoteOnTime(bass(), hostrhythm::kRhythms[4]); }
TEST(YP959Rhythm, Jittered128) { hostrhythm::expectEveryNoteOnTime(bass(), hostrhythm::kRhythms[5]); }
