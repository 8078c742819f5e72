/*
 * Records drawing calls as a list of Op entries in m_ops, then plays them back in the same order
 * onto a CDrawContext in replay. Each setter or draw method only appends an Op, so nothing touches
 * a real context until replay runs. Clip pushes and pops are matched during replay on a local
 * stack, which restores the clip that was active before each push. lineTo keeps the current pen in
 * m_pen, so each recorded line carries its own start point.
 */
#include "QJ717/zorvdisplaycanvas.h"

namespace qj717 {

void CZorvDisplayCanvas::setFont(CFont font, long nSize, long nStyle)
{
    Op op(Op::kFont);
    op.font = font;
    op.nSize = nSize;
    op.nStyle = nStyle;
    m_ops.push_back(op);
}

void CZorvDisplayCanvas::setFontColor(const CColor& c)
{
    Op op(Op::kFontColour);
    op.colour = c;
    m_ops.push_back(op);
}

void CZorvDisplayCanvas::setFillColor(const CColor& c)
{
    Op op(Op::kFillColour);
    op.colour = c;
    m_ops.push_back(op);
}

void CZorvDisplayCanvas::setFrameColor(const CColor& c)
{
    Op op(Op::kFrameColour);
    op.colour = c;
    m_ops.push_back(op);
}

void CZorvDisplayCanvas::drawString(const char* strText, const CRect& r, bool bOpaque, CHoriTxtAlign align)
{
    Op op(Op::kText);
    // A null string is recorded as empty, so replay can always pass a valid c_str() to the
    // context.
    op.text = strText != nullptr ? strText : "";
    op.rect = r;
    op.bOpaque = bOpaque;
    op.align = align;
    m_ops.push_back(op);
}

void CZorvDisplayCanvas::fillRect(const CRect& r)
{
    Op op(Op::kFill);
    op.rect = r;
    m_ops.push_back(op);
}

void CZorvDisplayCanvas::drawRect(const CRect& r)
{
    Op op(Op::kFrame);
    op.rect = r;
    m_ops.push_back(op);
}

void CZorvDisplayCanvas::lineTo(const CPoint& p)
{
    Op op(Op::kLine);
    // The line starts at the pen as it was when recorded, and the pen then moves to p, so
    // lineTo(10,0) followed by lineTo(10,10) records the segments pen→(10,0) and (10,0)→(10,10).
    op.from = m_pen;
    op.to = p;
    m_ops.push_back(op);
    m_pen = p;
}

void CZorvDisplayCanvas::drawBitmap(CBitmap* ptrBitmap, const CRect& r, const CPoint& offset)
{
    Op op(Op::kBitmap);
    // Only the pointer is recorded, so the bitmap must still exist when replay runs; the offset
    // reuses the from field and is passed as the third argument to draw.
    op.ptrBitmap = ptrBitmap;
    op.rect = r;
    op.from = offset;
    m_ops.push_back(op);
}

void CZorvDisplayCanvas::pushClip(const CRect& r)
{
    Op op(Op::kPushClip);
    op.rect = r;
    m_ops.push_back(op);
}

void CZorvDisplayCanvas::popClip()
{
    m_ops.push_back(Op(Op::kPopClip));
}

void CZorvDisplayCanvas::replay(CDrawContext* c) const
{
    // The clip stack is local, so each replay starts empty; pushes left unpopped at the end leave
    // their clip set on the context.
    std::vector<CRect> clips;
    for (const Op& op : m_ops)
    {
        switch (op.kind)
        {
        case Op::kFont: c->setFont(op.font, op.nSize, op.nStyle); break;
        case Op::kFontColour: c->setFontColor(op.colour); break;
        case Op::kFillColour: c->setFillColor(op.colour); break;
        case Op::kFrameColour: c->setFrameColor(op.colour); break;
        case Op::kText: c->drawString(op.text.c_str(), op.rect, op.bOpaque, op.align); break;
        case Op::kFill: c->fillRect(op.rect); break;
        case Op::kFrame: c->drawRect(op.rect); break;
        case Op::kLine:
            // Each recorded line carries its own start, so replay moves the pen explicitly instead
            // of relying on where the context's pen was left.
            c->moveTo(op.from);
            c->lineTo(op.to);
            break;
        case Op::kBitmap:
        {
            CRect r = op.rect;
            // A null bitmap is skipped silently.
            if (op.ptrBitmap != nullptr)
                op.ptrBitmap->draw(c, r, op.from);
            break;
        }
        case Op::kPushClip:
        {
            CRect previous;
            // The context's clip is read just before it is replaced, so the matching pop restores
            // whatever clip was active, including one set before replay began.
            c->getClipRect(previous);
            clips.push_back(previous);
            c->setClipRect(op.rect);
            break;
        }
        case Op::kPopClip:
            // A pop with no matching push is ignored.
            if (!clips.empty())
            {
                c->setClipRect(clips.back());
                clips.pop_back();
            }
            break;
        }
    }
}

} // namespace qj717
