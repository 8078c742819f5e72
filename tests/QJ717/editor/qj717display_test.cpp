// The interactive display under scripted keys and mice: page navigation as a
// state table, the Alpha Dial's targets on a 1000-frame WAV loaded through
// the LIST page's dialog, the LIST and EDIT texts, EDIT zoom, pan and loop
// double-click, and the MAP page's zone creation, edge drags, moves,
// clamping, keyboard scrolling and audition.
#include "qj717editor_testutil.h"

#include <cmath>
#include <cstring>

using namespace qjed;
using D = CZorvInteractiveDisplay;

namespace
{
// Maps the enum below to the display's button points. The array order must stay F1, F2, F3, F4, OK
// to match it.
const CPoint& key(int k)
{
    static const CPoint keys[5] = {kF1, kF2, kF3, kF4, kOK};
    return keys[k];
}
enum
{
    F1,
    F2,
    F3,
    F4,
    OK
};

// Window point of note n at velocity v on the MAP page (as drawn now).
CPoint notePoint(Rig& rig, int n, int v)
{
    // The point lands 5 pixels right of the note's x and 199 - v down, so higher velocities are
    // higher up. It depends on the current keyboard scroll, so it must be recomputed after the
    // strip scrolls.
    return Rig::at(rig.display()->noteX(n) + 5, 199 - v);
}

CZorvAudioPluginKeyMap* keyMap0(Rig& rig)
{
    // Key map 0 is read, or created if missing, under the engine lock. The pointer is then used
    // after the lock is released.
    std::lock_guard<CZorvEngineLock> lock(rig.synth()->getEngineMutex());
    CZorvAudioPluginKeyMap* km = rig.sm()->getPtrKeyMap(0);
    return km != nullptr ? km : rig.sm()->createKeyMap(0);
}

// The note range (lo, hi) and velocity range (lv, hv) of a zone. The operators let gtest compare
// and print them.
struct Bounds
{
    int lo, hi, lv, hv;
    bool operator==(const Bounds& o) const { return lo == o.lo && hi == o.hi && lv == o.lv && hv == o.hv; }
};
std::ostream& operator<<(std::ostream& s, const Bounds& b)
{
    return s << b.lo << ".." << b.hi << " x " << b.lv << ".." << b.hv;
}
Bounds bounds(const CZorvAudioPluginKeyZone* z)
{
    return {z->getLowNote(), z->getHighNote(), z->getLowVel(), z->getHighVel()};
}
} // namespace

// ---------------------------------------------------------------------------
// Navigation

TEST(QJ717Display, KeysMoveThroughPagesAsTheTableSays)
{
    Rig rig;
    // A sample is loaded so the pages that act on the current sample have one to act on.
    rig.loadDirect(qj717test::constant(4000, 1000), "one");
    struct Row
    {
        int nPage, nSub, nPrevious, nKey;
        int nPageAfter, nSubAfter, nTarget, nPreviousAfter;
        // Whether the dial control was rewritten by the key. Control 9 is preset to 0.77 before
        // each click as a marker, and any new value counts as rewritten.
        bool bDial;
    };
    // On EDIT's top level F1..F4 enter sub-modes 0..3 with targets 1, 3, 6 and 9. Inside a
    // sub-mode the F keys pick that sub-mode's own targets, and a key with no target there clears
    // it to -1.
    const Row rows[] = {
        {D::kPageMain, -1, 0, F1, D::kPageList, -1, 0, 0, true},
        {D::kPageMain, -1, 0, F2, D::kPageEdit, -1, -1, 0, false},
        {D::kPageMain, -1, 0, F3, D::kPageMap, -1, -1, 0, false},
        {D::kPageList, -1, 0, F2, D::kPageEdit, -1, -1, 1, false},
        {D::kPageList, -1, 0, F3, D::kPageMap, -1, 0, 1, false},
        {D::kPageEdit, -1, 0, F1, D::kPageEdit, 0, 1, 0, true},
        {D::kPageEdit, -1, 0, F2, D::kPageEdit, 1, 3, 0, true},
        {D::kPageEdit, -1, 0, F3, D::kPageEdit, 2, 6, 0, true},
        {D::kPageEdit, -1, 0, F4, D::kPageEdit, 3, 9, 0, true},
        {D::kPageEdit, 0, 0, F1, D::kPageEdit, 0, 1, 0, true},
        {D::kPageEdit, 0, 0, F2, D::kPageEdit, 0, 2, 0, true},
        {D::kPageEdit, 0, 0, F3, D::kPageEdit, 0, -1, 0, false},
        {D::kPageEdit, 0, 0, F4, D::kPageEdit, 0, -1, 0, false},
        {D::kPageEdit, 1, 0, F1, D::kPageEdit, 1, 3, 0, true},
        {D::kPageEdit, 1, 0, F2, D::kPageEdit, 1, 4, 0, true},
        {D::kPageEdit, 1, 0, F3, D::kPageEdit, 1, 5, 0, true},
        {D::kPageEdit, 2, 0, F1, D::kPageEdit, 2, 6, 0, true},
        {D::kPageEdit, 2, 0, F2, D::kPageEdit, 2, 7, 0, true},
        {D::kPageEdit, 2, 0, F3, D::kPageEdit, 2, 8, 0, true},
        {D::kPageEdit, 3, 0, F1, D::kPageEdit, 3, 9, 0, true},
        {D::kPageEdit, 3, 0, F2, D::kPageEdit, 3, 10, 0, true},
        {D::kPageMap, -1, 0, F1, D::kPageMap, -1, 0, 0, true},
        {D::kPageMap, -1, 0, F3, D::kPageMap, 0, 11, 0, true},
        {D::kPageMap, 0, 0, F1, D::kPageMap, 0, 11, 0, true},
        {D::kPageMap, 0, 0, F2, D::kPageMap, 0, 12, 0, true},
        {D::kPageMap, 0, 0, F3, D::kPageMap, 0, 13, 0, true},
        {D::kPageMap, 0, 0, F4, D::kPageMap, 0, 14, 0, true},
        // OK leaves a sub-mode first, then returns to the page it came from.
        {D::kPageEdit, 1, 1, OK, D::kPageEdit, -1, -1, 1, false},
        {D::kPageEdit, -1, 1, OK, D::kPageList, -1, 0, 0, true},
        {D::kPageMap, -1, 0, OK, D::kPageMain, -1, -1, 0, false},
    };
    D* d = rig.display();
    for (const Row& r : rows)
    {
        SCOPED_TRACE("page " + std::to_string(r.nPage) + " sub " + std::to_string(r.nSub) + " key " +
                     std::to_string(r.nKey));
        d->m_nCurrentPage = r.nPage;
        d->m_nSubMode = r.nSub;
        d->m_nPreviousPage = r.nPrevious;
        d->m_nAlphaDialTarget = -1;
        // The editor keeps its own copy of the page. Both are set so each row starts with them in
        // step, and both are checked after.
        rig.ed->m_nDisplayPage = r.nPage;
        rig.control(9)->setValue(0.77f);
        rig.click(key(r.nKey));
        EXPECT_EQ(r.nPageAfter, d->getCurrentPage());
        EXPECT_EQ(r.nPageAfter, rig.ed->m_nDisplayPage);
        EXPECT_EQ(r.nSubAfter, d->m_nSubMode);
        EXPECT_EQ(r.nTarget, d->m_nAlphaDialTarget);
        EXPECT_EQ(r.nPreviousAfter, d->m_nPreviousPage);
        EXPECT_EQ(r.bDial, rig.control(9)->getValue() != 0.77f);
    }
}

