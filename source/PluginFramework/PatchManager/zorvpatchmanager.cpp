/*
 * Keeps stored multi, synth and FX patches and one flat edit buffer of parameters that hosts
 * address by index. The buffer holds the multi's parameters, then one synth block per timbre, then
 * one FX block per unit. Multi entry t picks timbre t's stored synth patch, and entry m_nTimbres +
 * u picks unit u's FX patch. A recall copies stored patches into the buffer. A save copies blocks
 * back, and unless forced it writes only patches that an edit flagged. A parallel name array holds
 * the multi's name first, then one per timbre, then one per unit.
 */
#include "PluginFramework/PatchManager/zorvpatchmanager.h"

#include "PluginFramework/zorvassert.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Every name this manager keeps or copies, the edit buffer's name strings included, is one buffer
// of this size.
const int kTextBuffer = CZorvAudioPluginParameter::kTextBufferSize;

// "T03VCF Cut": the letter, the number with at least two digits, the name,
// cut to the buffer (as "%c%.02d%s" prints it, without the cost of a format:
// an instance names hundreds of entries).
void entryName(char* strOut, char cLetter, int nNumber, const char* strName)
{
    // Digits are collected lowest first and written out in reverse below.
    char strDigits[12];
    int nDigits = 0;
    // The loop runs at least twice, so one digit gets a leading zero: 3 gives '3' then '0',
    // written as "03"; 123 gives three digits and no padding; 0 gives "00".
    for (unsigned n = (unsigned)nNumber; n > 0 || nDigits < 2; n /= 10)
        strDigits[nDigits++] = (char)('0' + n % 10);
    int i = 0;
    strOut[i++] = cLetter;
    while (nDigits > 0)
        strOut[i++] = strDigits[--nDigits];
    // The name fills what is left after the letter and digits: after "T03" the copy may use
    // kTextBuffer - 3 bytes.
    zorvCopyText(strOut + i, strName, (size_t)(kTextBuffer - i));
}

