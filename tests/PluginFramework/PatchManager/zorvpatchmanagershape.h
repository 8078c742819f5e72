// A patch manager of the sampler's shape (16 multis of 145 parameters,
// 16 timbres, 16 synth patches of 35 parameters, no FX) built from stand-in
// templates, for the manager's tests, its fuzz targets and their corpus.
#pragma once

#include "PluginFramework/PatchManager/zorvpatchmanager.h"

#include <cstdio>
#include <memory>
#include <vector>

struct ZorvPatchManagerShape
{
    int nMultiPatches = 16;
    int nMultiParameters = 145;
    int nTimbres = 16;
    int nSynthPatches = 16;
    int nSynthParameters = 35;
};

class ZorvTemplateSet
{
public:
    ZorvTemplateSet(int nCount, const char* strPrefix, int nSelectors)
    {
        char strName[64];
        for (int i = 0; i < nCount; ++i) {
            if (i < nSelectors)
                std::snprintf(strName, sizeof(strName), "T%02dPatch", i + 1);
            else
                std::snprintf(strName, sizeof(strName), "%s %d", strPrefix, i);
            // Selectors default to patch 0; the rest to assorted values.
            const float fDefault = i < nSelectors ? 0.0f : (float)((i * 7) % 11) / 10.0f;
            m_owned.emplace_back(new CZorvAudioPluginParameter(i, strName, i % 2 ? "%" : "", fDefault, i % 3 == 0));
            m_pointers.push_back(m_owned.back().get());
        }
    }
    CZorvAudioPluginParameter** get() { return m_pointers.data(); }

private:
    std::vector<std::unique_ptr<CZorvAudioPluginParameter>> m_owned;
    std::vector<CZorvAudioPluginParameter*> m_pointers;
};

// The templates are only needed while the manager is built.
inline std::unique_ptr<CZorvAudioPluginPatchManager> zorvMakePatchManager(const ZorvPatchManagerShape& shape = {})
{
    ZorvTemplateSet multi(shape.nMultiParameters, "Multi Param", shape.nTimbres);
    ZorvTemplateSet synth(shape.nSynthParameters, "VCF Param", 0);
    return std::unique_ptr<CZorvAudioPluginPatchManager>(new CZorvAudioPluginPatchManager(
        shape.nMultiPatches, shape.nMultiParameters, shape.nTimbres, shape.nSynthPatches, shape.nSynthParameters, 0,
        0, 0, "Multi", "Patch", NULL, multi.get(), synth.get(), NULL));
}

inline const unsigned char* zorvBankTag() { return reinterpret_cast<const unsigned char*>("Zv10100B"); }
inline const unsigned char* zorvSynthPatchTag() { return reinterpret_cast<const unsigned char*>("Zv10100M"); }
