// The drum machine played in every host rhythm beside savers, a writer and a
// display reader: no block silent, no note late (tests/common/hostrhythm.h).
#include "zf838_testutil.h"
#include "tests/common/hostrhythm.h"

#include <gtest/gtest.h>

using namespace zf838;
using namespace zf838test;

namespace {

// Pad 0 holding a long steady sample.
const hostrhythm::Instrument& drums()
{
    static const hostrhythm::Instrument s_Instrument = [] {
        CMacScriptedServices services;
        TempDir dir;
        hostrhythm::Instrument i;
        {
            Instance inst(services);
            inst.loadPad(0, dir.file("long.wav", makeWav(std::vector<int>(44100 * 4, 12000))), services);
            void* data = nullptr;
            const VstInt32 n = inst.plugin->getChunk(&data, false);
            i.chunk.assign(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + n);
        }
        i.create = createEffectInstance;
        i.nKey = 36;
        i.nParameter = kPan;
        i.fA = 0.4f;
        i.fB = 0.6f;
        return i;
    }();
    return s_Instrument;
}

} // namespace

HOSTRHYTHM_TESTS(ZF838Rhythm, drums)