TEST(QJ717Display, MainClicksToggleHelpAndTheMixerIgnoresKeysButOK)
{
    Rig rig;
    CDrawLog log;
    rig.frame()->setDrawLog(&log);
    // A click in the middle of MAIN toggles the help text on and then off again.
    EXPECT_EQ(0, rig.display()->m_nHelp);
    rig.click(Rig::at(100, 100));
    EXPECT_EQ(1, rig.display()->m_nHelp);
    EXPECT_TRUE(hasText(log, "The Alpha Dial is used for"));
    rig.click(Rig::at(100, 100));
    EXPECT_EQ(0, rig.display()->m_nHelp);

    rig.click(kF4);
    EXPECT_EQ(D::kPageMixer, rig.display()->getCurrentPage());
    // On the mixer page F1..F4 and a dial change must all leave the page unchanged. Only OK leaves
    // it, back to MAIN.
    for (int k : {F1, F2, F3, F4})
        rig.click(key(k));
    EXPECT_EQ(D::kPageMixer, rig.display()->getCurrentPage());
    rig.control(9)->setValue(0.5f);
    rig.ed->valueChanged(rig.frame()->getContext(), rig.control(9));
    EXPECT_EQ(D::kPageMixer, rig.display()->getCurrentPage());
    rig.click(kOK);
    EXPECT_EQ(D::kPageMain, rig.display()->getCurrentPage());
    // Leaving the mixer must leave the display attached to the frame.
    EXPECT_TRUE(rig.frame()->isChild(rig.display()));
    rig.frame()->setDrawLog(nullptr);
}

TEST(QJ717Display, NoteNames)
{
    // The octave is n/12 - 2 and the name is n%12. For example, 127 gives octave 8 and name index
    // 7, "G8 127". An out-of-range -1 leaves the buffer as it was.
    const std::pair<int, const char*> cases[] = {{0, "C-2 0"},   {11, "B-2 11"},  {60, "C3 60"},
                                                 {61, "C#3 61"}, {127, "G8 127"}, {-1, "unchanged"}};
    for (const auto& c : cases)
    {
        char text[16] = "unchanged";
        D::getNoteName(c.first, text, sizeof(text));
        EXPECT_STREQ(c.second, text) << c.first;
    }
}

// ---------------------------------------------------------------------------
// Alpha Dial

namespace
{
// A 1000-frame WAV chosen in the LIST page's load dialog.
int loadThroughList(Rig& rig, int nFrames, const std::string& name = "dial.wav")
{
    // The path is queued in the scripted services, so the load dialog that F1 opens on LIST
    // returns it without user input. The return value is the slot the display then selects.
    rig.services.pushPath(rig.writeWav(name, qj717test::sine(441.0, 44100, nFrames)));
    rig.toPage(D::kPageList);
    rig.click(kF1);
    return rig.display()->m_nCurrentSample;
}

void resetSample(Rig& rig, int n)
{
    std::lock_guard<CZorvEngineLock> lock(rig.synth()->getEngineMutex());
    CZorvAudioPluginSampleManager* sm = rig.sm();
    const PLAYBACKINFO* pb = sm->getSampleInfo(n);
    sm->setStartOffset(n, 0);
    sm->setEndOffset(n, pb->dwNumSamples - 1);
    sm->setLoopStart(n, 0);
    sm->setLoopEnd(n, pb->dwNumSamples - 1);
    sm->setPlayMode(n, kPlayModeOneShotCut);
    sm->setRootNote(n, 60);
    sm->setFineTune(n, 0);
    sm->setPitchTracking(n, true);
    sm->setVolume(n, 1.0);
    sm->setPan(n, 0.5);
}
} // namespace

