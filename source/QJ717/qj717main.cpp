// The bundle's entry: the host calls it once per instance with its callback.
#include "QJ717/qj717plugin.h"
#include "PluginFramework/Shell/zorvpluginentry.h"
#include "vst/vstexport.h"

#include <cstring>
#include <new>

namespace qj717 {

std::atomic<AudioEffect*> effect{nullptr};
std::atomic<int> oome{0};

AEffect* createEffectInstance(audioMasterCallback audioMaster)
{
    return zorvCreateInstance(audioMaster, effect, oome, [&] {
        // Hosts write at most the product string's conventional 64 bytes.
        char strProduct[256];
        std::memset(strProduct, 0, sizeof(strProduct));
        audioMaster(nullptr, audioMasterGetProductString, 0, 0, strProduct, 0.0f);
        // This host expects no programs: the whole 15 bytes, terminator included.
        VstInt32 nPrograms = std::memcmp(strProduct, "Fruity Wrapper", 15) == 0 ? 0 : 1;
        return new (std::nothrow) CZorvQJ717(audioMaster, nPrograms, kQJ717NumParams);
    });
}

} // namespace qj717

ZORV_VST_MAIN(audioMaster)
{
    return qj717::createEffectInstance(audioMaster);
}
