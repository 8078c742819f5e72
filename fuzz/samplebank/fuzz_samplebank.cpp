// Sample bank images from host chunks and bank files: a refused image leaves
// the manager as it was; an accepted one keeps every invariant and writes back
// an image that reads again to the same state.
#include "fuzz/samplebank/fuzz_manager_checks.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzzcheck;
    CZorvAudioPluginSampleManager m(64, 16);
    prefill(m);
    std::vector<unsigned char> before = bankBytes(m);
    int r = m.filerecallBank(data, tagBank(), size);
    if (r != 0) {
        require(bankBytes(m) == before);
        return 0;
    }
    checkInvariants(m);
    std::vector<unsigned char> again = bankBytes(m);
    CZorvAudioPluginSampleManager n(64, 16);
    require(n.filerecallBank(again.data(), tagBank(), again.size()) == 0);
    require(bankBytes(n) == again);
    return 0;
}
