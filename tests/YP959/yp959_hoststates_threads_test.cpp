// What the host reads right after a write, in every host state
// (tests/common/hoststates.h).
#include "YP959/yp959plugin.h"
#include "YP959/yp959synth.h"
#include "tests/common/hoststates.h"

namespace {

const hoststates::Product& bass()
{
    static const hoststates::Product s_Product{yp959::createEffectInstance, {}};
    return s_Product;
}

} // namespace

HOSTSTATES_DISPLAY_TESTS(YP959HostStates, bass, yp959::kCutoff, 0.4f, 0.6f)
