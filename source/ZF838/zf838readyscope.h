// Clears the engine's ready flag for the length of an operation and then
// restores the value it found, so that an instance that was not ready (a
// failed reset) stays silent afterwards.
#pragma once

#include "ZF838/zf838synth.h"

namespace zf838 {

class CReadyScope
{
public:
    explicit CReadyScope(CZorvZF838synth& synth) : m_synth(synth), m_nPrevious(synth.queryState())
    {
        synth.setReady(0);
    }
    ~CReadyScope() { m_synth.setReady(m_nPrevious); }
    CReadyScope(const CReadyScope&) = delete;
    CReadyScope& operator=(const CReadyScope&) = delete;

private:
    CZorvZF838synth& m_synth;
    int m_nPrevious;
};

} // namespace zf838
