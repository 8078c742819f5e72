// The last engine value computed for each parameter, and the hand-over of a
// parameter to the engine and its voices. The oscillators' transposition and
// detune travel as one sum, so either knob of a pair sends both.
#pragma once

#include "YP646/yp646parameters.h"

namespace yp646 {

class CZorvYP646Synth;

class CZorvYP646EngineValues
{
public:
    CZorvYP646EngineValues() { clear(); }

    // Every kept value to 0.
    void clear();
    // Computes and keeps the engine value of normalised fValue, then hands
    // it to the engine (engine-wide parameters) or to all 16 voices. An engine
    // that is not ready (no successful reset) receives nothing: its voices may
    // hold no tables; the next successful reset is followed by a full apply.
    void apply(CZorvYP646Synth& synth, int nIndex, float fValue, float fSampleRate);
    const EngineValue& get(int nIndex) const { return m_Values[nIndex]; }

private:
    EngineValue m_Values[kNumParameters];
};

} // namespace yp646
