// The display's core (construction, drawing frame, navigation, Alpha Dial,
// note names) and its MAIN, LIST and EDIT pages. The MAP page is in
// zorvdisplaymap.cpp.
#include "QJ717/zorvdisplay.h"

#include "PluginFramework/PatchMemory/zorvparameter.h"
#include "PluginFramework/SampleManager/zorvkeymap.h"
#include "PluginFramework/SampleManager/zorvkeyzone.h"
#include "PluginFramework/SampleManager/zorvsamplemanager.h"
#include "PluginFramework/zorvassert.h"
#include "QJ717/QJ717.h"
#include "QJ717/QJ717editor.h"
#include "QJ717/QJ717synth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qj717 {

namespace
{
const char* const kPlayModeText[kNumPlayModes] = {"Mode: One Shot/Cut", "Mode: One Shot/End", "Mode: Loop/Cut",
                                                  "Mode: Loop/End", "Mode: Loop/Cont"};

// Holds x to 0..1 but lets NaN through, because both comparisons fail for it, so callers such as
// valueChanged turn NaN into 0 first.
double clamp01(double x)
{
    return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
}
} // namespace

// Starts on MAIN with the view unzoomed and centred (zoom 1, position 0.5). The sub-mode starts at
// 0, not -1, and enterPage replaces it on the first page change. m_ptrEffect is null when no
// editor is given; every other method dereferences m_ptrEditor without a check.
CZorvInteractiveDisplay::CZorvInteractiveDisplay(const CRect& size, CControlListener* listener, long tag,
                                                 CBitmap* background, CBitmap* keyboard, CColor& fill, CColor& text,
                                                 CColor& highlight, CColor& zone, CColor& selectedZone,
                                                 CZorvQJ717editor* editor)
    : CControl(size, listener, tag, background), m_nHelp(0), m_nCurrentPage(kPageMain), m_nSubMode(0),
      m_nPreviousPage(kPageMain), m_nAlphaDialTarget(kTargetSample), m_nCurrentKeyMap(0), m_nCurrentSample(0),
      m_nListRow(0), m_fZoom(1.0), m_fPosition(0.5), m_nKeyboardScroll(kDefaultKeyboardScroll),
      m_nKeyLeft{0, 7, 12, 18, 23, 29, 36, 41, 48, 53, 59, 64}, m_ptrKeyMap(nullptr), m_ptrKeyZone(nullptr),
      m_rectF1(3, 3, 103, 15), m_rectF2(3, 17, 103, 29), m_rectF3(84, 3, 204, 15), m_rectF4(84, 17, 204, 29),
      m_rectTitle(198, 3, 258, 29), m_rectInfoName(3, 217, 258, 229), m_rectInfoRate(3, 231, 128, 243),
      m_rectInfoLength(131, 231, 259, 243), m_rectWave(3, 35, 258, 175), m_rectValue1(3, 177, 129, 189),
      m_rectValue2(131, 177, 259, 189), m_rectValue3(3, 191, 129, 203), m_rectValue4(131, 191, 259, 203),
      m_rectEditName(3, 217, 258, 229), m_rectEditRate(3, 231, 129, 243), m_rectEditLength(131, 231, 258, 243),
      m_rectZones(3, 72, 258, 199), m_rectLowNote(3, 201, 129, 213), m_rectHighNote(131, 201, 258, 213),
      m_rectLowVel(3, 215, 129, 227), m_rectHighVel(131, 215, 258, 227), m_rectMapSample(3, 229, 258, 241),
      m_rectKeyboard(3, 35, 258, 71), m_ptrEditor(editor), m_ptrEffect(editor != nullptr ? editor->getEffect() : nullptr),
      m_ptrKeyboard(keyboard), m_colFill(fill), m_colText(text), m_colHighlight(highlight), m_colZone(zone),
      m_colSelectedZone(selectedZone)
{
    // List rows sit 14 pixels apart and are 12 tall, starting at y 39: row 0 spans 39..51 and row
    // 2 spans 67..79.
    for (int i = 0; i < kListRows; i++)
        m_rectListRows[i] = CRect(3, 39 + 14 * i, 259, 51 + 14 * i);
}

CZorvInteractiveDisplay::~CZorvInteractiveDisplay() = default;

// ---------------------------------------------------------------------------
// Engine state

int CZorvInteractiveDisplay::lastLoadedSample() const
{
    // The highest slot below min(kNumSlots, number of samples) that holds sample info is the last
    // loaded one. The loop stops before slot 0, so 0 is returned when nothing is loaded or only
    // slot 0 is. With samples in slots 0 and 3, the result is 3. The list and the sample dial both
    // range over 0..this value.
    CZorvAudioPluginSampleManager* sm = m_ptrEditor->getSampleManager();
    int nSlots = std::min(kNumSlots, sm->getNumSamples());
    for (int i = nSlots - 1; i > 0; i--)
        if (sm->getSampleInfo(i) != nullptr)
            return i;
    return 0;
}

void CZorvInteractiveDisplay::revalidate()
{
    // The engine may have replaced the key maps (a bank or chunk load) since
    // the last call: take the key map afresh and keep the selection only
    // while it is still one of its zones.
    CZorvAudioPluginSampleManager* sm = m_ptrEditor->getSampleManager();
    m_ptrKeyMap = sm->getPtrKeyMap(m_nCurrentKeyMap);
    if (m_ptrKeyZone == nullptr)
        return;
    // Walks the new key map's zone list from its root. With no key map the loop never runs and the
    // selection is dropped.
    for (CZorvAudioPluginKeyZone* z = m_ptrKeyMap != nullptr ? m_ptrKeyMap->getRootZone() : nullptr; z != nullptr;
         z = z->getNextZone())
        if (z == m_ptrKeyZone)
            return;
    m_ptrKeyZone = nullptr;
}

