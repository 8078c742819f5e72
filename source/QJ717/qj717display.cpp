// The display's core (construction, drawing frame, navigation, Alpha Dial,
// note names) and its MAIN, LIST and EDIT pages. The MAP page is in
// qj717displaymap.cpp.
#include "QJ717/qj717display.h"

#include "PluginFramework/zorvassert.h"
#include "QJ717/qj717plugin.h"
#include "QJ717/qj717editor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qj717 {

namespace
{
const char* const kPlayModeText[kNumPlayModes] = {"Mode: One Shot/Cut", "Mode: One Shot/End", "Mode: Loop/Cut",
                                                  "Mode: Loop/End", "Mode: Loop/Cont"};

// Clamps to the closed range 0 to 1; the Alpha Dial handlers use it so a dial value outside that
// range can never make a frame position, note or level outside the sample or table.
double clamp01(double x)
{
    return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
}
} // namespace

CZorvInteractiveDisplay::CZorvInteractiveDisplay(const CRect& size, CControlListener* listener, long tag,
                                                 CBitmap* background, CBitmap* keyboard, CColor& fill, CColor& text,
                                                 CColor& highlight, CColor& zone, CColor& selectedZone,
                                                 CZorvQJ717editor* editor)
    : CControl(size, listener, tag, background), m_nHelp(0), m_nCurrentPage(kPageMain), m_nSubMode(0),
      m_nPreviousPage(kPageMain), m_nAlphaDialTarget(kTargetSample), m_nCurrentKeyMap(0), m_nCurrentSample(0),
      m_nListRow(0), m_fZoom(1.0), m_fPosition(0.5), m_nKeyboardScroll(kDefaultKeyboardScroll),
      m_nKeyLeft{0, 7, 12, 18, 23, 29, 36, 41, 48, 53, 59, 64}, m_bKeyMap(false), m_nKeyZone(0),
      m_rectF1(3, 3, 103, 15), m_rectF2(3, 17, 103, 29), m_rectF3(84, 3, 204, 15), m_rectF4(84, 17, 204, 29),
      m_rectTitle(198, 3, 258, 29), m_rectInfoName(3, 217, 258, 229), m_rectInfoRate(3, 231, 128, 243),
      m_rectInfoLength(131, 231, 259, 243), m_rectWave(3, 35, 258, 175), m_rectValue1(3, 177, 129, 189),
      m_rectValue2(131, 177, 259, 189), m_rectValue3(3, 191, 129, 203), m_rectValue4(131, 191, 259, 203),
      m_rectEditName(3, 217, 258, 229), m_rectEditRate(3, 231, 129, 243), m_rectEditLength(131, 231, 258, 243),
      m_rectZones(3, 72, 258, 199), m_rectLowNote(3, 201, 129, 213), m_rectHighNote(131, 201, 258, 213),
      m_rectLowVel(3, 215, 129, 227), m_rectHighVel(131, 215, 258, 227), m_rectMapSample(3, 229, 258, 241),
      m_rectKeyboard(3, 35, 258, 71), m_ptrEditor(editor),
      m_ptrPlugin(editor != nullptr ? editor->getPlugin() : nullptr),
      m_ptrKeyboard(keyboard), m_colFill(fill), m_colText(text), m_colHighlight(highlight), m_colZone(zone),
      m_colSelectedZone(selectedZone)
{
    // Stacks the list rows 14 pixels apart, each 12 pixels tall: row 0 spans y 39 to 51, row 1
    // spans 53 to 65, and so on, in coordinates relative to the control.
    for (int i = 0; i < kListRows; i++)
        m_rectListRows[i] = CRect(3, 39 + 14 * i, 259, 51 + 14 * i);
}

CZorvInteractiveDisplay::~CZorvInteractiveDisplay() = default;

// ---------------------------------------------------------------------------
// Engine state

int CZorvInteractiveDisplay::lastLoadedSample() const
{
    // The result is treated throughout as the highest selectable sample index, so sample choices
    // are clamped to 0..W.
    return m_ptrPlugin->readLastLoadedSample(kNumSlots);
}

