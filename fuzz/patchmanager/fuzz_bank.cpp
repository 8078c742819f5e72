// Fuzz entry for the patch manager's bank block reader: any bytes must be
// refused or accepted without reading outside them, and an accepted block
// must leave a manager that saves and recalls normally.
#include "tests/PluginFramework/PatchManager/zorvpatchmanagershape.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::unique_ptr<CZorvAudioPluginPatchManager> pm = zorvMakePatchManager();
    static const unsigned char empty[1] = {0};
    if (size > 0xffffffffu)
        return 0;
    const unsigned char* ptrBytes = size > 0 ? data : empty;
    if (pm->filerecallBank(ptrBytes, zorvBankTag(), (uint32_t)size) == 0) {
        // Values must have come in normalised.
        for (int p = 0; p < pm->getNumMultiPatches(); ++p) {
            for (int k = 0; k < pm->getNumMultiParameters(); ++k) {
                const float f = pm->getPtrMultiPatch(p)->getPtrParameter(k)->getFloatParameter();
                if (!(f >= 0.0f && f <= 1.0f))
                    __builtin_trap();
            }
        }
        pm->recallMultiPatch(0);
        std::vector<unsigned char> out(pm->getSizeBank());
        pm->filesaveBank(out.data(), zorvBankTag());
    }
    return 0;
}