const PLAYBACKINFO* CZorvInteractiveDisplay::currentInfo() const
{
    // Null for an index outside the sample manager's range. getSampleInfo can also return null for
    // an empty slot, which lastLoadedSample relies on.
    if (m_nCurrentSample < 0 || m_nCurrentSample >= m_ptrEditor->getSampleManager()->getNumSamples())
        return nullptr;
    return m_ptrEditor->getSampleManager()->getSampleInfo(m_nCurrentSample);
}

// ---------------------------------------------------------------------------
// Pages and navigation

void CZorvInteractiveDisplay::enterPage(int nPage)
{
    // The previous page is remembered only on a real change, so re-entering the current page does
    // not make OK return to itself. Sub-mode -1 means no function group is chosen, so EDIT and MAP
    // show their top-level labels.
    if (nPage != m_nCurrentPage)
        m_nPreviousPage = m_nCurrentPage;
    m_nCurrentPage = nPage;
    m_nSubMode = -1;
}

void CZorvInteractiveDisplay::setCurrentPage(int nPage)
{
    // Resets all navigation state, not just the page. OK from here goes to MAIN, and only LIST
    // starts with the dial on the sample list, moved to the current sample.
    m_nCurrentPage = nPage;
    m_nSubMode = -1;
    m_nListRow = 0;
    m_fZoom = 1.0;
    m_fPosition = 0.5;
    m_nPreviousPage = kPageMain;
    m_nCurrentSample = 0;
    if (nPage == kPageList)
    {
        m_nAlphaDialTarget = kTargetSample;
        setAlphaDial();
    }
    else
        m_nAlphaDialTarget = kTargetNone;
}

void CZorvInteractiveDisplay::setCurrentKeyMap(int nKeyMap)
{
    // The key map and zone pointers are swapped under the engine's lock. The old zone belongs to
    // the old map, so it is dropped.
    ZORV_ASSERT(nKeyMap>=0 && nKeyMap<m_ptrEditor->getSampleManager()->getNumKeyMaps());
    auto lock = m_ptrEditor->lockEngine();
    m_nCurrentKeyMap = nKeyMap;
    m_ptrKeyMap = m_ptrEditor->getSampleManager()->getPtrKeyMap(nKeyMap);
    m_ptrKeyZone = nullptr;
}

void CZorvInteractiveDisplay::setCurrentSample(int nSample)
{
    m_nCurrentSample = nSample;
    // Puts the selected sample at its own row when it fits in the window. Sample 2 shows at row 2,
    // and any sample past kListRows - 1 shows on the last row.
    m_nListRow = std::clamp(nSample, 0, kListRows - 1);
}

void CZorvInteractiveDisplay::targetWithDial(int nTarget)
{
    // Setting the target and then moving the dial to that target's current value means the next
    // turn starts from the present value rather than jumping.
    m_nAlphaDialTarget = nTarget;
    setAlphaDial();
}

void CZorvInteractiveDisplay::button1clicked()
{
    switch (m_nCurrentPage)
    {
    case kPageMain:
        enterPage(kPageList);
        targetWithDial(kTargetSample);
        break;
    case kPageList:
        loadSample();
        break;
    case kPageEdit:
    {
        // Indexed by sub-mode 0..3 (trim, loop, tune, vol/pan): F1 edits each group's first entry.
        // Choosing F1 with no group open enters group 0.
        static const int kTargets[4] = {kTargetStart, kTargetLoopStart, kTargetRoot, kTargetVolume};
        if (m_nSubMode == -1)
            m_nSubMode = 0;
        targetWithDial(kTargets[m_nSubMode]);
        break;
    }
    case kPageMap:
        // At MAP's top level F1 targets the sample; inside zone editing it targets the low note.
        targetWithDial(m_nSubMode == -1 ? kTargetSample : kTargetLowNote);
        break;
    default:
        break;
    }
}

void CZorvInteractiveDisplay::button2clicked()
{
    switch (m_nCurrentPage)
    {
    case kPageMain:
    case kPageList:
        enterPage(kPageEdit);
        m_nAlphaDialTarget = kTargetNone;
        m_fZoom = 1.0;
        m_fPosition = 0.5;
        break;
    case kPageEdit:
    {
        // F2's entry for each group. With no group open F2 enters the loop group but targets loop
        // start, not loop end, so the second F2 press picks loop end.
        static const int kTargets[4] = {kTargetEnd, kTargetLoopEnd, kTargetFine, kTargetPan};
        if (m_nSubMode == -1)
        {
            m_nSubMode = 1;
            targetWithDial(kTargetLoopStart);
        }
        else
            targetWithDial(kTargets[m_nSubMode]);
        break;
    }
    case kPageMap:
        // At MAP's top level F2 deletes the selected zone rather than targeting a bound.
        if (m_nSubMode == -1)
            deleteSelectedZone();
        else
            targetWithDial(kTargetHighNote);
        break;
    default:
        break;
    }
}

