/*
 * Checks the overdrive and bit-crusher curves one sample at a time, against tables of inputs and
 * expected outputs. It also checks that a refused preamp or bit depth returns an error code and
 * leaves the earlier setting in force.
 */
#include "ZF838/zf838padeffects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zf838;

TEST(Overdrive, SoftClipCurve)
{
    struct Case { double preamp, in, out; };
    // At preamp 1 the cases fit y = 2x - x|x| for |x| up to 1 and ±1 beyond, so 0.5 gives 0.75. At
    // preamp 4 the input is scaled first: 0.1 becomes 0.4, which gives 0.64, and 0.3 becomes 1.2,
    // which clips to 1.
    const Case cases[] = {
        {1.0, 0.5, 0.75}, {1.0, -0.5, -0.75}, {1.0, 1.0, 1.0}, {1.0, 2.0, 1.0},
        {1.0, -3.0, -1.0}, {1.0, 0.0, 0.0},   {4.0, 0.1, 0.64}, {4.0, 0.3, 1.0},
    };
    for (const Case& c : cases)
    {
        CZorvOverdrive drive;
        drive.init();
        ASSERT_EQ(drive.setPreamp(c.preamp), 0);
        EXPECT_NEAR(drive.process_overdrive(c.in), c.out, 1e-12) << c.preamp << " " << c.in;
    }
}

TEST(Overdrive, RefusedGainKeepsTheSetting)
{
    CZorvOverdrive drive;
    drive.init();
    ASSERT_EQ(drive.setPreamp(4.0), 0);
    EXPECT_EQ(drive.setPreamp(0.5), kErrOverdriveGain);
    EXPECT_EQ(drive.setPreamp(std::numeric_limits<double>::quiet_NaN()), 55);
    EXPECT_EQ(drive.getPreamp(), 4.0);
    // The curve still acts at preamp 4, so the refused values changed nothing.
    EXPECT_NEAR(drive.process_overdrive(0.1), 0.64, 1e-12);
    EXPECT_EQ(drive.setPreamp(1.0), 0);
}

TEST(BitCrusher, QuantisesTowardZeroAndSaturates)
{
    struct Case { int bits; double in, out; };
    // Two bits step by 0.5, truncating toward zero, so 0.74 gives 0.5 and 0.49 gives 0. One bit
    // steps by 1, so 0.99 gives 0. At 32 bits the output saturates at 2147483647/2^31 above and at
    // -1 below.
    const Case cases[] = {
        {2, 0.74, 0.5}, {2, -0.74, -0.5}, {2, 0.49, 0.0},
        {1, 0.99, 0.0}, {1, 1.0, 1.0},    {1, -1.5, -1.0},
        {32, 1.0, 2147483647.0 / 2147483648.0}, {32, 3.0, 2147483647.0 / 2147483648.0},
        {32, -5.0, -1.0},
    };
    for (const Case& c : cases)
    {
        CZorvBitCrusher crusher;
        crusher.init();
        ASSERT_EQ(crusher.setBitDepth(c.bits), 0);
        EXPECT_EQ(crusher.process_bitcrush(c.in), c.out) << c.bits << " " << c.in;
    }
    CZorvBitCrusher crusher;
    crusher.init();
    // A default crusher turns NaN into 0.
    EXPECT_EQ(crusher.process_bitcrush(std::numeric_limits<double>::quiet_NaN()), 0.0);
}

TEST(BitCrusher, RefusedDepthKeepsTheSetting)
{
    CZorvBitCrusher crusher;
    crusher.init();
    ASSERT_EQ(crusher.setBitDepth(2), 0);
    EXPECT_EQ(crusher.setBitDepth(0), kErrBitDepth);
    EXPECT_EQ(crusher.setBitDepth(33), 56);
    // The scale and inverse are still those of 2 bits: 2^(2-1) = 2 and 1/2.
    EXPECT_EQ(crusher.getScale(), 2.0);
    EXPECT_EQ(crusher.getInverse(), 0.5);
}
