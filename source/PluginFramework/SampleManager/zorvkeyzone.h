// One rectangle of the (MIDI note, velocity) plane, bounds inclusive, that
// plays one sample slot. Zones live in a key map's doubly linked list.
#pragma once

class CZorvAudioPluginKeyZone
{
public:
    CZorvAudioPluginKeyZone();
    CZorvAudioPluginKeyZone(int nKeyMapID, int nSampleID, int nLowNote, int nHighNote, int nLowVel,
                            int nHighVel);
    ~CZorvAudioPluginKeyZone() {}

    void getZone(int& nKeyMapID, int& nSampleID, int& nLowNote, int& nHighNote, int& nLowVel,
                 int& nHighVel) const;
    int getKeyMap() const { return m_nKeyMapID; }
    int getSample() const { return m_nSampleID; }
    int getLowNote() const { return m_nLowNote; }
    int getHighNote() const { return m_nHighNote; }
    int getLowVel() const { return m_nLowVel; }
    int getHighVel() const { return m_nHighVel; }

    // Stores the four bounds and swaps each reversed pair.
    void setZone(int nLowNote, int nHighNote, int nLowVel, int nHighVel);
    void setSample(int nSampleID);
    // One bound; a value past the other bound of its pair swaps the pair.
    void setLowNote(int nLowNote);
    void setHighNote(int nHighNote);
    void setLowVel(int nLowVel);
    void setHighVel(int nHighVel);

    CZorvAudioPluginKeyZone* getNextZone() const { return m_ptrNextZone; }
    CZorvAudioPluginKeyZone* getPreviousZone() const { return m_ptrPreviousZone; }
    void setNextZone(CZorvAudioPluginKeyZone* ptrNextZone);
    void setPreviousZone(CZorvAudioPluginKeyZone* ptrPreviousZone);

    bool inZone(int nNote, int nVelocity) const;
    // True when the zones cross: this zone's note range lies within the other's
    // and the other's velocity range within this zone's, or the converse
    // (containment inclusive, so equal rectangles cross).
    bool spansZone(const CZorvAudioPluginKeyZone* ptrZone) const;

private:
    int m_nKeyMapID;
    int m_nSampleID;
    int m_nLowNote;
    int m_nHighNote;
    int m_nLowVel;
    int m_nHighVel;
    CZorvAudioPluginKeyZone* m_ptrNextZone;
    CZorvAudioPluginKeyZone* m_ptrPreviousZone;
};
