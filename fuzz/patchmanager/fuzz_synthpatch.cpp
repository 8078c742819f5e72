// Fuzz entry for the patch manager's synth-patch block reader, both as a
// test of the block alone (target -1) and as a load into a stored patch.
#include "tests/PluginFramework/PatchManager/zorvpatchmanagershape.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::unique_ptr<CZorvAudioPluginPatchManager> pm = zorvMakePatchManager();
    static const unsigned char empty[1] = {0};
    if (size > 0xffffffffu)
        return 0;
    const unsigned char* ptrBytes = size > 0 ? data : empty;
    const int nTested = pm->filerecallSynthPatch(-1, ptrBytes, zorvSynthPatchTag(), (uint32_t)size);
    const int nLoaded = pm->filerecallSynthPatch(5, ptrBytes, zorvSynthPatchTag(), (uint32_t)size);
    if (nTested != nLoaded)
        __builtin_trap();
    if (nLoaded == 0) {
        for (int k = 0; k < pm->getNumSynthParameters(); ++k) {
            const float f = pm->getPtrSynthPatch(5)->getPtrParameter(k)->getFloatParameter();
            if (!(f >= 0.0f && f <= 1.0f))
                __builtin_trap();
        }
        pm->recallSynthPatch(0, 5);
        std::vector<unsigned char> out(pm->getSizeSynthPatch());
        pm->filesaveSynthPatch(5, out.data(), zorvSynthPatchTag());
    }
    return 0;
}