void CZorvInteractiveDisplay::button3clicked()
{
    switch (m_nCurrentPage)
    {
    case kPageMain:
        enterPage(kPageMap);
        m_nAlphaDialTarget = kTargetNone;
        break;
    case kPageList:
        enterPage(kPageMap);
        m_nAlphaDialTarget = kTargetSample;
        break;
    case kPageEdit:
        // F3 enters the tune group from the top level. Inside it, F3 picks play mode in the loop
        // group and key tracking in the tune group; in the trim and vol/pan groups it does
        // nothing.
        if (m_nSubMode == -1)
        {
            m_nSubMode = 2;
            targetWithDial(kTargetRoot);
        }
        else if (m_nSubMode == 1)
            targetWithDial(kTargetMode);
        else if (m_nSubMode == 2)
            targetWithDial(kTargetTrack);
        break;
    case kPageMap:
        if (m_nSubMode == -1)
        {
            m_nSubMode = 0;
            targetWithDial(kTargetLowNote);
        }
        else
            targetWithDial(kTargetLowVel);
        break;
    default:
        break;
    }
}

void CZorvInteractiveDisplay::button4clicked()
{
    switch (m_nCurrentPage)
    {
    case kPageMain:
        // The mixer is its own page: draw records nothing for it and mouse ignores it, while the
        // editor shows the mixer view.
        enterPage(kPageMixer);
        m_nAlphaDialTarget = kTargetNone;
        m_ptrEditor->showMixer();
        break;
    case kPageList:
        clearSample();
        m_nAlphaDialTarget = kTargetSample;
        break;
    case kPageEdit:
        // F4 only enters the vol/pan group from the top level. Once a group is open it has no
        // entry in EDIT, and in MAP it acts only in zone editing (sub-mode 0).
        if (m_nSubMode == -1)
        {
            m_nSubMode = 3;
            targetWithDial(kTargetVolume);
        }
        break;
    case kPageMap:
        if (m_nSubMode == 0)
            targetWithDial(kTargetHighVel);
        break;
    default:
        break;
    }
}

void CZorvInteractiveDisplay::okclicked()
{
    // OK leaves the mixer first, then an open function group, then the page itself. The previous
    // page is reset to MAIN each time. For example, after MAIN → LIST → EDIT, OK returns to LIST
    // and a second OK returns to MAIN.
    if (m_nCurrentPage == kPageMixer)
    {
        m_ptrEditor->hideMixer();
        m_nCurrentPage = m_nPreviousPage;
        m_nPreviousPage = kPageMain;
        return;
    }
    if (m_nSubMode != -1)
    {
        m_nSubMode = -1;
        m_nAlphaDialTarget = kTargetNone;
        return;
    }
    m_nCurrentPage = m_nPreviousPage;
    if (m_nCurrentPage == kPageList)
        targetWithDial(kTargetSample);
    else
        m_nAlphaDialTarget = kTargetNone;
    m_nPreviousPage = kPageMain;
}

// ---------------------------------------------------------------------------
// Alpha Dial

void CZorvInteractiveDisplay::valueChanged(float fValue)
{
    // NaN counts as 0 before clamping. revalidate runs under the lock because a load may have
    // replaced the key map the zone pointer came from.
    double x = clamp01(std::isnan(fValue) ? 0.0 : (double)fValue);
    auto lock = m_ptrEditor->lockEngine();
    revalidate();
    CZorvAudioPluginSampleManager* sm = m_ptrEditor->getSampleManager();
    int W = lastLoadedSample();
    int cur = m_nCurrentSample;
    int t = m_nAlphaDialTarget;
    if (t == kTargetSample)
    {
        // The sample is floor(W × x), so with W = 7 and x = 0.5 the result is 3, and W is reached
        // only at x = 1. The list row moves one step toward the change, so a jump of several
        // samples still moves the highlight by one row. The clamp keeps the row inside the window.
        int n = std::clamp((int)(W * x), 0, W);
        if (n < cur)
            m_nListRow--;
        else if (n > cur)
            m_nListRow++;
        m_nListRow = std::clamp(m_nListRow, 0, kListRows - 1);
        m_nCurrentSample = n;
        // On the MAP page choosing a sample also assigns it to the selected zone.
        if (m_nCurrentPage == kPageMap && m_ptrKeyMap != nullptr && m_ptrKeyZone != nullptr)
            m_ptrKeyZone->setSample(n);
        return;
    }
    if (t >= kTargetStart && t <= kTargetPan)
    {
        // A current sample past the last loaded one, or an empty slot, gives no info, and the edit
        // is dropped.
        const PLAYBACKINFO* pb = cur <= W ? currentInfo() : nullptr;
        if (pb == nullptr)
            return;
        // Frame positions are computed signed and in 64 bits: a position past
        // the end must never wrap into a small unsigned distance.
        int64_t nFrames = pb->dwNumSamples;
        // x = 1 gives nFrames itself, one past the last frame.
        int64_t nPos = (int64_t)((double)nFrames * x);
        switch (t)
        {
        case kTargetStart:
            // A start is taken only when at least kWaveWidth frames remain before the end, and
            // likewise an end only kWaveWidth frames after the start. The trimmed region therefore
            // keeps at least one frame per wave column.
            if ((int64_t)pb->dwEndOffset - nPos >= kWaveWidth)
                sm->setStartOffset(cur, (unsigned long)nPos);
            break;
        case kTargetEnd:
            if (nPos - (int64_t)pb->dwStartOffset >= kWaveWidth)
                sm->setEndOffset(cur, (unsigned long)nPos);
            break;
        case kTargetLoopStart:
            sm->setLoopStart(cur, (unsigned long)nPos);
            break;
        case kTargetLoopEnd:
            sm->setLoopEnd(cur, (unsigned long)nPos);
            break;
        case kTargetMode:
            // floor(4x) picks the mode: x = 0.6 gives 2 (Loop/Cut) and x = 1 gives 4.
            // alphaDialPosition maps it back as mode × 0.25, so mode 2 returns x = 0.5 and
            // floor(2.0) = 2 again.
            sm->setPlayMode(cur, (ePlayMode)std::clamp((int)std::floor(4.0 * x), 0, kNumPlayModes - 1));
            break;
        case kTargetRoot:
            // floor(127x): x = 0.5 gives root note 63.
            sm->setRootNote(cur, std::clamp((int)std::floor(127.0 * x), 0, 127));
            break;
        case kTargetFine:
            // floor(200x − 100): x = 0 gives −100, x = 0.5 gives 0 and x = 1 gives +100 cents. The
            // position maps back as (fine + 100) / 200.
            sm->setFineTune(cur, std::clamp((int)std::floor(200.0 * x - 100.0), -100, 100));
            break;
        case kTargetTrack:
            // x lies in 0..1, so the truncation is nonzero only at exactly 1. Tracking turns on
            // only at the dial's end, and any lower value turns it off.
            sm->setPitchTracking(cur, (int)x != 0);
            break;
        case kTargetVolume:
            sm->setVolume(cur, x);
            break;
        case kTargetPan:
            sm->setPan(cur, x);
            break;
        default:
            break;
        }
        return;
    }
    if (t >= kTargetLowNote && t <= kTargetHighVel)
    {
        if (m_ptrKeyMap == nullptr || m_ptrKeyZone == nullptr)
            return;
        // Every bound uses floor(127x); the key map's change methods receive the zone to change
        // along with the new value.
        int n = std::clamp((int)std::floor(127.0 * x), 0, 127);
        if (t == kTargetLowNote)
            m_ptrKeyMap->changeZoneLowNote(m_ptrKeyZone, n);
        else if (t == kTargetHighNote)
            m_ptrKeyMap->changeZoneHighNote(m_ptrKeyZone, n);
        else if (t == kTargetLowVel)
            m_ptrKeyMap->changeZoneLowVel(m_ptrKeyZone, n);
        else
            m_ptrKeyMap->changeZoneHighVel(m_ptrKeyZone, n);
    }
}

