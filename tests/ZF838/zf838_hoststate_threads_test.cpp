// The drum machine's saves, program changes and chunk loads in every host
// state, and a new instance's first note beside a saver
// (tests/common/hoststate.h).
#include "zf838_testutil.h"
#include "tests/common/hoststate.h"
#include "tests/common/savereentry.h"
#include "tests/common/writestep.h"

#include <gtest/gtest.h>

using namespace zf838;
using namespace zf838test;

namespace {

// Pad 0 holding a long steady sample.
const std::vector<unsigned char>& kitChunk()
{
    static const std::vector<unsigned char> s_Chunk = [] {
        CMacScriptedServices services;
        TempDir dir;
        Instance inst(services);
        inst.loadPad(0, dir.file("long.wav", makeWav(std::vector<int>(44100 * 4, 12000))), services);
        void* data = nullptr;
        const VstInt32 n = inst.plugin->getChunk(&data, false);
        return std::vector<unsigned char>(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + n);
    }();
    return s_Chunk;
}

AEffect* createDrums(audioMasterCallback host)
{
    AEffect* e = createEffectInstance(host);
    if (e == nullptr)
        return nullptr;
    const std::vector<unsigned char>& chunk = kitChunk();
    hoststate::dispatch(e, effSetChunk, 0, (VstIntPtr)chunk.size(), const_cast<unsigned char*>(chunk.data()));
    return e;
}

const hoststate::Instrument& drums()
{
    static const hoststate::Instrument s_Instrument = [] {
        kitChunk();
        hoststate::Instrument i;
        i.create = createDrums;
        i.bChunks = true;
        i.nKey = 36;
        i.nParameter = kPan;
        i.fA = 0.25f;
        i.fB = 0.75f;
        // Channel volume: the master volume.
        i.nController = 7;
        i.nControllerParameter = kMasterVol;
        return i;
    }();
    return s_Instrument;
}

} // namespace

HOSTSTATE_TESTS(ZF838HostState, drums, 300)
SAVE_REENTRY_TEST(ZF838SaveReentry, drums)
WRITE_STEP_TEST(ZF838WriteStep, drums)
