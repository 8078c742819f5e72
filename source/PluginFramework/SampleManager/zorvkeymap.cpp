/*
 * Keeps the zones of one key map as a doubly linked list from root to end, holding the rule that
 * no two zones share a (note, velocity) point. Every bound change goes through changeZone, which
 * applies it, tests the zone against all others with overlapsOthers, and puts the old bounds back
 * when they meet. createZone and moveZone are built from those single-bound changes. deleteZone
 * unlinks a zone while keeping the public traversal cursor usable, and getZonePtr answers lookups
 * by walking the list from the root.
 */
#include "PluginFramework/SampleManager/zorvkeymap.h"

#include "PluginFramework/zorvassert.h"

#include <algorithm>
#include <new>

CZorvAudioPluginKeyMap::CZorvAudioPluginKeyMap(int nKeyMapID)
    : m_nKeyMapID(nKeyMapID), m_nNumZones(0), m_ptrRootZone(nullptr), m_ptrEndZone(nullptr),
      m_ptrCursor(nullptr), m_nDeletedCursor(0)
{
}

CZorvAudioPluginKeyMap::~CZorvAudioPluginKeyMap()
{
    deleteAllZones();
}

void CZorvAudioPluginKeyMap::checkMember(const CZorvAudioPluginKeyZone* ptrZone) const
{
    ZORV_ASSERT(ptrZone!=NULL);
    ZORV_ASSERT(ptrZone->getKeyMap()==m_nKeyMapID);
}

// Two closed rectangles share a point exactly when their note ranges and their
// velocity ranges both intersect. (This is the union of the corner-in-zone and
// crossing tests: any shared point makes one of them true.)
bool CZorvAudioPluginKeyMap::overlapsOthers(const CZorvAudioPluginKeyZone* z) const
{
    for (const CZorvAudioPluginKeyZone* o = m_ptrRootZone; o != nullptr; o = o->getNextZone()) {
        if (o == z)
            continue;
        // For example, notes 60..72 against 70..80 intersect, but with velocities 0..63 and
        // 64..127 the zones do not overlap and the walk goes on.
        if (z->getLowNote() <= o->getHighNote() && o->getLowNote() <= z->getHighNote() &&
            z->getLowVel() <= o->getHighVel() && o->getLowVel() <= z->getHighVel())
            return true;
    }
    return false;
}

void CZorvAudioPluginKeyMap::changeZone(CZorvAudioPluginKeyZone* z, int nLowNote, int nHighNote, int nLowVel,
                                        int nHighVel)
{
    int nOldLowNote = z->getLowNote(), nOldHighNote = z->getHighNote();
    int nOldLowVel = z->getLowVel(), nOldHighVel = z->getHighVel();
    z->setZone(nLowNote, nHighNote, nLowVel, nHighVel);
    // The zone must already hold its new bounds for the test, which is why the old ones were saved
    // first; a refused change leaves the zone exactly as before and reports nothing.
    if (overlapsOthers(z))
        z->setZone(nOldLowNote, nOldHighNote, nOldLowVel, nOldHighVel);
}

void CZorvAudioPluginKeyMap::changeZoneLowNote(CZorvAudioPluginKeyZone* ptrZone, int nLowNote)
{
    checkMember(ptrZone);
    ZORV_ASSERT(nLowNote>=0 && nLowNote<128);
    changeZone(ptrZone, nLowNote, ptrZone->getHighNote(), ptrZone->getLowVel(), ptrZone->getHighVel());
}

void CZorvAudioPluginKeyMap::changeZoneHighNote(CZorvAudioPluginKeyZone* ptrZone, int nHighNote)
{
    checkMember(ptrZone);
    ZORV_ASSERT(nHighNote>=0 && nHighNote<128);
    changeZone(ptrZone, ptrZone->getLowNote(), nHighNote, ptrZone->getLowVel(), ptrZone->getHighVel());
}

void CZorvAudioPluginKeyMap::changeZoneLowVel(CZorvAudioPluginKeyZone* ptrZone, int nLowVel)
{
    checkMember(ptrZone);
    ZORV_ASSERT(nLowVel>=0 && nLowVel<128);
    changeZone(ptrZone, ptrZone->getLowNote(), ptrZone->getHighNote(), nLowVel, ptrZone->getHighVel());
}

void CZorvAudioPluginKeyMap::changeZoneHighVel(CZorvAudioPluginKeyZone* ptrZone, int nHighVel)
{
    checkMember(ptrZone);
    ZORV_ASSERT(nHighVel>=0 && nHighVel<128);
    changeZone(ptrZone, ptrZone->getLowNote(), ptrZone->getHighNote(), ptrZone->getLowVel(), nHighVel);
}