// Called at the start of draw, valueChanged and alphaDialPosition, so each of them works from a
// fresh copy of the key map.
void CZorvInteractiveDisplay::revalidate()
{
    // The engine may have replaced the key maps (a bank or chunk load) since
    // the last call: read the key map afresh and keep the selection only
    // while it is still one of its zones.
    m_bKeyMap = m_ptrPlugin->readKeyMap(m_nCurrentKeyMap, m_Zones);
    // Token 0 means no zone is selected; a token that no longer matches any zone in the fresh copy
    // falls back to 0.
    if (selectedZone() == nullptr)
        m_nKeyZone = 0;
}

const CZorvQJ717::ZoneView* CZorvInteractiveDisplay::selectedZone() const
{
    if (m_nKeyZone == 0)
        return nullptr;
    // Linear search of the copied zones by token. The returned pointer points into m_Zones and
    // stays valid only until the next revalidate replaces that copy.
    for (const CZorvQJ717::ZoneView& z : m_Zones)
        if (z.nToken == m_nKeyZone)
            return &z;
    return nullptr;
}

const PLAYBACKINFO* CZorvInteractiveDisplay::currentInfo()
{
    // Refreshes m_Sample on every call. The pointer returned points into that member, so a later
    // call overwrites what an earlier caller is still holding.
    m_ptrPlugin->readSample(m_nCurrentSample, m_Sample);
    return m_Sample.bLoaded ? &m_Sample.info : nullptr;
}

int CZorvInteractiveDisplay::engineAction(const CZorvEngineAction& action)
{
    // Every edit to the engine goes through the editor's seam rather than touching the plug-in
    // directly; the display itself only reads.
    return m_ptrEditor->seam().runEngineAction(action);
}

void CZorvInteractiveDisplay::sampleSetting(int nSetting, int64_t nValue, double fValue)
{
    // Packs the current sample, the setting id and an integer value. Volume and pan pass 0 there
    // and carry their level in fValue instead.
    engineAction(CZorvQJ717::makeAction(CZorvQJ717::kSampleSetting, {m_nCurrentSample, nSetting, nValue}, fValue));
}

int CZorvInteractiveDisplay::zoneAction(int nAction, int64_t a2, int64_t a3)
{
    // Addresses the zone by the current key map and the selected zone's token. Callers check that
    // a zone is selected before calling.
    return engineAction(CZorvQJ717::makeAction(nAction, {m_nCurrentKeyMap, (int64_t)m_nKeyZone, a2, a3}));
}

// ---------------------------------------------------------------------------
// Pages and navigation

void CZorvInteractiveDisplay::enterPage(int nPage)
{
    // Only a real page change records the previous page, so re-entering the same page keeps the
    // page that OK returns to.
    if (nPage != m_nCurrentPage)
        m_nPreviousPage = m_nCurrentPage;
    m_nCurrentPage = nPage;
    // -1 is the page's top menu. On EDIT and MAP, the function keys choose a sub-mode from there.
    m_nSubMode = -1;
}

// Resets all navigation state, unlike enterPage: list row, zoom, pan position, selected sample,
// and OK returning to MAIN.
void CZorvInteractiveDisplay::setCurrentPage(int nPage)
{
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
        // Only LIST starts with the dial bound to a target, and setAlphaDial moves the dial to
        // match the new selection at once.
        setAlphaDial();
    }
    else
        m_nAlphaDialTarget = kTargetNone;
}

void CZorvInteractiveDisplay::setCurrentKeyMap(int nKeyMap)
{
    ZORV_ASSERT(nKeyMap>=0 && nKeyMap<m_ptrPlugin->getNumKeyMaps());
    m_nCurrentKeyMap = nKeyMap;
    m_nKeyZone = 0;
    revalidate();
}

void CZorvInteractiveDisplay::setCurrentSample(int nSample)
{
    m_nCurrentSample = nSample;
    // Keeps the list row in range, so a sample index above the last row shows the selection on the
    // bottom row.
    m_nListRow = std::clamp(nSample, 0, kListRows - 1);
}