// Inverse of valueChanged for each target, read under the lock after revalidating the zone.
float CZorvInteractiveDisplay::alphaDialPosition()
{
    auto lock = m_ptrEditor->lockEngine();
    revalidate();
    int t = m_nAlphaDialTarget;
    if (t == kTargetSample)
    {
        int W = lastLoadedSample();
        // W = 0 (nothing, or only slot 0, loaded) returns 0 instead of dividing by zero.
        return W == 0 ? 0.0f : (float)clamp01((double)m_nCurrentSample / W);
    }
    if (t >= kTargetStart && t <= kTargetPan)
    {
        const PLAYBACKINFO* pb = m_nCurrentSample <= lastLoadedSample() ? currentInfo() : nullptr;
        if (pb == nullptr)
            return 0.0f;
        // A zero-length sample divides by 1, so every frame position reads 0 instead of infinity.
        double frames = pb->dwNumSamples > 0 ? (double)pb->dwNumSamples : 1.0;
        switch (t)
        {
        case kTargetStart: return (float)(pb->dwStartOffset / frames);
        case kTargetEnd: return (float)(pb->dwEndOffset / frames);
        case kTargetLoopStart: return (float)(pb->dwLoopStart / frames);
        case kTargetLoopEnd: return (float)(pb->dwLoopEnd / frames);
        case kTargetMode: return (float)((int)pb->playMode * 0.25);
        case kTargetRoot: return (float)(pb->nRootNote / 127.0);
        case kTargetFine: return (float)((pb->nFineTune + 100) / 200.0);
        case kTargetTrack: return pb->bPitchTracking ? 1.0f : 0.0f;
        case kTargetVolume: return (float)pb->fVolume;
        case kTargetPan: return (float)pb->fPan;
        default: return 0.0f;
        }
    }
    if (t >= kTargetLowNote && t <= kTargetHighVel && m_ptrKeyMap != nullptr && m_ptrKeyZone != nullptr)
    {
        const CZorvAudioPluginKeyZone* z = m_ptrKeyZone;
        int n = t == kTargetLowNote ? z->getLowNote()
                : t == kTargetHighNote ? z->getHighNote()
                : t == kTargetLowVel ? z->getLowVel()
                : z->getHighVel();
        return (float)(n / 127.0);
    }
    return 0.0f;
}

void CZorvInteractiveDisplay::setAlphaDial()
{
    // Does nothing when the editor has no control under the Alpha Dial tag.
    if (m_ptrEditor->getControl(CZorvQJ717editor::kTagAlphaDial) == nullptr)
        return;
    m_ptrEditor->setAlphaDialPosition(alphaDialPosition());
}

void CZorvInteractiveDisplay::getNoteName(int nNote, char* strText, size_t nSize)
{
    static const char* const kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // Negative notes are rejected because % and / would then index before the name table. The
    // octave is note / 12 − 2, so 60 prints "C3 60", 0 prints "C-2 0" and 127 prints "G8 127".
    if (nNote < 0 || strText == nullptr || nSize == 0)
        return;
    std::snprintf(strText, nSize, "%s%d %d", kNames[nNote % 12], nNote / 12 - 2, nNote);
}

// ---------------------------------------------------------------------------
// Drawing frame

void CZorvInteractiveDisplay::drawText(CZorvDisplayCanvas* c, const char* strText, const CRect& r, bool bBold,
                                       const CColor& colour, CHoriTxtAlign align)
{
    c->setFont(kNormalFontSmall, 0, bBold ? kBoldFace : kNormalFace);
    c->setFontColor(colour);
    c->setFillColor(m_colFill);
    c->drawString(strText, r, true, align);
}