CZorvAudioPluginKeyZone* CZorvAudioPluginKeyMap::createZone(int nSampleID, int nLowNote, int nHighNote, int nLowVel,
                                                            int nHighVel)
{
    ZORV_ASSERT(nSampleID>=0);
    ZORV_ASSERT(nLowNote>=0 && nLowNote<128);
    ZORV_ASSERT(nHighNote>=0 && nHighNote<128);
    ZORV_ASSERT(nLowVel>=0 && nLowVel<128);
    ZORV_ASSERT(nHighVel>=0 && nHighVel<128);
    // Bounds given in either order are put in order, so notes (72, 60) mean notes 60 to 72.
    int L = std::min(nLowNote, nHighNote), H = std::max(nLowNote, nHighNote);
    int l = std::min(nLowVel, nHighVel), h = std::max(nLowVel, nHighVel);

    const int corners[4][2] = {{L, h}, {H, h}, {L, l}, {H, l}};
    int nCorner = 0;
    // Corners are tried in table order, and a corner counts as taken when any existing zone
    // contains it. For notes 60..72 and velocities 0..127 with (60, 127) taken, the search stops
    // at (72, 127), case 1.
    while (nCorner < 4 && getZonePtr(corners[nCorner][0], corners[nCorner][1]) != nullptr)
        ++nCorner;
    if (nCorner == 4)
        return nullptr;

    int nNote = corners[nCorner][0], nVel = corners[nCorner][1];
    CZorvAudioPluginKeyZone* z =
        new (std::nothrow) CZorvAudioPluginKeyZone(m_nKeyMapID, nSampleID, nNote, nNote, nVel, nVel);
    if (z == nullptr)
        return nullptr;
    // The zone is not in the list yet, so every existing zone takes part in
    // the overlap tests of its growth.
    switch (nCorner) {
    // Each growth either reaches the opposite bound or is refused whole, so the zone can end as
    // the full rectangle, a strip along one edge, or a single point. For example, a zone holding
    // any of notes 61..72 at velocity 127 refuses case 0's note growth and leaves the new zone one
    // note wide.
    case 0: changeZoneHighNote(z, H); changeZoneLowVel(z, l); break;
    case 1: changeZoneLowNote(z, L); changeZoneLowVel(z, l); break;
    case 2: changeZoneHighNote(z, H); changeZoneHighVel(z, h); break;
    default: changeZoneLowNote(z, L); changeZoneHighVel(z, h); break;
    }

    // The new zone goes at the end, keeping creation order; an empty list is recognized by its end
    // pointer.
    if (m_ptrEndZone == nullptr) {
        m_ptrRootZone = m_ptrEndZone = z;
    } else {
        m_ptrEndZone->setNextZone(z);
        z->setPreviousZone(m_ptrEndZone);
        m_ptrEndZone = z;
    }
    ++m_nNumZones;
    return z;
}

void CZorvAudioPluginKeyMap::moveZone(CZorvAudioPluginKeyZone* ptrZone, int nLowNote, int nHighVel)
{
    checkMember(ptrZone);
    ZORV_ASSERT(nLowNote>=0 && nLowNote<128);
    ZORV_ASSERT(nHighVel>=0 && nHighVel<128);
    int dn = nLowNote - ptrZone->getLowNote();
    int dv = nHighVel - ptrZone->getHighVel();
    // Values at or below 0 become 0 and values above 126 become 127, so a zone pushed against an
    // edge shrinks instead of leaving the 0..127 range.
    auto clamp = [](int v) { return v <= 0 ? 0 : v > 126 ? 127 : v; };
    int nNewLowNote = clamp(ptrZone->getLowNote() + dn), nNewHighNote = clamp(ptrZone->getHighNote() + dn);
    int nNewLowVel = clamp(ptrZone->getLowVel() + dv), nNewHighVel = clamp(ptrZone->getHighVel() + dv);
    // The edge on the side of travel moves first, so the zone never has to
    // pass through a state narrower than itself on its way.
    if (dn > 0) {
        // For notes 10..20 moved to low note 15 (dn 5), the high note goes to 25 first, giving
        // 10..25, then the low note goes to 15. Each step is tested on its own, so if 25 is
        // refused the zone ends at 15..20.
        changeZoneHighNote(ptrZone, nNewHighNote);
        changeZoneLowNote(ptrZone, nNewLowNote);
    } else {
        changeZoneLowNote(ptrZone, nNewLowNote);
        changeZoneHighNote(ptrZone, nNewHighNote);
    }
    if (dv > 0) {
        changeZoneHighVel(ptrZone, nNewHighVel);
        changeZoneLowVel(ptrZone, nNewLowVel);
    } else {
        changeZoneLowVel(ptrZone, nNewLowVel);
        changeZoneHighVel(ptrZone, nNewHighVel);
    }
}

