#include "ZF838/zf838selectors.h"

#include "Controls/zorvzonebuttons.h"

namespace zf838 {

namespace {

const CRect kZones[kSelectorZones] = {
    CRect(0, 0, 21, 21), CRect(21, 0, 43, 21), CRect(43, 0, 64, 21), CRect(64, 0, 86, 21), CRect(86, 0, 107, 21),
};

// The last square that contains p (edges inclusive), or -1.
int lastZoneHit(const CRect* zones, const CPoint& p)
{
    int nHit = -1;
    for (int i = 0; i < kSelectorZones; ++i)
        if (zorvInsideZone(zones[i], p))
            nHit = i;
    return nHit;
}

} // namespace

const CRect& selectorZone(int nZone)
{
    if (nZone < 0)
        nZone = 0;
    if (nZone >= kSelectorZones)
        nZone = kSelectorZones - 1;
    return kZones[nZone];
}

// ---------------------------------------------------------------------------

CZorvZoneSelector::CZorvZoneSelector(const CRect& size, CControlListener* listener, int tag, int subPixmaps,
                                     int heightOfOneImage, CBitmap* background, const CPoint& offset)
    : CMovieBitmap(size, listener, tag, subPixmaps, heightOfOneImage, background, offset), m_nZoneIndex(0)
{
    for (int i = 0; i < kSelectorZones; ++i)
        m_Zones[i] = kZones[i];
}

void CZorvZoneSelector::choose(CDrawContext* context, float fNew)
{
    if (fNew == getValue())
        return;
    setValue(fNew);
    if (listener != nullptr)
        listener->valueChanged(context, this);
}

// ---------------------------------------------------------------------------

void CZorvChokeGroupButton::mouse(CDrawContext* context, CPoint& where)
{
    const CPoint p = where - size.topLeft();
    float fNew = 0.0f;
    // The lit group comes from the value (the host may have set it), not
    // from the last click.
    m_nZoneIndex = (int)(getValue() * 5.0f);
    for (int i = 0; i < kSelectorZones; ++i)
    {
        if (!zorvInsideZone(m_Zones[i], p))
            continue;
        // On a shared column both squares are hit in turn: the left one may
        // clear or set, the right one then decides.
        if (m_nZoneIndex == i + 1)
        {
            m_nZoneIndex = 0;
            fNew = 0.0f;
        }
        else
        {
            m_nZoneIndex = i + 1;
            fNew = (float)(i + 1) * 0.2f;
        }
    }
    choose(context, fNew);
}

// ---------------------------------------------------------------------------

void CZorvOutputButton::mouse(CDrawContext* context, CPoint& where)
{
    const int nHit = lastZoneHit(m_Zones, where - size.topLeft());
    if (nHit >= 0)
        m_nZoneIndex = nHit;
    // A press beside the squares keeps the output last clicked.
    choose(context, (float)m_nZoneIndex * 0.25f);
}

} // namespace zf838
