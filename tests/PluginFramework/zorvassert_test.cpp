/*
 * Checks that ZORV_ASSERT lets a valid value through and, on failure, prints path, line and
 * expression text, then stops.
 */
#include "PluginFramework/zorvassert.h"

#include <gtest/gtest.h>

namespace {

int guarded(int n)
{
    ZORV_ASSERT(n>=0 && n<16);
    return n;
}

}  // namespace

TEST(AssertionDeathTest, PrintsPathLineAndExpressionThenStops)
{
    EXPECT_EQ(guarded(3), 3);
    EXPECT_DEATH(guarded(16),
                 "^tests/PluginFramework/zorvassert_test\\.cpp:[0-9]+: failed assertion `n>=0 && n<16'\n");
}
