// The bundle's entry: the host calls it once per instance with its callback.
#include "QJ717/QJ717.h"
#include "vst/vstexport.h"

#include <cstring>
#include <new>

namespace qj717 {

AudioEffect* effect = nullptr;
int oome = 0;

AEffect* createEffectInstance(audioMasterCallback audioMaster)
{
    // Cleared for every instance: one failed editor must not refuse every
    // later instance in the process.
    oome = 0;
    if (audioMaster == nullptr || audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;

    // Hosts write at most the product string's conventional 64 bytes.
    char strProduct[256];
    std::memset(strProduct, 0, sizeof(strProduct));
    audioMaster(nullptr, audioMasterGetProductString, 0, 0, strProduct, 0.0f);
    // This host expects no programs: the whole 15 bytes, terminator included.
    VstInt32 nPrograms = std::memcmp(strProduct, "Fruity Wrapper", 15) == 0 ? 0 : 1;

    CZorvQJ717* ptrPlugin = new (std::nothrow) CZorvQJ717(audioMaster, nPrograms, kQJ717NumParams);
    effect = ptrPlugin;
    if (ptrPlugin == nullptr)
        return nullptr;
    if (oome)
    {
        delete ptrPlugin;
        effect = nullptr;
        return nullptr;
    }
    return ptrPlugin->getAeffect();
}

} // namespace qj717

ZORV_VST_MAIN(audioMaster)
{
    return qj717::createEffectInstance(audioMaster);
}
