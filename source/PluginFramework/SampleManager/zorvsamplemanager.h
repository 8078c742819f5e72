// The sampler's sample store: numbered slots, each empty or holding one mono
// 16-bit sample with its playback settings and name, and a table of key maps
// that say which slot a note plays at a velocity. A stereo file becomes two
// linked mono slots (left and right half) that are edited and cleared together.
//
// Threads: getSampleInfo (both forms) runs on the audio thread and walks a key
// map with a cursor of its own, allocating nothing. Every other operation runs
// elsewhere, under the engine's lock; voices that play a slot are silenced
// before it is cleared.
//
// Images: the bank image holds every key map and every occupied slot; the
// key-map image holds one key map and the slots its zones play, renumbered from
// 0. Readers validate the whole image before they change anything, so a refused
// image leaves the samples and key maps exactly as they were.
#pragma once

#include "PluginFramework/SampleManager/zorvkeymap.h"
#include "PluginFramework/Wave/zorvwave2.h"
#include "PluginFramework/zorvplaymodes.h"

#include <cstdint>

struct MacFileSpec;

// Bytes of a slot name buffer: at most 255 characters and the terminating zero.
constexpr int kSampleNameSize = 256;
// Bytes of a sample record in the images, before its 2 x frames sample bytes.
constexpr uint64_t kSampleRecordHeaderSize = 353;

struct PLAYBACKINFO
{
    int nSampleID;                  // the slot's own index
    short* ptrData;                 // the slot wave's samples (borrowed); frames + 8 zero samples
    uint32_t dwNumSamples;          // frames
    bool bStereoLinked;             // set for both halves of a stereo file
    int nStereoLinkedSampleID;      // the other half; -1 for a mono slot
    double fSampleRate;             // Hz
    int nRootNote;                  // 0 to 127
    int nFineTune;                  // cents, -100 to 100
    bool bPitchTracking;
    uint32_t dwStartOffset;         // first frame played
    uint32_t dwEndOffset;           // last frame played
    eLoopType loopType;
    ePlayMode playMode;
    uint32_t dwLoopStart;           // first frame of the loop
    uint32_t dwLoopEnd;             // last frame of the loop
    double fVolume;                 // gain, at least 0
    double fPan;                    // 0 left to 1 right
};
// Invariants kept after every load, image read and setter:
//   start <= loop start <= loop end <= end <= max(frames - 1, 0);
//   a stereo pair names each other, has equal frames and rate, and equal
//   settings apart from pan and name; a mono slot has linked id -1.

class CZorvAudioPluginSampleManager
{
public:
    CZorvAudioPluginSampleManager(int nNumSamples, int nNumKeyMaps);
    CZorvAudioPluginSampleManager();
    ~CZorvAudioPluginSampleManager();
    CZorvAudioPluginSampleManager(const CZorvAudioPluginSampleManager&) = delete;
    CZorvAudioPluginSampleManager& operator=(const CZorvAudioPluginSampleManager&) = delete;

    // --- slots ---------------------------------------------------------------

    // Loads a WAV or AIFF file into the first free slot (two slots for a
    // stereo file; nSampleID is then the left half). 0 on success; 1 on any
    // failure: nSampleID unchanged when no slot had been taken (unreadable
    // file, no free slot), -1 when one had been taken and was released again.
    // Accepted: 16-bit, 1 or 2 channels, at least 2 frames, a rate above 0.
    int load(int& nSampleID, const MacFileSpec& spec, eAudioFileFormat format);
    // The same from a file image already in memory, named strName.
    int load(int& nSampleID, const unsigned char* ptrImage, uint64_t nLength, const char* strName,
             eAudioFileFormat format);

    // Empties the slot and its linked half, and deletes every zone, in every
    // key map, that plays either of them (so no zone can later play a new
    // sample that reuses the slot).
    void clearSample(int nSampleID);
    // Empties every slot a zone of the key map plays (with linked halves),
    // deletes the zones of other maps that play them, then deletes the map.
    void clearKeymapSamples(int nKeyMap);
    // Empties every slot; the key maps stay, without zones.
    void clearAllSamples();

    // The record of the sample key map nKeyMap plays for the note at the
    // velocity, or null (no such map, no zone there, or an empty slot).
    // Audio thread.
    const PLAYBACKINFO* getSampleInfo(int nKeyMap, int nNote, int nVelocity) const;
    PLAYBACKINFO* getSampleInfo(int nKeyMap, int nNote, int nVelocity);
    // The slot's record, null for an empty slot.
    const PLAYBACKINFO* getSampleInfo(int nSampleID) const;
    PLAYBACKINFO* getSampleInfo(int nSampleID);
    // The slot's wave, null for an empty slot.
    const CZorvWave* getWave(int nSampleID) const;
    // The slot's name in place, or null for an empty or invalid slot.
    const char* getPtrSampleName(int nSampleID) const
    {
        return m_ptrPages != nullptr && nSampleID >= 0 && nSampleID < m_nNumSamples ? nameAt(nSampleID) : nullptr;
    }

    // Copies the name into strToBeFilled (room for 256 bytes); "" when empty.
    void getSampleName(int nSampleID, char* strToBeFilled) const;
    // At most 255 characters; the linked half keeps its own name.
    void setSampleName(int nSampleID, const char* strText);
    void trimSampleFileName(const char* strIn, char* strOut) const;

