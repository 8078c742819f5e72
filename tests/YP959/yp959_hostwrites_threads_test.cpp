// What the host reads right after a write, in every host state
// (tests/common/hostwrites.h).
#include "YP959/yp959plugin.h"
#include "YP959/yp959synth.h"
#include "tests/common/hostwrites.h"

namespace {

const hostwrites::Product& bass()
{
    static const hostwrites::Product s_Product{yp959::createEffectInstance, {}};
    return s_Product;
}

} // namespace

HOSTWRITES_DISPLAY_TESTS(YP959HostWrites, bass, yp959::kCutoff, 0.4f, 0.6f)
