// The plug-in's read-outs for tests: built into the test programs only.
#include "YP646/yp646plugin.h"

namespace yp646 {

CZorvYP646Synth& CZorvYP646::getSynth()
{
    return m_Synth;
}

const EngineValue& CZorvYP646::getEngineValue(int nIndex) const
{
    return m_EngineValues.get(nIndex);
}

bool CZorvYP646::isReady() const
{
    return m_Synth.queryState() != 0;
}

} // namespace yp646
