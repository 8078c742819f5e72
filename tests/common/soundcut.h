// A sound cut off (all sound off) as a listener hears it: untouched up to the
// cut, faded within a few milliseconds with no step larger than the sound's
// own, silent after.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace soundcut {

// The largest change between neighbouring samples of v in [nFrom, nTo).
inline float largestStep(const std::vector<float>& v, size_t nFrom, size_t nTo)
{
    float f = 0.0f;
    for (size_t i = std::max<size_t>(nFrom, 1); i < nTo && i < v.size(); ++i)
        f = std::max(f, std::fabs(v[i] - v[i - 1]));
    return f;
}

// off is held cut at sample nCut of a render at fRate: the same up to and
// including nCut, silent 3 ms after it, and no step after the cut larger than
// any in held. Wrap in ASSERT_NO_FATAL_FAILURE to stop at the first miss.
inline void expectCutAt(const std::vector<float>& held, const std::vector<float>& off, size_t nCut, float fRate)
{
    ASSERT_EQ(held.size(), off.size());
    const size_t nSilentFrom = nCut + (size_t)std::ceil(0.003 * fRate);
    for (size_t i = 0; i <= nCut; ++i)
        ASSERT_EQ(held[i], off[i]) << i;
    for (size_t i = nSilentFrom; i < off.size(); ++i)
        ASSERT_EQ(0.0f, off[i]) << i;
    EXPECT_LE(largestStep(off, nCut, off.size()), largestStep(held, 0, held.size()));
}

} // namespace soundcut
