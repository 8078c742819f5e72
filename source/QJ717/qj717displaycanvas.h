// What a display page draws, recorded first and drawn after: the page is
// composed from the copies of samples and key maps it read, and the slow
// part (rasterising text and lines) comes in one go at the end.
#pragma once

#include "gui/vstgui.h"

#include <string>
#include <vector>

namespace qj717 {

class CZorvDisplayCanvas
{
public:
    void setFont(CFont font, long nSize = 0, long nStyle = 0);
    void setFontColor(const CColor& c);
    void setFillColor(const CColor& c);
    void setFrameColor(const CColor& c);
    void drawString(const char* strText, const CRect& r, bool bOpaque, CHoriTxtAlign align);
    void fillRect(const CRect& r);
    void drawRect(const CRect& r);
    void moveTo(const CPoint& p) { m_pen = p; }
    void lineTo(const CPoint& p);
    // ptrBitmap must outlive the replay.
    void drawBitmap(CBitmap* ptrBitmap, const CRect& r, const CPoint& offset);
    // Clipping to r until the matching popClip.
    void pushClip(const CRect& r);
    void popClip();

    // Draws everything recorded, in order, into context.
    void replay(CDrawContext* context) const;

private:
    struct Op
    {
        enum Kind
        {
            kFont,
            kFontColour,
            kFillColour,
            kFrameColour,
            kText,
            kFill,
            kFrame,
            kLine,
            kBitmap,
            kPushClip,
            kPopClip
        };
        explicit Op(Kind k) : kind(k) {}
        Kind kind;
        CRect rect;
        CPoint from, to;
        CColor colour;
        CFont font = kSystemFont;
        long nSize = 0, nStyle = 0;
        std::string text;
        bool bOpaque = false;
        CHoriTxtAlign align = kLeftText;
        CBitmap* ptrBitmap = nullptr;
    };
    // Records one operation (with its rectangle) and returns it to be filled in.
    Op& add(Op::Kind kind, const CRect& r = CRect());
    std::vector<Op> m_ops;
    CPoint m_pen;
};

} // namespace qj717
