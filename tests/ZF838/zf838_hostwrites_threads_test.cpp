// What the host and the editor read right after a write, in every host
// state (tests/common/hostwrites.h): Global copying the selected pad's
// settings to every pad, and Solo muting the other pads.
#include "ZF838/zf838parameters.h"
#include "ZF838/zf838plugin.h"
#include "tests/common/hostwrites.h"

using namespace zf838;

namespace {

const hostwrites::Product& drums()
{
    static const hostwrites::Product s_Product{createEffectInstance, {}};
    return s_Product;
}

// Pad 1 selected with its Drive at 0.9: Global on gives every pad that Drive.
hostwrites::Write globalOn()
{
    return {"Global switched on",
            [](AEffect* e) {
                e->setParameter(e, kSelector, 1.0f / 15.0f);
                e->setParameter(e, 1 * kParamsPerPad + kDrive, 0.9f);
                hostwrites::block(e, 32);
            },
            kGlobal, 1.0f};
}

// Pad 3 soloed: every other pad muted.
hostwrites::Write solo()
{
    return {"Solo on pad 3", {}, 3 * kParamsPerPad + kSolo, 1.0f};
}

} // namespace

HOSTWRITES_DISPLAY_TESTS(ZF838HostWrites, drums, kPan, 0.4f, 0.6f)
HOSTWRITES_OTHERS_TEST(ZF838HostWrites, GlobalPublishedInEveryState, drums, globalOn)
HOSTWRITES_OTHERS_TEST(ZF838HostWrites, SoloMutesPublishedInEveryState, drums, solo)

// Muting a soloed pad takes its Solo away: the Mute written on it reads off
// at once when no other pad is soloed (every pad sounds again), on when one is.
TEST(ZF838HostWrites, MuteOnSoloedPadShowsWhatTheRulesLeaveAtOnce)
{
    const struct
    {
        bool bOtherSoloed;
        const char* strShown;
    } cases[] = {{false, "off"}, {true, "on"}};
    for (const auto& c : cases)
    {
        AEffect* e = hostwrites::open(drums());
        ASSERT_NE(nullptr, e);
        e->setParameter(e, 3 * kParamsPerPad + kSolo, 1.0f);
        if (c.bOtherSoloed)
            e->setParameter(e, 5 * kParamsPerPad + kSolo, 1.0f);
        hostwrites::block(e, 32);
        e->setParameter(e, 3 * kParamsPerPad + kMute, 1.0f);
        EXPECT_EQ(c.strShown, hostwrites::display(e, 3 * kParamsPerPad + kMute)) << "another pad soloed: " << c.bOtherSoloed;
        hostwrites::block(e, 32);
        EXPECT_EQ(c.strShown, hostwrites::display(e, 3 * kParamsPerPad + kMute)) << "after a block";
        hostwrites::close(e);
    }
}
