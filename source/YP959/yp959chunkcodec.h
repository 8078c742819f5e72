// The bank chunk (all 32 patches, 9776 bytes) and the patch chunk (the
// current patch, 596 bytes) as bytes: little-endian, the kind's tag at both
// ends and between the sections, the counts, names, values, the controller
// map and the editor's two flags. One codec for both kinds: a patch chunk is
// a bank chunk of one patch without the patch count.
#pragma once

#include "YP959/yp959synth.h"

#include <cstdint>

namespace yp959 {

enum class ChunkKind
{
    Bank,
    Patch
};

// What a chunk holds, plain. A patch chunk uses patch 0 only.
struct ChunkImage
{
    static constexpr int kNameSize = 256;
    char strNames[kNumPrograms][kNameSize]; // terminated
    uint32_t nValues[kNumPrograms][kNumParameters]; // single-precision bits
    uint16_t nMap[kControllerMapSize];
    uint16_t nLinearKnobs;
    uint16_t nToolTips;
};

uint32_t chunkSize(ChunkKind kind);
int chunkPatches(ChunkKind kind);
// Writes chunkSize(kind) bytes.
void encodeChunk(ChunkKind kind, const ChunkImage& image, unsigned char* ptrOut);
// Checks the whole chunk before anything is read into image: the size from
// the real byte count, the tag at both ends, the counts (the inner tags are
// not compared: chunks with damaged inner tags have always loaded). False
// when refused.
bool decodeChunk(ChunkKind kind, const unsigned char* ptrData, uint64_t nSize, ChunkImage& image);

} // namespace yp959
