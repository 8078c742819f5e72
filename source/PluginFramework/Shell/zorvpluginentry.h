// The bundle's entry, the same for every instrument: asks the host first,
// builds the plug-in object, and hands the host its AEffect record, or null
// when the object cannot serve (its editor could not be made, or its engine
// could not start; an alert has then told the user why).
//
//     namespace yp646 {
//     std::atomic<AudioEffect*> effect{nullptr};
//     std::atomic<int> oome{0};
//     AEffect* createEffectInstance(audioMasterCallback audioMaster)
//     {
//         return zorvCreateInstance(audioMaster, effect, oome,
//                                   [&] { return new CZorvYP646(audioMaster); });
//     }
//     }
//     ZORV_VST_MAIN(audioMaster) { return yp646::createEffectInstance(audioMaster); }
//
// Hosts may create instances on several threads at once: whether an instance
// is refused is its own flag (CZorvPluginShell::editorFailed), never the
// process-wide `oome`, which only reports the last failure; `effect` names
// the object most recently handed out. Both are atomic.
#pragma once

#include "PluginFramework/Shell/zorvpluginshell.h"

#include <atomic>

template <class FMake>
AEffect* zorvCreateInstance(audioMasterCallback audioMaster, std::atomic<AudioEffect*>& effect,
                            std::atomic<int>& oome, FMake make)
{
    if (audioMaster == nullptr || audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    CZorvPluginShell* ptrPlugin = nullptr;
    try
    {
        ptrPlugin = make();
    }
    catch (...)
    {
        // No exception may leave the entry: the host gets no plug-in.
        return nullptr;
    }
    if (ptrPlugin == nullptr)
        return nullptr;
    // One failed editor must not refuse every later instance in the process.
    oome.store(ptrPlugin->editorFailed() ? 1 : 0);
    if (ptrPlugin->editorFailed() || !ptrPlugin->startedUp())
    {
        delete ptrPlugin;
        return nullptr;
    }
    effect.store(ptrPlugin);
    return ptrPlugin->getAeffect();
}
