// A numbered set of patches built from one template array and one initial
// name: patch i is named "<initial name> <i + 1>".
#pragma once

#include "PluginFramework/PatchMemory/zorvpatch.h"

class CZorvAudioPluginPatchMemory
{
public:
    // Without bDisplays no patch keeps displays (patches that are never shown
    // themselves, only copied to and from an edit buffer).
    CZorvAudioPluginPatchMemory(int nPatches, int nParameters, const char* strInitialName,
                                CZorvAudioPluginParameter** ptrTemplateParameters, bool bDisplays = true);
    // Counts -1, no patches.
    CZorvAudioPluginPatchMemory();
    ~CZorvAudioPluginPatchMemory();
    // An independent copy of source: every patch whole (CZorvAudioPluginPatch's
    // copy), the lock flag clear.
    explicit CZorvAudioPluginPatchMemory(const CZorvAudioPluginPatchMemory& source);
    CZorvAudioPluginPatchMemory& operator=(const CZorvAudioPluginPatchMemory&) = delete;

    int getNumPatches() const { return m_nPatches; }
    int getNumParameters() const { return m_nParameters; }

    // 0 <= nPatch < count.
    CZorvAudioPluginPatch* getPtrPatch(int nPatch) const;
    CZorvAudioPluginParameter** getPtrParameters(int nPatch) const;

    // Replaces patch nDestination by a copy built from patch nSource with the
    // template rule: the source's name, ids, names, labels, defaults; values
    // are the source's defaults, not its current values. Pointers into the
    // old destination patch become invalid. The source is never changed.
    // Copying a patch onto itself changes nothing.
    void copyPatch(int nSource, int nDestination);

    // Plain test-and-set flag (not atomic).
    bool tryLock();
    void releaseLock() { m_bLocked = 0; }

private:
    int m_nPatches;
    int m_nParameters;
    int m_bLocked;
    bool m_bDisplays;
    CZorvAudioPluginPatch** m_ptrPatches;
};