TEST(QJ717Display, AlphaDialTargetsOnAThousandFrameSample)
{
    Rig rig;
    int n = loadThroughList(rig, 1000);
    ASSERT_EQ(0, n);
    D* d = rig.display();
    struct Row
    {
        int nTarget;
        float x;
        double fExpected;
    };
    auto field = [&](int nTarget) -> double {
        const PLAYBACKINFO* pb = rig.sm()->getSampleInfo(n);
        switch (nTarget)
        {
        case D::kTargetStart: return pb->dwStartOffset;
        case D::kTargetEnd: return pb->dwEndOffset;
        case D::kTargetLoopStart: return pb->dwLoopStart;
        case D::kTargetLoopEnd: return pb->dwLoopEnd;
        case D::kTargetMode: return (int)pb->playMode;
        case D::kTargetRoot: return pb->nRootNote;
        case D::kTargetFine: return pb->nFineTune;
        case D::kTargetTrack: return pb->bPitchTracking ? 1 : 0;
        case D::kTargetVolume: return pb->fVolume;
        case D::kTargetPan: return pb->fPan;
        }
        return -1;
    };
    // Each target scales x across its own range. Root uses x*127 truncated (0.5 gives 63), fine
    // tune uses -100 + x*200 (0.999 gives 99), mode uses x*4 (0.5 gives 2), and pitch tracking
    // turns on only at x = 1.0.
    const Row rows[] = {
        // Start keeps 255 frames to the end (999): 744 is its last position;
        // a position past the end never wraps into a move.
        {D::kTargetStart, 0.0f, 0}, {D::kTargetStart, 0.5f, 500}, {D::kTargetStart, 0.744f, 744},
        {D::kTargetStart, 0.745f, 0}, {D::kTargetStart, 0.999f, 0}, {D::kTargetStart, 1.0f, 0},
        {D::kTargetEnd, 0.0f, 999}, {D::kTargetEnd, 0.5f, 500}, {D::kTargetEnd, 0.999f, 999},
        {D::kTargetEnd, 1.0f, 999},
        {D::kTargetLoopStart, 0.0f, 0}, {D::kTargetLoopStart, 0.5f, 500}, {D::kTargetLoopStart, 0.999f, 999},
        {D::kTargetLoopStart, 1.0f, 999},
        {D::kTargetLoopEnd, 0.0f, 0}, {D::kTargetLoopEnd, 0.5f, 500}, {D::kTargetLoopEnd, 1.0f, 999},
        {D::kTargetMode, 0.0f, 0}, {D::kTargetMode, 0.5f, 2}, {D::kTargetMode, 0.999f, 3}, {D::kTargetMode, 1.0f, 4},
        {D::kTargetRoot, 0.0f, 0}, {D::kTargetRoot, 0.5f, 63}, {D::kTargetRoot, 0.999f, 126},
        {D::kTargetRoot, 1.0f, 127},
        {D::kTargetFine, 0.0f, -100}, {D::kTargetFine, 0.5f, 0}, {D::kTargetFine, 0.999f, 99},
        {D::kTargetFine, 1.0f, 100},
        {D::kTargetTrack, 0.0f, 0}, {D::kTargetTrack, 0.999f, 0}, {D::kTargetTrack, 1.0f, 1},
        {D::kTargetVolume, 0.0f, 0.0}, {D::kTargetVolume, 0.5f, 0.5}, {D::kTargetVolume, 1.0f, 1.0},
        {D::kTargetPan, 0.0f, 0.0}, {D::kTargetPan, 0.5f, 0.5}, {D::kTargetPan, 1.0f, 1.0},
    };
    // The dial edits sample fields only while the EDIT page is showing.
    rig.toPage(D::kPageEdit);
    for (const Row& r : rows)
    {
        SCOPED_TRACE("target " + std::to_string(r.nTarget) + " x " + std::to_string(r.x));
        resetSample(rig, n);
        d->m_nAlphaDialTarget = r.nTarget;
        rig.control(9)->setValue(r.x);
        rig.ed->valueChanged(rig.frame()->getContext(), rig.control(9));
        EXPECT_NEAR(r.fExpected, field(r.nTarget), 1e-6);
    }
    // The dial shows where each value sits.
    resetSample(rig, n);
    {
        std::lock_guard<CZorvEngineLock> lock(rig.synth()->getEngineMutex());
        rig.sm()->setPlayMode(n, kPlayModeLoopEnd);
        rig.sm()->setFineTune(n, -7);
    }
    // The reverse mapping puts fine tune -7 at (-7 + 100)/200 = 93/200, the mode set just above at
    // 0.75, end 999 at 0.999, tracking on at 1.0, and no target at 0.
    const std::pair<int, float> positions[] = {{D::kTargetMode, 0.75f}, {D::kTargetFine, 93.0f / 200.0f},
                                               {D::kTargetEnd, 0.999f}, {D::kTargetTrack, 1.0f},
                                               {D::kTargetNone, 0.0f}};
    for (const auto& p : positions)
    {
        d->m_nAlphaDialTarget = p.first;
        d->setAlphaDial();
        EXPECT_NEAR(p.second, rig.control(9)->getValue(), 1e-6) << p.first;
    }
}

