// Fuzz entry for QJ717's chunks as setChunk hands them to the engine. The
// first byte chooses the kind (even: bank, odd: preset); the rest is the
// chunk. Any bytes must be refused or accepted without reading outside them;
// a refused chunk must leave the instance exactly as it was (its bank image
// unchanged), and an accepted one must leave an instance that plays.
#include "QJ717/qj717synth.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

using namespace qj717;

namespace
{
class FuzzHost : public CZorvAudioPluginHost
{
public:
    int getCurrentEditTimbre() override { return 0; }
};

struct Instance
{
    FuzzHost host;
    CZorvQJ717Synth synth{&host};
    std::vector<float> buffers[kNumQJ717Outputs];
    float* outs[kNumQJ717Outputs];
    Instance()
    {
        if (synth.init(44100, 64) != 0 || synth.reset(44100, 64) != 0)
            __builtin_trap();
        for (int o = 0; o < kNumQJ717Outputs; o++)
        {
            buffers[o].assign(64, 0.0f);
            outs[o] = buffers[o].data();
        }
    }
    std::vector<unsigned char> bank()
    {
        uint32_t n = 0;
        unsigned char* p = synth.saveBank(n);
        return p ? std::vector<unsigned char>(p, p + n) : std::vector<unsigned char>();
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* ptrData, size_t nSize)
{
    static Instance* instance = new Instance();
    if (nSize < 1)
        return 0;
    bool bPreset = (ptrData[0] & 1) != 0;
    // The chunk in a buffer of exactly its size, so any read past it is seen.
    std::vector<unsigned char> chunk(ptrData + 1, ptrData + nSize);
    std::vector<unsigned char> before = instance->bank();
    int nResult = bPreset ? instance->synth.loadPatch(chunk.data(), chunk.size(), false)
                          : instance->synth.loadBank(chunk.data(), chunk.size());
    if (nResult != 0)
    {
        if (instance->bank() != before)
            __builtin_trap();
        return 0;
    }
    for (int t = 0; t < kNumSynths; t++)
        instance->synth.sendGlobalCommand(t, kNoteOnCommand, 60, 0.0, 100, 0);
    {
        std::lock_guard<CZorvEngineLock> lock(instance->synth.getEngineMutex());
        instance->synth.generate_synth(true, 64, instance->outs);
    }
    instance->synth.panic();
    return 0;
}
