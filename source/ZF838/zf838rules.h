// What a write does to the kit's other values: Global's copies of the
// selected pad's settings and the Solo rules. The engine's cook, the
// lock-free display and the copy a save stores all apply a write through
// this one rule, so a save made before the next block holds what that block
// will, and a display shows what the write will leave.
#pragma once

#include "ZF838/zf838parameters.h"

namespace zf838 {

// The values the rule reads and changes: the engine's parameters, a save's
// copy, or a display's view of the published values.
class CZorvZF838Values
{
public:
    virtual float value(int nIndex) const = 0;
    // Only called with a value that differs from the current one.
    virtual void change(int nIndex, float fValue) = 0;

protected:
    ~CZorvZF838Values() = default;
};

// Where a write lands: what the rule compares it with, as the instrument
// last cooked it.
struct ZF838WriteContext
{
    // The written parameter's on/off before the write (Solo, Global).
    bool bWasOn;
    // The pad Global copies from, and whether Global is on.
    int nSelectedPad;
    bool bGlobal;
};

// The write of nIndex, its value already in rValues: the other values it
// changes. Changes nothing for an index out of range.
void applyWriteRule(CZorvZF838Values& rValues, int nIndex, const ZF838WriteContext& context);

// The context of a write from the values as they stand before it.
ZF838WriteContext writeContextOf(const CZorvZF838Values& rValues, int nIndex);

// True when a write of nIndex may change other values under the rule.
bool writeMayChangeOthers(int nIndex, bool bGlobal, int nSelectedPad);

} // namespace zf838