TEST(QJ717Display, ShortSamplesCannotBeTrimmedAndAnEmptySlotIgnoresTheDial)
{
    Rig rig;
    // A 200-frame sample is shorter than the 255 frames Start keeps to the end, so no dial
    // position may move Start or End.
    int n = loadThroughList(rig, 200);
    D* d = rig.display();
    rig.toPage(D::kPageEdit);
    for (int nTarget : {D::kTargetStart, D::kTargetEnd})
        for (float x : {0.0f, 0.3f, 0.6f, 1.0f})
        {
            d->m_nAlphaDialTarget = nTarget;
            d->valueChanged(x);
            EXPECT_EQ(0u, rig.sm()->getSampleInfo(n)->dwStartOffset);
            EXPECT_EQ(199u, rig.sm()->getSampleInfo(n)->dwEndOffset);
        }
    // Slot 5 holds nothing: every sample target leaves the engine alone.
    d->m_nCurrentSample = 5;
    for (int nTarget = D::kTargetStart; nTarget <= D::kTargetPan; nTarget++)
    {
        d->m_nAlphaDialTarget = nTarget;
        d->valueChanged(0.5f);
        d->setAlphaDial();
        EXPECT_EQ(0.0f, rig.control(9)->getValue());
    }
    // No samples at all: the sample target keeps 0 and the dial shows 0.
    Rig empty;
    // With no samples at all, a full dial turn on LIST keeps the selection at 0.
    empty.toPage(D::kPageList);
    empty.display()->valueChanged(1.0f);
    EXPECT_EQ(0, empty.display()->m_nCurrentSample);
    EXPECT_EQ(0.0f, empty.control(9)->getValue());
}

TEST(QJ717Display, TheListRowFollowsTheDialOneStepAtATime)
{
    Rig rig;
    // Loads 41 samples, slots 0..40.
    for (int i = 0; i <= 40; i++)
        rig.loadDirect(qj717test::constant(100, 300), ("s" + std::to_string(i)).c_str());
    rig.toPage(D::kPageList);
    D* d = rig.display();
    int nLastRow = 0;
    for (int k = 0; k <= 40; k++)
    {
        // Each x is the middle of step k out of 40, so the selection lands exactly on k. For
        // example, k = 20 gives x = 0.5125.
        d->valueChanged(((float)k + 0.5f) / 40.0f);
        EXPECT_EQ(k, d->m_nCurrentSample);
        // Row 11 is the lowest list row. Past it the selection stays on row 11 and the list
        // scrolls instead.
        EXPECT_EQ(std::min(k, 11), d->m_nListRow);
        // The row moves at most one step per dial step, so it never jumps.
        EXPECT_LE(d->m_nListRow - nLastRow, 1);
        nLastRow = d->m_nListRow;
    }
}

// ---------------------------------------------------------------------------
// LIST and EDIT texts

TEST(QJ717Display, ListShowsSlotsNamesAndInfo)
{
    Rig rig;
    CDrawLog log;
    rig.frame()->setDrawLog(&log);
    rig.toPage(D::kPageList);
    log.clear();
    rig.redrawDisplay();
    EXPECT_TRUE(hasText(log, "No Sample"));
    // An empty bank draws six texts: a single "No Sample" row, four key labels and the title.
    EXPECT_EQ(1u + 4 + 1, rig.texts(log).size()); // one row, four labels, the title

    for (const char* s : {"a", "b", "c", "d"})
        rig.loadDirect(qj717test::constant(100, 300), s);
    // A stereo file lists both halves.
    int nStereo = rig.loadDirect(qj717test::constant(100, 600), "st", 2);
    ASSERT_EQ(4, nStereo);
    {
        std::lock_guard<CZorvEngineLock> lock(rig.synth()->getEngineMutex());
        rig.sm()->clearSample(2);
    }
    log.clear();
    rig.redrawDisplay();
    for (const char* s : {"1: a", "2: b", "No Sample", "4: d", "5: st_L", "6: st_R"})
        EXPECT_TRUE(hasText(log, s)) << s;
    // The selection (slot 0) is highlighted, the info boxes show it.
    const CDrawOp* row = findText(log, "1: a");
    ASSERT_NE(nullptr, row);
    EXPECT_TRUE(same(row->colour, 251, 254, 5));
    EXPECT_TRUE(hasText(log, "44100 Hz Mono"));
    EXPECT_TRUE(hasText(log, "300 samples"));
    log.clear();
    // Rows start at y 39 and are 14 pixels apart, and +5 lands inside row 4.
    rig.click(Rig::at(100, 39 + 14 * 4 + 5)); // row 4: the left half of the stereo file
    EXPECT_EQ(4, rig.display()->m_nCurrentSample);
    EXPECT_TRUE(hasText(log, "44100 Hz Stereo"));
    rig.frame()->writePNG(pngPath("list").c_str());
    rig.frame()->setDrawLog(nullptr);
}

TEST(QJ717Display, ListScrollsWithTheSelectionRow)
{
    Rig rig;
    for (int i = 0; i < 30; i++)
        rig.loadDirect(qj717test::constant(100, 300), ("s" + std::to_string(i)).c_str());
    rig.toPage(D::kPageList);
    // Selection 20 on row 11 puts slot 9 on the top row. Labels count from 1, so rows "10: s9"
    // through "21: s20" show and their neighbours do not.
    rig.display()->m_nCurrentSample = 20;
    rig.display()->m_nListRow = 11;
    CDrawLog log;
    rig.frame()->setDrawLog(&log);
    rig.redrawDisplay();
    EXPECT_TRUE(hasText(log, "10: s9"));
    EXPECT_TRUE(hasText(log, "21: s20"));
    EXPECT_FALSE(hasText(log, "9: s8"));
    EXPECT_FALSE(hasText(log, "22: s21"));
    rig.frame()->setDrawLog(nullptr);
}

