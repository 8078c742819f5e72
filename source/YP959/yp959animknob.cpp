#include "YP959/yp959animknob.h"

#include "gui/aeffguieditor.h"

namespace yp959 {

void CZorvAnimKnob::mouse(CDrawContext* context, CPoint& where)
{
    if (!bMouseEnabled)
        return;
    long button = context->getMouseButtons();
    if (!(button & kLButton))
        return;
    if (button == (kLButton | kControl))
    {
        // Command-click: the default, reported only when it changes the value.
        value = getDefaultValue();
        if (isDirty() && listener)
            listener->valueChanged(context, this);
        return;
    }
    const bool bLinearMode = AEffGUIEditor::getKnobMode() == kLinearMode;
    const bool bLinear = bLinearMode != ((button & kAlt) != 0);
    const float fRange = vmax - vmin;
    auto stepFor = [this, fRange](long b) { return (b & kShift) ? fRange / (200.f * zoomFactor) : fRange / 200.f; };
    float fStart = value;
    float fStep = stepFor(button);
    const CPoint anchor = where;
    float fPrevious = value;
    const float fGuard = fRange * 0.5f;

    if (CFrame* f = getFrame())
        f->beginEdit(tag);
    if (bTipMode)
        showToolTip(context, true);

    long oldButton = button;
    for (;;)
    {
        button = context->getMouseButtons();
        if (bLinear)
        {
            const float d = (float)((where.h - anchor.h) + (anchor.v - where.v));
            if (button != oldButton && (button & kLButton))
            {
                // A new step from here on, the value where it is: no jump.
                const float s = stepFor(button);
                fStart += d * (fStep - s);
                fStep = s;
                oldButton = button;
            }
            value = fStart + d * fStep;
            bounceValue();
        }
        else
        {
            CPoint rel = where - size.topLeft();
            const float v = valueFromPoint(rel);
            // More than half the range at once is the pointer crossing the
            // gap between the ends: pinned to the end until it comes back.
            if (fPrevious - v > fGuard)
                value = vmax;
            else if (v - fPrevious > fGuard)
                value = vmin;
            else
            {
                value = v;
                fPrevious = v;
            }
        }
        if (isDirty())
        {
            if (listener)
                listener->valueChanged(context, this);
            if (bTipMode)
                showToolTip(context, false);
        }
        context->getMouseLocation(where);
        doIdleStuff();
        if (!(button & kLButton))
            break;
    }
    if (bTipMode && readOut)
        readOut->hide(context, (int)tag);
    if (CFrame* f = getFrame())
        f->endEdit(tag);
}

} // namespace yp959