void CZorvInteractiveDisplay::targetWithDial(int nTarget)
{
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
        // Indexed by sub-mode. In sub-mode 1, for example, F1 targets loop start, and in sub-mode
        // 3 it targets volume.
        static const int kTargets[4] = {kTargetStart, kTargetLoopStart, kTargetRoot, kTargetVolume};
        // At the top menu, F1 enters the trim sub-mode 0 and targets sample start.
        if (m_nSubMode == -1)
            m_nSubMode = 0;
        targetWithDial(kTargets[m_nSubMode]);
        break;
    }
    case kPageMap:
        // On MAP, F1 at the top menu targets sample choice; inside zone editing it targets the low
        // note.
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
        // Indexed by sub-mode like F1's table. At the top menu, F2 opens the loop sub-mode 1 with
        // loop start, not loop end, as the first target.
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
        // At MAP's top menu, F2 deletes the selected zone instead of choosing a target.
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
        // F3 acts only at the top menu and in sub-modes 1 and 2. In sub-modes 0 and 3 it does
        // nothing, matching their empty "F3:" labels.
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
        // F3 at MAP's top menu enters zone editing as sub-mode 0, the only MAP sub-mode the other
        // buttons test for.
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
        enterPage(kPageMixer);
        m_nAlphaDialTarget = kTargetNone;
        // The mixer page draws no display content of its own; the editor shows the mixer view, and
        // OK hides it again.
        m_ptrEditor->showMixer();
        break;
    case kPageList:
        clearSample();
        m_nAlphaDialTarget = kTargetSample;
        break;
    case kPageEdit:
        // F4 only opens the volume and pan sub-mode from the top menu; inside a sub-mode it has no
        // action.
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
    // OK has three levels: leave the mixer, else leave the sub-mode back to the page's top menu,
    // else return to the previous page.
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
    // A NaN from the host or control is read as 0 before clamping.
    double x = clamp01(std::isnan(fValue) ? 0.0 : (double)fValue);
    revalidate();
    int W = lastLoadedSample();
    int cur = m_nCurrentSample;
    int t = m_nAlphaDialTarget;
    if (t == kTargetSample)
    {
        // Maps the dial onto samples 0..W. With W = 9 and x = 0.5, n = (int)4.5 = 4.
        int n = std::clamp((int)(W * x), 0, W);
        // The list row moves one step toward the new sample and is clamped to the visible rows, so
        // the highlighted row drifts with the dial instead of jumping.
        if (n < cur)
            m_nListRow--;
        else if (n > cur)
            m_nListRow++;
        m_nListRow = std::clamp(m_nListRow, 0, kListRows - 1);
        m_nCurrentSample = n;
        // On MAP, with a zone selected, choosing a sample also assigns it to that zone.
        if (m_nCurrentPage == kPageMap && m_bKeyMap && m_nKeyZone != 0)
            zoneAction(CZorvQJ717::kZoneSample, n);
        return;
    }
    if (t >= kTargetStart && t <= kTargetPan)
    {
        // currentInfo is called only for an index within the loaded range; a sample that is not
        // loaded yields no edit.
        const PLAYBACKINFO* pb = cur <= W ? currentInfo() : nullptr;
        if (pb == nullptr)
            return;
        // Frame positions are computed signed and in 64 bits: a position past
        // the end must never wrap into a small unsigned distance.
        int64_t nFrames = pb->dwNumSamples;
        // With 10000 frames and x = 0.25, nPos = 2500. This position is absolute, counted from
        // frame 0.
        int64_t nPos = (int64_t)((double)nFrames * x);
        switch (t)
        {
        case kTargetStart:
            // A new start is accepted only if at least kWaveWidth frames remain before the end, so
            // the trimmed region never becomes shorter than one frame per waveform column.
            if ((int64_t)pb->dwEndOffset - nPos >= kWaveWidth)
                sampleSetting(CZorvQJ717::kSettingStart, nPos);
            break;
        case kTargetEnd:
            // The mirror rule for the end: it must stay at least kWaveWidth frames past the start,
            // otherwise the dial change is ignored.
            if (nPos - (int64_t)pb->dwStartOffset >= kWaveWidth)
                sampleSetting(CZorvQJ717::kSettingEnd, nPos);
            break;
        case kTargetLoopStart:
            sampleSetting(CZorvQJ717::kSettingLoopStart, nPos);
            break;
        case kTargetLoopEnd:
            sampleSetting(CZorvQJ717::kSettingLoopEnd, nPos);
            break;
        case kTargetMode:
            // floor(4x) gives 0 to 4, and x = 1.0 gives 4. alphaDialPosition uses mode * 0.25 as
            // the inverse, so mode 2 maps to 0.5 and back to 2.
            sampleSetting(CZorvQJ717::kSettingMode, std::clamp((int)std::floor(4.0 * x), 0, kNumPlayModes - 1));
            break;
        case kTargetRoot:
            sampleSetting(CZorvQJ717::kSettingRoot, std::clamp((int)std::floor(127.0 * x), 0, 127));
            break;
        case kTargetFine:
            // x = 0.5 gives 0 cents, and the ends give -100 and +100; alphaDialPosition inverts
            // this as (fine + 100) / 200.
            sampleSetting(CZorvQJ717::kSettingFine, std::clamp((int)std::floor(200.0 * x - 100.0), -100, 100));
            break;
        case kTargetTrack:
            sampleSetting(CZorvQJ717::kSettingTrack, (int)x != 0);
            break;
        case kTargetVolume:
            sampleSetting(CZorvQJ717::kSettingVolume, 0, x);
            break;
        case kTargetPan:
            sampleSetting(CZorvQJ717::kSettingPan, 0, x);
            break;
        default:
            break;
        }
        return;
    }
    if (t >= kTargetLowNote && t <= kTargetHighVel)
    {
        if (!m_bKeyMap || m_nKeyZone == 0)
            return;
        // Indexed by t - kTargetLowNote, so the four edge targets must stay contiguous and in this
        // order.
        static const int kEdges[4] = {CZorvQJ717::kEdgeLowNote, CZorvQJ717::kEdgeHighNote, CZorvQJ717::kEdgeLowVel,
                                      CZorvQJ717::kEdgeHighVel};
        zoneAction(CZorvQJ717::kZoneEdge, kEdges[t - kTargetLowNote], std::clamp((int)std::floor(127.0 * x), 0, 127));
    }
}