TEST(QJ717Display, EditShowsValuesInTheirFormats)
{
    Rig rig;
    int n = loadThroughList(rig, 1000);
    {
        std::lock_guard<CZorvEngineLock> lock(rig.synth()->getEngineMutex());
        rig.sm()->setFineTune(n, -7);
    }
    rig.click(kF2);
    CDrawLog log;
    rig.frame()->setDrawLog(&log);
    struct Case
    {
        int nKey;
        std::vector<const char*> texts;
    };
    // Each case enters one sub-mode and checks its texts. Fine tune shows the -7 set above, and
    // F1's case also checks the file name and frame count.
    const Case cases[] = {{F4, {"Volume: 100.00 %", "Pan: +0.00 %", "F1: Vol"}},
                          {F3, {"Root Note: C3 60", "Fine Tune: -7", "Key Track: Yes"}},
                          {F2, {"Loop Start: 0", "Loop End: 999", "Mode: One Shot/End"}},
                          {F1, {"Sample Start: 0", "Sample End: 999", "dial.wav", "1000 samples"}}};
    for (const Case& c : cases)
    {
        log.clear();
        rig.click(key(c.nKey));
        for (const char* t : c.texts)
            EXPECT_TRUE(hasText(log, t)) << t;
        // OK returns to EDIT's top menu, so the next F key enters a sibling sub-mode. F1's case
        // comes last and stays in its sub-mode.
        if (c.nKey != F1)
            rig.click(kOK); // back to EDIT's top menu
    }
    rig.ed->idle();
    rig.frame()->writePNG(pngPath("edit").c_str());
    rig.frame()->setDrawLog(nullptr);
}

// ---------------------------------------------------------------------------
// EDIT mouse

TEST(QJ717Display, EditZoomsPansAndSetsLoopPoints)
{
    Rig rig;
    // 10001 frames give a 10000-frame span. One frame per column over 255 columns caps the zoom at
    // 10000/255 (about 39.2), well before ten doublings.
    int n = loadThroughList(rig, 10001);
    rig.click(kF2);
    D* d = rig.display();
    const CPoint mid = Rig::at(130, 100);
    // Zooming in doubles until one frame per column, then stays there.
    for (int i = 0; i < 10; i++)
        rig.click(mid);
    EXPECT_NEAR(10000.0 / 255.0, d->m_fZoom, 1e-9);
    // Zooming out halves down to 1.
    for (int i = 0; i < 10; i++)
        rig.click(mid, kRButton);
    EXPECT_EQ(1.0, d->m_fZoom);
    rig.click(mid);
    // An Alt-left click zooms out like a right click, from 2 back to 1.
    rig.click(mid, kLButton | kAlt);
    EXPECT_EQ(1.0, d->m_fZoom);
    // Command-click resets the view.
    rig.click(mid);
    zorvgui::commandClick(rig.frame(), mid);
    EXPECT_EQ(1.0, d->m_fZoom);
    EXPECT_EQ(0.5, d->m_fPosition);
    // A drag to the right moves the view toward the start, down to 0.
    d->m_fZoom = 4.0;
    // A 100-pixel drag at zoom 4 moves the view by 100/255/4 of the sample: 0.5 becomes about
    // 0.402.
    zorvgui::drag(rig.frame(), Rig::at(50, 100), Rig::at(150, 100), 10);
    EXPECT_NEAR(0.5 - 100.0 / 255.0 / 4.0, d->m_fPosition, 1e-9);
    EXPECT_EQ(4.0, d->m_fZoom); // a drag never zooms
    for (int i = 0; i < 3; i++)
        zorvgui::drag(rig.frame(), Rig::at(10, 100), Rig::at(250, 100), 10);
    EXPECT_EQ(0.0, d->m_fPosition);
    // A right press never pans: it is a click that zooms out.
    zorvgui::drag(rig.frame(), Rig::at(250, 100), Rig::at(10, 100), 10, kRButton);
    EXPECT_EQ(2.0, d->m_fZoom);

    // A double click with Loop Start as the target sets it to the clicked frame.
    zorvgui::commandClick(rig.frame(), mid);
    rig.click(kF2);            // Loop sub-mode, target Loop Start
    rig.frame()->scriptedInput().pushDoubleClick(true);
    // Column 100 past the view's left edge at x 3, at zoom 1, is frame 100 * 10000/255 truncated,
    // 3921.
    rig.click(Rig::at(3 + 100, 100));
    // At zoom 1 the view covers the 10000 frames at 10000/255 per column.
    EXPECT_EQ((uint32_t)(100 * (10000.0 / 255.0)), rig.sm()->getSampleInfo(n)->dwLoopStart);
    EXPECT_EQ(1.0, d->m_fZoom);
    // With Sample Start as the target a double click zooms instead.
    rig.click(kOK);
    rig.click(kF1);
    rig.frame()->scriptedInput().pushDoubleClick(true);
    // With Sample Start as the target, the double click falls through to an ordinary zoom-in
    // click.
    rig.click(Rig::at(3 + 100, 100));
    EXPECT_EQ(2.0, d->m_fZoom);
}

