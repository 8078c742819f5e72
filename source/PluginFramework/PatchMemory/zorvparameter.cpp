#include "PluginFramework/PatchMemory/zorvparameter.h"

#include "PluginFramework/zorvassert.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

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

void zorvFormatWhole(char* strOut, int n, bool bSign)
{
    char strDigits[12];
    int nDigits = 0;
    unsigned u = n < 0 ? 0u - (unsigned)n : (unsigned)n;
    do {
        strDigits[nDigits++] = (char)('0' + u % 10);
        u /= 10;
    } while (u > 0);
    if (n < 0)
        *strOut++ = '-';
    else if (bSign)
        *strOut++ = '+';
    while (nDigits > 0)
        *strOut++ = strDigits[--nDigits];
    *strOut = 0;
}

namespace
{
// printf rounds x's exact value to nDecimals places (nScale = 10^nDecimals).
// The product x * nScale is off the exact one by a hair (below 1e-7 for the
// values taken here), so unless it lies that close to a tie between two
// whole numbers, its nearest whole number k is printf's and the digits are
// k's. Close to a tie (and for huge or non-finite values, or a buffer too
// small for the digits) printf itself decides.
void formatFixed(char* strOut, size_t nSize, double x, bool bSign, int nDecimals, int nScale, const char* strFormat)
{
    const double y = x * nScale;
    const double k = std::nearbyint(y);
    if (!(std::fabs(y - k) <= 0.4999 && std::fabs(k) < 1e9) || nSize < 16) {
        std::snprintf(strOut, nSize, strFormat, x);
        return;
    }
    // The sign is x's: a small negative value prints as "-0.0".
    if (std::signbit(x))
        *strOut++ = '-';
    else if (bSign)
        *strOut++ = '+';
    const int nUnits = (int)std::fabs(k);
    zorvFormatWhole(strOut, nUnits / nScale);
    strOut += std::strlen(strOut);
    *strOut++ = '.';
    for (int nPlace = nScale / 10, nRest = nUnits % nScale; nDecimals > 0; --nDecimals, nPlace /= 10) {
        *strOut++ = (char)('0' + nRest / nPlace);
        nRest %= nPlace;
    }
    *strOut = 0;
}
} // namespace

void zorvFormatTenths(char* strOut, size_t nSize, double x, bool bSign)
{
    formatFixed(strOut, nSize, x, bSign, 1, 10, bSign ? "%+.1f" : "%.1f");
}

void zorvFormatHundredths(char* strOut, size_t nSize, double x)
{
    formatFixed(strOut, nSize, x, false, 2, 100, "%.2f");
}

namespace
{
// The shared copies of names and labels, each cut to kMaxText characters, and
// the pairs of them that parameters point to. Both are kept for the process's
// life: they are the parameter templates' names and labels, a fixed set, so
// the store stops growing once every kind of instance has been created.
// Parameters are created on the threads that create instances, sometimes
// several at once: the store is locked.
struct SharedTextStore
{
    std::mutex mutex;
    // The texts; a deque never moves its strings, so views and pointers into
    // them stay valid.
    std::deque<std::string> texts;
    std::unordered_set<std::string_view> byText;
    // The shared copies themselves: a parameter made from a template hands
    // in its template's text, found by its address alone.
    std::unordered_set<const char*> shared;
    std::map<std::pair<const char*, const char*>, CZorvParameterTexts> pairs;

    // Lock held.
    const char* text(const char* strText)
    {
        if (shared.count(strText) != 0)
            return strText;
        const std::string_view strBounded(strText, strnlen(strText, CZorvAudioPluginParameter::kMaxText));
        auto it = byText.find(strBounded);
        if (it != byText.end())
            return it->data();
        const std::string& strStored = texts.emplace_back(strBounded);
        byText.insert(strStored);
        shared.insert(strStored.c_str());
        return strStored.c_str();
    }
};

const CZorvParameterTexts* sharedTexts(const char* strName, const char* strLabel)
{
    static SharedTextStore s_store;
    std::lock_guard<std::mutex> lock(s_store.mutex);
    strName = s_store.text(strName);
    strLabel = s_store.text(strLabel);
    return &s_store.pairs.try_emplace({strName, strLabel}, CZorvParameterTexts{strName, strLabel}).first->second;
}
} // namespace

