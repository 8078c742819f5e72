// The bass synthesizer's knob: the shared film-strip knob with its own drag.
// Linear drags use both axes (right and up raise the value), 200 pixels over
// the whole range, 200 x zoom factor (300) with Shift; Alt turns the
// editors' knob mode round for one drag (linear <-> circular).
#pragma once

#include "Controls/zorvanimknob.h"

namespace yp959 {

class CZorvAnimKnob : public ::CZorvAnimKnob
{
public:
    using ::CZorvAnimKnob::CZorvAnimKnob;

    void mouse(CDrawContext* context, CPoint& where) override;
};

} // namespace yp959