    // Settings. Nothing for an empty slot; every setter but setPan copies its
    // result to a linked half.
    void setRootNote(int nSampleID, int nRootNote);
    void setFineTune(int nSampleID, int nOffsetCents);
    void setPitchTracking(int nSampleID, bool bPitchTracking);
    // Offsets rule: the other offset and the loop are dragged along.
    void setStartOffset(int nSampleID, unsigned long nStart);
    void setEndOffset(int nSampleID, unsigned long nEnd);
    void setPlayMode(int nSampleID, ePlayMode mode);
    void setLoopType(int nSampleID, eLoopType type);
    // Loop rule: the other loop point is dragged along, never the offsets.
    void setLoopStart(int nSampleID, unsigned long nLoopStart);
    void setLoopEnd(int nSampleID, unsigned long nLoopEnd);
    void setVolume(int nSampleID, double fVolume);
    void setPan(int nSampleID, double fPan);

    bool tryLock();
    void releaseLock();

    // --- key maps --------------------------------------------------------------

    // Null (and nothing changed) when the map already exists.
    CZorvAudioPluginKeyMap* createKeyMap(int nKeyMap) const;
    // Null when the map does not exist or nKeyMap is outside the table.
    CZorvAudioPluginKeyMap* getPtrKeyMap(int nKeyMap) const;
    void deleteKeyMap(int nKeyMap) const;

    int getNumSamples() const { return m_nNumSamples; }
    int getNumKeyMaps() const { return m_nNumKeyMaps; }

    // --- images ------------------------------------------------------------------

    uint64_t getSizeBank() const;
    // Writes getSizeBank() bytes with the 8-character tag at both ends. 0.
    int filesaveBank(unsigned char* ptrMemory, const unsigned char* ptrMagic) const;
    // Replaces every sample and key map with the image's. 0 accepted, 1
    // refused (nothing changed). An image with no key maps and no samples
    // empties the manager. Stored zones whose slot the image does not hold
    // are dropped.
    int filerecallBank(const unsigned char* ptrMemory, const unsigned char* ptrMagic, uint64_t len);

    uint64_t getSizeKeyMap(int nKeyMapID) const;
    // 0 written; 1 when memory ran out.
    int filesaveKeyMap(int nSourceKeyMap, unsigned char* ptrMemory, const unsigned char* ptrMagic) const;
    // Reads the image into the lowest run of free slots and the lowest key map
    // that is missing or has no zones. 0 accepted (nKeyMap = that map, or
    // untouched when the image holds no sample); 1 refused, nothing changed.
    int filerecallKeyMap(int& nKeyMap, const unsigned char* ptrMemory, const unsigned char* ptrMagic,
                         uint64_t len);

    static int readLittleEndianWord(unsigned short& nValue, const unsigned char* ptrIn);
    static int readLittleEndianDoubleWord(uint32_t& nValue, const unsigned char* ptrIn);
    static int readLittleEndianDouble(double& fValue, const unsigned char* ptrIn);
    static int writeLittleEndianWord(unsigned short nValue, unsigned char* ptrOut);
    static int writeLittleEndianDoubleWord(uint32_t nValue, unsigned char* ptrOut);
    static int writeLittleEndianDouble(double fValue, unsigned char* ptrOut);

    // Counts and tables (read-only for callers; the editor reads the key-map
    // table directly).
    int m_nNumSamples;
    int m_nNumKeyMaps;
    // The slots, in pages made when a load first fills one of their slots:
    // an instance holds thousands of slots and most of them stay empty. A
    // missing page is a page of empty slots. Pages are made by loads (which
    // hold the engine lock, off the audio thread) and kept until the end.
    static constexpr int kSlotsPerPage = 256;
    struct SlotPage
    {
        CZorvWave* ptrWaves[kSlotsPerPage] = {};
        PLAYBACKINFO* ptrInfos[kSlotsPerPage] = {};
        char* ptrNames[kSlotsPerPage] = {};
    };
    SlotPage** m_ptrPages;
    CZorvAudioPluginKeyMap** m_ptrKeyMaps;
    bool m_bLocked;

private:
    struct Slot;
    struct Image;
    static int pageCount(int nSlots) { return (nSlots + kSlotsPerPage - 1) / kSlotsPerPage; }
    CZorvWave* waveAt(int nSlot) const
    {
        const SlotPage* p = m_ptrPages[nSlot / kSlotsPerPage];
        return p != nullptr ? p->ptrWaves[nSlot % kSlotsPerPage] : nullptr;
    }
    PLAYBACKINFO* infoAt(int nSlot) const
    {
        const SlotPage* p = m_ptrPages[nSlot / kSlotsPerPage];
        return p != nullptr ? p->ptrInfos[nSlot % kSlotsPerPage] : nullptr;
    }
    char* nameAt(int nSlot) const
    {
        const SlotPage* p = m_ptrPages[nSlot / kSlotsPerPage];
        return p != nullptr ? p->ptrNames[nSlot % kSlotsPerPage] : nullptr;
    }
    // Makes the page of a slot that a load is about to fill; false when it
    // cannot be had (the load then changes nothing).
    bool reserveSlot(int nSlot);
    bool validSample(int nSampleID) const;
    bool validKeyMap(int nKeyMap) const;
    int firstFreeSlot(int nExcept) const;
    void emptySlot(int nSampleID);
    void deleteZonesPlaying(int nSampleID);
    PLAYBACKINFO* linkedRecord(const PLAYBACKINFO* ptrInfo) const;
    template <typename F> void applyToPair(int nSampleID, F apply);
    void install(int nSlot, Slot& slot);
    void writeRecord(unsigned char* p, int nSlot, int nStoredId, int nStoredLink) const;
};
