/*
 * Records drawing calls as a list of operations and plays them back later into a CDrawContext, in
 * the order they were made. Each setter or draw call appends one Op holding only the fields its
 * kind uses. The pen position is tracked while recording, so each line operation carries both of
 * its ends. During replay, clip pushes save the context's current clip on a stack local to that
 * replay, and pops restore it.
 */
#include "QJ717/qj717displaycanvas.h"

namespace qj717 {

CZorvDisplayCanvas::Op& CZorvDisplayCanvas::add(Op::Kind kind, const CRect& r)
{
    // emplace_back may reallocate m_ops, so the returned reference is valid only until the next
    // add; every caller fills in its Op before recording anything else.
    m_ops.emplace_back(kind);
    m_ops.back().rect = r;
    return m_ops.back();
}

void CZorvDisplayCanvas::setFont(CFont font, long nSize, long nStyle)
{
    Op& op = add(Op::kFont);
    op.font = font;
    op.nSize = nSize;
    op.nStyle = nStyle;
}

void CZorvDisplayCanvas::setFontColor(const CColor& c)
{
    add(Op::kFontColour).colour = c;
}

void CZorvDisplayCanvas::setFillColor(const CColor& c)
{
    add(Op::kFillColour).colour = c;
}

void CZorvDisplayCanvas::setFrameColor(const CColor& c)
{
    add(Op::kFrameColour).colour = c;
}

void CZorvDisplayCanvas::drawString(const char* strText, const CRect& r, bool bOpaque, CHoriTxtAlign align)
{
    Op& op = add(Op::kText, r);
    op.text = strText != nullptr ? strText : "";
    op.bOpaque = bOpaque;
    op.align = align;
}

void CZorvDisplayCanvas::fillRect(const CRect& r)
{
    add(Op::kFill, r);
}

void CZorvDisplayCanvas::drawRect(const CRect& r)
{
    add(Op::kFrame, r);
}

void CZorvDisplayCanvas::lineTo(const CPoint& p)
{
    Op& op = add(Op::kLine);
    // The pen is read when the call is recorded, so a moveTo followed by several lineTo calls
    // becomes a chain of separate segments; replay issues its own moveTo before each one.
    op.from = m_pen;
    op.to = p;
    m_pen = p;
}

void CZorvDisplayCanvas::drawBitmap(CBitmap* ptrBitmap, const CRect& r, const CPoint& offset)
{
    Op& op = add(Op::kBitmap, r);
    op.ptrBitmap = ptrBitmap;
    op.from = offset;
}

void CZorvDisplayCanvas::pushClip(const CRect& r)
{
    add(Op::kPushClip, r);
}

void CZorvDisplayCanvas::popClip()
{
    add(Op::kPopClip);
}

void CZorvDisplayCanvas::replay(CDrawContext* c) const
{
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
            c->moveTo(op.from);
            c->lineTo(op.to);
            break;
        case Op::kBitmap:
        {
            CRect r = op.rect;
            // A null bitmap is recorded but draws nothing when replayed.
            if (op.ptrBitmap != nullptr)
                op.ptrBitmap->draw(c, r, op.from);
            break;
        }
        case Op::kPushClip:
        {
            // The stack lives only for this replay; a popClip with nothing saved is ignored, and
            // pushes left unpopped leave the last clip set on the context.
            CRect previous;
            c->getClipRect(previous);
            clips.push_back(previous);
            c->setClipRect(op.rect);
            break;
        }
        case Op::kPopClip:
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
