/*
 * Mouse handling for the YP646's three clickable picture controls: a stepping multi-state switch,
 * a four-zone LFO wave selector that toggles, and a four-cell oscillator wave selector. Each mouse
 * method turns the buttons or the press position into a new normalised value, stores it with
 * setValue and reports it to the listener. Only the switch wraps its report in the frame's
 * beginEdit and endEdit. The wave selectors test the press, taken relative to the control's
 * top-left corner, against fixed pixel rectangles set in their constructors.
 */
#include "YP646/yp646controls.h"

#include "Controls/zorvzonebuttons.h"

namespace yp646 {

CZorvMovieBitmap::CZorvMovieBitmap(const CRect& r, CControlListener* l, int t, int sub, int h, CBitmap* background,
                                   const CPoint& o)
    : ::CZorvMovieBitmap(r, l, t, sub, h, background, o)
{
}

// Ctrl with the left button resets to 0, the left button alone steps up, and the right button or
// Alt with the left steps down. Any other press does nothing.
void CZorvMovieBitmap::mouse(CDrawContext* context, CPoint&)
{
    if (!bMouseEnabled)
        return;
    const long nButtons = context->getMouseButtons();
    CFrame* ptrFrame = getFrame();
    // This is an exact match, so Ctrl-left with one more modifier falls through to stepping. The
    // reset is reported only when setValue actually changed the value.
    if (nButtons == (kLButton | kControl))
    {
        if (ptrFrame)
            ptrFrame->beginEdit(tag);
        setValue(0.f);
        if (isDirty() && listener)
            listener->valueChanged(context, this);
        if (ptrFrame)
            ptrFrame->endEdit(tag);
        return;
    }
    float v;
    if ((nButtons & (kLButton | kAlt)) == kLButton)
    {
        // From 1.0 with a step of 1/15, v is about 1.067. That is past 1.03, so the switch wraps
        // to 0.
        v = value + step;
        // Steps land on whole frames, so 15 steps of 1/15 reach 1.0 exactly.
        v = v >= 1.03f ? 0.f : snap(v);
    }
    else if ((nButtons & kRButton) || ((nButtons & kLButton) && (nButtons & kAlt)))
    {
        // Stepping down wraps to the top: from 0 with a step of 1/15, v is about -0.067, below
        // -0.03, so the value becomes 1.
        v = value - step;
        v = v < -0.03f ? 1.f : snap(v);
    }
    else
    {
        return;
    }
    if (ptrFrame)
        ptrFrame->beginEdit(tag);
    setValue(v);
    if (listener)
        listener->valueChanged(context, this);
    if (ptrFrame)
        ptrFrame->endEdit(tag);
}

//------------------------------------------------------------------------------

CZorvLFOwaveButton::CZorvLFOwaveButton(const CRect& r, CControlListener* l, int t, int sub, int h,
                                       CBitmap* background, const CPoint& o)
    : CMovieBitmap(r, l, t, sub, h, background, o), m_nRememberedZone(0)
{
    m_Zones[0] = CRect(0, 0, 52, 12);
    m_Zones[1] = CRect(0, 13, 52, 24);
    m_Zones[2] = CRect(0, 25, 52, 36);
    m_Zones[3] = CRect(0, 37, 52, 48);
}

void CZorvLFOwaveButton::mouse(CDrawContext* context, CPoint& where)
{
    const CPoint p = where - size.topLeft();
    float fNew = 0.f;
    for (int i = 0; i < 4; ++i)
    {
        if (!zorvInsideZone(m_Zones[i], p))
            continue;
        // Clicking the remembered zone again clears it and yields 0. Any other zone yields its
        // position plus one times 0.25, so zone 2 gives 0.75.
        if (m_nRememberedZone == i + 1)
        {
            m_nRememberedZone = 0;
            fNew = 0.f;
        }
        else
        {
            m_nRememberedZone = i + 1;
            fNew = (float)(i + 1) * 0.25f;
        }
    }
    // The listener hears only real changes.
    if (fNew != getValue())
    {
        setValue(fNew);
        if (listener)
            listener->valueChanged(context, this);
    }
}

//------------------------------------------------------------------------------

CZorvOscWaveButton::CZorvOscWaveButton(const CRect& r, CControlListener* l, int t, int sub, int h,
                                       CBitmap* background, const CPoint& o)
    : CMovieBitmap(r, l, t, sub, h, background, o), m_nSelectedCell(0)
{
    m_Cells[0] = CRect(0, 0, 52, 12);
    m_Cells[1] = CRect(0, 13, 52, 24);
    m_Cells[2] = CRect(68, 0, 121, 12);
    m_Cells[3] = CRect(68, 13, 121, 24);
}

float CZorvOscWaveButton::cellValue(int nCell)
{
    // Cell i maps to i/3, so the four waves span 0..1 evenly; an index outside 0..3 gives 0.
    static const float kValues[4] = {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f};
    return (nCell >= 0 && nCell < 4) ? kValues[nCell] : 0.0f;
}

void CZorvOscWaveButton::mouse(CDrawContext* context, CPoint& where)
{
    const CPoint p = where - size.topLeft();
    int nHit = -1;
    // If more than one cell matches, the last one wins.
    for (int i = 0; i < 4; ++i)
        if (zorvInsideZone(m_Cells[i], p))
            nHit = i;
    // A press in the gap or past the cells would repeat the cell clicked
    // last, which may no longer be the wave shown: it does nothing.
    if (nHit < 0)
        return;
    // The selected cell is recorded even when its value equals the current one.
    m_nSelectedCell = nHit;
    const float fNew = cellValue(nHit);
    if (fNew != getValue())
    {
        setValue(fNew);
        if (listener)
            listener->valueChanged(context, this);
    }
}

} // namespace yp646
