// Wave images as banks and kits embed them: a refused image leaves the wave
// as it was; an accepted one writes back the same bytes.
#include "PluginFramework/Wave/zorvwave2.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CZorvWave w;
    w.init();
    int r = w.load(data, size);
    if (r != 0) {
        if (w.isWaveLoaded())
            __builtin_trap();
        return 0;
    }
    std::vector<unsigned char> out(size_t(w.getImageSize()));
    if (w.writeImage(out.data()) != size || std::memcmp(out.data() + 21, data + 21, size - 21) != 0)
        __builtin_trap();
    MONO16BIT s{};
    w.getSampleAt(w.queryState()->dwNumSamples, s);
    if (s.sample != 0)
        __builtin_trap();
    return 0;
}
