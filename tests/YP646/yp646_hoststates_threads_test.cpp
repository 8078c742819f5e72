// What the host reads right after a write, in every host state
// (tests/common/hoststates.h).
#include "YP646/yp646parameters.h"
#include "YP646/yp646plugin.h"
#include "tests/common/hoststates.h"

namespace {

const hoststates::Product& synth()
{
    static const hoststates::Product s_Product{yp646::createEffectInstance, {}};
    return s_Product;
}

} // namespace

HOSTSTATES_DISPLAY_TESTS(YP646HostStates, synth, yp646::kVcfCutoff, 0.4f, 0.6f)
