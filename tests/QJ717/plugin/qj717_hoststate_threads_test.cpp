// The sampler's saves, program changes and chunk loads in every host state,
// also while the user chooses parts in its editor, and a new instance's
// first note beside a saver (tests/common/hoststate.h).
#include "QJ717/qj717editor.h"
#include "QJ717/qj717plugin.h"
#include "QJ717/qj717synth.h"
#include "tests/common/hoststate.h"
#include "tests/common/savereentry.h"
#include "tests/common/writestep.h"
#include "qj717hostdriven.h"

#include <gtest/gtest.h>

using namespace qj717;

namespace {

CZorvQJ717* samplerOf(AEffect* e)
{
    return static_cast<CZorvQJ717*>(static_cast<AudioEffect*>(e->object));
}

// The part to edit chosen with its spinner, over every part in turn.
void choosePart(AEffect* e, int n)
{
    CZorvQJ717editor* ptrEditor = samplerOf(e)->getPtrEditor();
    CControl* ptrSpinner = ptrEditor->getControl(CZorvQJ717editor::kTagEditTimbre);
    ptrSpinner->setValue((float)((n + 1) % 16) / 15.0f);
    ptrEditor->valueChanged(ptrEditor->getFrame()->getContext(), ptrSpinner);
}

const hoststate::Instrument& sampler()
{
    static const hoststate::Instrument s_Instrument = [] {
        hoststate::Instrument i;
        i.create = qj717host::newLoopingSampler;
        i.bChunks = true;
        i.nKey = 60;
        i.nParameter = kTimbreParamBase + kTimbrePan;
        i.fA = 0.25f;
        i.fB = 0.75f;
        // Channel volume: part 1's volume.
        i.nController = 7;
        i.nControllerParameter = kTimbreParamBase + kTimbreVolume;
        i.openEditor = [](AEffect* e) { ASSERT_TRUE(samplerOf(e)->getPtrEditor()->open(nullptr)); };
        i.editorGesture = choosePart;
        return i;
    }();
    return s_Instrument;
}

} // namespace

HOSTSTATE_TESTS(QJ717HostState, sampler, 300)
HOSTSTATE_EDITOR_TESTS(QJ717HostStateBesideEditor, sampler)
SAVE_REENTRY_TEST(QJ717SaveReentry, sampler)
WRITE_STEP_TEST(QJ717WriteStep, sampler)