CZorvAudioPluginParameter::CZorvAudioPluginParameter(int nID, float fDefault, bool bInterpolated, char* ptrDisplay)
    : m_nID(nID), m_bDirty(1), m_bInterpolated(bInterpolated ? 1 : 0), m_bOwnsDisplay(0), m_fValue(fDefault),
      m_fDefaultValue(fDefault), m_nValue(0), m_dValue(0.0), m_ptrTexts(NULL), m_ptrDisplay(ptrDisplay)
{
    if (m_ptrDisplay != NULL)
        std::memset(m_ptrDisplay, 0, kDisplaySize);
}

CZorvAudioPluginParameter::CZorvAudioPluginParameter(int nID, const char* strName, const char* strLabel,
                                                     float fDefault, bool bInterpolated)
    : CZorvAudioPluginParameter(nID, fDefault, bInterpolated, new char[kDisplaySize])
{
    m_bOwnsDisplay = 1;
    ZORV_ASSERT(strLabel!=NULL);
    ZORV_ASSERT(strName!=NULL);
    m_ptrTexts = sharedTexts(strName, strLabel);
}

CZorvAudioPluginParameter::CZorvAudioPluginParameter(const CZorvAudioPluginParameter& source, int nID,
                                                     char* ptrDisplay)
    : CZorvAudioPluginParameter(nID, source.m_fDefaultValue, source.m_bInterpolated != 0, ptrDisplay)
{
    // Every parameter's name and label are a shared pair already.
    m_ptrTexts = source.m_ptrTexts;
}

CZorvAudioPluginParameter::CZorvAudioPluginParameter(const CZorvAudioPluginParameter& source, char* ptrDisplay,
                                                     WholeCopy)
    : m_nID(source.m_nID), m_bDirty(source.m_bDirty), m_bInterpolated(source.m_bInterpolated), m_bOwnsDisplay(0),
      m_fValue(source.m_fValue), m_fDefaultValue(source.m_fDefaultValue), m_nValue(source.m_nValue),
      m_dValue(source.m_dValue), m_ptrTexts(source.m_ptrTexts), m_ptrDisplay(ptrDisplay)
{
}

CZorvAudioPluginParameter::CZorvAudioPluginParameter()
    : CZorvAudioPluginParameter(-1, 0.0f, false, new char[kDisplaySize])
{
    m_bOwnsDisplay = 1;
    m_bDirty = 0;
    m_ptrTexts = sharedTexts("", "");
}

CZorvAudioPluginParameter::~CZorvAudioPluginParameter()
{
    if (m_bOwnsDisplay)
        delete[] m_ptrDisplay;
}

void CZorvAudioPluginParameter::init()
{
    m_fValue = m_fDefaultValue;
    m_dValue = 0.0;
    m_nValue = 0;
    if (m_ptrDisplay != NULL)
        std::memset(m_ptrDisplay, 0, kDisplaySize);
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
    if (m_ptrDisplay == NULL)
        return;
    std::memset(m_ptrDisplay, 0, kDisplaySize);
    zorvCopyText(m_ptrDisplay, strText, kDisplaySize);
}

void CZorvAudioPluginParameter::getParameterDisplay(char* strToBeFilled) const
{
    ZORV_ASSERT(strToBeFilled!=NULL);
    zorvCopyText(strToBeFilled, getPtrDisplay(), kDisplaySize);
}

void CZorvAudioPluginParameter::setParameterLabel(const char* strText)
{
    ZORV_ASSERT(strText!=NULL);
    m_ptrTexts = sharedTexts(m_ptrTexts->strName, strText);
}

void CZorvAudioPluginParameter::getParameterLabel(char* strToBeFilled) const
{
    ZORV_ASSERT(strToBeFilled!=NULL);
    zorvCopyText(strToBeFilled, m_ptrTexts->strLabel, kTextBufferSize);
}

void CZorvAudioPluginParameter::setParameterName(const char* strText)
{
    ZORV_ASSERT(strText!=NULL);
    m_ptrTexts = sharedTexts(strText, m_ptrTexts->strLabel);
}

void CZorvAudioPluginParameter::getParameterName(char* strToBeFilled) const
{
    ZORV_ASSERT(strToBeFilled!=NULL);
    zorvCopyText(strToBeFilled, m_ptrTexts->strName, kTextBufferSize);
}

