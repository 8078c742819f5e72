// The YP646's versions of three shared editor controls, and its oscillator
// wave selector. They keep the shared names inside the product namespace.
#pragma once

#include "Controls/zorvanimknob.h"
#include "Controls/zorvmoviebitmap.h"
#include "gui/vstgui.h"

namespace yp646 {

// The knob behaves exactly as the shared one; the YP646 editor turns its
// linear drag on for every knob.
using CZorvAnimKnob = ::CZorvAnimKnob;

// The multi-state switch (the voice count): the listener hears the new value
// inside the edit bracket, so the plug-in has it before the host sees the
// bracket close.
class CZorvMovieBitmap : public ::CZorvMovieBitmap
{
public:
    CZorvMovieBitmap(const CRect& size, CControlListener* listener, int tag, int subPixmaps, int heightOfOneImage,
                     CBitmap* background, const CPoint& offset);
    void mouse(CDrawContext* context, CPoint& where) override;
};

// The LFO wave: four zones in one column (0.25 .. 1.0); a second click on the
// zone clicked last switches the LFO off. No edit bracket.
class CZorvLFOwaveButton : public CMovieBitmap
{
public:
    CZorvLFOwaveButton(const CRect& size, CControlListener* listener, int tag, int subPixmaps, int heightOfOneImage,
                       CBitmap* background, const CPoint& offset);
    void mouse(CDrawContext* context, CPoint& where) override;
    int getRememberedZone() const { return m_nRememberedZone; }
    const CRect& getZone(int i) const { return m_Zones[i]; }

private:
    CRect m_Zones[4];
    int m_nRememberedZone;  // 0 none, i + 1 for zone i
};

// The oscillator wave: a 2 x 2 grid of cells (saw, square | triangle, sine)
// with a 15-pixel gap between the columns. Any button selects; a press on the
// selected cell or outside every cell changes nothing.
class CZorvOscWaveButton : public CMovieBitmap
{
public:
    CZorvOscWaveButton(const CRect& size, CControlListener* listener, int tag, int subPixmaps, int heightOfOneImage,
                       CBitmap* background, const CPoint& offset);
    void mouse(CDrawContext* context, CPoint& where) override;
    int getSelectedCell() const { return m_nSelectedCell; }
    const CRect& getCell(int i) const { return m_Cells[i]; }
    static float cellValue(int nCell);

private:
    CRect m_Cells[4];
    int m_nSelectedCell;
};

} // namespace yp646
