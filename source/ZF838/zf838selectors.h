// The edit section's two rows of five squares: the choke-group selector (no
// group, or group 1 to 5) and the drum machine's output selector (output 1 to
// 5). Both draw as film strips and report a click to their listener without
// an edit bracket; the editor turns the report into one automated change.
//
// The squares share their border columns (x = 21, 43, 64 and 86 relative to
// the control, edges inclusive); there the right-hand square wins, because
// the squares are tested left to right and the last one hit counts.
#pragma once

#include "gui/vstgui.h"

namespace zf838 {

enum
{
    kSelectorZones = 5
};

// The five squares, relative to the control's top-left corner.
const CRect& selectorZone(int nZone);

// What both selectors share: the five squares and the square last chosen.
class CZorvZoneSelector : public CMovieBitmap
{
public:
    CZorvZoneSelector(const CRect& size, CControlListener* listener, int tag, int subPixmaps, int heightOfOneImage,
                      CBitmap* background, const CPoint& offset);

    int getZoneIndex() const { return m_nZoneIndex; }

protected:
    // A new value is set and reported to the listener; the same one is not.
    void choose(CDrawContext* context, float fNew);

    CRect m_Zones[kSelectorZones];
    int m_nZoneIndex;
};

class CZorvChokeGroupButton : public CZorvZoneSelector
{
public:
    using CZorvZoneSelector::CZorvZoneSelector;
    // Any button: the square hit becomes the group (value g x 0.2); the lit
    // group, read from the value at every press, is cleared by clicking it.
    // The zone index is 0 for no group, g for group g.
    void mouse(CDrawContext* context, CPoint& where) override;
};

// The ZF838 deliverable's own output selector (the shared one is a column of
// LFO-sized cells and brackets its change).
class CZorvOutputButton : public CZorvZoneSelector
{
public:
    using CZorvZoneSelector::CZorvZoneSelector;
    // Any button: the square hit becomes the output (value i x 0.25); clicking
    // the lit output changes nothing. The zone index is the square last
    // clicked, 0 to 4.
    void mouse(CDrawContext* context, CPoint& where) override;
};

} // namespace zf838
