// Fuzz target of the YP959 chunk readers (what setChunk hands them). The
// first byte picks the bank or the patch reader, the rest is the image.
// Whatever the bytes, a reader either refuses them and leaves the engine as
// it was, or accepts them; an accepted image saved again loads back to the
// same image, and the engine renders finite samples from it.
#include "YP959/yp959synth.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Engine
{
    Engine() : synth(&host)
    {
        if (synth.init(44100) != 0 || synth.reset(44100) != 0)
            std::abort();
    }
    yp959::CZorvAudioPluginHost host;
    yp959::CZorvZub2Synth synth;
};

Engine& engine()
{
    static Engine* e = new Engine();
    return *e;
}

std::vector<unsigned char> save(yp959::CZorvZub2Synth& s, bool bPatch)
{
    uint32_t n = 0;
    const unsigned char* p = bPatch ? s.savePatch(n) : s.saveBank(n);
    if (p == nullptr)
        std::abort();
    return std::vector<unsigned char>(p, p + n);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    Engine& e = engine();
    const bool bPatch = (data[0] & 1) != 0;
    const unsigned char* image = data + 1;
    const uint64_t n = size - 1;

    const std::vector<unsigned char> before = save(e.synth, false);
    const int nResult = bPatch ? e.synth.loadPatch(image, n) : e.synth.loadBank(image, n);
    if (nResult != 0)
    {
        if (save(e.synth, false) != before)
            std::abort(); // a refusal changed the engine
        return 0;
    }
    const std::vector<unsigned char> first = save(e.synth, bPatch);
    if ((bPatch ? e.synth.loadPatch(first.data(), first.size()) : e.synth.loadBank(first.data(), first.size())) != 0)
        std::abort();
    if (save(e.synth, bPatch) != first)
        std::abort();

    e.synth.sendGlobalCommand(1, 36 + (int)(n % 24), 0.0, 100, 0);
    e.synth.sendGlobalCommand(1, 48, 0.0, 100, 40);
    for (int i = 0; i < 128; ++i)
    {
        float l, r;
        e.synth.generate_synth(i, l, r);
        if (!std::isfinite(l))
            std::abort();
    }
    e.synth.flushGlobalQueue();
    e.synth.sendGlobalCommand(0, yp959::kAllNotesOffCommand, 0.0, 0, -1);
    e.synth.flushGlobalQueue();
    return 0;
}