TEST(QJ717Display, WaveformsOfDegenerateSamplesDrawSafely)
{
    Rig rig;
    int n = loadThroughList(rig, 300);
    rig.click(kF2);
    CDrawLog log;
    rig.frame()->setDrawLog(&log);
    // Start on the end: no frames to show, no division by zero on a click.
    {
        std::lock_guard<CZorvEngineLock> lock(rig.synth()->getEngineMutex());
        // Start is set on the last frame, leaving no frames to show. The click must not produce a
        // NaN position or a zoom below 1.
        rig.sm()->setStartOffset(n, 299);
    }
    rig.click(Rig::at(130, 100));
    EXPECT_FALSE(std::isnan(rig.display()->m_fPosition));
    EXPECT_GE(rig.display()->m_fZoom, 1.0);
    // A loop outside the view draws no marker: the view covers frames 0..254
    // of a 1000-frame sample zoomed in, the loop lies at 900..950.
    int m = loadThroughList(rig, 1000, "b.wav");
    rig.click(kF2);
    {
        std::lock_guard<CZorvEngineLock> lock(rig.synth()->getEngineMutex());
        rig.sm()->setLoopEnd(m, 950);
        rig.sm()->setLoopStart(m, 900);
    }
    // Zoom 999/255 on a 1000-frame sample leaves 255 visible frames, 0..254 at position 0, so the
    // 900..950 loop lies outside.
    rig.display()->m_fZoom = 999.0 / 255.0;
    rig.display()->m_fPosition = 0.0;
    log.clear();
    rig.redrawDisplay();
    int nFullHeight = 0;
    // A loop marker is a vertical line the full waveform height (35 to 175) inside the view's
    // columns. None may be drawn.
    for (const CDrawOp& op : log.of(CDrawOp::kLine))
        if (op.rect.top == 35 && op.rect.bottom == 175 && op.rect.left == op.rect.right && op.rect.left > 3 &&
            op.rect.left < 258)
            nFullHeight++;
    EXPECT_EQ(0, nFullHeight);
    rig.frame()->setDrawLog(nullptr);
}

// ---------------------------------------------------------------------------
// MAP

TEST(QJ717Display, KeyboardGeometryAndNoteHits)
{
    Rig rig;
    D* d = rig.display();
    // The first shown note is the scroll minus 22, so 58 shows note 36. Columns 0..5 hit 36, 6..12
    // hit 37 and 13..17 hit 38.
    d->m_nKeyboardScroll = 36 + 22; // first note 36, a C
    const std::pair<int, int> hits[] = {{0, 36}, {5, 36}, {6, 37}, {12, 37}, {13, 38}, {17, 38}};
    for (const auto& h : hits)
        EXPECT_EQ(h.second, d->getClickedNote(h.first)) << h.first;
    CDrawLog log;
    rig.frame()->setDrawLog(&log);
    rig.toPage(D::kPageMap);
    d->m_nKeyboardScroll = 22;
    rig.redrawDisplay();
    // Octave labels follow getNoteName's numbering: note 0 is labelled -2 and note 60 is labelled
    // 3.
    EXPECT_TRUE(hasText(log, "-2")); // the C of note 0
    d->m_nKeyboardScroll = 60 + 22;
    log.clear();
    rig.redrawDisplay();
    EXPECT_TRUE(hasText(log, "3")); // the C of note 60
    rig.frame()->setDrawLog(nullptr);
}

TEST(QJ717Display, ZonesAreCreatedByDraggingFromAnEmptySpot)
{
    Rig rig;
    rig.toPage(D::kPageMap);
    D* d = rig.display();
    // No sample: a click only clears the selection.
    zorvgui::drag(rig.frame(), notePoint(rig, 50, 100), notePoint(rig, 55, 80), 5);
    EXPECT_EQ(0, keyMap0(rig)->getNumZones());
    EXPECT_EQ(0u, d->m_nKeyZone);
    EXPECT_EQ(-1, d->m_nSubMode);

    rig.loadDirect(qj717test::constant(1000, 500), "s");
    // The drag runs from high velocity down to low, and the zone is still stored as 50..58 by
    // 20..100.
    zorvgui::drag(rig.frame(), notePoint(rig, 50, 100), notePoint(rig, 58, 20), 8);
    ASSERT_EQ(1, keyMap0(rig)->getNumZones());
    EXPECT_EQ((Bounds{50, 58, 20, 100}), bounds(keyMap0(rig)->getRootZone()));
    EXPECT_EQ(CZorvQJ717::zoneToken(keyMap0(rig)->getRootZone()), d->m_nKeyZone);
    // A click on an empty spot drops the selection and makes nothing.
    rig.click(notePoint(rig, 70, 50));
    EXPECT_EQ(1, keyMap0(rig)->getNumZones());
    EXPECT_EQ(0u, d->m_nKeyZone);
    rig.ed->idle();
    rig.frame()->writePNG(pngPath("map").c_str());
}

