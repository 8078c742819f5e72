// The sampler's saves, program changes and chunk loads in every host state,
// and a new instance's first note beside a saver (tests/common/hoststate.h).
#include "QJ717/qj717plugin.h"
#include "QJ717/qj717synth.h"
#include "PluginFramework/SampleManager/zorvsamplemanager.h"
#include "tests/common/hoststate.h"
#include "../qj717_testutil.h"

#include <gtest/gtest.h>

using namespace qj717;

namespace {

// A new instance playing a looping sine over the whole keyboard of key map
// 0, released at once.
AEffect* createSampler(audioMasterCallback host)
{
    AEffect* e = createEffectInstance(host);
    if (e == nullptr)
        return nullptr;
    auto* plugin = static_cast<CZorvQJ717*>(static_cast<AudioEffect*>(e->object));
    {
        std::lock_guard<CZorvEngineLock> lock(plugin->getPtrSynth()->getEngineMutex());
        CZorvAudioPluginSampleManager* sm = plugin->getPtrSynth()->getSampleManager();
        static const std::vector<unsigned char> s_Wav =
            qj717test::makeWav(qj717test::sine(441.0, 44100, 8000), 1, 44100);
        int id = -1;
        EXPECT_EQ(0, sm->load(id, s_Wav.data(), s_Wav.size(), "sample", kAudioFileFormatWAV));
        sm->setPlayMode(id, kPlayModeLoopCont);
        sm->createKeyMap(0)->createZone(id, 0, 127, 0, 127);
    }
    e->setParameter(e, kFirstSynthParam + kSynthEG1Rels, 0.0f);
    return e;
}

const hoststate::Instrument& sampler()
{
    static const hoststate::Instrument s_Instrument = [] {
        hoststate::Instrument i;
        i.create = createSampler;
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
