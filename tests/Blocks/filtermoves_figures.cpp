// Prints filtermoves.h's figures of every case for the filter it is built
// with, one line a case: the case's name, the steps beyond twice the held
// settings' largest step, the energy above 5 kHz (dB), the largest step
// and the peak over the held settings'. scripts/filter_references.sh builds
// it against earlier forms of the filter for the table test's references.
#include "filtermoves.h"

#include <cstdio>

// The lookup server asks the memory guard after its allocations; this
// program alone, without the framework's alerts, answers that they held.
int g_checkMemoryAllocation()
{
    return 1;
}

int main()
{
    filtermoves::Bench bench;
    for (const filtermoves::Case& c : filtermoves::cases())
    {
        filtermoves::Figures h;
        const filtermoves::Figures f = bench.play(c, h);
        std::printf("%s %d %.2f %.4f %.4f\n", c.name().c_str(), f.nSteps, f.fHighDB, f.fStep / h.fStep,
                    f.fPeak / h.fPeak);
    }
    return 0;
}