void CZorvAudioPluginKeyMap::changeZoneSample(CZorvAudioPluginKeyZone* ptrZone, int nSampleID)
{
    checkMember(ptrZone);
    ptrZone->setSample(nSampleID);
}

void CZorvAudioPluginKeyMap::deleteZone(CZorvAudioPluginKeyZone* ptrOldZone)
{
    ZORV_ASSERT(ptrOldZone!=NULL);
    ZORV_ASSERT(m_ptrRootZone!=NULL);
    ZORV_ASSERT(ptrOldZone->getKeyMap()==m_nKeyMapID);
    ZORV_ASSERT(m_ptrRootZone!=NULL && m_ptrEndZone!=NULL && m_nNumZones>0);
    CZorvAudioPluginKeyZone* p = ptrOldZone->getPreviousZone();
    CZorvAudioPluginKeyZone* n = ptrOldZone->getNextZone();
    if (ptrOldZone == m_ptrEndZone) {
        if (p != nullptr) {
            m_ptrEndZone = p;
            p->setNextZone(nullptr);
            // With the cursor back on the previous zone, the next getNextZone steps to its next
            // zone, now null, and the traversal ends.
            if (m_ptrCursor == ptrOldZone)
                m_ptrCursor = p;
        } else {
            m_ptrRootZone = m_ptrEndZone = nullptr;
            m_ptrCursor = nullptr;
            // The last zone is gone, so the traversal ends and the flag is cleared.
            m_nDeletedCursor = 0;
        }
    } else if (ptrOldZone == m_ptrRootZone) {
        m_ptrRootZone = n;
        n->setPreviousZone(nullptr);
        if (m_ptrCursor == ptrOldZone) {
            // The next step must return the new root without moving past it.
            m_ptrCursor = n;
            m_nDeletedCursor = 1;
        }
    } else {
        p->setNextZone(n);
        n->setPreviousZone(p);
        // With the cursor on the previous zone, the next step returns the zone that followed the
        // deleted one, so none is skipped.
        if (m_ptrCursor == ptrOldZone)
            m_ptrCursor = p;
    }
    delete ptrOldZone;
    --m_nNumZones;
}

void CZorvAudioPluginKeyMap::deleteAllZones()
{
    // Deleting from the end each time only moves the end pointer, and the loop leaves root, end
    // and cursor null with a count of zero.
    while (m_ptrEndZone != nullptr)
        deleteZone(m_ptrEndZone);
}

void CZorvAudioPluginKeyMap::deleteAllZonesForSample(int nSampleID)
{
    ZORV_ASSERT(nSampleID>=0);
    CZorvAudioPluginKeyZone* z = m_ptrRootZone;
    while (z != nullptr) {
        // The next zone is read before deleteZone frees the current one.
        CZorvAudioPluginKeyZone* n = z->getNextZone();
        if (z->getSample() == nSampleID)
            deleteZone(z);
        z = n;
    }
}

bool CZorvAudioPluginKeyMap::sampleUsedInMap(int nSampleID) const
{
    ZORV_ASSERT(nSampleID>=0);
    for (const CZorvAudioPluginKeyZone* z = m_ptrRootZone; z != nullptr; z = z->getNextZone())
        if (z->getSample() == nSampleID)
            return true;
    return false;
}

CZorvAudioPluginKeyZone* CZorvAudioPluginKeyMap::getZonePtr(int nNote, int nVelocity) const
{
    ZORV_ASSERT(nNote>=0 && nNote<128 && nVelocity>=0 && nVelocity<128);
    for (CZorvAudioPluginKeyZone* z = m_ptrRootZone; z != nullptr; z = z->getNextZone())
        if (z->inZone(nNote, nVelocity))
            return z;
    return nullptr;
}

CZorvAudioPluginKeyZone* CZorvAudioPluginKeyMap::beginTraverse()
{
    m_ptrCursor = m_ptrRootZone;
    m_nDeletedCursor = 0;
    return m_ptrCursor;
}

CZorvAudioPluginKeyZone* CZorvAudioPluginKeyMap::getNextZone()
{
    if (m_ptrCursor == nullptr)
        return nullptr;
    // Set by deleteZone when the root under the cursor was deleted: the cursor already stands on
    // the new root, which is returned once without stepping.
    if (m_nDeletedCursor) {
        m_nDeletedCursor = 0;
        return m_ptrCursor;
    }
    m_ptrCursor = m_ptrCursor->getNextZone();
    return m_ptrCursor;
}