// A zeroed name buffer, so a name that is never set is already terminated.
char* newNameString()
{
    char* str = new char[kTextBuffer];
    std::memset(str, 0, kTextBuffer);
    return str;
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

CZorvAudioPluginPatchManager::CZorvAudioPluginPatchManager(
    int nMultiPatches, int nMultiParameters, int nTimbres, int nSynthPatches, int nSynthParameters, int nFXpatches,
    int nFXparameters, int nFXunits, const char* strMultiPatchInitialName, const char* strSynthPatchInitialName,
    const char* strFXpatchInitialName, CZorvAudioPluginParameter** ptrTemplateMultiParameters,
    CZorvAudioPluginParameter** ptrTemplateSynthParameters, CZorvAudioPluginParameter** ptrTemplateFXparameters)
    : CZorvAudioPluginPatchManager()
{
    // Multi and synth shapes must be non-empty; FX patches, parameters and units may be zero.
    ZORV_ASSERT(nMultiPatches>0);
    ZORV_ASSERT(nMultiParameters>0);
    ZORV_ASSERT(nTimbres>0);
    ZORV_ASSERT(nSynthPatches>0);
    ZORV_ASSERT(nSynthParameters>0);
    ZORV_ASSERT(nFXpatches>=0);
    ZORV_ASSERT(nFXparameters>=0);
    ZORV_ASSERT(nFXunits>=0);
    ZORV_ASSERT(strMultiPatchInitialName!=NULL);
    ZORV_ASSERT(strSynthPatchInitialName!=NULL);
    ZORV_ASSERT(ptrTemplateMultiParameters!=NULL);
    ZORV_ASSERT(ptrTemplateSynthParameters!=NULL);
    // A unit needs stored FX patches to select from; FX patches without units
    // are kept (and travel in the bank) but nothing selects them.
    ZORV_ASSERT(nFXunits==0 || (nFXpatches>0 && nFXparameters>0 && ptrTemplateFXparameters!=NULL));

    m_nMultiPatches = nMultiPatches;
    m_nMultiParameters = nMultiParameters;
    m_nTimbres = nTimbres;
    m_nSynthPatches = nSynthPatches;
    m_nSynthParameters = nSynthParameters;
    m_nFXpatches = nFXpatches;
    m_nFXparameters = nFXparameters;
    m_nFXunits = nFXunits;

    // Stored patches are only copied to and from the edit buffer, which is
    // what hosts and editors show: they keep no displays.
    m_ptrMultiPatchMemory = new CZorvAudioPluginPatchMemory(m_nMultiPatches, m_nMultiParameters,
                                                            strMultiPatchInitialName, ptrTemplateMultiParameters, false);
    ZORV_ASSERT(m_ptrMultiPatchMemory!=NULL);
    m_ptrSynthPatchMemory = new CZorvAudioPluginPatchMemory(m_nSynthPatches, m_nSynthParameters,
                                                            strSynthPatchInitialName, ptrTemplateSynthParameters, false);
    ZORV_ASSERT(m_ptrSynthPatchMemory!=NULL);
    // The FX memory exists only with patches, parameters and a template; a missing initial name
    // falls back to "FX".
    if (m_nFXpatches > 0 && m_nFXparameters > 0 && ptrTemplateFXparameters != NULL) {
        m_ptrFXpatchMemory = new CZorvAudioPluginPatchMemory(
            m_nFXpatches, m_nFXparameters, strFXpatchInitialName != NULL ? strFXpatchInitialName : "FX",
            ptrTemplateFXparameters, false);
    }
    // Zeroing the unit count here, before the layout and the name array are sized, keeps the edit
    // buffer, the name count and the destructor's loop in agreement.
    if (m_ptrFXpatchMemory == NULL)
        m_nFXunits = 0; // nothing to select from

    // Example: 10 multi parameters, 4 timbres of 50 and 2 FX units of 8 put synth entries from 10,
    // FX entries from 210, and 226 entries in all.
    m_nFirstSynthParameter = m_nMultiParameters;
    m_nFirstFXparameter = m_nMultiParameters + m_nTimbres * m_nSynthParameters;
    m_nVSTparameters = m_nFirstFXparameter + m_nFXunits * m_nFXparameters;

    // Every index below reaches its entry through the pointer map taken from the freshly allocated
    // buffer.
    m_CurrentVSTparameters.allocate(m_nVSTparameters);
    m_ptrCurrentVSTparameterMap = m_CurrentVSTparameters.getPointers();
    // One name for the multi, one per timbre and one per FX unit, in that order.
    const int nNameStrings = m_nTimbres + m_nFXunits + 1;
    m_ptrCurrentVSTnameStrings = new char*[nNameStrings];
    ZORV_ASSERT(m_ptrCurrentVSTnameStrings!=NULL);
    for (int i = 0; i < nNameStrings; ++i) {
        m_ptrCurrentVSTnameStrings[i] = newNameString();
        ZORV_ASSERT(m_ptrCurrentVSTnameStrings[i]!=NULL);
    }

    // The edit buffer is built from stored patch 0 of each memory; each
    // entry's id is its VST index, and synth and FX entries carry their
    // timbre or unit in the name ("T03VCF Cut").
    char strName[kTextBuffer];
    CZorvAudioPluginPatch* ptrMulti = m_ptrMultiPatchMemory->getPtrPatch(0);
    for (int j = 0; j < m_nMultiParameters; ++j) {
        // Multi entries are copied whole from stored patch 0, with ids equal to their index.
        m_CurrentVSTparameters.addCopy(*ptrMulti->getPtrParameter(j), j);
    }
    CZorvAudioPluginPatch* ptrSynth = m_ptrSynthPatchMemory->getPtrPatch(0);
    for (int t = 0; t < m_nTimbres; ++t) {
        for (int k = 0; k < m_nSynthParameters; ++k) {
            // Timbre t's parameter k sits at its block start plus k: in the example above, timbre
            // 2's parameter 3 is 10 + 2 * 50 + 3 = 113.
            const int j = m_nFirstSynthParameter + t * m_nSynthParameters + k;
            const CZorvAudioPluginParameter* p = ptrSynth->getPtrParameter(k);
            // Timbres and units are numbered from 1 in names, so timbre 0 gets "T01".
            entryName(strName, 'T', t + 1, p->getPtrName());
            // Synth and FX entries are made new from the template's name, label, default and
            // interpolation; their values arrive with the recall at the end.
            m_CurrentVSTparameters.add(j, strName, p->getPtrLabel(), p->getDefaultValue(), p->getInterpolated());
        }
    }
    if (m_nFXunits > 0) {
        CZorvAudioPluginPatch* ptrFX = m_ptrFXpatchMemory->getPtrPatch(0);
        for (int u = 0; u < m_nFXunits; ++u) {
            for (int l = 0; l < m_nFXparameters; ++l) {
                const int j = m_nFirstFXparameter + u * m_nFXparameters + l;
                const CZorvAudioPluginParameter* p = ptrFX->getPtrParameter(l);
                entryName(strName, 'F', u + 1, p->getPtrName());
                m_CurrentVSTparameters.add(j, strName, p->getPtrLabel(), p->getDefaultValue(),
                                           p->getInterpolated());
            }
        }
    }

    // Protection starts off, so unforced saves write edited patches.
    m_bMemoryProtection = 0;
    m_nCurrentMultiPatch = 0;
    // Each patch block is a fixed 276 bytes plus 4 per parameter: 10 parameters give 316.
    m_nSizeMultiPatch = 276 + 4 * m_nMultiParameters;
    m_nSizeSynthPatch = 276 + 4 * m_nSynthParameters;
    m_nSizeFXpatch = 276 + 4 * m_nFXparameters;
    // In 64 bits, then held to what an int can describe (real shapes are far
    // smaller; a shape too large for a block simply has none).
    const int64_t nSizeBank = 52 + (int64_t)m_nMultiPatches * (256 + 4 * (int64_t)m_nMultiParameters) +
                              (int64_t)m_nSynthPatches * (256 + 4 * (int64_t)m_nSynthParameters) +
                              (int64_t)m_nFXpatches * (256 + 4 * (int64_t)m_nFXparameters);
    // Each stored patch adds 256 plus 4 per parameter to a 52-byte base: eight multis of 10
    // parameters add 8 * 296 = 2368; a total above 0x7fffffff is kept as -1.
    m_nSizeBank = nSizeBank <= 0x7fffffff ? (int)nSizeBank : -1;

    // Recalling multi 0 fills every block of the edit buffer through the multi's selectors and
    // sets the current multi; the lock starts released only after that.
    recallMultiPatch(0);
    m_bLocked = 0;
}

CZorvAudioPluginPatchManager::CZorvAudioPluginPatchManager()
    : m_ptrCurrentVSTparameterMap(NULL), m_ptrCurrentVSTnameStrings(NULL), m_ptrMultiPatchMemory(NULL),
      m_ptrSynthPatchMemory(NULL), m_ptrFXpatchMemory(NULL), m_nMultiPatches(-1), m_nSynthPatches(-1),
      m_nFXpatches(-1), m_nTimbres(-1), m_nFXunits(-1), m_nMultiParameters(-1), m_nSynthParameters(-1),
      m_nFXparameters(-1), m_nVSTparameters(-1), m_nFirstSynthParameter(-1), m_nFirstFXparameter(-1),
      m_nSizeMultiPatch(-1), m_nSizeSynthPatch(-1), m_nSizeFXpatch(-1), m_nSizeBank(-1), m_bMemoryProtection(0),
      m_bLocked(0), m_nCurrentMultiPatch(-1)
{
}

CZorvAudioPluginPatchManager::CZorvAudioPluginPatchManager(const CZorvAudioPluginPatchManager& source)
    : CZorvAudioPluginPatchManager()
{
    // Copies the shape, the protection flag and the current multi, but a copy always starts
    // unlocked.
    ZORV_ASSERT(source.m_ptrMultiPatchMemory!=NULL && source.m_ptrSynthPatchMemory!=NULL);
    m_nMultiPatches = source.m_nMultiPatches;
    m_nSynthPatches = source.m_nSynthPatches;
    m_nFXpatches = source.m_nFXpatches;
    m_nTimbres = source.m_nTimbres;
    m_nFXunits = source.m_nFXunits;
    m_nMultiParameters = source.m_nMultiParameters;
    m_nSynthParameters = source.m_nSynthParameters;
    m_nFXparameters = source.m_nFXparameters;
    m_nVSTparameters = source.m_nVSTparameters;
    m_nFirstSynthParameter = source.m_nFirstSynthParameter;
    m_nFirstFXparameter = source.m_nFirstFXparameter;
    m_nSizeMultiPatch = source.m_nSizeMultiPatch;
    m_nSizeSynthPatch = source.m_nSizeSynthPatch;
    m_nSizeFXpatch = source.m_nSizeFXpatch;
    m_nSizeBank = source.m_nSizeBank;
    m_bMemoryProtection = source.m_bMemoryProtection;
    m_bLocked = 0;
    m_nCurrentMultiPatch = source.m_nCurrentMultiPatch;

    // Each memory is duplicated, so the copy and its source store and edit independently.
    m_ptrMultiPatchMemory = new CZorvAudioPluginPatchMemory(*source.m_ptrMultiPatchMemory);
    m_ptrSynthPatchMemory = new CZorvAudioPluginPatchMemory(*source.m_ptrSynthPatchMemory);
    if (source.m_ptrFXpatchMemory != NULL)
        m_ptrFXpatchMemory = new CZorvAudioPluginPatchMemory(*source.m_ptrFXpatchMemory);
    m_CurrentVSTparameters.copyFrom(source.m_CurrentVSTparameters);
    // The pointer map is re-read from this instance's own edit buffer after the copy, so indexes
    // reach this instance's entries rather than the source's.
    m_ptrCurrentVSTparameterMap = m_CurrentVSTparameters.getPointers();
    const int nNameStrings = m_nTimbres + m_nFXunits + 1;
    // Null until each is made: a failure part-way leaves the destructor
    // nothing to free twice.
    m_ptrCurrentVSTnameStrings = new char*[nNameStrings]();
    for (int i = 0; i < nNameStrings; ++i) {
        m_ptrCurrentVSTnameStrings[i] = new char[kTextBuffer];
        // Whole buffers are copied, terminator included, since each source name is kTextBuffer
        // bytes.
        std::memcpy(m_ptrCurrentVSTnameStrings[i], source.m_ptrCurrentVSTnameStrings[i], kTextBuffer);
    }
}

CZorvAudioPluginPatchManager::~CZorvAudioPluginPatchManager()
{
    // Deleting a null FX memory does nothing; the name loop uses the same count that allocated the
    // names because m_nFXunits was settled before they were made.
    delete m_ptrMultiPatchMemory;
    delete m_ptrSynthPatchMemory;
    delete m_ptrFXpatchMemory;
    if (m_ptrCurrentVSTnameStrings != NULL) {
        for (int i = 0; i < m_nTimbres + m_nFXunits + 1; ++i)
            delete[] m_ptrCurrentVSTnameStrings[i];
        delete[] m_ptrCurrentVSTnameStrings;
    }
}

// ---------------------------------------------------------------------------
// Helpers

int CZorvAudioPluginPatchManager::heldToRange(int nValue, int nCount)
{
    // Clamps into 0 to nCount - 1, which needs nCount of at least 1: (-3, 8) gives 0, (9, 8) gives
    // 7, (5, 8) gives 5.
    if (nValue < 0)
        return 0;
    if (nValue >= nCount)
        return nCount - 1;
    return nValue;
}

int CZorvAudioPluginPatchManager::getSelectedSynthPatch(int nTimbre) const
{
    ZORV_ASSERT(nTimbre>=0 && nTimbre<m_nTimbres);
    // With the assertion compiled out, a bad timbre falls back to stored patch 0.
    if (nTimbre < 0 || nTimbre >= m_nTimbres)
        return 0;
    // The selector's int is cooked by the engine from a float that the host
    // or a file wrote; holding it to the stored patches keeps a stale or
    // out-of-range number from stopping a save or a recall.
    return heldToRange(m_ptrCurrentVSTparameterMap[nTimbre]->getIntParameter(), m_nSynthPatches);
}

int CZorvAudioPluginPatchManager::getSelectedFXpatch(int nFXunit) const
{
    ZORV_ASSERT(nFXunit>=0 && nFXunit<m_nFXunits);
    if (nFXunit < 0 || nFXunit >= m_nFXunits)
        return 0;
    // Unit u's selector sits right after the timbres' selectors, at multi entry m_nTimbres + u.
    return heldToRange(m_ptrCurrentVSTparameterMap[m_nTimbres + nFXunit]->getIntParameter(), m_nFXpatches);
}

void CZorvAudioPluginPatchManager::copyEditToStored(int nFirstIndex, int nCount, CZorvAudioPluginPatch* ptrPatch,
                                                    const char* strName)
{
    // All three views of each value are copied, so the stored patch keeps the host's float and the
    // cooked int and double alike.
    for (int k = 0; k < nCount; ++k) {
        const CZorvAudioPluginParameter* ptrSource = m_ptrCurrentVSTparameterMap[nFirstIndex + k];
        CZorvAudioPluginParameter* ptrTarget = ptrPatch->getPtrParameter(k);
        ptrTarget->setFloatParameter(ptrSource->getFloatParameter());
        ptrTarget->setIntParameter(ptrSource->getIntParameter());
        ptrTarget->setDoubleParameter(ptrSource->getDoubleParameter());
    }
    // Storing always clears the edit status, which lets later unforced saves skip this patch.
    ptrPatch->setPatchName(strName);
    ptrPatch->setEditStatus(false);
}

void CZorvAudioPluginPatchManager::copyStoredToEdit(int nFirstIndex, int nCount, CZorvAudioPluginPatch* ptrPatch,
                                                    int nNameString, bool bCookedValues)
{
    for (int k = 0; k < nCount; ++k) {
        const CZorvAudioPluginParameter* ptrSource = ptrPatch->getPtrParameter(k);
        CZorvAudioPluginParameter* ptrTarget = m_ptrCurrentVSTparameterMap[nFirstIndex + k];
        ptrTarget->setFloatParameter(ptrSource->getFloatParameter());
        // FX recalls pass false: only the float moves, and the entry's int and double stay as they
        // were while the entry is marked dirty.
        if (bCookedValues) {
            ptrTarget->setIntParameter(ptrSource->getIntParameter());
            ptrTarget->setDoubleParameter(ptrSource->getDoubleParameter());
        }
        ptrTarget->setDirty(true);
    }
    // The stored name becomes the block's edit name, and the stored patch starts unflagged.
    zorvCopyText(m_ptrCurrentVSTnameStrings[nNameString], ptrPatch->getPtrName(), kTextBuffer);
    ptrPatch->setEditStatus(false);
}

// ---------------------------------------------------------------------------
// Edit buffer

void CZorvAudioPluginPatchManager::setVSTparameter(int nVSTparameterIndex, float fValue, int nMode)
{
    ZORV_ASSERT(nVSTparameterIndex>=0 && nVSTparameterIndex<m_nVSTparameters);
    if (nVSTparameterIndex < 0 || nVSTparameterIndex >= m_nVSTparameters)
        return;
    CZorvAudioPluginParameter* ptrEntry = m_ptrCurrentVSTparameterMap[nVSTparameterIndex];
    // The host's value is normalised; the entry converts it and becomes dirty whatever the mode.
    ptrEntry->setNormalisedParameter(fValue);
    ptrEntry->setDirty(true);
    // Any mode other than kWriteEdit stops here and leaves every stored patch's edit status as it
    // was.
    if (nMode != kWriteEdit)
        return;
    // Only an edit marks stored material, and only the patch that owns the
    // entry: a synth or FX entry never marks the multi.
    if (nVSTparameterIndex < m_nFirstSynthParameter) {
        m_ptrMultiPatchMemory->getPtrPatch(m_nCurrentMultiPatch)->setEditStatus(true);
    } else if (nVSTparameterIndex < m_nFirstFXparameter) {
        const int nTimbre = (nVSTparameterIndex - m_nFirstSynthParameter) / m_nSynthParameters;
        m_ptrSynthPatchMemory->getPtrPatch(getSelectedSynthPatch(nTimbre))->setEditStatus(true);
    } else {
        const int nFXunit = (nVSTparameterIndex - m_nFirstFXparameter) / m_nFXparameters;
        m_ptrFXpatchMemory->getPtrPatch(getSelectedFXpatch(nFXunit))->setEditStatus(true);
    }
}

float CZorvAudioPluginPatchManager::getVSTparameter(int nVSTparameterIndex) const
{
    ZORV_ASSERT(nVSTparameterIndex>=0 && nVSTparameterIndex<m_nVSTparameters);
    if (nVSTparameterIndex < 0 || nVSTparameterIndex >= m_nVSTparameters)
        return 0.0f;
    return m_ptrCurrentVSTparameterMap[nVSTparameterIndex]->getFloatParameter();
}

bool CZorvAudioPluginPatchManager::getVSTparameterDirty(int nVSTparameterIndex) const
{
    if (nVSTparameterIndex < 0 || nVSTparameterIndex >= m_nVSTparameters)
        return false;
    // No assertion here: an out-of-range index simply reports not dirty.
    return m_ptrCurrentVSTparameterMap[nVSTparameterIndex]->getDirty();
}

void CZorvAudioPluginPatchManager::getVSTparameterName(int nVSTparameterIndex, char* strToBeFilled) const
{
    ZORV_ASSERT(nVSTparameterIndex>=0 && nVSTparameterIndex<m_nVSTparameters && strToBeFilled!=NULL);
    if (nVSTparameterIndex < 0 || nVSTparameterIndex >= m_nVSTparameters || strToBeFilled == NULL)
        return;
    m_ptrCurrentVSTparameterMap[nVSTparameterIndex]->getParameterName(strToBeFilled);
}

void CZorvAudioPluginPatchManager::getVSTparameterLabel(int nVSTparameterIndex, char* strToBeFilled) const
{
    ZORV_ASSERT(nVSTparameterIndex>=0 && nVSTparameterIndex<m_nVSTparameters && strToBeFilled!=NULL);
    if (nVSTparameterIndex < 0 || nVSTparameterIndex >= m_nVSTparameters || strToBeFilled == NULL)
        return;
    m_ptrCurrentVSTparameterMap[nVSTparameterIndex]->getParameterLabel(strToBeFilled);
}

void CZorvAudioPluginPatchManager::getVSTparameterDisplay(int nVSTparameterIndex, char* strToBeFilled) const
{
    ZORV_ASSERT(nVSTparameterIndex>=0 && nVSTparameterIndex<m_nVSTparameters && strToBeFilled!=NULL);
    if (nVSTparameterIndex < 0 || nVSTparameterIndex >= m_nVSTparameters || strToBeFilled == NULL)
        return;
    m_ptrCurrentVSTparameterMap[nVSTparameterIndex]->getParameterDisplay(strToBeFilled);
}

CZorvAudioPluginParameter** CZorvAudioPluginPatchManager::getPtrCurrentSynthParameters(int nTimbre) const
{
    ZORV_ASSERT(nTimbre>=0 && nTimbre<m_nTimbres);
    // The timbre is clamped, so a bad index still yields the start of a real block: timbre 2 in
    // the example starts at entry 110.
    return m_ptrCurrentVSTparameterMap + m_nFirstSynthParameter + heldToRange(nTimbre, m_nTimbres) * m_nSynthParameters;
}

CZorvAudioPluginParameter** CZorvAudioPluginPatchManager::getPtrCurrentFXparameters(int nFXunit) const
{
    ZORV_ASSERT(nFXunit>=0 && nFXunit<m_nFXunits);
    // Without FX units there is no block to point into.
    if (m_nFXunits <= 0)
        return NULL;
    return m_ptrCurrentVSTparameterMap + m_nFirstFXparameter + heldToRange(nFXunit, m_nFXunits) * m_nFXparameters;
}

CZorvAudioPluginParameter* CZorvAudioPluginPatchManager::getPtrCurrentVSTparameter(int nVSTparameterIndex) const
{
    ZORV_ASSERT(nVSTparameterIndex>=0 && nVSTparameterIndex<m_nVSTparameters);
    if (nVSTparameterIndex < 0 || nVSTparameterIndex >= m_nVSTparameters)
        return NULL;
    return m_ptrCurrentVSTparameterMap[nVSTparameterIndex];
}

const char* CZorvAudioPluginPatchManager::getPtrCurrentVSTnameString(int nIndex) const
{
    ZORV_ASSERT(nIndex>=0 && nIndex<m_nTimbres+m_nFXunits+1);
    // Index 0 is the multi's name, 1 to m_nTimbres the timbres', then the units'; out of range
    // yields an empty literal rather than a buffer.
    if (nIndex < 0 || nIndex >= m_nTimbres + m_nFXunits + 1)
        return "";
    return m_ptrCurrentVSTnameStrings[nIndex];
}

// ---------------------------------------------------------------------------
// Names in the edit buffer

void CZorvAudioPluginPatchManager::setVSTprogramName(const char* strNewName)
{
    ZORV_ASSERT(strNewName!=NULL);
    if (strNewName == NULL)
        return;
    // Renaming the program changes only the edit buffer's name and flags the current multi, so a
    // later save stores the name.
    zorvCopyText(m_ptrCurrentVSTnameStrings[0], strNewName, kTextBuffer);
    m_ptrMultiPatchMemory->getPtrPatch(m_nCurrentMultiPatch)->setEditStatus(true);
}

void CZorvAudioPluginPatchManager::getVSTprogramName(char* strToBeFilled) const
{
    ZORV_ASSERT(strToBeFilled!=NULL);
    zorvCopyText(strToBeFilled, m_ptrCurrentVSTnameStrings[0], kTextBuffer);
}

void CZorvAudioPluginPatchManager::getVSTprogramNameIndexed(int nMultiPatch, char* strToBeFilled) const
{
    ZORV_ASSERT(strToBeFilled!=NULL);
    if (strToBeFilled == NULL)
        return;
    // For the current multi the edit buffer's name is returned, which may hold an unsaved rename.
    if (nMultiPatch == m_nCurrentMultiPatch) {
        zorvCopyText(strToBeFilled, m_ptrCurrentVSTnameStrings[0], kTextBuffer);
        return;
    }
    m_ptrMultiPatchMemory->getPtrPatch(nMultiPatch)->getPatchName(strToBeFilled);
}

void CZorvAudioPluginPatchManager::setVSTcurrentSynthPatchName(int nTimbre, const char* strNewName)
{
    ZORV_ASSERT(nTimbre>=0 && nTimbre<m_nTimbres && strNewName!=NULL);
    if (nTimbre < 0 || nTimbre >= m_nTimbres || strNewName == NULL)
        return;
    zorvCopyText(m_ptrCurrentVSTnameStrings[1 + nTimbre], strNewName, kTextBuffer);
    // The timbre's selector entry shows the new name as its display, so the host's view of the
    // selector follows the rename.
    m_ptrCurrentVSTparameterMap[nTimbre]->setParameterDisplay(m_ptrCurrentVSTnameStrings[1 + nTimbre]);
    // The stored patch the timbre currently selects is flagged, which is the one its next unforced
    // save writes.
    m_ptrSynthPatchMemory->getPtrPatch(getSelectedSynthPatch(nTimbre))->setEditStatus(true);
}

void CZorvAudioPluginPatchManager::getVSTcurrentSynthPatchName(int nTimbre, char* strToBeFilled) const
{
    ZORV_ASSERT(nTimbre>=0 && nTimbre<m_nTimbres && strToBeFilled!=NULL);
    if (nTimbre < 0 || nTimbre >= m_nTimbres || strToBeFilled == NULL)
        return;
    zorvCopyText(strToBeFilled, m_ptrCurrentVSTnameStrings[1 + nTimbre], kTextBuffer);
}

void CZorvAudioPluginPatchManager::setVSTcurrentFXpatchName(int nFXunit, const char* strNewName)
{
    ZORV_ASSERT(nFXunit>=0 && nFXunit<m_nFXunits && strNewName!=NULL);
    if (nFXunit < 0 || nFXunit >= m_nFXunits || strNewName == NULL)
        return;
    // FX unit names follow the multi's and the timbres' in the name array.
    char* strTarget = m_ptrCurrentVSTnameStrings[1 + m_nTimbres + nFXunit];
    zorvCopyText(strTarget, strNewName, kTextBuffer);
    m_ptrCurrentVSTparameterMap[m_nTimbres + nFXunit]->setParameterDisplay(strTarget);
    m_ptrFXpatchMemory->getPtrPatch(getSelectedFXpatch(nFXunit))->setEditStatus(true);
}

void CZorvAudioPluginPatchManager::getVSTcurrentFXpatchName(int nFXunit, char* strToBeFilled) const
{
    ZORV_ASSERT(nFXunit>=0 && nFXunit<m_nFXunits && strToBeFilled!=NULL);
    if (nFXunit < 0 || nFXunit >= m_nFXunits || strToBeFilled == NULL)
        return;
    zorvCopyText(strToBeFilled, m_ptrCurrentVSTnameStrings[1 + m_nTimbres + nFXunit], kTextBuffer);
}

// ---------------------------------------------------------------------------
// Stored patches

CZorvAudioPluginPatch* CZorvAudioPluginPatchManager::getPtrMultiPatch(int nSourceMultiPatch) const
{
    ZORV_ASSERT(nSourceMultiPatch>=0 && nSourceMultiPatch<=m_nMultiPatches);
    // Stored patches are reached directly here, bypassing the edit buffer and its edit flags.
    return m_ptrMultiPatchMemory->getPtrPatch(nSourceMultiPatch);
}

CZorvAudioPluginPatch* CZorvAudioPluginPatchManager::getPtrSynthPatch(int nSourceSynthPatch) const
{
    ZORV_ASSERT(nSourceSynthPatch>=0 && nSourceSynthPatch<=m_nSynthPatches);
    return m_ptrSynthPatchMemory->getPtrPatch(nSourceSynthPatch);
}

CZorvAudioPluginPatch* CZorvAudioPluginPatchManager::getPtrFXpatch(int nSourceFXpatch) const
{
    ZORV_ASSERT(nSourceFXpatch>=0 && nSourceFXpatch<=m_nFXpatches);
    // Without an FX memory the FX accessors return null, do nothing or report false.
    return m_ptrFXpatchMemory != NULL ? m_ptrFXpatchMemory->getPtrPatch(nSourceFXpatch) : NULL;
}

void CZorvAudioPluginPatchManager::initialiseMultiPatch(int nTargetMultiPatch)
{
    ZORV_ASSERT(nTargetMultiPatch>=0 && nTargetMultiPatch<=m_nMultiPatches);
    // Resets the stored patch only; the edit buffer keeps its values until a recall.
    m_ptrMultiPatchMemory->getPtrPatch(nTargetMultiPatch)->initPatch();
}

void CZorvAudioPluginPatchManager::initialiseSynthPatch(int nTargetSynthPatch)
{
    ZORV_ASSERT(nTargetSynthPatch>=0 && nTargetSynthPatch<=m_nSynthPatches);
    m_ptrSynthPatchMemory->getPtrPatch(nTargetSynthPatch)->initPatch();
}

void CZorvAudioPluginPatchManager::initialiseFXpatch(int nTargetFXpatch)
{
    ZORV_ASSERT(nTargetFXpatch>=0 && nTargetFXpatch<=m_nFXpatches);
    if (m_ptrFXpatchMemory != NULL)
        m_ptrFXpatchMemory->getPtrPatch(nTargetFXpatch)->initPatch();
}

void CZorvAudioPluginPatchManager::setMultiPatchName(int nTargetMultiPatch, const char* strNewName)
{
    ZORV_ASSERT(nTargetMultiPatch>=0 && nTargetMultiPatch<=m_nMultiPatches && strNewName!=NULL);
    // Renames only the stored patch, without touching the edit buffer's name or the edit status.
    if (strNewName != NULL)
        m_ptrMultiPatchMemory->getPtrPatch(nTargetMultiPatch)->setPatchName(strNewName);
}

void CZorvAudioPluginPatchManager::getMultiPatchName(int nSourceMultiPatch, char* strToBeFilled) const
{
    ZORV_ASSERT(nSourceMultiPatch>=0 && nSourceMultiPatch<=m_nMultiPatches && strToBeFilled!=NULL);
    if (strToBeFilled != NULL)
        m_ptrMultiPatchMemory->getPtrPatch(nSourceMultiPatch)->getPatchName(strToBeFilled);
}

bool CZorvAudioPluginPatchManager::getMultiPatchEditStatus(int nSourceMultiPatch) const
{
    ZORV_ASSERT(nSourceMultiPatch>=0 && nSourceMultiPatch<=m_nMultiPatches);
    return m_ptrMultiPatchMemory->getPtrPatch(nSourceMultiPatch)->getEditStatus();
}

void CZorvAudioPluginPatchManager::setSynthPatchName(int nTargetSynthPatch, const char* strNewName)
{
    ZORV_ASSERT(nTargetSynthPatch>=0 && nTargetSynthPatch<=m_nSynthPatches && strNewName!=NULL);
    if (strNewName != NULL)
        m_ptrSynthPatchMemory->getPtrPatch(nTargetSynthPatch)->setPatchName(strNewName);
}

void CZorvAudioPluginPatchManager::getSynthPatchName(int nSourceSynthPatch, char* strToBeFilled) const
{
    ZORV_ASSERT(nSourceSynthPatch>=0 && nSourceSynthPatch<=m_nSynthPatches && strToBeFilled!=NULL);
    if (strToBeFilled != NULL)
        m_ptrSynthPatchMemory->getPtrPatch(nSourceSynthPatch)->getPatchName(strToBeFilled);
}

bool CZorvAudioPluginPatchManager::getSynthPatchEditStatus(int nSourceSynthPatch) const
{
    ZORV_ASSERT(nSourceSynthPatch>=0 && nSourceSynthPatch<=m_nSynthPatches);
    return m_ptrSynthPatchMemory->getPtrPatch(nSourceSynthPatch)->getEditStatus();
}

void CZorvAudioPluginPatchManager::setFXpatchName(int nTargetFXpatch, const char* strNewName)
{
    ZORV_ASSERT(nTargetFXpatch>=0 && nTargetFXpatch<m_nFXpatches && strNewName!=NULL);
    if (m_ptrFXpatchMemory != NULL && strNewName != NULL)
        m_ptrFXpatchMemory->getPtrPatch(nTargetFXpatch)->setPatchName(strNewName);
}

void CZorvAudioPluginPatchManager::getFXpatchName(int nSourceFXpatch, char* strToBeFilled) const
{
    ZORV_ASSERT(nSourceFXpatch>=0 && nSourceFXpatch<m_nFXpatches && strToBeFilled!=NULL);
    if (m_ptrFXpatchMemory != NULL && strToBeFilled != NULL)
        m_ptrFXpatchMemory->getPtrPatch(nSourceFXpatch)->getPatchName(strToBeFilled);
}

bool CZorvAudioPluginPatchManager::getFXpatchEditStatus(int nSourceFXpatch) const
{
    ZORV_ASSERT(nSourceFXpatch>=0 && nSourceFXpatch<=m_nFXpatches);
    return m_ptrFXpatchMemory != NULL && m_ptrFXpatchMemory->getPtrPatch(nSourceFXpatch)->getEditStatus();
}

void CZorvAudioPluginPatchManager::saveMultiPatch(int nTargetMultiPatch, bool bForce)
{
    ZORV_ASSERT(nTargetMultiPatch>=0 && nTargetMultiPatch<m_nMultiPatches);
    if (nTargetMultiPatch < 0 || nTargetMultiPatch >= m_nMultiPatches)
        return;
    CZorvAudioPluginPatch* ptrPatch = m_ptrMultiPatchMemory->getPtrPatch(nTargetMultiPatch);
    // A patch is written when it was flagged and protection is off, or whenever forced.
    if ((ptrPatch->getEditStatus() && !m_bMemoryProtection) || bForce)
        copyEditToStored(0, m_nMultiParameters, ptrPatch, m_ptrCurrentVSTnameStrings[0]);
    // Whether or not the multi itself was written. With several timbres on
    // one stored patch, an unforced save stores the lowest-numbered timbre
    // (its save clears the edit status), a forced one the highest.
    for (int t = 0; t < m_nTimbres; ++t)
        saveSynthPatch(t, getSelectedSynthPatch(t), bForce);
    // Each unit saves into the FX patch its selector currently names.
    for (int u = 0; u < m_nFXunits; ++u)
        saveFXpatch(u, getSelectedFXpatch(u), bForce);
}

void CZorvAudioPluginPatchManager::saveSynthPatch(int nSourceTimbre, int nTargetSynthPatch, bool bForce)
{
    ZORV_ASSERT(nTargetSynthPatch>=0 && nTargetSynthPatch<m_nSynthPatches && nSourceTimbre>=0 && nSourceTimbre<m_nTimbres);
    if (nTargetSynthPatch < 0 || nTargetSynthPatch >= m_nSynthPatches || nSourceTimbre < 0 || nSourceTimbre >= m_nTimbres)
        return;
    CZorvAudioPluginPatch* ptrPatch = m_ptrSynthPatchMemory->getPtrPatch(nTargetSynthPatch);
    // The timbre's block and name go to whatever stored patch the caller names, which need not be
    // the one its selector picks.
    if ((ptrPatch->getEditStatus() && !m_bMemoryProtection) || bForce)
        copyEditToStored(m_nFirstSynthParameter + nSourceTimbre * m_nSynthParameters, m_nSynthParameters, ptrPatch,
                         m_ptrCurrentVSTnameStrings[1 + nSourceTimbre]);
}

void CZorvAudioPluginPatchManager::saveFXpatch(int nSourceFXunit, int nTargetFXpatch, bool bForce)
{
    ZORV_ASSERT(nTargetFXpatch>=0 && nTargetFXpatch<m_nFXpatches && nSourceFXunit>=0 && nSourceFXunit<m_nFXunits);
    if (nTargetFXpatch < 0 || nTargetFXpatch >= m_nFXpatches || nSourceFXunit < 0 || nSourceFXunit >= m_nFXunits ||
        m_ptrFXpatchMemory == NULL)
        return;
    CZorvAudioPluginPatch* ptrPatch = m_ptrFXpatchMemory->getPtrPatch(nTargetFXpatch);
    if ((ptrPatch->getEditStatus() && !m_bMemoryProtection) || bForce)
        copyEditToStored(m_nFirstFXparameter + nSourceFXunit * m_nFXparameters, m_nFXparameters, ptrPatch,
                         m_ptrCurrentVSTnameStrings[1 + m_nTimbres + nSourceFXunit]);
}

void CZorvAudioPluginPatchManager::recallMultiPatch(int nSourceMultiPatch)
{
    ZORV_ASSERT(nSourceMultiPatch>=0 && nSourceMultiPatch<m_nMultiPatches);
    if (nSourceMultiPatch < 0 || nSourceMultiPatch >= m_nMultiPatches)
        return;
    // The multi goes first: its entries include the selectors, whose cooked ints are copied here
    // and read right after to choose what each timbre and unit recalls.
    copyStoredToEdit(0, m_nMultiParameters, m_ptrMultiPatchMemory->getPtrPatch(nSourceMultiPatch), 0, true);
    // The selectors' ints have just been recalled with the multi.
    for (int t = 0; t < m_nTimbres; ++t)
        recallSynthPatch(t, getSelectedSynthPatch(t));
    for (int u = 0; u < m_nFXunits; ++u)
        recallFXpatch(u, getSelectedFXpatch(u));
    // The current multi changes only after every block is filled.
    m_nCurrentMultiPatch = nSourceMultiPatch;
}

void CZorvAudioPluginPatchManager::recallSynthPatch(int nTargetTimbre, int nSourceSynthPatch)
{
    ZORV_ASSERT(nSourceSynthPatch>=0 && nSourceSynthPatch<m_nSynthPatches && nTargetTimbre>=0 && nTargetTimbre<m_nTimbres);
    if (nSourceSynthPatch < 0 || nSourceSynthPatch >= m_nSynthPatches || nTargetTimbre < 0 || nTargetTimbre >= m_nTimbres)
        return;
    // Timbre t's block and name string 1 + t take the stored patch's values, cooked ones included.
    copyStoredToEdit(m_nFirstSynthParameter + nTargetTimbre * m_nSynthParameters, m_nSynthParameters,
                     m_ptrSynthPatchMemory->getPtrPatch(nSourceSynthPatch), 1 + nTargetTimbre, true);
    // The selector's value stays (the caller sets it when the recall is a
    // new choice); dirty makes the next cooking pass redo its display.
    m_ptrCurrentVSTparameterMap[nTargetTimbre]->setDirty(true);
}

void CZorvAudioPluginPatchManager::recallFXpatch(int nTargetFXunit, int nSourceFXpatch)
{
    ZORV_ASSERT(nSourceFXpatch>=0 && nSourceFXpatch<m_nFXpatches && nTargetFXunit>=0 && nTargetFXunit<m_nFXunits);
    if (nSourceFXpatch < 0 || nSourceFXpatch >= m_nFXpatches || nTargetFXunit < 0 || nTargetFXunit >= m_nFXunits ||
        m_ptrFXpatchMemory == NULL)
        return;
    // Unlike a synth recall, this leaves the unit's selector entry's dirty flag as it was.
    copyStoredToEdit(m_nFirstFXparameter + nTargetFXunit * m_nFXparameters, m_nFXparameters,
                     m_ptrFXpatchMemory->getPtrPatch(nSourceFXpatch), 1 + m_nTimbres + nTargetFXunit, false);
}

void CZorvAudioPluginPatchManager::saveVSTprogram()
{
    // Saves the current multi and, through it, every selected synth and FX patch, writing only
    // those flagged as edited.
    saveMultiPatch(m_nCurrentMultiPatch, false);
}

void CZorvAudioPluginPatchManager::recallVSTprogram(int nNewProgram)
{
    ZORV_ASSERT(nNewProgram>=0 && nNewProgram<m_nMultiPatches);
    if (nNewProgram < 0 || nNewProgram >= m_nMultiPatches)
        return;
    // The same path the constructor takes: every block follows the new multi's selectors.
    recallMultiPatch(nNewProgram);
}

bool CZorvAudioPluginPatchManager::tryLock()
{
    // A plain flag with no waiting: a second tryLock fails until releaseLock, and the caller
    // decides what to do instead.
    if (m_bLocked)
        return false;
    m_bLocked = 1;
    return true;
}

void CZorvAudioPluginPatchManager::releaseLock()
{
    // Releasing a lock that is not held trips the assertion, but the flag is cleared either way.
    ZORV_ASSERT(m_bLocked==true);
    m_bLocked = 0;
}
