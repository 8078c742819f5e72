/*
 * Holds one patch: a name in a fixed text buffer and an array of parameter pointers into the
 * patch's own parameter block. The template constructor builds both at once, while the default
 * constructor leaves the parameters for a single later call to copyParametersFromTemplate. The
 * copy constructor duplicates the block, so two patches never share parameters.
 */
#include "PluginFramework/PatchMemory/zorvpatch.h"

#include "PluginFramework/zorvassert.h"

#include <algorithm>
#include <cstring>

CZorvAudioPluginPatch::CZorvAudioPluginPatch(int nParameters, const char* strName,
                                             CZorvAudioPluginParameter** ptrTemplateParameters, bool bDisplays)
    : m_nParameters(nParameters), m_ptrName(NULL), m_bEditStatus(0), m_ptrParameters(NULL)
{
    ZORV_ASSERT(strName!=NULL);
    ZORV_ASSERT(ptrTemplateParameters!=NULL);
    m_ptrName = new char[CZorvAudioPluginParameter::kTextBufferSize];
    ZORV_ASSERT(m_ptrName!=NULL);
    // The whole buffer is zeroed first so that the bytes past the copied text are defined, since
    // the copy constructor copies all kTextBufferSize bytes and not just the text.
    std::memset(m_ptrName, 0, CZorvAudioPluginParameter::kTextBufferSize);
    zorvCopyText(m_ptrName, strName, CZorvAudioPluginParameter::kTextBufferSize);
    copyParametersFromTemplate(nParameters, ptrTemplateParameters, bDisplays);
}

CZorvAudioPluginPatch::CZorvAudioPluginPatch()
    : m_nParameters(-1), m_ptrName(NULL), m_bEditStatus(0), m_ptrParameters(NULL)
{
    m_ptrName = new char[CZorvAudioPluginParameter::kTextBufferSize];
    // Zeroing makes getPtrName return an empty string on a patch built without a name.
    std::memset(m_ptrName, 0, CZorvAudioPluginParameter::kTextBufferSize);
}

CZorvAudioPluginPatch::CZorvAudioPluginPatch(const CZorvAudioPluginPatch& source)
    : m_nParameters(source.m_nParameters), m_ptrName(NULL), m_bEditStatus(source.m_bEditStatus),
      m_ptrParameters(NULL)
{
    m_ptrName = new char[CZorvAudioPluginParameter::kTextBufferSize];
    std::memcpy(m_ptrName, source.m_ptrName, CZorvAudioPluginParameter::kTextBufferSize);
    // A source without parameters gives a copy without parameters that keeps the source's count,
    // so getPtrParameter on it still returns null.
    if (source.m_ptrParameters != NULL) {
        m_Parameters.copyFrom(source.m_Parameters);
        // The pointers come from this patch's own block, never the source's, so editing the copy
        // leaves the source as it was.
        m_ptrParameters = m_Parameters.getPointers();
    }
}

CZorvAudioPluginPatch::~CZorvAudioPluginPatch()
{
    delete[] m_ptrName;
}

void CZorvAudioPluginPatch::copyParametersFromTemplate(int nParameters, CZorvAudioPluginParameter** ptrTemplateParameters,
                                                       bool bDisplays)
{
    ZORV_ASSERT(m_ptrParameters==NULL);
    ZORV_ASSERT(ptrTemplateParameters!=NULL);
    ZORV_ASSERT(nParameters>0);
    if (m_ptrParameters != NULL || ptrTemplateParameters == NULL || nParameters <= 0) {
        // Without assertions: an empty patch rather than a half-built one.
        if (m_ptrParameters == NULL)
            m_nParameters = 0;
        return;
    }
    m_Parameters.allocate(nParameters, bDisplays);
    // Only the description travels: value and default both become the
    // template's default, whatever value the template holds now.
    for (int i = 0; i < nParameters; ++i)
        m_Parameters.addCopy(*ptrTemplateParameters[i], ptrTemplateParameters[i]->getID());
    m_ptrParameters = m_Parameters.getPointers();
}

void CZorvAudioPluginPatch::initPatch()
{
    // The null test keeps the loop from running on a patch whose parameters were never built,
    // whatever its count (-1 for a default-built patch).
    for (int i = 0; i < m_nParameters && m_ptrParameters != NULL; ++i)
        m_ptrParameters[i]->init();
    m_bEditStatus = 0;
}

void CZorvAudioPluginPatch::setPatchName(const char* strNewName)
{
    ZORV_ASSERT(strNewName!=NULL);
    zorvCopyText(m_ptrName, strNewName, CZorvAudioPluginParameter::kTextBufferSize);
}

void CZorvAudioPluginPatch::getPatchName(char* strToBeFilled) const
{
    ZORV_ASSERT(strToBeFilled!=NULL);
    zorvCopyText(strToBeFilled, m_ptrName, CZorvAudioPluginParameter::kTextBufferSize);
}

CZorvAudioPluginParameter* CZorvAudioPluginPatch::getPtrParameter(int nParameter) const
{
    ZORV_ASSERT(nParameter>=0 && nParameter<m_nParameters);
    if (m_ptrParameters == NULL || m_nParameters <= 0)
        return NULL;
    // Without assertions an index out of range is held to the nearest end
    // instead of reading outside the array.
    return m_ptrParameters[std::clamp(nParameter, 0, m_nParameters - 1)];
}

CZorvAudioPluginParameter** CZorvAudioPluginPatch::getPtrParametersAll() const
{
    ZORV_ASSERT(m_ptrParameters!=NULL);
    return m_ptrParameters;
}