void CZorvInteractiveDisplay::drawLabels(CZorvDisplayCanvas* c, const char* f1, const char* f2, const char* f3,
                                         const char* f4)
{
    drawText(c, f1, m_rectF1, false, m_colText);
    drawText(c, f2, m_rectF2, false, m_colText);
    drawText(c, f3, m_rectF3, false, m_colText);
    drawText(c, f4, m_rectF4, false, m_colText);
}

void CZorvInteractiveDisplay::drawTitle(CZorvDisplayCanvas* c, const char* strTitle)
{
    CRect r = m_rectTitle;
    // The inset keeps the bold title inside the border drawFrame draws around the title box.
    r.inset(1, 1);
    drawText(c, strTitle, r, true, m_colText, kCenterText);
}

// Clears the four label boxes and the title box, then frames the title, before a page draws its
// text over them.
void CZorvInteractiveDisplay::drawFrame(CZorvDisplayCanvas* c)
{
    c->setFontColor(m_colText);
    c->setFrameColor(m_colText);
    c->setFillColor(m_colFill);
    c->setFont(kNormalFontSmall, 0, kNormalFace);
    c->fillRect(m_rectF1);
    c->fillRect(m_rectF2);
    c->fillRect(m_rectF3);
    c->fillRect(m_rectF4);
    c->fillRect(m_rectTitle);
    c->drawRect(m_rectTitle);
}

void CZorvInteractiveDisplay::draw(CDrawContext* context)
{
    if (context == nullptr)
        return;
    // The page is recorded under the engine's lock and drawn after it.
    CZorvDisplayCanvas canvas;
    if (m_nCurrentPage != kPageMixer)
    {
        auto lock = m_ptrEditor->lockEngine();
        revalidate();
        drawFrame(&canvas);
        switch (m_nCurrentPage)
        {
        case kPageMain: drawpage1(&canvas); break;
        case kPageList: drawpage2(&canvas); break;
        case kPageEdit: drawpage3(&canvas); break;
        case kPageMap: drawpage4(&canvas); break;
        default: break;
        }
    }
    // The offscreen is the control's size. The background is drawn from the control's offset in
    // its bitmap, so only the control's slice lands in it. The recorded page is replayed on top,
    // and the result is copied to the control's place.
    COffscreenContext off(getFrame(), size.width(), size.height(), kBlackCColor);
    if (getFrame() != nullptr)
        off.setLog(getFrame()->getDrawLog());
    CRect whole(0, 0, size.width(), size.height());
    if (pBackground != nullptr)
    {
        if (bTransparencyEnabled)
            pBackground->drawTransparent(&off, whole, CPoint(size.left, size.top));
        else
            pBackground->draw(&off, whole, CPoint(size.left, size.top));
    }
    canvas.replay(&off);
    off.copyFrom(context, size, CPoint(0, 0));
    setDirty(false);
}

void CZorvInteractiveDisplay::clear(CDrawContext* context)
{
    int nPage = m_nCurrentPage;
    // Pretending to be on the mixer page makes draw record nothing, so only the background is
    // painted. The real page is then restored.
    m_nCurrentPage = kPageMixer;
    draw(context);
    m_nCurrentPage = nPage;
}

void CZorvInteractiveDisplay::redraw(CDrawContext* context)
{
    // Without a frame or context the control stays marked dirty, so a later repaint draws it.
    setDirty(true);
    if (getFrame() != nullptr && context != nullptr)
        draw(context);
}

