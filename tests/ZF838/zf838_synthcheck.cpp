// The engine's list bookkeeping checked from inside, for tests only: built
// into the test programs, never into the bundle.
#include "ZF838/zf838synth.h"

namespace zf838 {

// Returns true only when the free list and the sixteen pad lists together hold each voice index
// below m_nVoices exactly once, each in the list that matches its m_nVoicePad entry (-1 for free),
// and when every node on note list n is a voice recorded with note n that is not free.
bool CZorvZF838synth::checkListInvariants() const
{
    int nSeen[kNumVoices] = {};
    // Follows a list through its own link type, rejecting an ID out of range or a voice whose
    // recorded pad differs from nPad, and counts each visit in nSeen.
    auto walk = [&](const CZorvNodeList& list, int nPad) -> bool {
        eListType t = list.getType();
        for (const CZorvNode* n = list.getPtrRoot(); n != nullptr; n = n->getNext(t))
        {
            const int v = n->getNodeID();
            if (v < 0 || v >= m_nVoices || m_nVoicePad[v] != nPad)
                return false;
            ++nSeen[v];
        }
        return true;
    };
    if (!walk(m_Lists[kFreeList], -1))
        return false;
    for (int p = 0; p < kNumPads; ++p)
        if (!walk(m_Lists[kPadListBase + p], p))
            return false;
    // A count of 0 means a voice is on no list; 2 or more means it appears twice, such as on the
    // free list and on a pad list.
    for (int v = 0; v < m_nVoices; ++v)
        if (nSeen[v] != 1)
            return false;
    // m_Lists[0..127] are the note lists, linked through kListType1.
    for (int note = 0; note < 128; ++note)
    {
        const CZorvNodeList& list = m_Lists[note];
        for (const CZorvNode* n = list.getPtrRoot(); n != nullptr; n = n->getNext(kListType1))
        {
            const int v = n->getNodeID();
            if (v < 0 || v >= m_nVoices || m_nVoiceNote[v] != note || m_nVoicePad[v] == -1)
                return false;
        }
    }
    return true;
}

} // namespace zf838
