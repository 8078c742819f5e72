// The display's MAP page: the edit timbre's key map as rectangles of notes
// (across) and velocities (up) under a scrollable keyboard strip, with zone
// selection, edge drags, moves, creation by dragging, and audition notes.
#include "QJ717/qj717display.h"

#include "QJ717/qj717editor.h"

#include <algorithm>
#include <cstdio>

namespace qj717 {

namespace
{
// Floor division: notes left of the strip lie in octaves below its first.
int floorDiv(int a, int b)
{
    // Assumes b > 0. For example, floorDiv(-1, 12) = -((1 + 11) / 12) = -1 and floorDiv(-13, 12) =
    // -((13 + 11) / 12) = -2, where plain division would give 0 and -1.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
} // namespace

// ---------------------------------------------------------------------------
// Geometry

int CZorvInteractiveDisplay::keyboardFirstNote() const
{
    // At the default scroll of 64 the first note is 42; any scroll at or below 22 starts the strip
    // at note 0.
    return std::max(0, m_nKeyboardScroll - kMinKeyboardScroll);
}

static int keyboardWidth(const CBitmap* ptrKeyboard)
{
    // The octave picture is wider than its B's left edge (64).
    return (ptrKeyboard != nullptr && ptrKeyboard->getWidth() > 64) ? (int)ptrKeyboard->getWidth() : 70;
}

int CZorvInteractiveDisplay::keyboardOctaves() const
{
    int w = keyboardWidth(m_ptrKeyboard);
    int nIdx = keyboardFirstNote() % 12;
    // Enough whole octave pictures to span the waveform width, plus one when the first key is F or
    // above, because the partial first octave is then short. For example, w = 70 gives (255 + 69)
    // / 70 = 4.
    return (CZorvInteractiveDisplay::kWaveWidth + w - 1) / w + (nIdx > 4 ? 1 : 0);
}

// X(n) = origin + w * floor((n - first + idx) / 12) + L[n mod 12], where the
// origin puts the C of the first note's octave left of the zone area.
int CZorvInteractiveDisplay::noteX(int nNote) const
{
    int w = keyboardWidth(m_ptrKeyboard);
    int nFirst = keyboardFirstNote();
    int nIdx = nFirst % 12;
    // The origin is placed so that the first note's key edge lands exactly on the zone area's left
    // edge.
    int nOrigin = m_rectZones.left - m_nKeyLeft[nIdx];
    // Keeps the index in 0..11 for negative notes, matching floorDiv for the octave.
    int nNoteInOctave = ((nNote % 12) + 12) % 12;
    // Example with scroll 64: first note 42, idx 6, so noteX(42) = origin + 0 + L[6] = Z.left, and
    // noteX(48) = origin + w + L[0].
    return nOrigin + w * floorDiv(nNote - nFirst + nIdx, 12) + m_nKeyLeft[nNoteInOctave];
}

// x counts from the zone area's left edge while X counts from the control's,
// so a note answers from a few pixels right of its own left edge; kept so
// that the strip answers as users of this page know it.
int CZorvInteractiveDisplay::getClickedNote(int x)
{
    int nFirst = keyboardFirstNote();
    int nIdx = nFirst % 12;
    int nOctaves = keyboardOctaves();
    // Walks notes upward from the first shown note and returns the first whose X + 3 exceeds x. If
    // x lies beyond every note checked, the loop ends and the result is note 0.
    for (int o = 0; o <= nOctaves; o++)
        for (int n = (o == 0 ? nIdx : 0); n < 12; n++)
        {
            int nNote = nFirst - nIdx + 12 * o + n;
            if (noteX(nNote) + 3 > x)
                return clampNote(nNote);
        }
    return 0;
}

void CZorvInteractiveDisplay::zonePoint(const CPoint& where, int& x, int& v) const
{
    // where is in frame coordinates; subtracting the control's top-left gives the control
    // coordinates the layout rectangles use. Velocity is one pixel per step, so a point 30 pixels
    // above the bottom edge is velocity 30.
    CPoint p = where - size.topLeft();
    x = std::max(0, p.h - m_rectZones.left);
    v = std::clamp(m_rectZones.bottom - p.v, 0, 127);
}

void CZorvInteractiveDisplay::scrollBy(int n)
{
    // Keeping the scroll in 22..106 puts the first shown note in 0..84.
    m_nKeyboardScroll = std::clamp(m_nKeyboardScroll + n, kMinKeyboardScroll, kMaxKeyboardScroll);
}

void CZorvInteractiveDisplay::deleteSelectedZone()
{
    // The fresh read drops a selection whose zone no longer exists, so the delete is sent only for
    // a zone that is still present; the selection is cleared either way.
    revalidate();
    if (m_bKeyMap && m_nKeyZone != 0)
        zoneAction(CZorvQJ717::kDeleteZone, 0);
    m_nKeyZone = 0;
}

// ---------------------------------------------------------------------------
// Drawing

void CZorvInteractiveDisplay::drawpage4(CZorvDisplayCanvas* c)
{
    // Sub-mode 0 offers the selected zone's edges on F1 to F4; any other sub-mode offers assigning
    // a sample and deleting a zone.
    if (m_nSubMode == 0)
        drawLabels(c, "F1: Low Note", "F2: Hi Note", "F3: Low Vel", "F4: Hi Vel");
    else
        drawLabels(c, "F1: Set Sample", "F2: Delete Zone", "F3: Fine Edit", "");

    const PLAYBACKINFO* pb = currentInfo();
    const CZorvQJ717::ZoneView* ptrSelected = selectedZone();
    char strText[kSampleNameSize + 48];
    char strNote[16];
    // The sample line appears in sub-mode -1, or in sub-mode 0 only while a zone is selected.
    if (pb != nullptr && (m_nSubMode == -1 || (m_nSubMode == 0 && ptrSelected != nullptr)))
    {
        strNote[0] = '\0';
        getNoteName(pb->nRootNote, strNote, sizeof(strNote));
        std::snprintf(strText, sizeof(strText), "%s - root note %s", m_Sample.strName, strNote);
        drawText(c, strText, m_rectMapSample, true, m_nAlphaDialTarget == kTargetSample ? m_colHighlight : m_colText);
    }
    if (m_nSubMode == 0 && ptrSelected != nullptr)
    {
        auto colour = [this](int nTarget) { return m_nAlphaDialTarget == nTarget ? m_colHighlight : m_colText; };
        strNote[0] = '\0';
        getNoteName(ptrSelected->nLowNote, strNote, sizeof(strNote));
        std::snprintf(strText, sizeof(strText), "Low Note: %s", strNote);
        drawText(c, strText, m_rectLowNote, false, colour(kTargetLowNote));
        strNote[0] = '\0';
        getNoteName(ptrSelected->nHighNote, strNote, sizeof(strNote));
        std::snprintf(strText, sizeof(strText), "High Note: %s", strNote);
        drawText(c, strText, m_rectHighNote, false, colour(kTargetHighNote));
        std::snprintf(strText, sizeof(strText), "Low Vel: %d", ptrSelected->nLowVel);
        drawText(c, strText, m_rectLowVel, false, colour(kTargetLowVel));
        std::snprintf(strText, sizeof(strText), "High Vel: %d", ptrSelected->nHighVel);
        drawText(c, strText, m_rectHighVel, false, colour(kTargetHighVel));
    }
    drawTitle(c, "MAP");

    // Keyboard strip: the octave picture from the first note's key, whole
    // octaves, then what is left up to the strip's right edge.
    int nFirst = keyboardFirstNote();
    // Drawing writes the scroll back from the first note, so a scroll below the minimum is raised
    // to it. For example, a scroll of 10 gives first note 0 and scroll 22.
    m_nKeyboardScroll = nFirst + kMinKeyboardScroll;
    int nIdx = nFirst % 12;
    int w = keyboardWidth(m_ptrKeyboard);
    int nOctaves = keyboardOctaves();
    const CRect& K = m_rectKeyboard;
    const CRect& Z = m_rectZones;
    if (m_ptrKeyboard != nullptr)
    {
        int h = (int)m_ptrKeyboard->getHeight();
        int x = K.left;
        // The first piece starts inside the octave picture at the first key's offset, so its width
        // is w - L[idx].
        CRect piece(x, K.top, x + w - m_nKeyLeft[nIdx], K.top + h);
        c->drawBitmap(m_ptrKeyboard, piece, CPoint(m_nKeyLeft[nIdx], 0));
        x = piece.right;
        // nOctaves - 2 whole pictures follow the first piece; the rest up to the strip's right
        // edge is then drawn from the picture's start.
        for (int i = 0; i < nOctaves - 2; i++)
        {
            CRect whole(x, K.top, x + w, K.top + h);
            c->drawBitmap(m_ptrKeyboard, whole, CPoint(0, 0));
            x += w;
        }
        if (x < K.right)
        {
            CRect rest(x, K.top, K.right, K.top + h);
            c->drawBitmap(m_ptrKeyboard, rest, CPoint(0, 0));
        }
    }

    // Grid and octave numbers, in black.
    c->setFrameColor(kBlackCColor);
    c->setFontColor(kBlackCColor);
    for (int o = 0; o <= nOctaves; o++)
    {
        // The left edge of octave o's C, using the same origin as noteX.
        int nOctaveOrigin = Z.left - m_nKeyLeft[nIdx] + w * o;
        for (int n = (o == 0 ? nIdx : 0); n < 12; n++)
        {
            int nNote = nFirst - nIdx + 12 * o + n;
            if (n == 0)
            {
                // Octave numbers appear only at C and count from -2; for example, note 0 is
                // labelled -2 and note 48 is labelled 2.
                std::snprintf(strText, sizeof(strText), "%d", nNote / 12 - 2);
                c->setFont(kNormalFontVerySmall, 8, kNormalFace);
                c->drawString(strText, CRect(nOctaveOrigin + 1, K.bottom - 10, nOctaveOrigin + 11, K.bottom), false,
                              kLeftText);
            }
            int x = noteX(nNote);
            // Grid lines are drawn only strictly inside the zone area, so they never overdraw its
            // frame.
            if (Z.left < x && x < Z.right)
            {
                c->moveTo(CPoint(x, Z.top + 1));
                c->lineTo(CPoint(x, Z.bottom - 1));
            }
        }
    }
    for (int j = 1; j <= 8; j++)
    {
        int y = Z.top + 15 * j;
        c->moveTo(CPoint(Z.left + 1, y));
        c->lineTo(CPoint(Z.right - 1, y));
    }
    c->setFrameColor(m_colText);
    c->drawRect(Z);

    // Zones, clipped to the zone area.
    if (!m_bKeyMap)
        return;
    c->pushClip(Z);
    for (const CZorvQJ717::ZoneView& z : m_Zones)
    {
        // The zone spans from its low note's X to one pixel short of the next note after its high
        // note, and from its low velocity up to its high velocity above Z.bottom. For example,
        // velocity 127 gives a top of Z.bottom - 127.
        CRect r(noteX(z.nLowNote), Z.bottom - z.nHighVel, noteX(z.nHighNote + 1) - 1, Z.bottom - z.nLowVel);
        // The selection is matched by token rather than by place in the list.
        bool bSelected = z.nToken == m_nKeyZone;
        c->setFillColor(bSelected ? m_colSelectedZone : m_colZone);
        c->fillRect(r);
        c->setFrameColor(bSelected ? m_colHighlight : m_colText);
        c->drawRect(r);
    }
    c->popClip();
}

// ---------------------------------------------------------------------------
// Mouse

void CZorvInteractiveDisplay::mousepage4(CDrawContext* context, CPoint& where)
{
    if (!bMouseEnabled)
        return;
    long nButtons = context->getMouseButtons();
    if (!(nButtons & (kLButton | kRButton)))
        return;
    // Control-click with the left button returns the strip to its default scroll.
    if (nButtons == (kLButton | kControl))
    {
        m_nKeyboardScroll = kDefaultKeyboardScroll;
        redraw(context);
        return;
    }
    CPoint p = where - size.topLeft();
    if (m_rectKeyboard.pointInside(p))
    {
        if (!(nButtons & kLButton))
            return;
        // Dragging the strip moves it against the mouse at one note per pixel: moving right 5
        // pixels lowers the scroll by 5. The loop polls until the left button is released.
        int nLastX = p.h;
        for (;;)
        {
            CPoint w;
            context->getMouseLocation(w);
            if (!(context->getMouseButtons() & kLButton))
                break;
            // Converted to control coordinates so the value compares with p.h.
            int nx = w.h - size.left;
            if (nx != nLastX)
            {
                scrollBy(-(nx - nLastX));
                nLastX = nx;
                redraw(context);
            }
            doIdleStuff();
        }
        return;
    }
    if (!m_rectZones.pointInside(p))
        return;
    // A click in the zone area of a timbre with no key map first creates one. It is read again to
    // confirm the creation, and the click is dropped if there is still no key map.
    revalidate();
    if (!m_bKeyMap)
    {
        engineAction(CZorvQJ717::makeAction(CZorvQJ717::kCreateKeyMap, {m_nCurrentKeyMap}));
        revalidate();
        if (!m_bKeyMap)
            return;
    }
    int x, v;
    zonePoint(where, x, v);
    int nNote = clampNote(getClickedNote(x));
    // The right button, or Alt with the left, auditions notes; the release of that same button
    // ends the audition.
    if ((nButtons & kRButton) || ((nButtons & kLButton) && (nButtons & kAlt)))
        auditionDrag(context, where, (nButtons & kRButton) ? kRButton : kLButton);
    else
    {
        // The first zone of the key map's list under the click.
        revalidate();
        // The selection is cleared first, so a click on empty space falls through to createDrag
        // with no zone selected.
        m_nKeyZone = 0;
        for (const CZorvQJ717::ZoneView& z : m_Zones)
            if (z.nLowNote <= nNote && nNote <= z.nHighNote && z.nLowVel <= v && v <= z.nHighVel)
            {
                m_nKeyZone = z.nToken;
                break;
            }
        if (m_nKeyZone != 0)
            zoneDrag(context, where, nNote, v);
        else
            createDrag(context, where, nNote, v);
    }
}

// Notes go through the engine's keyboard hand-off, played on the edit
// timbre's channel like MIDI; a change of velocity alone does not retrigger.
void CZorvInteractiveDisplay::auditionDrag(CDrawContext* context, const CPoint& press, long nButton)
{
    int x, v;
    zonePoint(press, x, v);
    CZorvQJ717editor* s = m_ptrEditor;
    int nSounding = clampNote(getClickedNote(x));
    // The pressed note sounds at once. Later moves retrigger only when the note under the mouse
    // changes, using the velocity at that moment, and the last note is released when the button
    // comes up.
    s->keyboardNoteOn(nSounding, v);
    int nLastX = x;
    for (;;)
    {
        CPoint w;
        context->getMouseLocation(w);
        if (!(context->getMouseButtons() & nButton))
            break;
        zonePoint(w, x, v);
        if (x != nLastX)
        {
            nLastX = x;
            int nNote = clampNote(getClickedNote(x));
            if (nNote != nSounding)
            {
                s->keyboardNoteOff(nSounding);
                s->keyboardNoteOn(nNote, v);
                nSounding = nNote;
            }
        }
        doIdleStuff();
    }
    s->keyboardNoteOff(nSounding);
}

void CZorvInteractiveDisplay::zoneDrag(CDrawContext* context, const CPoint& press, int nNote, int nVel)
{
    enum Mode
    {
        kLow,
        kHigh,
        kHighVel,
        kLowVel,
        kMove
    } mode;
    int dn = 0, dv = 0, nWidth, nHeight;
    {
        // Relies on the caller having just set m_nKeyZone from the list it read, so selectedZone
        // is not null here.
        const CZorvQJ717::ZoneView& z = *selectedZone();
        m_nCurrentSample = z.nSample;
        nWidth = z.nHighNote - z.nLowNote;
        nHeight = z.nHighVel - z.nLowVel;
        int nTarget;
        // Edges are grabbed only on zones wider than two notes' span or taller than two velocity
        // steps; otherwise the drag is a move. For example, zone 60..62 grabbed at 60 drags its
        // low edge, but zone 60..61 moves. In a move, dn and dv keep the grab point: pressing note
        // 62 in zone 60..64 gives dn = 2.
        if (nNote == z.nLowNote && nWidth > 1)
            mode = kLow, nTarget = kTargetLowNote;
        else if (nNote == z.nHighNote && nWidth > 1)
            mode = kHigh, nTarget = kTargetHighNote;
        else if (nVel == z.nHighVel && nHeight > 2)
            mode = kHighVel, nTarget = kTargetHighVel;
        else if (nVel == z.nLowVel && nHeight > 2)
            mode = kLowVel, nTarget = kTargetLowVel;
        else
        {
            mode = kMove, nTarget = kTargetSample;
            dn = nNote - z.nLowNote;
            dv = nVel - z.nHighVel;
        }
        // Showing sub-mode 0 with the dial on the dragged edge lets the page and the Alpha Dial
        // follow the drag.
        m_nSubMode = 0;
        m_nAlphaDialTarget = nTarget;
    }
    setAlphaDial();
    redraw(context);

    int nLastX, nLastY = press.v, v;
    zonePoint(press, nLastX, v);
    for (;;)
    {
        CPoint w;
        context->getMouseLocation(w);
        if (!(context->getMouseButtons() & kLButton))
            break;
        int x;
        zonePoint(w, x, v);
        int nNow = clampNote(getClickedNote(x));
        bool bDirty = false;
        // The key map is read again on every poll, and the drag stops once the zone has gone.
        revalidate();
        if (selectedZone() == nullptr)
            break;
        auto move = [&] {
            // The low note stays in 0..127 - width so the high note never passes 127, and the top
            // velocity stays in height..127 so the low velocity never drops below 0. For example,
            // with width 4 the low note is at most 123.
            zoneAction(CZorvQJ717::kMoveZone, std::clamp(nNow - dn, 0, 127 - nWidth), std::clamp(v - dv, nHeight, 127));
        };
        if (x != nLastX)
        {
            nLastX = x;
            if (mode == kLow)
                zoneAction(CZorvQJ717::kZoneEdge, CZorvQJ717::kEdgeLowNote, nNow);
            else if (mode == kHigh)
                zoneAction(CZorvQJ717::kZoneEdge, CZorvQJ717::kEdgeHighNote, nNow);
            else if (mode == kMove)
                move();
            // The strip scrolls by one note for each horizontal move that ends beyond 18 notes
            // from the scroll value; at scroll 64 that is a note below 46 or above 82.
            if (mode == kLow || mode == kHigh || mode == kMove)
            {
                // The strip follows a note dragged far from its middle.
                if (nNow < m_nKeyboardScroll - kAutoScrollDistance)
                    scrollBy(-1);
                else if (nNow > m_nKeyboardScroll + kAutoScrollDistance)
                    scrollBy(1);
            }
            bDirty = true;
        }
        // Vertical change is tested on the raw mouse y rather than on the velocity, which is
        // clamped.
        if (w.v != nLastY)
        {
            nLastY = w.v;
            if (mode == kHighVel)
                zoneAction(CZorvQJ717::kZoneEdge, CZorvQJ717::kEdgeHighVel, v);
            else if (mode == kLowVel)
                zoneAction(CZorvQJ717::kZoneEdge, CZorvQJ717::kEdgeLowVel, v);
            else if (mode == kMove)
                move();
            bDirty = true;
        }
        if (bDirty)
            redraw(context);
        doIdleStuff();
    }
}

void CZorvInteractiveDisplay::createDrag(CDrawContext* context, const CPoint& press, int nNote, int nVel)
{
    // Without a sample in the current slot, the page switches to sub-mode -1 and no zone is drawn.
    bool bHasSample = currentInfo() != nullptr;
    m_nSubMode = bHasSample ? 0 : -1;
    m_nAlphaDialTarget = kTargetSample;
    setAlphaDial();
    redraw(context);
    if (!bHasSample)
        return;
    // The press point is the zone's fixed corner. Later moves set its high-note and low-velocity
    // edges to the mouse.
    int nAnchorNote = nNote, nAnchorVel = nVel;
    int nLastX, nLastY = press.v, v;
    zonePoint(press, nLastX, v);
    bool bChanged = false;
    for (;;)
    {
        CPoint w;
        context->getMouseLocation(w);
        if (!(context->getMouseButtons() & kLButton))
            break;
        int x;
        zonePoint(w, x, v);
        int nNow = clampNote(getClickedNote(x));
        bool bDirty = false;
        revalidate();
        if (!m_bKeyMap)
            break;
        bool bX = x != nLastX, bY = w.v != nLastY;
        // The zone is created on the first move, from the anchor to the current note and velocity.
        // Its token is then taken from the list read after creation, using the place the engine
        // returns; if that place is not in the list, creation is tried again on the next move.
        if ((bX || bY) && m_nKeyZone == 0 && currentInfo() != nullptr)
        {
            int nPlace = engineAction(CZorvQJ717::makeAction(
                CZorvQJ717::kCreateZone, {m_nCurrentKeyMap, m_nCurrentSample, nAnchorNote, nNow, nAnchorVel, v}));
            revalidate();
            if (nPlace >= 0 && nPlace < (int)m_Zones.size())
                m_nKeyZone = m_Zones[(size_t)nPlace].nToken;
        }
        if (bX)
        {
            nLastX = x;
            bChanged = true;
            if (m_nKeyZone != 0)
                zoneAction(CZorvQJ717::kZoneEdge, CZorvQJ717::kEdgeHighNote, nNow);
            bDirty = true;
        }
        if (bY)
        {
            nLastY = w.v;
            bChanged = true;
            if (m_nKeyZone != 0)
                zoneAction(CZorvQJ717::kZoneEdge, CZorvQJ717::kEdgeLowVel, v);
            bDirty = true;
        }
        if (bDirty)
            redraw(context);
        doIdleStuff();
    }
    // A click that never moved leaves no zone selected and shows the sample view with the dial on
    // the sample.
    if (!bChanged)
    {
        m_nAlphaDialTarget = kTargetSample;
        m_nSubMode = -1;
        m_nKeyZone = 0;
        setAlphaDial();
        redraw(context);
    }
}

} // namespace qj717
