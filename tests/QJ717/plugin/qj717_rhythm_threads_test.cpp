// The sampler played in every host rhythm beside savers, a writer and a
// display reader: no block silent, no note late (tests/common/hostrhythm.h).
#include "QJ717/qj717plugin.h"
#include "QJ717/qj717synth.h"
#include "PluginFramework/SampleManager/zorvsamplemanager.h"
#include "tests/common/hostrhythm.h"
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

const hostrhythm::Instrument& sampler()
{
    static const hostrhythm::Instrument s_Instrument = [] {
        hostrhythm::Instrument i;
        i.create = createSampler;
        i.nKey = 60;
        i.nParameter = kTimbreParamBase + kTimbrePan;
        i.fA = 0.4f;
        i.fB = 0.6f;
        return i;
    }();
    return s_Instrument;
}

} // namespace

HOSTRHYTHM_TESTS(QJ717Rhythm, sampler)
