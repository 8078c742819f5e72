// The drum machine played in every host rhythm beside savers, a writer and a
// display reader, and beside its editor where the user toggles Solo: no
// block silent, no note late (tests/common/hostrhythm.h).
#include "zf838_testutil.h"
#include "ZF838/zf838editor.h"
#include "gui/guitesting.h"
#include "tools/pictures/artwork.h"
#include "tests/common/hostrhythm.h"

#include <gtest/gtest.h>

using namespace zf838;
using namespace zf838test;

namespace {

CZorvZF838editor& editorOf(AEffect* e)
{
    return *static_cast<CZorvZF838*>(static_cast<AudioEffect*>(e->object))->getPtrEditor();
}

// The window opened headless (drawing coded pictures), as a host opens it
// before it plays.
void openEditor(AEffect* e)
{
    zorvpictures::installCodedPictures("zf838");
    ASSERT_TRUE(editorOf(e).open(nullptr));
}

// Two clicks on pad 0's Solo: on, then off. Soloing the pad that plays
// mutes the others and keeps it sounding.
void toggleSolo(AEffect* e, int)
{
    CZorvZF838editor& editor = editorOf(e);
    const CRect& r = editor.getControl(kParamsPerPad * 0 + kSolo)->getSize();
    for (int i = 0; i < 2; i++)
        zorvgui::click(editor.getFrame(), CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
}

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
        i.openEditor = openEditor;
        i.editorGesture = toggleSolo;
        return i;
    }();
    return s_Instrument;
}

} // namespace

HOSTRHYTHM_TESTS(ZF838Rhythm, drums)
HOSTRHYTHM_EDITOR_TESTS(ZF838Rhythm, drums)
