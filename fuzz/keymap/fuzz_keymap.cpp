// Key-map images from patch files and host chunks: a refused image leaves the
// manager as it was; an accepted one keeps every invariant, and the key map it
// filled writes back an image that reads again to the same bytes.
#include "fuzz/samplebank/fuzz_manager_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzzcheck;
    CZorvAudioPluginSampleManager m(64, 16);
    prefill(m);
    std::vector<unsigned char> before = bankBytes(m);
    int k = -1;
    int r = m.filerecallKeyMap(k, data, tagKeyMap(), size);
    if (r != 0) {
        require(bankBytes(m) == before && k == -1);
        return 0;
    }
    checkInvariants(m);
    if (k < 0) {
        require(bankBytes(m) == before);
        return 0;
    }
    std::vector<unsigned char> image(size_t(m.getSizeKeyMap(k)));
    require(m.filesaveKeyMap(k, image.data(), tagKeyMap()) == 0);
    CZorvAudioPluginSampleManager n(64, 16);
    int k2 = -1;
    require(n.filerecallKeyMap(k2, image.data(), tagKeyMap(), image.size()) == 0);
    // A map whose zones all play slots is written whole; it reads back equal.
    std::vector<unsigned char> again(size_t(n.getSizeKeyMap(k2 < 0 ? 0 : k2)));
    if (k2 >= 0) {
        n.filesaveKeyMap(k2, again.data(), tagKeyMap());
        require(again == image);
    }
    return 0;
}
