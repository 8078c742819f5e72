#include "PluginFramework/PatchMemory/zorvparameter.h"

#include "PluginFramework/zorvassert.h"

#include <cmath>
#include <cstring>

void zorvCopyText(char* strDestination, const char* strSource, size_t nBufferSize)
{
    if (strDestination == NULL || nBufferSize == 0)
        return;
    if (strSource == NULL) {
        strDestination[0] = 0;
        return;
    }
    // Never reads past the source's terminator nor past nBufferSize - 1
    // characters, so an unterminated or long source is cut, not over-read.
    size_t n = 0;
    while (n + 1 < nBufferSize && strSource[n] != 0) {
        strDestination[n] = strSource[n];
        ++n;
    }
    strDestination[n] = 0;
}

static char* newTextBuffer()
{
    char* ptrBuffer = new char[CZorvAudioPluginParameter::kTextBufferSize];
    std::memset(ptrBuffer, 0, CZorvAudioPluginParameter::kTextBufferSize);
    return ptrBuffer;
}

CZorvAudioPluginParameter::CZorvAudioPluginParameter(int nID, const char* strName, const char* strLabel,
                                                     float fDefault, bool bInterpolated)
    : m_nID(nID), m_ptrLabel(NULL), m_ptrName(NULL), m_fValue(fDefault), m_fDefaultValue(fDefault), m_bDirty(1),
      m_bInterpolated(bInterpolated ? 1 : 0), m_dValue(0.0), m_nValue(0), m_ptrDisplay(NULL)
{
    ZORV_ASSERT(strLabel!=NULL);
    ZORV_ASSERT(strName!=NULL);
    m_ptrName = newTextBuffer();
    ZORV_ASSERT(m_ptrName!=NULL);
    m_ptrLabel = newTextBuffer();
    ZORV_ASSERT(m_ptrLabel!=NULL);
    m_ptrDisplay = newTextBuffer();
    ZORV_ASSERT(m_ptrDisplay!=NULL);
    zorvCopyText(m_ptrLabel, strLabel, kTextBufferSize);
    zorvCopyText(m_ptrName, strName, kTextBufferSize);
}

CZorvAudioPluginParameter::CZorvAudioPluginParameter()
    : m_nID(-1), m_ptrLabel(NULL), m_ptrName(NULL), m_fValue(0.0f), m_fDefaultValue(0.0f), m_bDirty(0),
      m_bInterpolated(0), m_dValue(0.0), m_nValue(0), m_ptrDisplay(NULL)
{
    m_ptrName = newTextBuffer();
    m_ptrLabel = newTextBuffer();
    m_ptrDisplay = newTextBuffer();
}

CZorvAudioPluginParameter::~CZorvAudioPluginParameter()
{
    delete[] m_ptrLabel;
    delete[] m_ptrName;
    delete[] m_ptrDisplay;
}

void CZorvAudioPluginParameter::init()
{
    m_fValue = m_fDefaultValue;
    m_dValue = 0.0;
    m_nValue = 0;
    std::memset(m_ptrDisplay, 0, kMaxText);
    m_bDirty = 1;
}

void CZorvAudioPluginParameter::setNormalisedParameter(float fValue)
{
    if (std::isnan(fValue))
        m_fValue = m_fDefaultValue;
    else if (fValue < 0.0f)
        m_fValue = 0.0f;
    else if (fValue > 1.0f)
        m_fValue = 1.0f;
    else
        m_fValue = fValue;
}

void CZorvAudioPluginParameter::setParameterDisplay(const char* strText)
{
    ZORV_ASSERT(strText!=NULL);
    std::memset(m_ptrDisplay, 0, kMaxText);
    zorvCopyText(m_ptrDisplay, strText, kTextBufferSize);
}

void CZorvAudioPluginParameter::getParameterDisplay(char* strToBeFilled) const
{
    ZORV_ASSERT(strToBeFilled!=NULL);
    zorvCopyText(strToBeFilled, m_ptrDisplay, kTextBufferSize);
}

void CZorvAudioPluginParameter::setParameterLabel(const char* strText)
{
    ZORV_ASSERT(strText!=NULL);
    zorvCopyText(m_ptrLabel, strText, kTextBufferSize);
}

void CZorvAudioPluginParameter::getParameterLabel(char* strToBeFilled) const
{
    ZORV_ASSERT(strToBeFilled!=NULL);
    zorvCopyText(strToBeFilled, m_ptrLabel, kTextBufferSize);
}

void CZorvAudioPluginParameter::setParameterName(const char* strText)
{
    ZORV_ASSERT(strText!=NULL);
    zorvCopyText(m_ptrName, strText, kTextBufferSize);
}

void CZorvAudioPluginParameter::getParameterName(char* strToBeFilled) const
{
    ZORV_ASSERT(strToBeFilled!=NULL);
    zorvCopyText(strToBeFilled, m_ptrName, kTextBufferSize);
}
