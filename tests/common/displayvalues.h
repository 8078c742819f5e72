// The normalised values a display test reads every text at: the whole range
// in even steps, then random values between them (a fixed xorshift, so a
// failure repeats).
#pragma once

#include <cstdint>
#include <vector>

namespace zorvtest
{

inline std::vector<float> displayTestValues()
{
    std::vector<float> values;
    for (int k = 0; k <= 20000; k++)
        values.push_back(k / 20000.0f);
    uint32_t nState = 2463534242u;
    for (int i = 0; i < 5000; i++)
    {
        nState ^= nState << 13;
        nState ^= nState >> 17;
        nState ^= nState << 5;
        values.push_back((float)(nState >> 8) / 16777216.0f);
    }
    return values;
}

} // namespace zorvtest
