/*
 * Stands in for a window: open and close toggle an atomic open flag, and while it is set each
 * notification stores what it carries in atomics and calls postUpdate. The engine pointer is taken
 * from the plug-in once, at construction, and the on-screen keyboard sends notes straight to it.
 */
#include "QJ717/QJ717editor.h"

#include "QJ717/QJ717.h"
#include "QJ717/QJ717synth.h"
#include "PluginFramework/PatchManager/zorvpatchmanager.h"

namespace qj717 {

CZorvQJ717editor::CZorvQJ717editor(AudioEffect* ptrEffect)
    : AEffGUIEditor(ptrEffect), m_nCurrentEditTimbre(0), m_bFileOperation(0),
      m_ptrPlugin(static_cast<CZorvQJ717*>(ptrEffect)), m_ptrSynth(nullptr)
{
    // Read once here: an editor built before the engine keeps a null engine, and its keyboard
    // stays silent.
    if (m_ptrPlugin != nullptr)
        m_ptrSynth = m_ptrPlugin->getPtrSynth();
    for (auto& lamp : m_fLamps)
        lamp.store(0.0f);
    rect.top = 0;
    rect.left = 0;
    rect.bottom = kHeight;
    rect.right = kWidth;
}

CZorvQJ717editor::~CZorvQJ717editor() = default;

bool CZorvQJ717editor::open(void* ptr)
{
    systemWindow = ptr;
    m_bOpen = true;
    // A newly opened window is asked to redraw at once.
    postUpdate();
    return true;
}

void CZorvQJ717editor::close()
{
    m_bOpen = false;
    systemWindow = nullptr;
}

void CZorvQJ717editor::updateMulti(int)
{
    if (!isOpen())
        return;
    // Counts requests; the multi number passed in is not used.
    m_nMultiRedraws++;
    postUpdate();
}

void CZorvQJ717editor::updatePatch(int nPatch)
{
    if (!isOpen() || m_ptrSynth == nullptr || m_ptrSynth->m_ptrCurrentSynthPatch == nullptr)
        return;
    int t = m_nCurrentEditTimbre;
    // Redraws only for the edit timbre's current patch; an edit timbre outside 0 to kNumSynths - 1
    // is ignored.
    if (t < 0 || t >= kNumSynths || nPatch != m_ptrSynth->getCurrentSynthPatch(t))
        return;
    m_nPatchRedraws++;
    m_nLastPatchShown = nPatch;
    postUpdate();
}

void CZorvQJ717editor::midiMessageReceived(int nChannel, int nCode, int, int, double)
{
    if (!isOpen())
        return;
    // Lamps cover channels 0 to 15; other channels and other codes return without a redraw.
    if (nCode == kNoteOnMessage && nChannel >= 0 && nChannel < 16)
        m_fLamps[nChannel] = 1.0f;
    else if (nCode == kNoteOffMessage && nChannel >= 0 && nChannel < 16)
        m_fLamps[nChannel] = 0.0f;
    else if (nCode == kAllNotesOffController)
    {
        for (auto& lamp : m_fLamps)
            lamp.store(0.0f);
    }
    else
        return;
    postUpdate();
}

void CZorvQJ717editor::setParameter(long nIndex, float fValue)
{
    if (!isOpen())
        return;
    m_nLastParameterIndex = nIndex;
    m_fLastParameterValue = fValue;
    int t = m_nCurrentEditTimbre;
    // When the index equals the edit timbre, the patch section is refreshed too; postUpdate runs
    // either way.
    if (nIndex == t && m_ptrSynth != nullptr && m_ptrSynth->m_ptrCurrentSynthPatch != nullptr && t >= 0 &&
        t < kNumSynths)
        updatePatch(m_ptrSynth->getCurrentSynthPatch(t));
    postUpdate();
}

float CZorvQJ717editor::getMIDILamp(int nChannel) const
{
    // Out-of-range channels read as 0.
    return (nChannel >= 0 && nChannel < 16) ? m_fLamps[nChannel].load() : 0.0f;
}

void CZorvQJ717editor::keyboardNoteOn(int nNote, int nVelocity)
{
    // Without an engine the keyboard does nothing.
    if (m_ptrSynth != nullptr)
        m_ptrSynth->noteOn(nNote, nVelocity);
}

void CZorvQJ717editor::keyboardNoteOff(int nNote)
{
    if (m_ptrSynth != nullptr)
        m_ptrSynth->noteOff(nNote);
}

} // namespace qj717
