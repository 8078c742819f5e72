// Entry points of a plug-in bundle. Bundles are built with hidden visibility,
// so the entry is the one symbol they export, under two names: `main_macho`
// and `VSTPluginMain`, which Linux hosts look up first. Both names are the
// same function (one address).
//
//     #include "vst/vstexport.h"
//
//     ZORV_VST_MAIN(audioMaster)
//     {
//         if (audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
//             return nullptr;
//         ...
//         return plugin->getAeffect();
//     }
#pragma once

#include "vst/aeffect.h"

#define ZORV_VST_EXPORT extern "C" __attribute__((visibility("default")))

// Declares both entry names and opens the definition of `main_macho`. The
// alias needs main_macho defined in the same file, which this guarantees.
#define ZORV_VST_MAIN(audioMasterName)                                                          \
    ZORV_VST_EXPORT AEffect* main_macho(audioMasterCallback audioMasterName);                   \
    ZORV_VST_EXPORT AEffect* VSTPluginMain(audioMasterCallback) __attribute__((alias("main_macho"))); \
    ZORV_VST_EXPORT AEffect* main_macho(audioMasterCallback audioMasterName)
