/*
 * Builds a kit block by driving a headless instance of the drum machine. Parameters are set first.
 * Then each pad's path is pushed onto the scripted services before the editor loads that pad.
 * Finally the instance's chunk is copied out. The services also record the alerts raised, which
 * tell a memory failure apart from a refused file.
 */
#include "ZF838/zf838kitbuilder.h"

#include "ZF838/zf838plugin.h"
#include "ZF838/zf838editor.h"
#include "macos/macfiles.h"
#include "macos/macservices.h"

#include <memory>

namespace zf838 {

namespace {

VstIntPtr builderHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    // Answers the version query with 2400 and every other opcode with 0.
    return opcode == audioMasterVersion ? 2400 : 0;
}

} // namespace

bool buildKit(const std::vector<KitPad>& pads, const std::vector<KitParameter>& parameters,
              std::vector<unsigned char>& kit, std::string& error)
{
    kit.clear();
    CMacScriptedServices services;
    CMacServicesScope scope(services);
    AEffect* ptrEffect = createEffectInstance(builderHost);
    if (ptrEffect == nullptr)
    {
        error = "the drum machine could not be started";
        return false;
    }
    // The unique_ptr owns the instance, so every early return below deletes it.
    std::unique_ptr<CZorvZF838> ptrPlugin(static_cast<CZorvZF838*>(static_cast<AudioEffect*>(ptrEffect->object)));
    CZorvZF838editor* ptrEditor = ptrPlugin->getPtrEditor();

    for (const KitParameter& p : parameters)
    {
        // The negated range test also refuses a NaN value.
        if (p.nIndex < 0 || p.nIndex >= kNumParameters || !(p.fValue >= 0.0f && p.fValue <= 1.0f))
        {
            error = "parameter " + std::to_string(p.nIndex) + " is out of range";
            return false;
        }
        ptrPlugin->setParameter(p.nIndex, p.fValue);
    }
    for (const KitPad& pad : pads)
    {
        if (pad.nPad < 0 || pad.nPad >= kNumPads)
        {
            // Pads are shown numbered from 1, so nPad 16 reads "pad 17".
            error = "pad " + std::to_string(pad.nPad + 1) + " does not exist";
            return false;
        }
        services.pushPath(pad.path);
        ptrEditor->loadPad(pad.nPad);
        // A pad whose wave is still null after the load either refused its file or ran out of
        // memory.
        if (ptrPlugin->getPtrSynth()->getWave(pad.nPad) == nullptr)
        {
            // The memory guard's alert tells a load that ran out of memory
            // from a file the pad refused.
            const std::string& named = pad.shownAs.empty() ? pad.path : pad.shownAs;
            error = named + ": " + ptrEditor->getFilename(pad.nPad);
            for (const MacServiceCall& call : services.calls())
                if (call.kind == MacServiceCall::kStopAlert && call.title == "Out of Memory")
                    error = "not enough memory to load " + named;
            return false;
        }
        if (!pad.shownAs.empty())
            ptrEditor->setFilename(pad.nPad, macFileSpecFromPath(pad.shownAs).name.c_str());
    }
    void* ptrData = nullptr;
    const VstInt32 nSize = ptrPlugin->getChunk(&ptrData, false);
    if (nSize <= 0 || ptrData == nullptr)
    {
        error = "the kit could not be built (out of memory)";
        return false;
    }
    const unsigned char* p = static_cast<const unsigned char*>(ptrData);
    // The bytes are copied out because the chunk buffer belongs to the instance, which is deleted
    // on return.
    kit.assign(p, p + nSize);
    return true;
}

} // namespace zf838