void CZorvInteractiveDisplay::mouse(CDrawContext* context, CPoint& where)
{
    // Hit-testing is per page; the mixer page takes no clicks here.
    switch (m_nCurrentPage)
    {
    case kPageMain: mousepage1(context, where); break;
    case kPageList: mousepage2(context, where); break;
    case kPageEdit: mousepage3(context, where); break;
    case kPageMap: mousepage4(context, where); break;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// MAIN

void CZorvInteractiveDisplay::drawpage1(CZorvDisplayCanvas* c)
{
    drawLabels(c, "F1: Sample List", "F2: Sample Edit", "F3: KeyMap Edit", "F4: Mixer");
    // m_nHelp toggles on each left click on MAIN (mousepage1). The five help lines sit 14 pixels
    // apart from y 53.
    if (m_nHelp == 1)
    {
        static const char* const kHelp[5] = {"Use the function keys", "on the right to navigate",
                                             "through QJ717's menus.", "The Alpha Dial is used for",
                                             "changing parameter values."};
        for (int i = 0; i < 5; i++)
            drawText(c, kHelp[i], CRect(3, 53 + 14 * i, 259, 65 + 14 * i), false, m_colText, kCenterText);
    }
    drawTitle(c, "MAIN");
}

void CZorvInteractiveDisplay::mousepage1(CDrawContext* context, CPoint&)
{
    if (!bMouseEnabled || !(context->getMouseButtons() & kLButton))
        return;
    m_nHelp = m_nHelp == 1 ? 0 : 1;
    redraw(context);
}

// ---------------------------------------------------------------------------
// LIST

void CZorvInteractiveDisplay::drawInfoLines(CZorvDisplayCanvas* c, int nSample, const CRect& name, const CRect& rate,
                                            const CRect& length)
{
    // Always clears the LIST info boxes, whichever boxes are passed in, so a slot with no name or
    // no info leaves them blank.
    c->setFillColor(m_colFill);
    c->fillRect(m_rectInfoName);
    c->fillRect(m_rectInfoRate);
    c->fillRect(m_rectInfoLength);
    CZorvAudioPluginSampleManager* sm = m_ptrEditor->getSampleManager();
    if (nSample < 0 || nSample >= sm->getNumSamples())
        return;
    char strName[kSampleNameSize];
    sm->getSampleName(nSample, strName);
    const PLAYBACKINFO* pb = sm->getSampleInfo(nSample);
    if (strName[0] == '\0' || pb == nullptr)
        return;
    char strText[64];
    drawText(c, strName, name, true, m_colText);
    // The rate is truncated to whole hertz, and the stereo-linked flag picks the channel label.
    std::snprintf(strText, sizeof(strText), "%d Hz%s", (int)pb->fSampleRate, pb->bStereoLinked ? " Stereo" : " Mono");
    drawText(c, strText, rate, true, m_colText);
    std::snprintf(strText, sizeof(strText), "%d samples", (int)pb->dwNumSamples);
    drawText(c, strText, length, true, m_colText);
}

void CZorvInteractiveDisplay::drawpage2(CZorvDisplayCanvas* c)
{
    drawLabels(c, "F1: Load", "F2: Edit", "F3: Map", "F4: Clear");
    CZorvAudioPluginSampleManager* sm = m_ptrEditor->getSampleManager();
    int W = lastLoadedSample();
    // The selection is clamped to 0..W and the window starts m_nListRow rows above it. With sample
    // 10 on row 3, rows show samples 7 onward, up to kListRows of them but never past W. Names
    // print one-based, so slot 0 shows as "1:".
    m_nCurrentSample = std::min(W, std::max(0, m_nCurrentSample));
    int nFirst = std::max(0, m_nCurrentSample - m_nListRow);
    int nLast = std::min(W, nFirst + kListRows - 1);
    char strName[kSampleNameSize];
    char strRow[kSampleNameSize + 16];
    for (int i = nFirst; i <= nLast; i++)
    {
        sm->getSampleName(i, strName);
        if (strName[0] == '\0')
            std::snprintf(strRow, sizeof(strRow), "No Sample");
        else
            std::snprintf(strRow, sizeof(strRow), "%d: %s", i + 1, strName);
        drawText(c, strRow, m_rectListRows[i - nFirst], false, i == m_nCurrentSample ? m_colHighlight : m_colText);
    }
    drawInfoLines(c, m_nCurrentSample, m_rectInfoName, m_rectInfoRate, m_rectInfoLength);
    drawTitle(c, "LIST");
}

void CZorvInteractiveDisplay::mousepage2(CDrawContext* context, CPoint& where)
{
    if (!bMouseEnabled || !(context->getMouseButtons() & kLButton))
        return;
    int nFirst;
    {
        // The window is computed the same way drawpage2 computes it, under the lock, so a clicked
        // row maps to the sample drawn there.
        auto lock = m_ptrEditor->lockEngine();
        int W = lastLoadedSample();
        m_nCurrentSample = std::min(W, std::max(0, m_nCurrentSample));
        nFirst = std::max(0, m_nCurrentSample - m_nListRow);
    }
    for (int r = 0; r < kListRows; r++)
    {
        CRect row = m_rectListRows[r];
        // Row boxes are relative to the control, while where is in frame coordinates, so each box
        // is shifted by the control's position.
        row.offset(size.left, size.top);
        if (!row.pointInside(where))
            continue;
        m_nAlphaDialTarget = kTargetSample;
        // A click may select a row past the last loaded sample, up to the last slot. drawpage2
        // clamps the selection back to W when it next draws.
        m_nCurrentSample = std::min(nFirst + r, kNumSlots - 1);
        m_nListRow = r;
        setAlphaDial();
        redraw(context);
    }
}

void CZorvInteractiveDisplay::loadSample()
{
    // m_bFileOperation keeps a second press from opening another dialog while one runs. A slot
    // index of 0 or more from runLoadSample is selected only when the editor is still open and
    // showing LIST.
    if (m_ptrEditor->m_bFileOperation == 0)
    {
        m_ptrEditor->m_bFileOperation = 1;
        // The dialog runs without the engine's lock; the load takes it.
        int r = m_ptrEditor->runLoadSample();
        if (r >= 0 && m_ptrEditor->isOpen() && m_ptrEditor->m_nDisplayPage == kPageList)
        {
            setCurrentSample(r);
            m_ptrEditor->postUpdate();
        }
        m_ptrEditor->m_bFileOperation = 0;
    }
    targetWithDial(kTargetSample);
}

void CZorvInteractiveDisplay::clearSample()
{
    auto lock = m_ptrEditor->lockEngine();
    CZorvQJ717Synth* s = m_ptrEditor->getSynth();
    // Under the lock no block renders; silencing every timbre first means no
    // voice holds the sample data that is freed below.
    for (int t = 0; t < kNumSynths; t++)
    {
        if (CZorvQJ717Timbre* ptrTimbre = s->getTimbre(t))
            ptrTimbre->panic();
        s->m_ptrMIDIreceived[t] = 0;
    }
    if (m_nCurrentSample >= 0 && m_nCurrentSample < m_ptrEditor->getSampleManager()->getNumSamples())
        m_ptrEditor->getSampleManager()->clearSample(m_nCurrentSample);
    m_ptrKeyZone = nullptr;
}

// ---------------------------------------------------------------------------
// EDIT

CZorvInteractiveDisplay::WaveView CZorvInteractiveDisplay::waveView(const PLAYBACKINFO& pb, double fZoom,
                                                                    double fPosition)
{
    WaveView v;
    // len is the trimmed region. len / zoom frames are shown, but never fewer than kWaveWidth, and
    // a column covers at least one frame. The centre is position × len, clamped so the view lies
    // inside start..end with the end clamp applied last. With zoom 2 on a region 0..10000 (and
    // kWaveWidth no more than 5000), 5000 frames show centred on 5000, starting at 2500.
    v.len = (int64_t)pb.dwEndOffset - (int64_t)pb.dwStartOffset;
    double fShown = (double)v.len / fZoom;
    v.span = std::max<int64_t>((int64_t)fShown, kWaveWidth);
    v.step = std::max(1.0, fShown / kWaveWidth);
    int64_t nCentre = (int64_t)(fPosition * (double)v.len);
    v.start = nCentre - v.span / 2;
    if (v.start < (int64_t)pb.dwStartOffset)
        v.start = pb.dwStartOffset;
    if (v.start + v.span > (int64_t)pb.dwEndOffset)
        v.start = (int64_t)pb.dwEndOffset - v.span;
    return v;
}

void CZorvInteractiveDisplay::drawpage3(CZorvDisplayCanvas* c)
{
    const PLAYBACKINFO* pb = currentInfo();
    char strText[300];
    // A value line uses the highlight colour when its entry is the dial's target.
    auto line = [&](const CRect& r, int nTarget) {
        drawText(c, strText, r, false, m_nAlphaDialTarget == nTarget ? m_colHighlight : m_colText);
    };
    switch (m_nSubMode)
    {
    case 0:
        drawLabels(c, "F1: Start", "F2: End", "F3:", "F4:");
        if (pb != nullptr)
        {
            std::snprintf(strText, sizeof(strText), "Sample Start: %d", (int)pb->dwStartOffset);
            line(m_rectValue1, kTargetStart);
            std::snprintf(strText, sizeof(strText), "Sample End: %d", (int)pb->dwEndOffset);
            line(m_rectValue2, kTargetEnd);
        }
        break;
    case 1:
        drawLabels(c, "F1: LStart", "F2: LEnd", "F3: Mode", "F4:");
        if (pb != nullptr)
        {
            std::snprintf(strText, sizeof(strText), "Loop Start: %d", (int)pb->dwLoopStart);
            line(m_rectValue1, kTargetLoopStart);
            std::snprintf(strText, sizeof(strText), "Loop End: %d", (int)pb->dwLoopEnd);
            line(m_rectValue2, kTargetLoopEnd);
            std::snprintf(strText, sizeof(strText), "%s",
                          kPlayModeText[std::clamp((int)pb->playMode, 0, kNumPlayModes - 1)]);
            line(m_rectValue3, kTargetMode);
        }
        break;
    case 2:
        drawLabels(c, "F1: Root", "F2: Fine", "F3: Track", "F4:");
        if (pb != nullptr)
        {
            char strNote[16] = "";
            getNoteName(pb->nRootNote, strNote, sizeof(strNote));
            std::snprintf(strText, sizeof(strText), "Root Note: %s", strNote);
            line(m_rectValue1, kTargetRoot);
            std::snprintf(strText, sizeof(strText), "Fine Tune: %-+d", pb->nFineTune);
            line(m_rectValue2, kTargetFine);
            std::snprintf(strText, sizeof(strText), "Key Track: %s", pb->bPitchTracking ? "Yes" : "No");
            line(m_rectValue3, kTargetTrack);
        }
        break;
    case 3:
        drawLabels(c, "F1: Vol", "F2: Pan", "F3:", "F4:");
        if (pb != nullptr)
        {
            // Volume 0..1 shows as a percentage. Pan 0..1 maps to −100..+100, so 0.5 shows "+0.00
            // %".
            std::snprintf(strText, sizeof(strText), "Volume: %.02f %%", pb->fVolume * 100.0);
            line(m_rectValue1, kTargetVolume);
            std::snprintf(strText, sizeof(strText), "Pan: %-+.02f %%", pb->fPan * 200.0 - 100.0);
            line(m_rectValue2, kTargetPan);
        }
        break;
    default:
        drawLabels(c, "F1: Trim", "F2: Loop", "F3: Tune", "F4: Vol/Pan");
        break;
    }
    drawTitle(c, "EDIT");
    if (pb == nullptr)
        return;

    // Waveform: one column per pixel, each the peak above and below zero of
    // the frames it covers; frames inside the loop in the text colour.
    const int nCentreY = 105;
    // 105 is the middle of the wave box (35..175), and half its height scales a full-scale peak.
    const double fHalf = 0.5 * m_rectWave.height();
    WaveView v = waveView(*pb, m_fZoom, m_fPosition);
    int x = m_rectWave.left;
    int64_t nFrames = pb->dwNumSamples;
    for (int j = 0; j < kWaveWidth; j++)
    {
        // Column j starts at frame view start + j × step. Columns outside the trimmed region draw
        // nothing.
        int64_t p = (int64_t)((double)v.start + j * v.step);
        if (p < (int64_t)pb->dwStartOffset || p >= (int64_t)pb->dwEndOffset)
            continue;
        int64_t n = (int64_t)v.step;
        // The last column is shortened so it never reads past the sample's last frame.
        if (p + n > nFrames)
            n = nFrames - p;
        // Both peaks start at 0, so each column's line always reaches the zero line.
        double hi = 0.0, lo = 0.0;
        for (int64_t k = 0; k < n; k++)
        {
            double s = pb->ptrData[p + k] / 32768.0;
            if (s >= 0.0)
                hi = std::max(hi, s);
            else
                lo = std::min(lo, s);
        }
        // Screen y grows downward, so positive peaks are drawn above the centre.
        int y1 = nCentreY + (int)(-hi * fHalf);
        int y2 = nCentreY + (int)(-lo * fHalf);
        c->setFrameColor((int64_t)pb->dwLoopStart < p && p < (int64_t)pb->dwLoopEnd ? m_colText : m_colZone);
        if (x < m_rectWave.right)
        {
            c->moveTo(CPoint(x, y1));
            c->lineTo(CPoint(x, y2));
        }
        x++;
    }
    // A loop marker is drawn only when its frame is in view, at (frame − view start) / step
    // columns from the left edge.
    auto marker = [&](int64_t nFrame, int nTarget) {
        if (v.start <= nFrame && nFrame <= v.start + v.span)
        {
            int mx = m_rectWave.left + (int)((double)(nFrame - v.start) / v.step);
            c->setFrameColor(m_nAlphaDialTarget == nTarget ? m_colHighlight : m_colText);
            c->moveTo(CPoint(mx, m_rectWave.top));
            c->lineTo(CPoint(mx, m_rectWave.bottom));
        }
    };
    marker(pb->dwLoopStart, kTargetLoopStart);
    marker(pb->dwLoopEnd, kTargetLoopEnd);
    c->setFrameColor(m_colText);
    c->drawRect(m_rectWave);
    c->moveTo(CPoint(m_rectWave.left, nCentreY));
    c->lineTo(CPoint(m_rectWave.right, nCentreY));
    drawInfoLines(c, m_nCurrentSample, m_rectEditName, m_rectEditRate, m_rectEditLength);
}

void CZorvInteractiveDisplay::mousepage3(CDrawContext* context, CPoint& where)
{
    if (!bMouseEnabled)
        return;
    long nButtons = context->getMouseButtons();
    if (!(nButtons & (kLButton | kRButton)))
        return;
    WaveView v;
    {
        auto lock = m_ptrEditor->lockEngine();
        const PLAYBACKINFO* pb = currentInfo();
        if (pb == nullptr)
            return;
        // Ctrl with the left button resets zoom and position instead of zooming.
        if (nButtons == (kLButton | kControl))
        {
            m_fZoom = 1.0;
            m_fPosition = 0.5;
            redraw(context);
            return;
        }
        v = waveView(*pb, m_fZoom, m_fPosition);
    }
    // where is in frame coordinates; subtracting the control's corner gives coordinates inside the
    // control, matching m_rectWave.
    CPoint p = where - size.topLeft();
    int x = std::max(0, p.h - m_rectWave.left);
    if (!m_rectWave.pointInside(p))
        return;
    // The frame under the click is the view start plus x columns × step.
    int64_t s = (int64_t)(v.step * x + (double)v.start);
    // With a loop point targeted, a double-click sets it to the clicked frame, held at 0 or above.
    if ((m_nAlphaDialTarget == kTargetLoopStart || m_nAlphaDialTarget == kTargetLoopEnd) &&
        context->waitDoubleClick())
    {
        auto lock = m_ptrEditor->lockEngine();
        unsigned long nFrame = (unsigned long)std::max<int64_t>(0, s);
        if (m_nAlphaDialTarget == kTargetLoopStart)
            m_ptrEditor->getSampleManager()->setLoopStart(m_nCurrentSample, nFrame);
        else
            m_ptrEditor->getSampleManager()->setLoopEnd(m_nCurrentSample, nFrame);
        redraw(context);
        return;
    }
    // Drag to pan while the left button is held; a right press never pans.
    bool bMoved = false;
    int nLastX = x;
    if (nButtons & kLButton)
    {
        for (;;)
        {
            CPoint w;
            context->getMouseLocation(w);
            if (!(context->getMouseButtons() & kLButton))
                break;
            int nx = std::max(0, w.h - size.left - m_rectWave.left);
            if (nx != nLastX)
            {
                // Dragging right by kWaveWidth columns moves the position back by the whole region
                // at zoom 1, or by half at zoom 2, so the waveform follows the pointer. The
                // position stays in 0..1.
                m_fPosition = clamp01(m_fPosition - ((double)(nx - nLastX) / kWaveWidth) / m_fZoom);
                nLastX = nx;
                bMoved = true;
                redraw(context);
            }
            // This loop runs until the button is released, so idle work is done on each pass to
            // keep the interface running.
            doIdleStuff();
        }
    }
    if (bMoved)
        return;
    // A click: zoom around the clicked frame.
    double fLen = (double)v.len;
    // The clicked frame divided by the region length gives the new centre. An empty region centres
    // at 0.5.
    double fPos = fLen > 0.0 ? clamp01((double)s / fLen) : 0.5;
    if ((nButtons & kLButton) && !(nButtons & kAlt) && !(nButtons & kRButton))
    {
        m_fPosition = fPos;
        m_fZoom *= 2.0;
        // The zoom doubles, but is held to len / kWaveWidth so that at least kWaveWidth frames
        // stay in view. For a region of 4 × kWaveWidth frames, zoom 4 would become 8 and is set
        // back to 4.
        if ((int64_t)(fLen / m_fZoom) < kWaveWidth)
            m_fZoom = fLen / kWaveWidth;
        // Samples shorter than the view stay at one frame per column.
        m_fZoom = std::max(1.0, m_fZoom);
    }
    else
    {
        // A right click, or a left click with Alt, halves the zoom down to 1 and recentres on the
        // clicked frame.
        m_fZoom = std::max(1.0, m_fZoom * 0.5);
        m_fPosition = fPos;
    }
    redraw(context);
}

} // namespace qj717