float CZorvInteractiveDisplay::alphaDialPosition()
{
    revalidate();
    int t = m_nAlphaDialTarget;
    if (t == kTargetSample)
    {
        int W = lastLoadedSample();
        // W == 0 would divide by zero, so the dial rests at 0.
        return W == 0 ? 0.0f : (float)clamp01((double)m_nCurrentSample / W);
    }
    if (t >= kTargetStart && t <= kTargetPan)
    {
        const PLAYBACKINFO* pb = m_nCurrentSample <= lastLoadedSample() ? currentInfo() : nullptr;
        if (pb == nullptr)
            return 0.0f;
        // A zero-length sample divides by 1 instead of 0.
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
    // Only the zone targets remain at this point; any other target, or no selected zone, puts the
    // dial at 0.
    const CZorvQJ717::ZoneView* z = selectedZone();
    if (t >= kTargetLowNote && t <= kTargetHighVel && m_bKeyMap && z != nullptr)
    {
        int n = t == kTargetLowNote ? z->nLowNote
                : t == kTargetHighNote ? z->nHighNote
                : t == kTargetLowVel ? z->nLowVel
                : z->nHighVel;
        return (float)(n / 127.0);
    }
    return 0.0f;
}

void CZorvInteractiveDisplay::setAlphaDial()
{
    // Without the dial control there is nothing to move; setAlphaDial is also called from pages
    // before the editor has its controls.
    if (m_ptrEditor->getControl(CZorvQJ717editor::kTagAlphaDial) == nullptr)
        return;
    m_ptrEditor->setAlphaDialPosition(alphaDialPosition());
}

void CZorvInteractiveDisplay::getNoteName(int nNote, char* strText, size_t nSize)
{
    static const char* const kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // On a negative note or an unusable buffer, the buffer is left unchanged. drawpage3 pre-fills
    // strNote with an empty string for that case.
    if (nNote < 0 || strText == nullptr || nSize == 0)
        return;
    // Octaves are numbered so that note 60 becomes "C3 60": 60 % 12 = 0 gives "C", and 60 / 12 - 2
    // = 3.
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
    // Inset by one pixel so the bold title sits inside the border that drawFrame draws around the
    // title box.
    r.inset(1, 1);
    drawText(c, strTitle, r, true, m_colText, kCenterText);
}

// Clears the four label boxes and the title box and sets the default colours and font, so each
// page draws its labels onto blank fields.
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
    // The page is recorded from copies of the engine's state, then drawn.
    CZorvDisplayCanvas canvas;
    // The mixer page records nothing, so only the background is drawn. clear relies on this to
    // blank the display.
    if (m_nCurrentPage != kPageMixer)
    {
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
    // Everything is composed offscreen (background first, then the recorded page) and copied to
    // the screen in one step.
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
    // Marks the control clean only after the copy, so a redraw requested during drawing is not
    // lost.
    setDirty(false);
}

void CZorvInteractiveDisplay::clear(CDrawContext* context)
{
    int nPage = m_nCurrentPage;
    // Borrows the mixer page's empty drawing and restores the real page afterwards, so navigation
    // state is untouched.
    m_nCurrentPage = kPageMixer;
    draw(context);
    m_nCurrentPage = nPage;
}

void CZorvInteractiveDisplay::redraw(CDrawContext* context)
{
    // Marked dirty first, so that if there is no frame or context yet, the control is still drawn
    // later.
    setDirty(true);
    if (getFrame() != nullptr && context != nullptr)
        draw(context);
}

void CZorvInteractiveDisplay::mouse(CDrawContext* context, CPoint& where)
{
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
    // Any left click on MAIN toggles the help text on or off.
    m_nHelp = m_nHelp == 1 ? 0 : 1;
    redraw(context);
}

// ---------------------------------------------------------------------------
// LIST

void CZorvInteractiveDisplay::drawInfoLines(CZorvDisplayCanvas* c, int nSample, const CRect& name, const CRect& rate,
                                            const CRect& length)
{
    // The info rectangles are blanked even when no sample is shown, so stale text from a previous
    // sample does not remain.
    c->setFillColor(m_colFill);
    c->fillRect(m_rectInfoName);
    c->fillRect(m_rectInfoRate);
    c->fillRect(m_rectInfoLength);
    CZorvQJ717::SampleView view;
    if (!m_ptrPlugin->readSample(nSample, view))
        return;
    const PLAYBACKINFO* pb = &view.info;
    // An unnamed or unloaded slot leaves the info lines blank.
    if (view.strName[0] == '\0' || !view.bLoaded)
        return;
    char strText[64];
    drawText(c, view.strName, name, true, m_colText);
    std::snprintf(strText, sizeof(strText), "%d Hz%s", (int)pb->fSampleRate, pb->bStereoLinked ? " Stereo" : " Mono");
    drawText(c, strText, rate, true, m_colText);
    std::snprintf(strText, sizeof(strText), "%d samples", (int)pb->dwNumSamples);
    drawText(c, strText, length, true, m_colText);
}

void CZorvInteractiveDisplay::drawpage2(CZorvDisplayCanvas* c)
{
    drawLabels(c, "F1: Load", "F2: Edit", "F3: Map", "F4: Clear");
    int W = lastLoadedSample();
    // Clamps the selection into 0..W, since the loaded range can shrink after a clear or a load.
    m_nCurrentSample = std::min(W, std::max(0, m_nCurrentSample));
    // The window starts so the selected sample sits on m_nListRow. With sample 7 on row 3, the
    // rows show samples 4 to 7 and onward, up to kListRows rows or W.
    int nFirst = std::max(0, m_nCurrentSample - m_nListRow);
    int nLast = std::min(W, nFirst + kListRows - 1);
    CZorvQJ717::SampleView view;
    char strRow[kSampleNameSize + 16];
    for (int i = nFirst; i <= nLast; i++)
    {
        m_ptrPlugin->readSample(i, view);
        if (view.strName[0] == '\0')
            std::snprintf(strRow, sizeof(strRow), "No Sample");
        else
            std::snprintf(strRow, sizeof(strRow), "%d: %s", i + 1, view.strName);
        drawText(c, strRow, m_rectListRows[i - nFirst], false, i == m_nCurrentSample ? m_colHighlight : m_colText);
    }
    drawInfoLines(c, m_nCurrentSample, m_rectInfoName, m_rectInfoRate, m_rectInfoLength);
    drawTitle(c, "LIST");
}

void CZorvInteractiveDisplay::mousepage2(CDrawContext* context, CPoint& where)
{
    if (!bMouseEnabled || !(context->getMouseButtons() & kLButton))
        return;
    int W = lastLoadedSample();
    m_nCurrentSample = std::min(W, std::max(0, m_nCurrentSample));
    int nFirst = std::max(0, m_nCurrentSample - m_nListRow);
    for (int r = 0; r < kListRows; r++)
    {
        CRect row = m_rectListRows[r];
        // Row rectangles are stored relative to the control, while where is in frame coordinates,
        // so each row is shifted by the control's origin before the hit test.
        row.offset(size.left, size.top);
        if (!row.pointInside(where))
            continue;
        m_nAlphaDialTarget = kTargetSample;
        // The click is clamped to the slot count rather than to W, so an empty row past the last
        // loaded sample can still be selected.
        m_nCurrentSample = std::min(nFirst + r, kNumSlots - 1);
        m_nListRow = r;
        setAlphaDial();
        redraw(context);
    }
}

void CZorvInteractiveDisplay::loadSample()
{
    // The dialog runs without the engine's lock; the load takes it.
    m_ptrEditor->loadSample();
    targetWithDial(kTargetSample);
}

void CZorvInteractiveDisplay::clearSample()
{
    // The plug-in silences every timbre first, so no voice holds the
    // sample data it frees.
    m_ptrEditor->seam().runFileAction(CZorvQJ717::kClearSample, m_nCurrentSample);
    // Drops the zone selection; the next revalidate reads the key map afresh.
    m_nKeyZone = 0;
}

// ---------------------------------------------------------------------------
// EDIT

CZorvInteractiveDisplay::WaveView CZorvInteractiveDisplay::waveView(const PLAYBACKINFO& pb, double fZoom,
                                                                    double fPosition)
{
    WaveView v;
    // Measured between the trim points: start 1000 and end 9000 give a length of 8000.
    v.len = (int64_t)pb.dwEndOffset - (int64_t)pb.dwStartOffset;
    double fShown = (double)v.len / fZoom;
    // At least kWaveWidth frames are always spanned, so step never falls below one frame per
    // column.
    v.span = std::max<int64_t>((int64_t)fShown, kWaveWidth);
    v.step = std::max(1.0, fShown / kWaveWidth);
    // With a length of 8000, zoom 4 and position 0.5, 2000 frames are shown and the centre is
    // frame 4000. If kWaveWidth is below 2000, start becomes 3000 and passes both clamps
    // unchanged.
    int64_t nCentre = (int64_t)(fPosition * (double)v.len);
    v.start = nCentre - v.span / 2;
    if (v.start < (int64_t)pb.dwStartOffset)
        v.start = pb.dwStartOffset;
    // This clamp runs last, so when the span is longer than the trimmed length the view ends at
    // dwEndOffset and begins before dwStartOffset.
    if (v.start + v.span > (int64_t)pb.dwEndOffset)
        v.start = (int64_t)pb.dwEndOffset - v.span;
    return v;
}

void CZorvInteractiveDisplay::drawpage3(CZorvDisplayCanvas* c)
{
    const PLAYBACKINFO* pb = currentInfo();
    char strText[300];
    // Draws the current text in the highlight colour when its value is the one the dial is bound
    // to.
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
    // The wave rectangle is 140 pixels tall, so fHalf is 70. A peak of 1.0 reaches y = 35, the
    // rectangle's top; values are negated because screen y grows downward.
    const double fHalf = 0.5 * m_rectWave.height();
    WaveView v = waveView(*pb, m_fZoom, m_fPosition);
    int x = m_rectWave.left;
    CZorvQJ717::WaveColumn columns[kWaveWidth];
    // The engine fills one column per pixel, starting at frame v.start and stepping v.step frames
    // per column. Columns marked not shown are skipped but still advance nothing in x.
    m_ptrPlugin->readWave(m_nCurrentSample, v.start, v.step, columns, kWaveWidth);
    for (int j = 0; j < kWaveWidth; j++)
    {
        if (!columns[j].bShown)
            continue;
        int64_t p = (int64_t)((double)v.start + j * v.step);
        int y1 = nCentreY + (int)(-columns[j].fHigh * fHalf);
        int y2 = nCentreY + (int)(-columns[j].fLow * fHalf);
        // Frames strictly between the loop points use the text colour; the loop points themselves
        // and frames outside the loop use the zone colour.
        c->setFrameColor((int64_t)pb->dwLoopStart < p && p < (int64_t)pb->dwLoopEnd ? m_colText : m_colZone);
        if (x < m_rectWave.right)
        {
            c->moveTo(CPoint(x, y1));
            c->lineTo(CPoint(x, y2));
        }
        x++;
    }
    auto marker = [&](int64_t nFrame, int nTarget) {
        if (v.start <= nFrame && nFrame <= v.start + v.span)
        {
            // Converts a frame back to a pixel column with the same start and step as the columns,
            // so the markers line up with the waveform.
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
    const PLAYBACKINFO* pb = currentInfo();
    if (pb == nullptr)
        return;
    // Control plus left click resets the view to the whole trimmed region.
    if (nButtons == (kLButton | kControl))
    {
        m_fZoom = 1.0;
        m_fPosition = 0.5;
        redraw(context);
        return;
    }
    WaveView v = waveView(*pb, m_fZoom, m_fPosition);
    CPoint p = where - size.topLeft();
    int x = std::max(0, p.h - m_rectWave.left);
    if (!m_rectWave.pointInside(p))
        return;
    // The frame under the pointer, using the same mapping as the drawn columns.
    int64_t s = (int64_t)(v.step * x + (double)v.start);
    // With a loop point targeted, a double click moves that loop point to the clicked frame,
    // floored at 0.
    if ((m_nAlphaDialTarget == kTargetLoopStart || m_nAlphaDialTarget == kTargetLoopEnd) &&
        context->waitDoubleClick())
    {
        sampleSetting(m_nAlphaDialTarget == kTargetLoopStart ? CZorvQJ717::kSettingLoopStart
                                                             : CZorvQJ717::kSettingLoopEnd,
                      std::max<int64_t>(0, s));
        redraw(context);
        return;
    }
    // Drag to pan while the left button is held; a right press never pans.
    bool bMoved = false;
    int nLastX = x;
    if (nButtons & kLButton)
    {
        // Polls the mouse until the left button is released. doIdleStuff keeps the host and
        // drawing running while the loop blocks.
        for (;;)
        {
            CPoint w;
            context->getMouseLocation(w);
            if (!(context->getMouseButtons() & kLButton))
                break;
            int nx = std::max(0, w.h - size.left - m_rectWave.left);
            if (nx != nLastX)
            {
                // Panning moves opposite to the drag and shrinks with zoom: at zoom 2, dragging
                // right by kWaveWidth pixels moves the position back by 0.5.
                m_fPosition = clamp01(m_fPosition - ((double)(nx - nLastX) / kWaveWidth) / m_fZoom);
                nLastX = nx;
                bMoved = true;
                redraw(context);
            }
            doIdleStuff();
        }
    }
    if (bMoved)
        return;
    // A click: zoom around the clicked frame.
    double fLen = (double)v.len;
    // The zoom centre is the clicked frame as a fraction of the trimmed length, clamped to 0..1.
    double fPos = fLen > 0.0 ? clamp01((double)s / fLen) : 0.5;
    if ((nButtons & kLButton) && !(nButtons & kAlt) && !(nButtons & kRButton))
    {
        m_fPosition = fPos;
        m_fZoom *= 2.0;
        // Doubling the zoom is capped where exactly kWaveWidth frames remain visible, one frame
        // per column.
        if ((int64_t)(fLen / m_fZoom) < kWaveWidth)
            m_fZoom = fLen / kWaveWidth;
        // Samples shorter than the view stay at one frame per column.
        m_fZoom = std::max(1.0, m_fZoom);
    }
    else
    {
        // Right click, Alt click or both buttons zoom out by half, down to the whole trimmed
        // region at zoom 1.
        m_fZoom = std::max(1.0, m_fZoom * 0.5);
        m_fPosition = fPos;
    }
    redraw(context);
}

} // namespace qj717
