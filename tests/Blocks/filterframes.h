// The frames of a grid built by hand in a test, as the lookup server builds
// them beside its own grids.
#pragma once

#include "PluginFramework/Lookupserver/zorvfilterframe.h"

#include <cstddef>
#include <vector>

inline std::vector<CZorvFilterFrame> framesOf(const float* ptrRows, size_t nRows)
{
    std::vector<CZorvFilterFrame> frames(nRows);
    CZorvFilterFrame::buildAll(ptrRows, nRows, frames.data());
    return frames;
}

inline std::vector<CZorvFilterFrame> framesOf(const std::vector<float>& grid)
{
    return framesOf(grid.data(), grid.size() / 5);
}
