/*
 * Owns a fixed number of patches, each allocated on its own and reached through an array of
 * pointers, all built from one template array with the same parameter count and display setting.
 * Index lookups hand out patches or their parameter arrays, and copyPatch rebuilds one slot from
 * another. A plain flag lets callers mark the set as in use with tryLock and releaseLock.
 */
#include "PluginFramework/PatchMemory/zorvpatchmemory.h"

#include "PluginFramework/zorvassert.h"

#include <algorithm>
#include <cstdio>

CZorvAudioPluginPatchMemory::CZorvAudioPluginPatchMemory(int nPatches, int nParameters, const char* strInitialName,
                                                         CZorvAudioPluginParameter** ptrTemplateParameters,
                                                         bool bDisplays)
    : m_nPatches(nPatches), m_nParameters(nParameters), m_bLocked(0), m_bDisplays(bDisplays), m_ptrPatches(NULL)
{
    ZORV_ASSERT(nPatches>0);
    ZORV_ASSERT(nParameters>0);
    ZORV_ASSERT(strInitialName!=NULL);
    ZORV_ASSERT(ptrTemplateParameters!=NULL);
    if (nPatches <= 0 || nParameters <= 0 || strInitialName == NULL || ptrTemplateParameters == NULL) {
        // Only the patch count is zeroed, so the destructor's loop and getPtrPatch see no patches;
        // the parameter count keeps the value passed in.
        m_nPatches = 0;
        return;
    }
    m_ptrPatches = new CZorvAudioPluginPatch*[nPatches];
    ZORV_ASSERT(m_ptrPatches!=NULL);
    char strName[CZorvAudioPluginParameter::kTextBufferSize];
    for (int i = 0; i < nPatches; ++i) {
        // Bounded: a long initial name is cut, its number with it.
        std::snprintf(strName, sizeof(strName), "%s %d", strInitialName, i + 1);
        m_ptrPatches[i] = new CZorvAudioPluginPatch(nParameters, strName, ptrTemplateParameters, bDisplays);
        ZORV_ASSERT(m_ptrPatches[i]!=NULL);
    }
}

CZorvAudioPluginPatchMemory::CZorvAudioPluginPatchMemory()
    : m_nPatches(-1), m_nParameters(-1), m_bLocked(0), m_bDisplays(true), m_ptrPatches(NULL)
{
}

CZorvAudioPluginPatchMemory::CZorvAudioPluginPatchMemory(const CZorvAudioPluginPatchMemory& source)
    : m_nPatches(source.m_nPatches), m_nParameters(source.m_nParameters), m_bLocked(0),
      m_bDisplays(source.m_bDisplays), m_ptrPatches(NULL)
{
    // A source with no patch array gives a copy with none, keeping the source's counts.
    if (source.m_ptrPatches == NULL)
        return;
    m_ptrPatches = new CZorvAudioPluginPatch*[m_nPatches];
    for (int i = 0; i < m_nPatches; ++i)
        m_ptrPatches[i] = new CZorvAudioPluginPatch(*source.m_ptrPatches[i]);
}

CZorvAudioPluginPatchMemory::~CZorvAudioPluginPatchMemory()
{
    if (m_ptrPatches != NULL) {
        for (int i = 0; i < m_nPatches; ++i)
            delete m_ptrPatches[i];
        delete[] m_ptrPatches;
    }
}

CZorvAudioPluginPatch* CZorvAudioPluginPatchMemory::getPtrPatch(int nPatch) const
{
    ZORV_ASSERT(nPatch>=0 && nPatch<m_nPatches);
    // Null also for a set built by the default constructor or one whose construction was refused.
    if (m_ptrPatches == NULL || m_nPatches <= 0)
        return NULL;
    // Without assertions an index out of range is held to the nearest end.
    return m_ptrPatches[std::clamp(nPatch, 0, m_nPatches - 1)];
}

CZorvAudioPluginParameter** CZorvAudioPluginPatchMemory::getPtrParameters(int nPatch) const
{
    CZorvAudioPluginPatch* ptrPatch = getPtrPatch(nPatch);
    // Null when no patch could be found, so callers must test the result before indexing.
    return ptrPatch != NULL ? ptrPatch->getPtrParametersAll() : NULL;
}

void CZorvAudioPluginPatchMemory::copyPatch(int nSource, int nDestination)
{
    // A copy onto itself is asked for by hosts (copyProgram of the current
    // program into its own slot) and must neither stop the process nor lose
    // the patch: it changes nothing.
    if (nSource == nDestination && nSource >= 0 && nSource < m_nPatches)
        return;
    ZORV_ASSERT(nSource>=0 && nDestination>=0 && nSource<m_nPatches && nDestination<m_nPatches && nSource!=nDestination);
    if (nSource < 0 || nDestination < 0 || nSource >= m_nPatches || nDestination >= m_nPatches || m_ptrPatches == NULL)
        return;
    CZorvAudioPluginPatch* ptrSource = m_ptrPatches[nSource];
    CZorvAudioPluginPatch* ptrNewPatch =
        new CZorvAudioPluginPatch(m_nParameters, ptrSource->getPtrName(), ptrSource->getPtrParametersAll(), m_bDisplays);
    ZORV_ASSERT(ptrNewPatch!=NULL);
    // Only the complete copy replaces the destination.
    delete m_ptrPatches[nDestination];
    m_ptrPatches[nDestination] = ptrNewPatch;
}

bool CZorvAudioPluginPatchMemory::tryLock()
{
    // A second tryLock before releaseLock returns false and leaves the flag set; nothing waits.
    if (m_bLocked)
        return false;
    m_bLocked = 1;
    return true;
}
