#include "ZF838/zf838editor.h"

#include "ZF838/zf838synth.h"
#include "PluginFramework/zorvmessages.h"

#include <cstring>
#include <new>

namespace zf838 {

CZorvZF838editor::CZorvZF838editor(AudioEffect* ptrEffect)
    : AEffEditor(ptrEffect), m_ptrSynth(nullptr), m_bOpen(false), m_bBusy(0), m_nCurrentEditTimbre(0),
      m_nUpdateTimbre(0), m_nUpdatePads(0), m_nUpdateGlobals(0), m_nSetParameter(0), m_nLastIndex(-1),
      m_fLastValue(0.0f)
{
    for (int i = 0; i < kNumPadsShown; ++i)
    {
        std::memset(m_strPadNames[i], 0, kNameBufferSize);
        m_strPadNames[i][0] = ' ';
        m_nTriggers[i].store(0);
    }
}

CZorvZF838editor::~CZorvZF838editor() {}

bool CZorvZF838editor::open(void* ptrParentWindow)
{
    systemWindow = ptrParentWindow;
    m_bOpen = true;
    return true;
}

void CZorvZF838editor::close()
{
    systemWindow = nullptr;
    m_bOpen = false;
}

char* CZorvZF838editor::getFilenames(int nPad)
{
    if (nPad < 0 || nPad >= kNumPadsShown)
        return nullptr;
    return m_strPadNames[nPad];
}

const char* CZorvZF838editor::getFilename(int nPad) const
{
    if (nPad < 0 || nPad >= kNumPadsShown)
        return "";
    return m_strPadNames[nPad];
}

void CZorvZF838editor::setFilename(int nPad, const char* strText)
{
    if (nPad < 0 || nPad >= kNumPadsShown || strText == nullptr)
        return;
    char* strBuffer = m_strPadNames[nPad];
    size_t n = 0;
    while (n < kNameBufferSize - 1 && strText[n] != '\0')
    {
        strBuffer[n] = strText[n];
        ++n;
    }
    std::memset(strBuffer + n, 0, kNameBufferSize - n);
}

void CZorvZF838editor::setCurrentEditTimbre(int nPad)
{
    if (nPad < 0)
        nPad = 0;
    if (nPad >= kNumPadsShown)
        nPad = kNumPadsShown - 1;
    m_nCurrentEditTimbre.store(nPad);
}

void CZorvZF838editor::updateTimbre(int nPad)
{
    setCurrentEditTimbre(nPad);
    ++m_nUpdateTimbre;
}

void CZorvZF838editor::updatePads()
{
    ++m_nUpdatePads;
}

void CZorvZF838editor::updateGlobals()
{
    ++m_nUpdateGlobals;
}

void CZorvZF838editor::setParameter(int nIndex, float fValue)
{
    m_nLastIndex.store(nIndex);
    m_fLastValue.store(fValue);
    m_nSetParameter.fetch_add(1);
    // The selector picks the pad shown in the edit section.
    if (nIndex == kSelector)
        setCurrentEditTimbre((int)(fValue * 15.0f));
}

void CZorvZF838editor::midiMessageReceived(int, int nCode, int nData1, int, double)
{
    if (nCode == kNoteOnMessage)
    {
        const int nPad = nData1 - kFirstPadNote;
        if (nPad >= 0 && nPad < kNumPadsShown)
            m_nTriggers[nPad].store(1);
    }
    else if (nCode == kAllNotesOffController)
    {
        for (int i = 0; i < kNumPadsShown; ++i)
            m_nTriggers[i].store(0);
    }
}

int CZorvZF838editor::getTrigger(int nPad) const
{
    if (nPad < 0 || nPad >= kNumPadsShown)
        return 0;
    return m_nTriggers[nPad].load();
}

void CZorvZF838editor::loadPad(int nPad)
{
    if (m_ptrSynth == nullptr || nPad < 0 || nPad >= kNumPadsShown || m_bBusy)
        return;
    m_bBusy = 1;
    m_ptrSynth->loadWaveData(nPad, m_strPadNames[nPad]);
    m_bBusy = 0;
}

void CZorvZF838editor::clearPad(int nPad)
{
    if (m_ptrSynth == nullptr || nPad < 0 || nPad >= kNumPadsShown)
        return;
    m_ptrSynth->clearWaveData(nPad);
    setFilename(nPad, " ");
}

void CZorvZF838editor::pressPad(int nPad)
{
    if (m_ptrSynth != nullptr)
        m_ptrSynth->noteOn(kFirstPadNote + nPad);
}

void CZorvZF838editor::releasePad(int nPad)
{
    if (m_ptrSynth != nullptr)
        m_ptrSynth->noteOff(kFirstPadNote + nPad);
}

} // namespace zf838
