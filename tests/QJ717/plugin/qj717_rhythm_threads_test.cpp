// The sampler played in every host rhythm beside savers, a writer and a
// display reader, and beside its editor where the user chooses the part to
// edit: no block silent, no note late (tests/common/hostrhythm.h).
#include "QJ717/qj717editor.h"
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

CZorvQJ717* samplerOf(AEffect* e)
{
    return static_cast<CZorvQJ717*>(static_cast<AudioEffect*>(e->object));
}

// The window opened headless, as a host opens it before it plays.
void openEditor(AEffect* e)
{
    ASSERT_TRUE(samplerOf(e)->getPtrEditor()->open(nullptr));
}

// The part to edit chosen with its spinner, over the parts 1 to 15 and back
// to the one that plays: each choice leaves the last part's patch (stored or
// recalled) and shows the new one's, which plays on unchanged.
void choosePart(AEffect* e, int n)
{
    CZorvQJ717editor* ptrEditor = samplerOf(e)->getPtrEditor();
    CControl* ptrSpinner = ptrEditor->getControl(CZorvQJ717editor::kTagEditTimbre);
    ptrSpinner->setValue((float)(n % 16) / 15.0f);
    ptrEditor->valueChanged(ptrEditor->getFrame()->getContext(), ptrSpinner);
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
        i.openEditor = openEditor;
        i.editorGesture = choosePart;
        return i;
    }();
    return s_Instrument;
}

} // namespace

HOSTRHYTHM_TESTS(QJ717Rhythm, sampler)
HOSTRHYTHM_EDITOR_TESTS(QJ717Rhythm, sampler)
