/*
 * Holds the default rows for each per-pad and global parameter and builds the 420 templates from
 * them. One 26-row table serves all 16 pads, and each pad's names get the pad number in front.
 */
#include "ZF838/zf838parameters.h"

#include "PluginFramework/PatchMemory/zorvparameter.h"

#include <cstdio>

namespace zf838 {

namespace {

// Row k must follow the per-pad kind enum, from kOutput to kSolo, because row k becomes kind k of
// every pad.
const ZF838TemplateRow g_padRows[kParamsPerPad] = {
    {"Output", "Channel", 0.0f, false},
    {"Choke Group", "Group", 0.0f, false},
    {"Note Off Mode", "", 0.0f, false},
    {"Poly Mode", "", 0.0f, false},
    {"Crunch", "Bits", 1.0f, true},
    {"VSO Trn", "Semitones", 0.5f, false},
    {"VSO Det", "Cents", 0.5f, false},
    {"VSO Attk", "Ms", 0.0f, true},
    {"VSO Decy", "Ms", 1.0f, true},
    {"VSO Vel", "%", 0.0f, true},
    {"VSO EG", "%", 0.5f, true},
    {"VCF Type", "", 0.0f, false},
    {"VCF Cut", "%", 1.0f, true},
    {"VCF Q", "%", 0.0f, true},
    {"VCF Attk", "Ms", 0.0f, true},
    {"VCF Decy", "Ms", 1.0f, true},
    {"VCF Vel", "%", 0.0f, true},
    {"VCF EG", "%", 0.5f, true},
    {"VCA Attk", "Ms", 0.0f, true},
    {"VCA Decy", "Ms", 1.0f, true},
    {"VCA Vel", "%", 0.0f, true},
    {"Drive", "Boost", 0.0f, true},
    {"Level", "%", 1.0f, true},
    {"Pan", "%", 0.5f, true},
    {"Mute", "", 0.0f, true},
    {"Solo", "", 0.0f, true},
};

// The rows are in the order kMaxVoices, kSelector, kMasterVol, kGlobal.
const ZF838TemplateRow g_globalRows[4] = {
    {"MaxVoices", "Voices", 1.0f, false},
    {"Selector", "Pad", 0.0f, false},
    {"MasterVol", "%", 0.5f, true},
    {"Global", "%", 0.0f, false},
};

} // namespace

const ZF838TemplateRow& padTemplateRow(int k)
{
    // k must be 0 to 25.
    return g_padRows[k];
}

const ZF838TemplateRow& globalTemplateRow(int i)
{
    // i is the full parameter index: 418 gives row 2, MasterVol.
    return g_globalRows[i - kMaxVoices];
}

void buildTemplates(CZorvAudioPluginParameter** ptrTemplates)
{
    for (int i = 0; i < 4; ++i)
    {
        const ZF838TemplateRow& row = g_globalRows[i];
        // The globals land at indices 416 to 419, after the pads.
        ptrTemplates[kMaxVoices + i] =
            new CZorvAudioPluginParameter(kMaxVoices + i, row.strName, row.strLabel, row.fDefault, row.bInterpolated);
    }
    char strName[64];
    for (int pad = 0; pad < kNumPads; ++pad)
    {
        for (int k = 0; k < kParamsPerPad; ++k)
        {
            const ZF838TemplateRow& row = g_padRows[k];
            // Pad index 2 with row VCF Cut gives "3VCF Cut".
            std::snprintf(strName, sizeof(strName), "%d%s", pad + 1, row.strName);
            // For pad index 1's Crunch the id is 1 x 26 + 4 = 30.
            const int nID = pad * kParamsPerPad + k;
            ptrTemplates[nID] = new CZorvAudioPluginParameter(nID, strName, row.strLabel, row.fDefault, row.bInterpolated);
        }
    }
}

} // namespace zf838
