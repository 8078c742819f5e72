/*
 * Converts between a ChunkImage and a flat little-endian byte chunk, either a whole bank or one
 * patch. Both kinds share one section order and differ only in patch count and in the count
 * header, 12 bytes for the bank and 8 for the patch. Offsets are computed at compile time and
 * checked against the declared chunk sizes. Decoding checks the tags and counts before it writes
 * anything into the image.
 */
#include "YP959/yp959chunkcodec.h"

#include "PluginFramework/zorvbytes.h"

#include <cstring>

namespace yp959 {

namespace {

constexpr int kTagSize = 8;
constexpr int kNameSize = ChunkImage::kNameSize;
const char kBankTag[] = "Zv13100B";
const char kPatchTag[] = "Zv13100M";

// Where each section starts: after the tag, the counts (the bank's has the
// patch count first), then names, values, tag, map, tag, flags, tag.
struct Layout
{
    const char* strTag;
    int nPatches;
    uint32_t nCounts, nNames, nValues, nTag2, nMap, nTag3, nFlags, nTag4, nSize;
};

// Each section starts where the previous one ends; names take patches × kNameSize bytes, values
// patches × kNumParameters × 4, the map two bytes per entry, and the flags 4.
constexpr Layout layoutOf(const char* strTag, int nPatches, uint32_t nCountBytes)
{
    Layout l{};
    l.strTag = strTag;
    l.nPatches = nPatches;
    l.nCounts = kTagSize;
    l.nNames = l.nCounts + nCountBytes;
    l.nValues = l.nNames + (uint32_t)nPatches * kNameSize;
    l.nTag2 = l.nValues + (uint32_t)nPatches * kNumParameters * 4;
    l.nMap = l.nTag2 + kTagSize;
    l.nTag3 = l.nMap + kControllerMapSize * 2;
    l.nFlags = l.nTag3 + kTagSize;
    l.nTag4 = l.nFlags + 4;
    l.nSize = l.nTag4 + kTagSize;
    return l;
}

constexpr Layout kBankLayout = layoutOf(kBankTag, kNumPrograms, 12);
constexpr Layout kPatchLayout = layoutOf(kPatchTag, 1, 8);
// A layout change that does not match the declared sizes fails to compile instead of producing
// chunks of the wrong size.
static_assert(kBankLayout.nSize == kBankChunkSize, "bank chunk layout");
static_assert(kPatchLayout.nSize == kPatchChunkSize, "patch chunk layout");

const Layout& layout(ChunkKind kind)
{
    return kind == ChunkKind::Bank ? kBankLayout : kPatchLayout;
}

} // namespace

uint32_t chunkSize(ChunkKind kind)
{
    return layout(kind).nSize;
}

int chunkPatches(ChunkKind kind)
{
    return layout(kind).nPatches;
}

void encodeChunk(ChunkKind kind, const ChunkImage& image, unsigned char* p)
{
    const Layout& l = layout(kind);
    // Zeroing first leaves name padding and unused bytes at 0, so equal images encode to equal
    // bytes.
    std::memset(p, 0, l.nSize);
    for (uint32_t nTag : {0u, l.nTag2, l.nTag3, l.nTag4})
        std::memcpy(p + nTag, l.strTag, kTagSize);
    unsigned char* ptrCount = p + l.nCounts;
    if (kind == ChunkKind::Bank)
        ptrCount += zorv::writeLittleEndian32(kNumPrograms, ptrCount);
    ptrCount += zorv::writeLittleEndian32(kNumParameters, ptrCount);
    zorv::writeLittleEndian32(kControllerMapSize, ptrCount);
    for (int k = 0; k < l.nPatches; ++k)
    {
        // At most kNameSize-1 characters are copied, so each name field keeps at least one zero
        // byte.
        std::memcpy(p + l.nNames + k * kNameSize, image.strNames[k], strnlen(image.strNames[k], kNameSize - 1));
        for (int i = 0; i < kNumParameters; ++i)
            zorv::writeLittleEndian32(image.nValues[k][i], p + l.nValues + (k * kNumParameters + i) * 4);
    }
    for (int n = 0; n < kControllerMapSize; ++n)
        zorv::writeLittleEndian16(image.nMap[n], p + l.nMap + 2 * n);
    zorv::writeLittleEndian16(image.nLinearKnobs, p + l.nFlags);
    zorv::writeLittleEndian16(image.nToolTips, p + l.nFlags + 2);
}

bool decodeChunk(ChunkKind kind, const unsigned char* p, uint64_t nSize, ChunkImage& image)
{
    const Layout& l = layout(kind);
    // The closing tag is looked for in the last eight bytes of the host's data, not at l.nSize, so
    // a longer buffer passes only if it ends with the tag.
    if (p == nullptr || nSize < l.nSize || std::memcmp(p, l.strTag, kTagSize) != 0 ||
        std::memcmp(p + nSize - kTagSize, l.strTag, kTagSize) != 0)
        return false;
    const unsigned char* ptrCount = p + l.nCounts;
    if (kind == ChunkKind::Bank)
    {
        if (zorv::readLittleEndian32(ptrCount) != (uint32_t)kNumPrograms)
            return false;
        ptrCount += 4;
    }
    // Counts must match exactly, since the layout has no room for other sizes.
    if (zorv::readLittleEndian32(ptrCount) != (uint32_t)kNumParameters ||
        zorv::readLittleEndian32(ptrCount + 4) != (uint32_t)kControllerMapSize)
        return false;
    // All checks come before the first write, so a refused chunk leaves the image untouched.
    for (int k = 0; k < l.nPatches; ++k)
    {
        // A name field may lack its terminator: at most 255 characters.
        const char* strName = reinterpret_cast<const char*>(p + l.nNames + k * kNameSize);
        const size_t n = strnlen(strName, kNameSize - 1);
        std::memcpy(image.strNames[k], strName, n);
        image.strNames[k][n] = '\0';
        for (int i = 0; i < kNumParameters; ++i)
            image.nValues[k][i] = zorv::readLittleEndian32(p + l.nValues + (k * kNumParameters + i) * 4);
    }
    for (int n = 0; n < kControllerMapSize; ++n)
        image.nMap[n] = zorv::readLittleEndian16(p + l.nMap + 2 * n);
    image.nLinearKnobs = zorv::readLittleEndian16(p + l.nFlags);
    image.nToolTips = zorv::readLittleEndian16(p + l.nFlags + 2);
    return true;
}

} // namespace yp959
