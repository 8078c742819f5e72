// Fuzz entry for the patch manager's block readers. The first byte chooses
// the reader (even: bank block, odd: synth-patch block); the rest is the
// block. Any bytes must be refused or accepted without reading outside them,
// accepted values must come in normalised, and an accepted block must leave
// a manager that recalls and saves normally.
#include "tests/PluginFramework/PatchManager/zorvpatchmanagershape.h"

#include <cstdint>
#include <vector>

namespace {

void requireNormalised(CZorvAudioPluginPatch* ptrPatch)
{
    for (int k = 0; k < ptrPatch->getNumParameters(); ++k) {
        const float f = ptrPatch->getPtrParameter(k)->getFloatParameter();
        if (!(f >= 0.0f && f <= 1.0f))
            __builtin_trap();
    }
}

void fuzzBank(CZorvAudioPluginPatchManager& pm, const unsigned char* ptrBytes, uint32_t nLength)
{
    if (pm.filerecallBank(ptrBytes, zorvBankTag(), nLength) != 0)
        return;
    for (int p = 0; p < pm.getNumMultiPatches(); ++p)
        requireNormalised(pm.getPtrMultiPatch(p));
    for (int p = 0; p < pm.getNumSynthPatches(); ++p)
        requireNormalised(pm.getPtrSynthPatch(p));
    pm.recallMultiPatch(0);
    std::vector<unsigned char> out(pm.getSizeBank());
    pm.filesaveBank(out.data(), zorvBankTag());
}

void fuzzSynthPatch(CZorvAudioPluginPatchManager& pm, const unsigned char* ptrBytes, uint32_t nLength)
{
    // Testing the block alone and loading it must agree.
    const int nTested = pm.filerecallSynthPatch(-1, ptrBytes, zorvSynthPatchTag(), nLength);
    const int nLoaded = pm.filerecallSynthPatch(5, ptrBytes, zorvSynthPatchTag(), nLength);
    if (nTested != nLoaded)
        __builtin_trap();
    if (nLoaded != 0)
        return;
    requireNormalised(pm.getPtrSynthPatch(5));
    pm.recallSynthPatch(0, 5);
    std::vector<unsigned char> out(pm.getSizeSynthPatch());
    pm.filesaveSynthPatch(5, out.data(), zorvSynthPatchTag());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::unique_ptr<CZorvAudioPluginPatchManager> pm = zorvMakePatchManager();
    if (size == 0 || size - 1 > 0xffffffffu)
        return 0;
    // The block in its own allocation of exactly its length, so that a read
    // past its end is caught even when the runner's buffer is larger.
    std::vector<unsigned char> block(data + 1, data + size);
    static const unsigned char empty[1] = {0};
    const unsigned char* ptrBytes = block.empty() ? empty : block.data();
    if (data[0] % 2 == 0)
        fuzzBank(*pm, ptrBytes, (uint32_t)block.size());
    else
        fuzzSynthPatch(*pm, ptrBytes, (uint32_t)block.size());
    return 0;
}
