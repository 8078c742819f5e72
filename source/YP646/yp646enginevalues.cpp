/*
 * Turns each normalised parameter into its engine value, keeps it, and sends it on only when the
 * engine reports a non-zero state. Per-voice parameters go to the voices as either an integer or a
 * double. Engine-wide parameters are routed by index.
 */
#include "YP646/yp646enginevalues.h"

#include "YP646/yp646synth.h"

namespace yp646 {

void CZorvYP646EngineValues::clear()
{
    for (EngineValue& e : m_Values)
        e = EngineValue();
}

void CZorvYP646EngineValues::apply(CZorvYP646Synth& synth, int nIndex, float fValue, float fSampleRate)
{
    if (nIndex < 0 || nIndex >= kNumParameters)
        return;
    const EngineValue e = computeEngineValue(nIndex, fValue, fSampleRate);
    m_Values[nIndex] = e;
    // The value is kept before this check, so a later full apply and the pair sums below still see
    // it.
    if (synth.queryState() == 0)
        return;
    const ParameterInfo& info = parameterInfo(nIndex);
    if (!info.isGlobal)
    {
        if (info.isInteger)
            synth.setVoiceParameter(nIndex, 0.0, e.intValue);
        else
            synth.setVoiceParameter(nIndex, e.value, 0);
        return;
    }
    switch (nIndex)
    {
    case kVco1Transpose:
    case kVco1Detune:
        // With transpose 12 and detune -3, 9 is sent under whichever index changed.
        synth.setGlobalParameter(nIndex, 0.0, m_Values[kVco1Transpose].intValue + m_Values[kVco1Detune].intValue);
        break;
    case kVco2Transpose:
    case kVco2Detune:
        synth.setGlobalParameter(nIndex, 0.0, m_Values[kVco2Transpose].intValue + m_Values[kVco2Detune].intValue);
        break;
    case kLfoFrequency:
        synth.setGlobalParameter(nIndex, e.value, 0);
        break;
    case kMainVolume:
        // Main volume goes as the raw normalised value, not the computed one.
        synth.setGlobalParameter(nIndex, fValue, 0);
        break;
    default:
        synth.setGlobalParameter(nIndex, 0.0, e.intValue);
        break;
    }
}

} // namespace yp646