bool CZorvAudioPluginParameterBlock::allocate(int nParameters, bool bDisplays)
{
    release();
    if (nParameters <= 0)
        return false;
    static_assert(alignof(CZorvAudioPluginParameter) <= alignof(CZorvAudioPluginParameter*),
                  "the parameters follow the pointers without padding");
    // Pointers first, then the parameters (both want 8-byte alignment), then
    // the displays.
    const size_t nDisplay = bDisplays ? (size_t)CZorvAudioPluginParameter::kDisplaySize : 0;
    const size_t nBytes =
        (size_t)nParameters * (sizeof(CZorvAudioPluginParameter*) + sizeof(CZorvAudioPluginParameter) + nDisplay);
    // Throws as the parameters' own new did, so the memory guard sees it.
    m_ptrBlock = ::operator new(nBytes);
    m_ptrPointers = static_cast<CZorvAudioPluginParameter**>(m_ptrBlock);
    m_ptrParameters = reinterpret_cast<CZorvAudioPluginParameter*>(m_ptrPointers + nParameters);
    m_ptrDisplays = bDisplays ? reinterpret_cast<char*>(m_ptrParameters + nParameters) : NULL;
    m_nCapacity = nParameters;
    m_nBuilt = 0;
    return true;
}

CZorvAudioPluginParameter* CZorvAudioPluginParameterBlock::add(int nID, const char* strName, const char* strLabel,
                                                               float fDefault, bool bInterpolated)
{
    ZORV_ASSERT(m_nBuilt<m_nCapacity);
    if (m_nBuilt >= m_nCapacity)
        return NULL;
    ZORV_ASSERT(strLabel!=NULL);
    ZORV_ASSERT(strName!=NULL);
    CZorvAudioPluginParameter* p = new (&m_ptrParameters[m_nBuilt])
        CZorvAudioPluginParameter(nID, fDefault, bInterpolated, nextDisplay());
    p->m_ptrTexts = sharedTexts(strName, strLabel);
    m_ptrPointers[m_nBuilt++] = p;
    return p;
}

CZorvAudioPluginParameter* CZorvAudioPluginParameterBlock::addCopy(const CZorvAudioPluginParameter& source, int nID)
{
    ZORV_ASSERT(m_nBuilt<m_nCapacity);
    if (m_nBuilt >= m_nCapacity)
        return NULL;
    CZorvAudioPluginParameter* p =
        new (&m_ptrParameters[m_nBuilt]) CZorvAudioPluginParameter(source, nID, nextDisplay());
    m_ptrPointers[m_nBuilt++] = p;
    return p;
}

void CZorvAudioPluginParameterBlock::copyFrom(const CZorvAudioPluginParameterBlock& source)
{
    ZORV_ASSERT(&source!=this);
    if (&source == this)
        return;
    release();
    if (!allocate(source.m_nCapacity, source.m_ptrDisplays != NULL))
        return;
    // Copying a parameter cannot fail: the count is set once, after all.
    const int nCount = source.m_nBuilt;
    const CZorvAudioPluginParameter* ptrSource = source.m_ptrParameters;
    CZorvAudioPluginParameter* ptrTarget = m_ptrParameters;
    char* ptrDisplay = m_ptrDisplays;
    const size_t nDisplayStep = ptrDisplay != NULL ? CZorvAudioPluginParameter::kDisplaySize : 0;
    for (int i = 0; i < nCount; ++i, ptrDisplay += nDisplayStep)
        m_ptrPointers[i] = new (&ptrTarget[i])
            CZorvAudioPluginParameter(ptrSource[i], ptrDisplay, CZorvAudioPluginParameter::WholeCopy());
    m_nBuilt = nCount;
    if (m_ptrDisplays != NULL)
        std::memcpy(m_ptrDisplays, source.m_ptrDisplays, (size_t)nCount * CZorvAudioPluginParameter::kDisplaySize);
}

char* CZorvAudioPluginParameterBlock::nextDisplay() const
{
    return m_ptrDisplays != NULL ? m_ptrDisplays + (size_t)m_nBuilt * CZorvAudioPluginParameter::kDisplaySize : NULL;
}

void CZorvAudioPluginParameterBlock::release()
{
    for (int i = 0; i < m_nBuilt; ++i)
        m_ptrParameters[i].~CZorvAudioPluginParameter();
    ::operator delete(m_ptrBlock);
    m_ptrBlock = NULL;
    m_ptrPointers = NULL;
    m_ptrParameters = NULL;
    m_ptrDisplays = NULL;
    m_nCapacity = 0;
    m_nBuilt = 0;
}
