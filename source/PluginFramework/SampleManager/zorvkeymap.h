// A key map: the zones that say which sample slot a note plays at a velocity.
//
// Zones are kept in creation order in a doubly linked list; no two zones of a
// map share a (note, velocity) point, and every change that would make a zone
// overlap another is refused and undone (the caller reads the bounds back to
// learn of it).
//
// The public traversal (beginTraverse / getNextZone, with deleteZone allowed on
// the zone it stands on) has one cursor per map. Every other walk, including
// the lookups, uses a cursor of its own, so a lookup or a zone edit made inside
// a caller's traversal never cuts that traversal short.
#pragma once

#include "PluginFramework/SampleManager/zorvkeyzone.h"

class CZorvAudioPluginKeyMap
{
public:
    explicit CZorvAudioPluginKeyMap(int nKeyMapID);
    ~CZorvAudioPluginKeyMap();
    CZorvAudioPluginKeyMap(const CZorvAudioPluginKeyMap&) = delete;
    CZorvAudioPluginKeyMap& operator=(const CZorvAudioPluginKeyMap&) = delete;

    int getKeyMapID() const { return m_nKeyMapID; }

    // Starts a single-point zone at the first free corner of the rectangle,
    // (low note, high vel), (high note, high vel), (low note, low vel),
    // (high note, low vel), then grows it by two bound changes, each refused
    // on its own when it would overlap. Null when every corner is taken.
    CZorvAudioPluginKeyZone* createZone(int nSampleID, int nLowNote, int nHighNote, int nLowVel, int nHighVel);

    void changeZoneLowNote(CZorvAudioPluginKeyZone* ptrZone, int nLowNote);
    void changeZoneHighNote(CZorvAudioPluginKeyZone* ptrZone, int nHighNote);
    void changeZoneLowVel(CZorvAudioPluginKeyZone* ptrZone, int nLowVel);
    void changeZoneHighVel(CZorvAudioPluginKeyZone* ptrZone, int nHighVel);
    // Moves the zone so that its low note and high velocity take these values,
    // keeping its size where nothing is in the way and the plane allows.
    void moveZone(CZorvAudioPluginKeyZone* ptrZone, int nLowNote, int nHighVel);
    void changeZoneSample(CZorvAudioPluginKeyZone* ptrZone, int nSampleID);

    void deleteZone(CZorvAudioPluginKeyZone* ptrOldZone);
    void deleteAllZones();
    void deleteAllZonesForSample(int nSampleID);
    bool sampleUsedInMap(int nSampleID) const;

    // The first zone in list order that contains the point, or null. Does not
    // touch the traversal cursor and allocates nothing (audio-thread safe as
    // long as nobody edits the map meanwhile).
    CZorvAudioPluginKeyZone* getZonePtr(int nNote, int nVelocity) const;

    CZorvAudioPluginKeyZone* beginTraverse();
    CZorvAudioPluginKeyZone* getNextZone();
    int getNumZones() const { return m_nNumZones; }
    // The list itself, for walks with a caller's own cursor.
    CZorvAudioPluginKeyZone* getRootZone() const { return m_ptrRootZone; }

private:
    bool overlapsOthers(const CZorvAudioPluginKeyZone* ptrZone) const;
    void changeZone(CZorvAudioPluginKeyZone* ptrZone, int nLowNote, int nHighNote, int nLowVel, int nHighVel);
    void checkMember(const CZorvAudioPluginKeyZone* ptrZone) const;

    int m_nKeyMapID;
    int m_nNumZones;
    CZorvAudioPluginKeyZone* m_ptrRootZone;
    CZorvAudioPluginKeyZone* m_ptrEndZone;
    CZorvAudioPluginKeyZone* m_ptrCursor;
    int m_nDeletedCursor;
};
