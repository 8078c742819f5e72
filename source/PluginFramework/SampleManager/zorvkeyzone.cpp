/*
 * Stores and edits one key zone's note and velocity bounds and its links to neighbouring zones,
 * and answers whether a note and velocity fall inside it or whether it crosses another zone. Every
 * bound change goes through setZone, which asserts the MIDI range 0..127 and reorders a reversed
 * pair, so low <= high holds after each setter. The next and previous pointers are only stored
 * here; linking zones into a list is left to the caller.
 */
#include "PluginFramework/SampleManager/zorvkeyzone.h"

#include "PluginFramework/zorvassert.h"

#include <utility>

// All ids and bounds start at -1, outside every valid range, so inZone is false for any note until
// setZone runs: -1 <= note holds, but note <= -1 never does.
CZorvAudioPluginKeyZone::CZorvAudioPluginKeyZone()
    : m_nKeyMapID(-1), m_nSampleID(-1), m_nLowNote(-1), m_nHighNote(-1), m_nLowVel(-1), m_nHighVel(-1),
      m_ptrNextZone(nullptr), m_ptrPreviousZone(nullptr)
{
}

// Only the ids are checked here; the bounds are left to setZone, which also puts each pair in
// order.
CZorvAudioPluginKeyZone::CZorvAudioPluginKeyZone(int nKeyMapID, int nSampleID, int nLowNote, int nHighNote,
                                                 int nLowVel, int nHighVel)
    : m_nKeyMapID(nKeyMapID), m_nSampleID(nSampleID), m_ptrNextZone(nullptr), m_ptrPreviousZone(nullptr)
{
    ZORV_ASSERT(nKeyMapID>=0);
    ZORV_ASSERT(nSampleID>=0);
    setZone(nLowNote, nHighNote, nLowVel, nHighVel);
}

void CZorvAudioPluginKeyZone::getZone(int& nKeyMapID, int& nSampleID, int& nLowNote, int& nHighNote,
                                      int& nLowVel, int& nHighVel) const
{
    nKeyMapID = m_nKeyMapID;
    nSampleID = m_nSampleID;
    nLowNote = m_nLowNote;
    nHighNote = m_nHighNote;
    nLowVel = m_nLowVel;
    nHighVel = m_nHighVel;
}

void CZorvAudioPluginKeyZone::setZone(int nLowNote, int nHighNote, int nLowVel, int nHighVel)
{
    ZORV_ASSERT(nLowNote>=0 && nLowNote<128);
    ZORV_ASSERT(nHighNote>=0 && nHighNote<128);
    ZORV_ASSERT(nLowVel>=0 && nLowVel<128);
    ZORV_ASSERT(nHighVel>=0 && nHighVel<128);
    // A reversed pair is treated as the same range, not rejected: setZone(72, 60, 0, 127) stores
    // notes 60..72.
    if (nHighNote < nLowNote)
        std::swap(nLowNote, nHighNote);
    if (nHighVel < nLowVel)
        std::swap(nLowVel, nHighVel);
    m_nLowNote = nLowNote;
    m_nHighNote = nHighNote;
    m_nLowVel = nLowVel;
    m_nHighVel = nHighVel;
}

void CZorvAudioPluginKeyZone::setSample(int nSampleID)
{
    ZORV_ASSERT(nSampleID>=0);
    m_nSampleID = nSampleID;
}

// A low note above the current high note swaps the pair: with 60..72, setLowNote(80) gives 72..80,
// so the old high note becomes the low one.
void CZorvAudioPluginKeyZone::setLowNote(int nLowNote)
{
    ZORV_ASSERT(nLowNote>=0 && nLowNote<128);
    setZone(nLowNote, m_nHighNote, m_nLowVel, m_nHighVel);
}

void CZorvAudioPluginKeyZone::setHighNote(int nHighNote)
{
    ZORV_ASSERT(nHighNote>=0 && nHighNote<128);
    setZone(m_nLowNote, nHighNote, m_nLowVel, m_nHighVel);
}

void CZorvAudioPluginKeyZone::setLowVel(int nLowVel)
{
    ZORV_ASSERT(nLowVel>=0 && nLowVel<128);
    setZone(m_nLowNote, m_nHighNote, nLowVel, m_nHighVel);
}

void CZorvAudioPluginKeyZone::setHighVel(int nHighVel)
{
    ZORV_ASSERT(nHighVel>=0 && nHighVel<128);
    setZone(m_nLowNote, m_nHighNote, m_nLowVel, nHighVel);
}

void CZorvAudioPluginKeyZone::setNextZone(CZorvAudioPluginKeyZone* ptrNextZone)
{
    // Only a self-link is rejected; a null pointer is accepted and ends the chain in that
    // direction.
    ZORV_ASSERT(ptrNextZone!=this);
    m_ptrNextZone = ptrNextZone;
}

void CZorvAudioPluginKeyZone::setPreviousZone(CZorvAudioPluginKeyZone* ptrPreviousZone)
{
    ZORV_ASSERT(ptrPreviousZone!=this);
    m_ptrPreviousZone = ptrPreviousZone;
}

bool CZorvAudioPluginKeyZone::inZone(int nNote, int nVelocity) const
{
    ZORV_ASSERT(nNote>=0 && nNote<128);
    ZORV_ASSERT(nVelocity>=0 && nVelocity<128);
    // Inclusive on all four sides: a zone of notes 60..72 and velocities 0..127 contains note 72
    // at velocity 127.
    return m_nLowNote <= nNote && nNote <= m_nHighNote && m_nLowVel <= nVelocity && nVelocity <= m_nHighVel;
}

bool CZorvAudioPluginKeyZone::spansZone(const CZorvAudioPluginKeyZone* ptrZone) const
{
    // Both zones must belong to the same key map. Example: this zone 60..62 x 0..127 against
    // another 0..127 x 64..64: this zone's notes lie within the other's and the other's velocities
    // within this zone's, so they cross.
    ZORV_ASSERT(ptrZone!=NULL);
    ZORV_ASSERT(ptrZone->getKeyMap()==m_nKeyMapID);
    bool bNotesWithin = ptrZone->m_nLowNote <= m_nLowNote && m_nHighNote <= ptrZone->m_nHighNote;
    bool bVelsAround = m_nLowVel <= ptrZone->m_nLowVel && ptrZone->m_nHighVel <= m_nHighVel;
    bool bNotesAround = m_nLowNote <= ptrZone->m_nLowNote && ptrZone->m_nHighNote <= m_nHighNote;
    bool bVelsWithin = ptrZone->m_nLowVel <= m_nLowVel && m_nHighVel <= ptrZone->m_nHighVel;
    return (bNotesWithin && bVelsAround) || (bNotesAround && bVelsWithin);
}
