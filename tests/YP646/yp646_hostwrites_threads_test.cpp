// What the host reads right after a write, in every host state
// (tests/common/hostwrites.h).
#include "YP646/yp646parameters.h"
#include "YP646/yp646plugin.h"
#include "tests/common/hostwrites.h"

namespace {

const hostwrites::Product& synth()
{
    static const hostwrites::Product s_Product{yp646::createEffectInstance, {}};
    return s_Product;
}

} // namespace

HOSTWRITES_DISPLAY_TESTS(YP646HostWrites, synth, yp646::kVcfCutoff, 0.4f, 0.6f)