TEST(QJ717Display, ZoneEdgesResizeAndTheMiddleMoves)
{
    Rig rig;
    int s = rig.loadDirect(qj717test::constant(1000, 500), "s");
    CZorvAudioPluginKeyMap* km = keyMap0(rig);
    CZorvAudioPluginKeyZone* z = km->createZone(s, 50, 56, 20, 100);
    CZorvAudioPluginKeyZone* thin = km->createZone(s, 60, 61, 20, 100);
    rig.toPage(D::kPageMap);
    D* d = rig.display();
    struct Case
    {
        const char* what;
        int nNote, nVel, nToNote, nToVel;
        CZorvAudioPluginKeyZone* zone;
        int nTarget;
        Bounds after;
    };
    // The cases run in order, and each starts from the previous case's bounds. A press on an edge
    // picks that edge's dial target.
    const Case cases[] = {
        {"low edge", 50, 60, 47, 60, z, D::kTargetLowNote, {47, 56, 20, 100}},
        {"high edge", 56, 60, 58, 60, z, D::kTargetHighNote, {47, 58, 20, 100}},
        {"high velocity", 52, 100, 52, 110, z, D::kTargetHighVel, {47, 58, 20, 110}},
        {"low velocity", 52, 20, 52, 10, z, D::kTargetLowVel, {47, 58, 10, 110}},
        // Two notes wide: a press on its low note moves it.
        {"thin moves", 60, 60, 62, 50, thin, D::kTargetSample, {62, 63, 10, 90}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        zorvgui::drag(rig.frame(), notePoint(rig, c.nNote, c.nVel), notePoint(rig, c.nToNote, c.nToVel), 4);
        EXPECT_EQ(CZorvQJ717::zoneToken(c.zone), d->m_nKeyZone);
        EXPECT_EQ(c.nTarget, d->m_nAlphaDialTarget);
        EXPECT_EQ(0, d->m_nSubMode);
        EXPECT_EQ(c.after, bounds(c.zone));
    }
    // The dial's zone targets go through the key map.
    d->m_nKeyZone = CZorvQJ717::zoneToken(z);
    d->m_nAlphaDialTarget = D::kTargetHighVel;
    // Dial 1.0 on High Vel gives 127.
    d->valueChanged(1.0f);
    EXPECT_EQ((Bounds{47, 58, 10, 127}), bounds(z));
    d->m_nAlphaDialTarget = D::kTargetHighNote;
    // High Note at 127 would reach over the thin zone now at 62..63, so the key map refuses it and
    // the bounds stay as they were.
    d->valueChanged(1.0f); // would cover the moved thin zone: refused
    EXPECT_EQ((Bounds{47, 58, 10, 127}), bounds(z));
}

namespace
{
// A drag that wiggles one pixel at x so each step is a move (the strip
// follows only moving mice).
void wiggleDrag(Rig& rig, const CPoint& from, int x, int y, int nSteps)
{
    std::vector<CScriptedInput::Step> steps;
    // Presses at from, then alternates between x and x+1 on row y for nSteps moves, then releases
    // at (x, y).
    steps.push_back({from, kLButton});
    for (int i = 0; i < nSteps; i++)
        steps.push_back({CPoint(x + (i & 1), y), kLButton});
    steps.push_back({CPoint(x, y), 0});
    zorvgui::runScript(rig.frame(), steps);
}
} // namespace

TEST(QJ717Display, MovedZonesKeepTheirSizeClampAtTheEdgesAndScrollTheStrip)
{
    Rig rig;
    int s = rig.loadDirect(qj717test::constant(1000, 500), "s");
    CZorvAudioPluginKeyMap* km = keyMap0(rig);
    CZorvAudioPluginKeyZone* z = km->createZone(s, 60, 70, 20, 100);
    rig.toPage(D::kPageMap);
    D* d = rig.display();
    int nScroll = d->m_nKeyboardScroll;
    wiggleDrag(rig, notePoint(rig, 65, 60), 43 + 256, 20 + 199 - 60, 200);
    // A 10-note zone dragged to the strip's right edge clamps at 117..127 (127 - 10) and pushes
    // the scroll to its maximum.
    EXPECT_EQ((Bounds{117, 127, 20, 100}), bounds(z));
    EXPECT_GT(d->m_nKeyboardScroll, nScroll);
    EXPECT_EQ(D::kMaxKeyboardScroll, d->m_nKeyboardScroll);
    wiggleDrag(rig, notePoint(rig, 122, 60), 43 + 3, 20 + 199 - 60, 300);
    // Dragged back to the left edge, it clamps at 0..10 with the scroll at its minimum.
    EXPECT_EQ((Bounds{0, 10, 20, 100}), bounds(z));
    EXPECT_EQ(D::kMinKeyboardScroll, d->m_nKeyboardScroll);

    // Against a neighbour the zone stops whole: it never shrinks, and a
    // jump past the neighbour never grows it.
    CZorvAudioPluginKeyZone* wall = km->createZone(s, 14, 15, 0, 127);
    ASSERT_NE(nullptr, wall);
    // Moving right toward the wall at 14..15 stops the zone with its high note at 13 or below,
    // still 10 notes wide.
    zorvgui::drag(rig.frame(), notePoint(rig, 5, 60), notePoint(rig, 9, 60), 4);
    EXPECT_EQ(10, z->getHighNote() - z->getLowNote());
    EXPECT_LE(z->getHighNote(), 13);
    // A single step that jumps past the wall must keep both the note span of 10 and the velocity
    // span of 80.
    zorvgui::drag(rig.frame(), notePoint(rig, z->getLowNote() + 1, 60), notePoint(rig, 40, 60), 1);
    EXPECT_EQ(10, z->getHighNote() - z->getLowNote());
    EXPECT_EQ(80, z->getHighVel() - z->getLowVel());
}

TEST(QJ717Display, TheKeyboardStripScrollsWithinItsLimits)
{
    Rig rig;
    rig.toPage(D::kPageMap);
    D* d = rig.display();
    // Dragging empty strip space to the right scrolls down to note 0. Two long drags to the left
    // reach note 84, the highest first note.
    zorvgui::drag(rig.frame(), Rig::at(20, 50), Rig::at(250, 50), 10);
    EXPECT_EQ(0, d->keyboardFirstNote());
    zorvgui::drag(rig.frame(), Rig::at(250, 50), Rig::at(5, 50), 10);
    zorvgui::drag(rig.frame(), Rig::at(250, 50), Rig::at(5, 50), 10);
    EXPECT_EQ(84, d->keyboardFirstNote());
    // A right-button drag does not scroll the strip.
    zorvgui::drag(rig.frame(), Rig::at(20, 50), Rig::at(250, 50), 10, kRButton);
    EXPECT_EQ(84, d->keyboardFirstNote());
    // A command-click restores the default scroll.
    zorvgui::commandClick(rig.frame(), Rig::at(20, 100));
    EXPECT_EQ(D::kDefaultKeyboardScroll, d->m_nKeyboardScroll);
}

TEST(QJ717Display, AuditionPlaysTheSampleOnTheEditTimbresChannel)
{
    Rig rig;
    int s = rig.loadDirect(qj717test::sine(441.0, 44100, 44100), "s");
    {
        std::lock_guard<CZorvEngineLock> lock(rig.synth()->getEngineMutex());
        rig.sm()->setPlayMode(s, kPlayModeOneShotEnd);
    }
    keyMap0(rig)->createZone(s, 0, 127, 0, 127);
    rig.toPage(D::kPageMap);
    int nZones = keyMap0(rig)->getNumZones();
    // A right-button drag auditions notes. It must neither create a zone nor change the full-range
    // zone.
    zorvgui::drag(rig.frame(), notePoint(rig, 55, 100), notePoint(rig, 62, 100), 7, kRButton);
    EXPECT_EQ(nZones, keyMap0(rig)->getNumZones());
    EXPECT_EQ((Bounds{0, 127, 0, 127}), bounds(keyMap0(rig)->getRootZone()));
    // The notes wait in the hand-off; the next block plays them.
    rig.renderBlock();
    EXPECT_GT(qj717test::rms(rig.buffers[0]), 0.001);
    rig.ed->idle();
    // After idle, control 121 reads 0 once the last note-off has been handled.
    EXPECT_EQ(0.0f, rig.control(121)->getValue()); // the last note-off put the lamp out
}

TEST(QJ717Display, ClearingASampleSilencesAndDropsItsZones)
{
    Rig rig;
    int s = rig.loadDirect(qj717test::sine(441.0, 44100, 44100), "s");
    {
        std::lock_guard<CZorvEngineLock> lock(rig.synth()->getEngineMutex());
        // Continuous loop mode keeps the held note sounding, so silence later can only come from
        // the clear.
        rig.sm()->setPlayMode(s, kPlayModeLoopCont);
    }
    keyMap0(rig)->createZone(s, 0, 127, 0, 127);
    rig.ed->keyboardNoteOn(60, 100);
    rig.renderBlock();
    EXPECT_GT(qj717test::rms(rig.buffers[0]), 0.001);
    rig.toPage(D::kPageList);
    // F4 on LIST clears the selected sample. Its info becomes null, its zones leave the key map,
    // and the next block is silent.
    rig.click(kF4);
    EXPECT_EQ(nullptr, rig.sm()->getSampleInfo(s));
    EXPECT_EQ(0, keyMap0(rig)->getNumZones());
    rig.renderBlock();
    EXPECT_EQ(0.0, qj717test::rms(rig.buffers[0]));
}

TEST(QJ717Display, ACancelledLoadChangesNothing)
{
    Rig rig;
    rig.loadDirect(qj717test::constant(100, 300), "a");
    rig.toPage(D::kPageList);
    rig.display()->m_nCurrentSample = 0;
    // The dialog is scripted to cancel, so the selection, slot 1 and the file-operation flag must
    // all stay as they were.
    rig.services.pushCancel();
    rig.click(kF1);
    EXPECT_EQ(0, rig.display()->m_nCurrentSample);
    EXPECT_EQ(nullptr, rig.sm()->getSampleInfo(1));
    EXPECT_EQ(0, rig.ed->m_bFileOperation);
}

// The display's edits reach the engine only as the plug-in's engine actions:
// one that names a slot, key map or zone that is not there (a zone the engine
// dropped since the display read it) changes nothing.
TEST(QJ717Display, EngineActionsOnWhatIsGoneChangeNothing)
{
    Rig rig;
    int s = rig.loadDirect(qj717test::constant(1000, 500), "s");
    CZorvAudioPluginKeyZone* z = keyMap0(rig)->createZone(s, 50, 56, 20, 100);
    const int64_t nZone = (int64_t)CZorvQJ717::zoneToken(z);
    using P = CZorvQJ717;
    struct Case
    {
        const char* what;
        CZorvEngineAction action;
    };
    // Each action names a slot, setting, key map, zone, timbre or action kind that does not exist,
    // or a zone under a key map it does not belong to. Each must return a negative result.
    const Case cases[] = {
        {"empty slot", P::makeAction(P::kSampleSetting, {s + 1, P::kSettingRoot, 10})},
        {"slot past the end", P::makeAction(P::kSampleSetting, {1 << 20, P::kSettingRoot, 10})},
        {"unknown setting", P::makeAction(P::kSampleSetting, {s, 99, 10})},
        {"no such key map", P::makeAction(P::kZoneEdge, {-1, nZone, P::kEdgeLowNote, 10})},
        {"zone of another key map", P::makeAction(P::kDeleteZone, {1, nZone})},
        {"unknown zone", P::makeAction(P::kMoveZone, {0, nZone + 8, 0, 127})},
        {"zone on an empty slot", P::makeAction(P::kCreateZone, {0, s + 1, 70, 80, 0, 127})},
        {"timbre out of range", P::makeAction(P::kRecallPatch, {16, 0})},
        {"unknown action", P::makeAction(99)},
    };
    for (const Case& c : cases)
        EXPECT_LT(rig.plugin->runEngineAction(c.action), 0) << c.what;
    // Reading back shows that no refused action reached the root note or the zone.
    CZorvQJ717::SampleView view;
    ASSERT_TRUE(rig.plugin->readSample(s, view));
    EXPECT_NE(10, view.info.nRootNote);
    std::vector<CZorvQJ717::ZoneView> zones;
    ASSERT_TRUE(rig.plugin->readKeyMap(0, zones));
    ASSERT_EQ(1u, zones.size());
    EXPECT_EQ((Bounds{50, 56, 20, 100}), (Bounds{zones[0].nLowNote, zones[0].nHighNote, zones[0].nLowVel,
                                                 zones[0].nHighVel}));
    // The zone itself takes the same action.
    EXPECT_EQ(0, rig.plugin->runEngineAction(P::makeAction(P::kZoneEdge, {0, nZone, P::kEdgeLowNote, 40})));
    EXPECT_EQ((Bounds{40, 56, 20, 100}), bounds(z));
}
