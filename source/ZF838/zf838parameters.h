// The drum machine's parameter index space: 26 parameters per pad for 16
// pads (index = 26 x pad + k), then four globals. The index is at once the
// template id, the position in the kit patch, the VST parameter index and the
// position of the value in the kit block.
#pragma once

class CZorvAudioPluginParameter;

namespace zf838 {

enum
{
    kNumPads = 16,
    kParamsPerPad = 26,
    kNumParameters = 420,
    kNumVoices = 64,
    kFirstPadNote = 36,

    // Per-pad kinds k.
    kOutput = 0,
    kChokeGroup,
    kNoteOffMode,
    kPolyMode,
    kCrunch,
    kVSOTrn,
    kVSODet,
    kVSOAttk,
    kVSODecy,
    kVSOVel,
    kVSOEG,
    kVCFType,
    kVCFCut,
    kVCFQ,
    kVCFAttk,
    kVCFDecy,
    kVCFVel,
    kVCFEG,
    kVCAAttk,
    kVCADecy,
    kVCAVel,
    kDrive,
    kLevel,
    kPan,
    kMute,
    kSolo,

    // Globals.
    kMaxVoices = 416,
    kSelector = 417,
    kMasterVol = 418,
    kGlobal = 419
};

struct ZF838TemplateRow
{
    const char* strName;  // base name (per pad) or full name (globals)
    const char* strLabel;
    float fDefault;
    bool bInterpolated;
};

// Row k of the per-pad table and row i - 416 of the globals.
const ZF838TemplateRow& padTemplateRow(int k);
const ZF838TemplateRow& globalTemplateRow(int i);

// Builds the 420 templates into an array of 420 pointers (the caller deletes
// them). Host-visible names of pad parameters are the pad number 1 to 16
// followed directly by the base name: "1Output", "16Solo".
void buildTemplates(CZorvAudioPluginParameter** ptrTemplates);

} // namespace zf838
