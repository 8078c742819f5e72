#include "ZF838/zf838rules.h"

namespace zf838 {

namespace {

// A two-choice value is on only at its top.
bool isOn(float f)
{
    return (int)f == 1;
}

bool flag(const CZorvZF838Values& rValues, int nPad, int k)
{
    return isOn(rValues.value(nPad * kParamsPerPad + k));
}

void setFlag(CZorvZF838Values& rValues, int nPad, int k, bool bOn)
{
    if (flag(rValues, nPad, k) != bOn)
        rValues.change(nPad * kParamsPerPad + k, bOn ? 1.0f : 0.0f);
}

// Soloing a pad unmutes it and mutes every pad not soloed; taking a Solo
// away mutes the pad while others stay soloed, else unmutes every pad.
void soloChanged(CZorvZF838Values& rValues, int nPad, bool bSolo)
{
    if (bSolo)
    {
        setFlag(rValues, nPad, kMute, false);
        for (int p = 0; p < kNumPads; ++p)
            if (p != nPad && !flag(rValues, p, kSolo))
                setFlag(rValues, p, kMute, true);
        return;
    }
    bool bOthers = false;
    for (int p = 0; p < kNumPads; ++p)
        bOthers = bOthers || flag(rValues, p, kSolo);
    if (bOthers)
    {
        setFlag(rValues, nPad, kMute, true);
        return;
    }
    for (int p = 0; p < kNumPads; ++p)
        setFlag(rValues, p, kMute, false);
}

// The selected pad's setting k goes to every other pad.
void copySetting(CZorvZF838Values& rValues, int nSelectedPad, int k)
{
    const float v = rValues.value(nSelectedPad * kParamsPerPad + k);
    for (int p = 0; p < kNumPads; ++p)
        if (p != nSelectedPad && rValues.value(p * kParamsPerPad + k) != v)
            rValues.change(p * kParamsPerPad + k, v);
}

bool copiedByGlobal(int k)
{
    return k >= kNoteOffMode && k <= kDrive;
}

} // namespace

bool writeMayChangeOthers(int nIndex, bool bGlobal, int nSelectedPad)
{
    if (nIndex == kGlobal)
        return true;
    if (nIndex < 0 || nIndex >= kMaxVoices)
        return false;
    const int k = nIndex % kParamsPerPad;
    return k == kMute || k == kSolo || (bGlobal && nIndex / kParamsPerPad == nSelectedPad && copiedByGlobal(k));
}

ZF838WriteContext writeContextOf(const CZorvZF838Values& rValues, int nIndex)
{
    ZF838WriteContext context;
    context.bWasOn = nIndex >= 0 && nIndex < kNumParameters && isOn(rValues.value(nIndex));
    context.nSelectedPad = (int)(rValues.value(kSelector) * 15.0);
    context.bGlobal = isOn(rValues.value(kGlobal));
    return context;
}

void applyWriteRule(CZorvZF838Values& rValues, int nIndex, const ZF838WriteContext& context)
{
    if (nIndex == kGlobal)
    {
        // Switched on: the selected pad is copied to the others.
        if (isOn(rValues.value(kGlobal)) && !context.bWasOn)
            for (int k = kNoteOffMode; k <= kDrive; ++k)
                copySetting(rValues, context.nSelectedPad, k);
        return;
    }
    if (nIndex < 0 || nIndex >= kMaxVoices)
        return;
    const int nPad = nIndex / kParamsPerPad;
    const int k = nIndex % kParamsPerPad;
    if (copiedByGlobal(k))
    {
        if (context.bGlobal && nPad == context.nSelectedPad)
            copySetting(rValues, nPad, k);
        return;
    }
    const bool bSolo = flag(rValues, nPad, kSolo);
    if (k == kSolo && bSolo != context.bWasOn)
        soloChanged(rValues, nPad, bSolo);
    else if (k == kMute && bSolo && flag(rValues, nPad, kMute))
    {
        // Muting a soloed pad takes its Solo away; with no Solo left every
        // pad sounds again, this one included.
        setFlag(rValues, nPad, kSolo, false);
        soloChanged(rValues, nPad, false);
    }
}

} // namespace zf838
