// Fuzz target of the kit block reader (the plug-in's chunk and ".838" files).
// Whatever the bytes, the reader must either refuse them without changing
// the engine or accept them; an accepted block, saved again, must load back
// to the same block, and the engine must render it.
#include "ZF838/zf838editor.h"
#include "ZF838/zf838synth.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Engine
{
    Engine() : synth(&host), editor(nullptr)
    {
        synth.setPtrEditor(&editor);
        if (synth.init(44100) != 0 || synth.reset(44100) != 0)
            std::abort();
        synth.setPatch(0);
        synth.cookParameters(true);
    }
    guistate::CZorvAudioPluginHost host;
    zf838::CZorvZF838synth synth;
    zf838::CZorvZF838editor editor;
};

Engine& engine()
{
    static Engine* e = new Engine();
    return *e;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Engine& e = engine();
    if (e.synth.loadKitData(data, size) != 0)
        return 0;

    uint32_t n1 = 0;
    unsigned char* b1 = e.synth.saveKitData(n1);
    if (b1 == nullptr)
        std::abort();
    std::vector<unsigned char> first(b1, b1 + n1);
    if (e.synth.loadKitData(first.data(), first.size()) != 0)
        std::abort();
    uint32_t n2 = 0;
    unsigned char* b2 = e.synth.saveKitData(n2);
    if (b2 == nullptr || n2 != n1 || std::memcmp(b2, first.data(), n1) != 0)
        std::abort();

    // Every pad once, a few frames.
    for (int note = 36; note < 52; ++note)
        e.synth.processGlobalCommand(CZorvAudioPluginCommand(kNoteOnCommand, note, 0.0, 100, -1));
    for (int i = 0; i < 64; ++i)
    {
        double frame[6] = {};
        e.synth.generate_synth(i, frame);
    }
    e.synth.panic();
    return 0;
}
