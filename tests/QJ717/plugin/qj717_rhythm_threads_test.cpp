// The sampler played in every host rhythm beside savers, a writer and a
// display reader, and beside its editor where the user chooses the part to
// edit, and beside that editor as the host starts (a new instance, a restart
// after a stop): no block silent, no note late (tests/common/hostrhythm.h).
#include "QJ717/qj717editor.h"
#include "QJ717/qj717plugin.h"
#include "QJ717/qj717synth.h"
#include "tests/common/hostrhythm.h"
#include "qj717hostdriven.h"

#include <gtest/gtest.h>

using namespace qj717;

namespace {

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
        i.create = qj717host::newLoopingSampler;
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
HOSTRHYTHM_EDITOR_START_TESTS(QJ717Rhythm, sampler, 60, 40)
