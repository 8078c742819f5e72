/*
 * Keeps a fixed number of sample slots and key maps, loads audio into slots, edits per-slot
 * playback settings, and writes and reads two binary images: a whole bank, and one key map with
 * the samples it plays. Slot storage lives in pages that reserveSlot allocates on first use, and a
 * slot counts as occupied when its wave is non-null. A stereo file becomes two mono slots that
 * name each other, and most setters reach both halves through applyToPair. Loads and image reads
 * build Slot and key-map objects aside, reserve pages, and only then replace the manager's
 * content, so a failure returns before anything is replaced.
 */
#include "PluginFramework/SampleManager/zorvsamplemanager.h"

#include "PluginFramework/PatchMemory/zorvparameter.h"
#include "PluginFramework/zorvassert.h"
#include "PluginFramework/zorvbytes.h"
#include "PluginFramework/zorvmemoryguard.h"
#include "macos/macfiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace
{

using zorv::inside;

// Index of the last frame; zero frames gives 0 instead of wrapping around, so clamps against this
// value stay within the unsigned range.
uint32_t lastFrame(uint32_t nFrames) { return nFrames ? nFrames - 1 : 0; }

// Copies at most 255 characters and terminates.
void copyName(char* strDest, const char* strSource)
{
    zorvCopyText(strDest, strSource, size_t(kSampleNameSize));
}

// Stops one character short of the limit to keep room for the terminator: on a name already one
// character short of the limit, appending "_R" adds only "_".
void appendName(char* strDest, const char* strSuffix)
{
    size_t n = std::strlen(strDest);
    while (n < size_t(kSampleNameSize - 1) && *strSuffix != '\0')
        strDest[n++] = *strSuffix++;
    strDest[n] = '\0';
}

// Brings the loop inside start..end (start <= end already), moving as little
// as possible: values already inside stay as they are.
void clampLoop(PLAYBACKINFO& info)
{
    // Example: start 100, end 500, loop 50..600 becomes 100..500. The loop start is clamped first,
    // so the loop end can then be raised to it, which gives loop start <= loop end.
    info.dwLoopStart = std::max(info.dwStartOffset, std::min(info.dwLoopStart, info.dwEndOffset));
    info.dwLoopEnd = std::min(std::max(info.dwLoopEnd, info.dwLoopStart), info.dwEndOffset);
}

// Puts a record's offsets and loop into the invariant
// start <= loop start <= loop end <= end <= last frame, moving as little as
// possible: values already inside stay as they are.
void clampOffsets(PLAYBACKINFO& info)
{
    // The order matters: the end is cut to the last frame, then the start to the end, then the
    // loop into the new range. Example: 1000 frames, end 5000 and start 3000 give end 999 and
    // start 999.
    uint32_t nLast = lastFrame(info.dwNumSamples);
    info.dwEndOffset = std::min(info.dwEndOffset, nLast);
    info.dwStartOffset = std::min(info.dwStartOffset, info.dwEndOffset);
    clampLoop(info);
}

// The linked half of a stereo pair takes the offsets the named half ended on.
void copyLoop(PLAYBACKINFO& r, const PLAYBACKINFO& source)
{
    r.dwLoopStart = source.dwLoopStart;
    r.dwLoopEnd = source.dwLoopEnd;
}

// Used when the start or end changed: clamping may have moved the loop as well, so all four values
// are copied.
void copyOffsets(PLAYBACKINFO& r, const PLAYBACKINFO& source)
{
    r.dwStartOffset = source.dwStartOffset;
    r.dwEndOffset = source.dwEndOffset;
    copyLoop(r, source);
}

// Signed fields are stored as little-endian 32-bit words, and -1 (no link) survives the round trip
// through the unsigned conversion.
int32_t rdInt(const unsigned char* p) { return int32_t(zorv::readLittleEndian32(p)); }
void wrInt(unsigned char* p, int32_t n) { zorv::writeLittleEndian32(uint32_t(n), p); }

// Offsets inside a sample record.
enum
{
    // The record header layout: a 256-byte name field, then 32-bit integers, with 8-byte doubles
    // at the rate, volume and pan, and the wave image header from kRecWave on.
    kRecName = 0, kRecId = 256, kRecFrames = 260, kRecLinked = 264, kRecLinkId = 268, kRecRate = 272,
    kRecRoot = 280, kRecFine = 284, kRecPitch = 288, kRecStart = 292, kRecEnd = 296, kRecLoopType = 300,
    kRecPlayMode = 304, kRecLoopStart = 308, kRecLoopEnd = 312, kRecVolume = 316, kRecPan = 324, kRecWave = 332
};
// A zone entry is five 32-bit words: sample, low note, high note, low velocity and high velocity.
// A tag takes 8 bytes at each end of an image.
constexpr uint64_t kZoneEntrySize = 20;
constexpr uint64_t kTagSize = 8;

// A sample record: its header (settings and wave header), then 16-bit frames.
uint64_t recordSize(uint32_t nFrames) { return kSampleRecordHeaderSize + 2 * uint64_t(nFrames); }

// The sample field is passed separately because the bank stores the slot number, while the key-map
// image stores a position in its own sample table.
void writeZoneEntry(unsigned char* p, int32_t nSample, const CZorvAudioPluginKeyZone& zone)
{
    wrInt(p, nSample);
    wrInt(p + 4, zone.getLowNote());
    wrInt(p + 8, zone.getHighNote());
    wrInt(p + 12, zone.getLowVel());
    wrInt(p + 16, zone.getHighVel());
}

// Both images begin and end with the caller's tag around at least the two counts.
bool taggedImage(const unsigned char* p, uint64_t len, const unsigned char* ptrMagic)
{
    // The minimum is 2 * 8 + 8 = 24 bytes, two tags around the two counts. The length is tested
    // first, so both memcmp calls stay inside the buffer.
    return len >= 2 * kTagSize + 8 && std::memcmp(p, ptrMagic, kTagSize) == 0 &&
           std::memcmp(p + len - kTagSize, ptrMagic, kTagSize) == 0;
}

}  // namespace

// One slot's contents prepared away from the manager, so that a load or image
// read can build everything first and change the manager only when all of it
// succeeded.
struct CZorvAudioPluginSampleManager::Slot
{
    // Each pointer belongs to the Slot until install moves it into the manager's page and resets
    // the Slot; release frees whatever is still held.
    CZorvWave* ptrWave = nullptr;
    PLAYBACKINFO* ptrInfo = nullptr;
    char* ptrName = nullptr;

    // Either all three allocations succeed or none is kept: on any failure, release frees the ones
    // that did succeed. The name buffer is value-initialized to zeros, and the wave is initialized
    // only after every allocation succeeded.
    bool allocate()
    {
        ptrWave = new (std::nothrow) CZorvWave();
        ptrInfo = new (std::nothrow) PLAYBACKINFO();
        ptrName = new (std::nothrow) char[kSampleNameSize]();
        if (ptrWave == nullptr || ptrInfo == nullptr || ptrName == nullptr) {
            release();
            return false;
        }
        ptrWave->init();
        return true;
    }
    // The pointers are nulled after deletion, so release may run again, as fail and abandon do
    // after allocate has already released, without deleting twice.
    void release()
    {
        delete ptrWave;
        delete ptrInfo;
        delete[] ptrName;
        ptrWave = nullptr;
        ptrInfo = nullptr;
        ptrName = nullptr;
    }
};

// A validated view of one sample record inside an image.
struct CZorvAudioPluginSampleManager::Image
{
    struct Record
    {
        // nOffset is where the record's header begins in the image; the other fields are read from
        // it once during validation.
        uint64_t nOffset;
        int32_t nId;
        uint32_t nFrames;
        bool bLinked;
        int32_t nLinkId;
    };
    struct Zone
    {
        // nSample is a slot number in a bank image and a table position in a key-map image.
        int32_t nSample, nLowNote, nHighNote, nLowVel, nHighVel;
    };

    // Reads nCount zone entries at nOffset. False when any lies outside the
    // image or has a bound outside 0..127 or a negative sample id.
    static bool readZones(const unsigned char* p, uint64_t len, uint64_t nOffset, uint64_t nCount,
                          std::vector<Zone>& zones)
    {
        // The first test bounds nCount, so nCount * 20 cannot overflow before the range check. A
        // count of 4294967295 in a 100-byte image fails at once, because 100 / 20 is only 5.
        if (nCount > len / kZoneEntrySize || !inside(nOffset, nCount * kZoneEntrySize, len))
            return false;
        // The reserve happens after the bound check, so its size is limited by the image length.
        zones.reserve(size_t(nCount));
        for (uint64_t i = 0; i < nCount; ++i) {
            const unsigned char* e = p + nOffset + i * kZoneEntrySize;
            Zone z = {rdInt(e), rdInt(e + 4), rdInt(e + 8), rdInt(e + 12), rdInt(e + 16)};
            // A single out-of-range bound rejects the whole image, not just that zone.
            for (int32_t v : {z.nLowNote, z.nHighNote, z.nLowVel, z.nHighVel})
                if (v < 0 || v > 127)
                    return false;
            if (z.nSample < 0)
                return false;
            zones.push_back(z);
        }
        return true;
    }

    // Walks nCount records from nOffset; each must lie inside the image and
    // carry a mono 16-bit wave header whose frames equal the record's. On
    // success nOffset is the first byte after the last record.
    static bool readRecords(const unsigned char* p, uint64_t len, uint64_t& nOffset, uint64_t nCount,
                            std::vector<Record>& records)
    {
        // Every record needs at least a header, so more records than headers that fit in len
        // cannot be valid; this also caps the reserve below.
        if (nCount > len / kSampleRecordHeaderSize)
            return false;
        records.reserve(size_t(nCount));
        for (uint64_t i = 0; i < nCount; ++i) {
            if (!inside(nOffset, kSampleRecordHeaderSize, len))
                return false;
            const unsigned char* r = p + nOffset;
            Record rec = {nOffset, rdInt(r + kRecId), zorv::readLittleEndian32(r + kRecFrames),
                          zorv::readLittleEndian32(r + kRecLinked) != 0, rdInt(r + kRecLinkId)};
            const unsigned char* w = r + kRecWave;
            // Besides the two header bytes that must be 16 and 1, the frame count at byte 4 must
            // equal the record's, because the slot build sizes its wave load from the record's
            // count.
            if (w[2] != 16 || w[3] != 1 || zorv::readLittleEndian32(w + 4) != rec.nFrames)
                return false;
            // The byte count is computed in 64 bits, so a frame count near 2^32 cannot wrap before
            // the range check.
            uint64_t nBytes = 2 * uint64_t(rec.nFrames);
            if (!inside(nOffset + kSampleRecordHeaderSize, nBytes, len))
                return false;
            // Advances past the header and samples. The caller then requires the closing tag to
            // follow directly.
            nOffset += kSampleRecordHeaderSize + nBytes;
            records.push_back(rec);
        }
        return true;
    }

    // Builds every record's slot away from the manager: wave, name and
    // settings, with the stereo link to slotOf(j) for a mutual partner j (find
    // maps a stored id to its record). False when an allocation or a wave fails.
    template <typename Find, typename SlotOf>
    static bool readSlots(const unsigned char* p, const std::vector<Record>& records, Find find, SlotOf slotOf,
                          std::vector<Slot>& slots);
};

CZorvAudioPluginSampleManager::CZorvAudioPluginSampleManager(int nNumSamples, int nNumKeyMaps)
    : m_nNumSamples(0), m_nNumKeyMaps(0), m_ptrPages(nullptr), m_ptrKeyMaps(nullptr), m_bLocked(false)
{
    ZORV_ASSERT(nNumSamples>0);
    ZORV_ASSERT(nNumKeyMaps>0);
    // Both pointer arrays are zero-initialized, so every page and every key map starts absent; a
    // page is allocated only when reserveSlot first needs it.
    m_ptrPages = new (std::nothrow) SlotPage*[pageCount(nNumSamples)]();
    m_ptrKeyMaps = new (std::nothrow) CZorvAudioPluginKeyMap*[size_t(nNumKeyMaps)]();
    // The counts are set only on success, so a failed construction keeps both at 0, and loops
    // bounded by them do not run.
    if (m_ptrPages == nullptr || m_ptrKeyMaps == nullptr || g_checkMemoryAllocation() == 0) {
        // Left without slots or key maps: every later call is a no-op or fails.
        delete[] m_ptrPages;
        delete[] m_ptrKeyMaps;
        m_ptrPages = nullptr;
        m_ptrKeyMaps = nullptr;
        return;
    }
    m_nNumSamples = nNumSamples;
    m_nNumKeyMaps = nNumKeyMaps;
}

// Counts of -1 and null arrays: loops bounded by the counts do not run, and the null-array checks
// at the start of the public calls return at once.
CZorvAudioPluginSampleManager::CZorvAudioPluginSampleManager()
    : m_nNumSamples(-1), m_nNumKeyMaps(-1), m_ptrPages(nullptr), m_ptrKeyMaps(nullptr), m_bLocked(false)
{
}

CZorvAudioPluginSampleManager::~CZorvAudioPluginSampleManager()
{
    // Slots are emptied while their pages still exist, because emptySlot reads the page; the pages
    // themselves are deleted afterwards.
    if (m_ptrPages != nullptr)
        for (int i = 0; i < m_nNumSamples; ++i)
            emptySlot(i);
    if (m_ptrKeyMaps != nullptr)
        for (int k = 0; k < m_nNumKeyMaps; ++k)
            delete m_ptrKeyMaps[k];
    if (m_ptrPages != nullptr)
        for (int p = 0; p < pageCount(m_nNumSamples); ++p)
            delete m_ptrPages[p];
    delete[] m_ptrPages;
    delete[] m_ptrKeyMaps;
}

bool CZorvAudioPluginSampleManager::reserveSlot(int nSlot)
{
    // The page for slot n is n / kSlotsPerPage. It is allocated on first use, and an existing page
    // is reused.
    SlotPage*& ptrPage = m_ptrPages[nSlot / kSlotsPerPage];
    if (ptrPage == nullptr)
        ptrPage = new (std::nothrow) SlotPage();
    // False as well when the allocation guard reports a failure, even if the page itself exists.
    return ptrPage != nullptr && g_checkMemoryAllocation() != 0;
}

bool CZorvAudioPluginSampleManager::validSample(int nSampleID) const
{
    return m_ptrPages != nullptr && nSampleID >= 0 && nSampleID < m_nNumSamples;
}

bool CZorvAudioPluginSampleManager::validKeyMap(int nKeyMap) const
{
    return m_ptrKeyMaps != nullptr && nKeyMap >= 0 && nKeyMap < m_nNumKeyMaps;
}

// nExcept lets a stereo load pick a second slot while the first is chosen but still empty: with
// slots 0 and 3 free, the left half gets 0 and the right half gets 3.
int CZorvAudioPluginSampleManager::firstFreeSlot(int nExcept) const
{
    for (int i = 0; i < m_nNumSamples; ++i)
        if (waveAt(i) == nullptr && i != nExcept)
            return i;
    return -1;
}

void CZorvAudioPluginSampleManager::emptySlot(int nSampleID)
{
    // A slot whose page was never allocated is already empty. The pointers are nulled afterwards
    // so firstFreeSlot sees the slot as free.
    SlotPage* ptrPage = m_ptrPages[nSampleID / kSlotsPerPage];
    if (ptrPage == nullptr)
        return;
    const int i = nSampleID % kSlotsPerPage;
    delete ptrPage->ptrWaves[i];
    delete ptrPage->ptrInfos[i];
    delete[] ptrPage->ptrNames[i];
    ptrPage->ptrWaves[i] = nullptr;
    ptrPage->ptrInfos[i] = nullptr;
    ptrPage->ptrNames[i] = nullptr;
}

void CZorvAudioPluginSampleManager::deleteZonesPlaying(int nSampleID)
{
    // Removes this slot's zones from every key map, so no zone keeps pointing at a slot that is
    // about to be emptied or refilled.
    for (int k = 0; k < m_nNumKeyMaps; ++k)
        if (m_ptrKeyMaps[k] != nullptr && m_ptrKeyMaps[k]->sampleUsedInMap(nSampleID))
            m_ptrKeyMaps[k]->deleteAllZonesForSample(nSampleID);
}

void CZorvAudioPluginSampleManager::install(int nSlot, Slot& slot)
{
    // Transfers the Slot's three objects into the page and resets the Slot, so its later release
    // frees nothing. ptrData is pointed into the installed wave's samples, after the wave holds
    // its final data.
    emptySlot(nSlot);
    // The load reserved the slot's page before it began to replace anything.
    SlotPage* ptrPage = m_ptrPages[nSlot / kSlotsPerPage];
    const int i = nSlot % kSlotsPerPage;
    ptrPage->ptrWaves[i] = slot.ptrWave;
    ptrPage->ptrInfos[i] = slot.ptrInfo;
    ptrPage->ptrNames[i] = slot.ptrName;
    slot.ptrInfo->nSampleID = nSlot;
    slot.ptrInfo->ptrData = slot.ptrWave->getPtr2Samples();
    slot = Slot();
}

// ---------------------------------------------------------------------------
// Loading files

int CZorvAudioPluginSampleManager::load(int& nSampleID, const MacFileSpec& spec, eAudioFileFormat format)
{
    // Reads the whole file and then loads from memory, using the file's name as the sample name.
    // Returns 0 on success and 1 on any failure.
    if (m_ptrPages == nullptr)
        return 1;
    MacFileData data;
    uint64_t nLength = 0;
    int nResult = macReadWholeFile(spec, data, nLength);
    // The guard is consulted even when the read succeeded: the handler may
    // have run (and freed the reserve) for the buffer's allocation.
    if (g_checkMemoryAllocation() == 0 || nResult != kMacNoErr || !data)
        return 1;
    return load(nSampleID, data.get(), nLength, spec.name.c_str(), format);
}

int CZorvAudioPluginSampleManager::load(int& nSampleID, const unsigned char* ptrImage, uint64_t nLength,
                                        const char* strName, eAudioFileFormat format)
{
    // Decodes into Slots aside and installs only when every step succeeded. On success nSampleID
    // is the left or mono slot; on failure it is -1 and no slot changed.
    if (m_ptrPages == nullptr)
        return 1;
    int nLeft = firstFreeSlot(-1);
    if (nLeft < 0)
        return 1;
    nSampleID = nLeft;

    Slot left, right;
    auto fail = [&]() {
        left.release();
        right.release();
        nSampleID = -1;
        return 1;
    };
    // The || short-circuits, so the wave's load runs only after allocate succeeded and ptrWave is
    // non-null.
    if (!left.allocate() || left.ptrWave->load(ptrImage, nLength, format) != kWaveOK)
        return fail();
    SAMPLEINFO info;
    left.ptrWave->queryState(info);
    // A sample the voices can play needs 16 bits, one or two channels, a rate
    // and at least two frames (a one-frame sample has no end after its start).
    if (info.byBitsPerSample != 16 || (info.byChannels != 1 && info.byChannels != 2) ||
        info.dwSampleRate == 0 || info.dwNumSamples < 2)
        return fail();
    const bool bStereo = info.byChannels == 2;
    int nRight = -1;
    if (bStereo) {
        // nLeft is still empty at this point, so it must be excluded explicitly or the right half
        // would pick the same slot.
        nRight = firstFreeSlot(nLeft);
        if (nRight < 0 || !right.allocate())
            return fail();
        // Split the interleaved halves through two mono wave images, the form
        // every stored sample takes; each load replaces the wave's data.
        uint64_t nImage = kWaveImageHeaderSize + 2 * uint64_t(info.dwNumSamples);
        unsigned char* ptrLeft = new (std::nothrow) unsigned char[size_t(nImage)];
        unsigned char* ptrRight = new (std::nothrow) unsigned char[size_t(nImage)];
        bool bOK = ptrLeft != nullptr && ptrRight != nullptr && g_checkMemoryAllocation() != 0;
        if (bOK) {
            SAMPLEINFO mono = info;
            mono.byChannels = 1;
            CZorvWave::writeImageHeader(mono, ptrLeft);
            CZorvWave::writeImageHeader(mono, ptrRight);
            const int16_t* src = left.ptrWave->getPtr2Samples();
            // Frame i of the interleaved data is src[2*i] for the left half and src[2*i+1] for the
            // right; each sample is written little-endian into its own image.
            for (uint64_t i = 0; i < info.dwNumSamples; ++i) {
                zorv::writeLittleEndian16(uint16_t(src[2 * i]), ptrLeft + kWaveImageHeaderSize + 2 * i);
                zorv::writeLittleEndian16(uint16_t(src[2 * i + 1]), ptrRight + kWaveImageHeaderSize + 2 * i);
            }
            left.ptrWave->clearWave();   // the interleaved copy is no longer needed
            // The left wave is reloaded from its mono image, replacing the interleaved data it
            // held.
            bOK = left.ptrWave->load(ptrLeft, nImage) == kWaveOK && right.ptrWave->load(ptrRight, nImage) == kWaveOK;
        }
        // Both buffers are freed on every path, whether the split succeeded or not.
        delete[] ptrLeft;
        delete[] ptrRight;
        if (!bOK)
            return fail();
    }

    // The settings are built on the left half and copied to the right, so both start identical
    // except for id, link and pan.
    PLAYBACKINFO& rec = *left.ptrInfo;
    rec.nSampleID = nLeft;
    rec.dwNumSamples = info.dwNumSamples;
    rec.bStereoLinked = bStereo;
    rec.nStereoLinkedSampleID = bStereo ? nRight : -1;
    rec.fSampleRate = double(info.dwSampleRate);
    // A root note outside the MIDI range cannot be played at its own pitch;
    // middle C is the neutral choice.
    rec.nRootNote = info.byRootNote <= 127 ? info.byRootNote : 60;
    rec.nFineTune = 0;
    rec.bPitchTracking = true;
    rec.dwStartOffset = 0;
    // At least two frames were required above, so the end offset is at least 1 and lies after the
    // start.
    rec.dwEndOffset = info.dwNumSamples - 1;
    // A loop type above 3 falls back to 0, and the play mode follows from whether the chosen type
    // differs from kLoopTypeNone.
    rec.loopType = eLoopType(info.dwLoopType <= 3 ? info.dwLoopType : 0);
    rec.playMode = rec.loopType != kLoopTypeNone ? kPlayModeLoopCont : kPlayModeOneShotEnd;
    rec.dwLoopStart = info.dwLoopStart;
    rec.dwLoopEnd = info.dwLoopEnd;
    rec.fVolume = 1.0;
    // A stereo left half gets pan 0.0 and the right half 1.0 (set below); a mono sample gets 0.5.
    rec.fPan = bStereo ? 0.0 : 0.5;
    clampOffsets(rec);     // the file's loop may lie beyond its frames
    copyName(left.ptrName, strName);
    // The pages are reserved only after everything is built and before anything is installed, so
    // install always finds its page.
    if (!reserveSlot(nLeft) || (bStereo && !reserveSlot(nRight)))
        return fail();

    if (bStereo) {
        *right.ptrInfo = rec;
        right.ptrInfo->nStereoLinkedSampleID = nLeft;
        right.ptrInfo->fPan = 1.0;
        copyName(right.ptrName, left.ptrName);
        appendName(right.ptrName, "_R");
        appendName(left.ptrName, "_L");
        install(nRight, right);
        infoAt(nRight)->nSampleID = nRight;
    }
    // The left half is installed last; install sets the record's id and data pointer.
    install(nLeft, left);
    return 0;
}

// ---------------------------------------------------------------------------
// Clearing

void CZorvAudioPluginSampleManager::clearSample(int nSampleID)
{
    // Clears a stereo pair together: the partner's id is read before emptySlot deletes the record.
    // Zones playing either half are deleted first, so no key map keeps pointing at an emptied
    // slot.
    if (m_ptrPages == nullptr)
        return;
    ZORV_ASSERT(nSampleID>=0 && nSampleID<m_nNumSamples);
    int nLinked = -1;
    if (infoAt(nSampleID) != nullptr && infoAt(nSampleID)->bStereoLinked)
        nLinked = infoAt(nSampleID)->nStereoLinkedSampleID;
    deleteZonesPlaying(nSampleID);
    emptySlot(nSampleID);
    // nLinked may be -1, out of range or the slot itself; validSample and the self test skip all
    // three cases.
    if (validSample(nLinked) && nLinked != nSampleID) {
        deleteZonesPlaying(nLinked);
        emptySlot(nLinked);
    }
}

// Clears every sample the map's zones play, including their stereo partners, then deletes the map.
// clearSample also removes the zones other maps have for these slots.
void CZorvAudioPluginSampleManager::clearKeymapSamples(int nKeyMap)
{
    if (m_ptrKeyMaps == nullptr)
        return;
    ZORV_ASSERT(nKeyMap>=0 && nKeyMap<m_nNumKeyMaps);
    CZorvAudioPluginKeyMap* ptrMap = m_ptrKeyMaps[nKeyMap];
    if (ptrMap == nullptr)
        return;
    // Collect first: clearing deletes zones, this map's included.
    std::vector<int> slots;
    for (const CZorvAudioPluginKeyZone* z = ptrMap->getRootZone(); z != nullptr; z = z->getNextZone())
        slots.push_back(z->getSample());
    for (int nSlot : slots)
        if (validSample(nSlot))
            clearSample(nSlot);
    deleteKeyMap(nKeyMap);
}

void CZorvAudioPluginSampleManager::clearAllSamples()
{
    // Key maps remain, but each clearSample also deletes every zone playing that slot, whether the
    // slot is occupied or not.
    for (int i = 0; m_ptrPages != nullptr && i < m_nNumSamples; ++i)
        clearSample(i);
}

// ---------------------------------------------------------------------------
// Lookups

const PLAYBACKINFO* CZorvAudioPluginSampleManager::getSampleInfo(int nKeyMap, int nNote, int nVelocity) const
{
    // Returns the record for the zone covering the note and velocity, or null when the map is
    // absent, no zone covers them, or the zone's slot holds no wave.
    ZORV_ASSERT(nNote>=0 && nNote<128);
    ZORV_ASSERT(nVelocity>=0 && nVelocity<128);
    if (!validKeyMap(nKeyMap) || m_ptrKeyMaps[nKeyMap] == nullptr)
        return nullptr;
    const CZorvAudioPluginKeyZone* z = m_ptrKeyMaps[nKeyMap]->getZonePtr(nNote, nVelocity);
    if (z == nullptr || !validSample(z->getSample()) || waveAt(z->getSample()) == nullptr)
        return nullptr;
    return infoAt(z->getSample());
}

PLAYBACKINFO* CZorvAudioPluginSampleManager::getSampleInfo(int nKeyMap, int nNote, int nVelocity)
{
    // Forwards to the const overload and returns the same record as writable.
    return const_cast<PLAYBACKINFO*>(
        static_cast<const CZorvAudioPluginSampleManager*>(this)->getSampleInfo(nKeyMap, nNote, nVelocity));
}

const PLAYBACKINFO* CZorvAudioPluginSampleManager::getSampleInfo(int nSampleID) const
{
    if (m_ptrPages == nullptr)
        return nullptr;
    ZORV_ASSERT(nSampleID>=0 && nSampleID<m_nNumSamples);
    // A record is reported only while its slot holds a wave.
    return waveAt(nSampleID) != nullptr ? infoAt(nSampleID) : nullptr;
}

PLAYBACKINFO* CZorvAudioPluginSampleManager::getSampleInfo(int nSampleID)
{
    return const_cast<PLAYBACKINFO*>(static_cast<const CZorvAudioPluginSampleManager*>(this)->getSampleInfo(nSampleID));
}

const CZorvWave* CZorvAudioPluginSampleManager::getWave(int nSampleID) const
{
    return validSample(nSampleID) ? waveAt(nSampleID) : nullptr;
}

void CZorvAudioPluginSampleManager::getSampleName(int nSampleID, char* strToBeFilled) const
{
    ZORV_ASSERT(strToBeFilled!=NULL);
    // The output is cleared first, so a manager without slots or an empty slot yields an empty
    // string. The buffer must hold kSampleNameSize bytes.
    strToBeFilled[0] = '\0';
    if (m_ptrPages == nullptr)
        return;
    ZORV_ASSERT(nSampleID>=0 && nSampleID<m_nNumSamples);
    if (nameAt(nSampleID) != nullptr)
        copyName(strToBeFilled, nameAt(nSampleID));
}

void CZorvAudioPluginSampleManager::setSampleName(int nSampleID, const char* strText)
{
    ZORV_ASSERT(strText!=NULL);
    if (m_ptrPages == nullptr)
        return;
    ZORV_ASSERT(nSampleID>=0 && nSampleID<m_nNumSamples);
    if (nameAt(nSampleID) != nullptr)
        copyName(nameAt(nSampleID), strText);
}

void CZorvAudioPluginSampleManager::trimSampleFileName(const char* strIn, char* strOut) const
{
    // Only truncates to the name limit; no path or extension is removed.
    copyName(strOut, strIn);
}

// ---------------------------------------------------------------------------
// Settings

PLAYBACKINFO* CZorvAudioPluginSampleManager::linkedRecord(const PLAYBACKINFO* ptrInfo) const
{
    // Null when the record is unlinked, the link is out of range, or the link names the record
    // itself.
    if (!ptrInfo->bStereoLinked || !validSample(ptrInfo->nStereoLinkedSampleID) ||
        ptrInfo->nStereoLinkedSampleID == ptrInfo->nSampleID)
        return nullptr;
    return infoAt(ptrInfo->nStereoLinkedSampleID);
}

template <typename F>
void CZorvAudioPluginSampleManager::applyToPair(int nSampleID, F apply)
{
    // apply receives (target, source): first the named record as both, then its partner with the
    // named record as the source, so a setter can compute on one half and copy to the other.
    // Setting either half of a pair reaches both.
    if (m_ptrPages == nullptr)
        return;
    ZORV_ASSERT(nSampleID>=0 && nSampleID<m_nNumSamples);
    PLAYBACKINFO* ptrInfo = infoAt(nSampleID);
    if (ptrInfo == nullptr)
        return;
    apply(*ptrInfo, *ptrInfo);
    if (PLAYBACKINFO* ptrLinked = linkedRecord(ptrInfo))
        apply(*ptrLinked, *ptrInfo);
}

void CZorvAudioPluginSampleManager::setRootNote(int nSampleID, int nRootNote)
{
    ZORV_ASSERT(nRootNote>=0 && nRootNote<128);
    applyToPair(nSampleID, [&](PLAYBACKINFO& r, const PLAYBACKINFO&) { r.nRootNote = nRootNote; });
}

void CZorvAudioPluginSampleManager::setFineTune(int nSampleID, int nOffsetCents)
{
    ZORV_ASSERT(nOffsetCents>=-100 && nOffsetCents<=100);
    applyToPair(nSampleID, [&](PLAYBACKINFO& r, const PLAYBACKINFO&) { r.nFineTune = nOffsetCents; });
}

void CZorvAudioPluginSampleManager::setPitchTracking(int nSampleID, bool bPitchTracking)
{
    applyToPair(nSampleID, [&](PLAYBACKINFO& r, const PLAYBACKINFO&) { r.bPitchTracking = bPitchTracking; });
}

void CZorvAudioPluginSampleManager::setPlayMode(int nSampleID, ePlayMode mode)
{
    applyToPair(nSampleID, [&](PLAYBACKINFO& r, const PLAYBACKINFO&) { r.playMode = mode; });
}

void CZorvAudioPluginSampleManager::setLoopType(int nSampleID, eLoopType type)
{
    applyToPair(nSampleID, [&](PLAYBACKINFO& r, const PLAYBACKINFO&) { r.loopType = type; });
}

void CZorvAudioPluginSampleManager::setVolume(int nSampleID, double fVolume)
{
    ZORV_ASSERT(fVolume>=0.0);
    applyToPair(nSampleID, [&](PLAYBACKINFO& r, const PLAYBACKINFO&) { r.fVolume = fVolume; });
}

void CZorvAudioPluginSampleManager::setPan(int nSampleID, double fPan)
{
    // Pan alone is applied only to the named record: the two halves keep separate pans, 0.0 and
    // 1.0 after a stereo load.
    ZORV_ASSERT(fPan>=0.0 && fPan<=1.0);
    if (m_ptrPages == nullptr)
        return;
    ZORV_ASSERT(nSampleID>=0 && nSampleID<m_nNumSamples);
    if (infoAt(nSampleID) != nullptr)
        infoAt(nSampleID)->fPan = fPan;
}

namespace
{
// The offset setters compute on the record named; its linked half (which has
// the same frames) then takes the values that changed: all four offsets, or
// the loop's two.
template <typename F>
auto offsetSetter(F compute, void (*copy)(PLAYBACKINFO&, const PLAYBACKINFO&))
{
    return [compute, copy](PLAYBACKINFO& r, const PLAYBACKINFO& source) {
        // Comparing addresses tells the named record from its partner. setStartOffset on a right
        // half computes there and then copies the four offsets to the left half.
        if (&r == &source)
            compute(r);
        else
            copy(r, source);
    };
}
}  // namespace

void CZorvAudioPluginSampleManager::setStartOffset(int nSampleID, unsigned long nStart)
{
    // The start is clamped to the last frame and pushes the end up when needed; the loop is then
    // clamped into the new range. Example: 1000 frames, end 400, loop 100..300, start 600: start
    // and end become 600, and the loop becomes 600..600.
    applyToPair(nSampleID, offsetSetter([nStart](PLAYBACKINFO& r) {
        uint32_t s = uint32_t(std::min<unsigned long>(nStart, lastFrame(r.dwNumSamples)));
        r.dwEndOffset = std::max(r.dwEndOffset, s);
        r.dwStartOffset = s;
        clampLoop(r);
    }, copyOffsets));
}

void CZorvAudioPluginSampleManager::setEndOffset(int nSampleID, unsigned long nEnd)
{
    // Mirrors setStartOffset: a new end below the start pulls the start down with it. Asking for
    // 2000 on 1000 frames gives end 999.
    applyToPair(nSampleID, offsetSetter([nEnd](PLAYBACKINFO& r) {
        uint32_t e = uint32_t(std::min<unsigned long>(nEnd, lastFrame(r.dwNumSamples)));
        r.dwStartOffset = std::min(r.dwStartOffset, e);
        r.dwEndOffset = e;
        clampLoop(r);
    }, copyOffsets));
}

void CZorvAudioPluginSampleManager::setLoopStart(int nSampleID, unsigned long nLoopStart)
{
    // The value is first clamped into start..end, and a loop start past the loop end pushes the
    // loop end up. Example: start 0, end 999, loop 100..200, request 5000: both loop ends become
    // 999. Only the loop is copied to the partner.
    applyToPair(nSampleID, offsetSetter([nLoopStart](PLAYBACKINFO& r) {
        uint32_t v = std::max<unsigned long>(r.dwStartOffset, std::min<unsigned long>(nLoopStart, r.dwEndOffset));
        r.dwLoopEnd = std::max(r.dwLoopEnd, v);
        r.dwLoopStart = v;
    }, copyLoop));
}

void CZorvAudioPluginSampleManager::setLoopEnd(int nSampleID, unsigned long nLoopEnd)
{
    // Mirrors setLoopStart: a loop end below the loop start pulls the loop start down with it.
    applyToPair(nSampleID, offsetSetter([nLoopEnd](PLAYBACKINFO& r) {
        uint32_t v = std::max<unsigned long>(r.dwStartOffset, std::min<unsigned long>(nLoopEnd, r.dwEndOffset));
        r.dwLoopStart = std::min(r.dwLoopStart, v);
        r.dwLoopEnd = v;
    }, copyLoop));
}

// Returns false when the flag is already set; a caller that got true must call releaseLock.
bool CZorvAudioPluginSampleManager::tryLock()
{
    if (m_bLocked)
        return false;
    m_bLocked = true;
    return true;
}

void CZorvAudioPluginSampleManager::releaseLock()
{
    // Releasing a lock that is not held trips the assert.
    ZORV_ASSERT(m_bLocked==true);
    m_bLocked = false;
}

// ---------------------------------------------------------------------------
// Key maps

CZorvAudioPluginKeyMap* CZorvAudioPluginSampleManager::createKeyMap(int nKeyMap) const
{
    // Null when that index already holds a map, so an existing map is never replaced, and also
    // null when the allocation fails.
    if (m_ptrKeyMaps == nullptr)
        return nullptr;
    ZORV_ASSERT(nKeyMap>=0 && nKeyMap<m_nNumKeyMaps);
    if (m_ptrKeyMaps[nKeyMap] != nullptr)
        return nullptr;
    m_ptrKeyMaps[nKeyMap] = new (std::nothrow) CZorvAudioPluginKeyMap(nKeyMap);
    return m_ptrKeyMaps[nKeyMap];
}

CZorvAudioPluginKeyMap* CZorvAudioPluginSampleManager::getPtrKeyMap(int nKeyMap) const
{
    return validKeyMap(nKeyMap) ? m_ptrKeyMaps[nKeyMap] : nullptr;
}

void CZorvAudioPluginSampleManager::deleteKeyMap(int nKeyMap) const
{
    // Out-of-range ids are ignored. The entry is nulled so that createKeyMap can fill the index
    // again.
    if (!validKeyMap(nKeyMap))
        return;
    delete m_ptrKeyMaps[nKeyMap];   // its destructor deletes the zones from the end backwards
    m_ptrKeyMaps[nKeyMap] = nullptr;
}

// ---------------------------------------------------------------------------
// Images: writers

int CZorvAudioPluginSampleManager::readLittleEndianWord(unsigned short& nValue, const unsigned char* p)
{
    // These helpers return the number of bytes handled, so a caller can advance a cursor by the
    // result, as in p += readLittleEndianWord(n, p).
    nValue = zorv::readLittleEndian16(p);
    return 2;
}

int CZorvAudioPluginSampleManager::readLittleEndianDoubleWord(uint32_t& nValue, const unsigned char* p)
{
    nValue = zorv::readLittleEndian32(p);
    return 4;
}

int CZorvAudioPluginSampleManager::readLittleEndianDouble(double& fValue, const unsigned char* p)
{
    fValue = zorv::readLittleEndianDouble(p);
    return 8;
}

int CZorvAudioPluginSampleManager::writeLittleEndianWord(unsigned short nValue, unsigned char* p)
{
    // The write helpers pass on the byte count returned by the zorv writers.
    return zorv::writeLittleEndian16(nValue, p);
}

int CZorvAudioPluginSampleManager::writeLittleEndianDoubleWord(uint32_t nValue, unsigned char* p)
{
    return zorv::writeLittleEndian32(nValue, p);
}

int CZorvAudioPluginSampleManager::writeLittleEndianDouble(double fValue, unsigned char* p)
{
    return zorv::writeLittleEndianDouble(fValue, p);
}

uint64_t CZorvAudioPluginSampleManager::getSizeBank() const
{
    // Must match filesaveBank byte for byte: two tags and two counts, 8 bytes per present map, 20
    // per zone, and one record per occupied slot. One map with 3 zones and one 1000-frame slot
    // gives 24 + 8 + 60 + kSampleRecordHeaderSize + 2000.
    uint64_t nSize = 2 * kTagSize + 8;
    for (int k = 0; m_ptrKeyMaps != nullptr && k < m_nNumKeyMaps; ++k)
        if (m_ptrKeyMaps[k] != nullptr)
            nSize += 8 + kZoneEntrySize * uint64_t(m_ptrKeyMaps[k]->getNumZones());
    for (int i = 0; m_ptrPages != nullptr && i < m_nNumSamples; ++i)
        if (waveAt(i) != nullptr)
            nSize += recordSize(infoAt(i)->dwNumSamples);
    return nSize;
}

// One sample record: the settings, the wave's own header and its samples.
// nStoredLink is what the image says of the other half (-1 for none).
void CZorvAudioPluginSampleManager::writeRecord(unsigned char* p, int nSlot, int nStoredId, int nStoredLink) const
{
    // Precondition: the slot is occupied, since both references are taken without a check.
    const PLAYBACKINFO& r = *infoAt(nSlot);
    const CZorvWave& w = *waveAt(nSlot);
    // The whole name field is zeroed, so the bytes after the terminator are fixed in the image.
    std::memset(p, 0, 256);
    copyName(reinterpret_cast<char*>(p), nameAt(nSlot));
    wrInt(p + kRecId, nStoredId);
    zorv::writeLittleEndian32(r.dwNumSamples, p + kRecFrames);
    // The flag comes from nStoredLink, so a record is marked linked in the image exactly when a
    // partner id is given.
    zorv::writeLittleEndian32(nStoredLink >= 0 ? 1 : 0, p + kRecLinked);
    wrInt(p + kRecLinkId, nStoredLink);
    zorv::writeLittleEndianDouble(r.fSampleRate, p + kRecRate);
    wrInt(p + kRecRoot, r.nRootNote);
    wrInt(p + kRecFine, r.nFineTune);
    zorv::writeLittleEndian32(r.bPitchTracking ? 1 : 0, p + kRecPitch);
    zorv::writeLittleEndian32(r.dwStartOffset, p + kRecStart);
    zorv::writeLittleEndian32(r.dwEndOffset, p + kRecEnd);
    wrInt(p + kRecLoopType, int32_t(r.loopType));
    wrInt(p + kRecPlayMode, int32_t(r.playMode));
    zorv::writeLittleEndian32(r.dwLoopStart, p + kRecLoopStart);
    zorv::writeLittleEndian32(r.dwLoopEnd, p + kRecLoopEnd);
    zorv::writeLittleEndianDouble(r.fVolume, p + kRecVolume);
    zorv::writeLittleEndianDouble(r.fPan, p + kRecPan);
    // The wave writes its own header and samples after the settings, and the assert ties their
    // length to recordSize.
    uint64_t nWritten = w.writeImage(p + kRecWave);
    ZORV_ASSERT(nWritten==kWaveImageHeaderSize+2*uint64_t(r.dwNumSamples));
    (void)nWritten;
}

int CZorvAudioPluginSampleManager::filesaveBank(unsigned char* ptrMemory, const unsigned char* ptrMagic) const
{
    ZORV_ASSERT(ptrMemory!=NULL);
    ZORV_ASSERT(ptrMagic!=NULL);
    // Layout: tag, map count, sample count, one (map index, zone count) pair per map, all zone
    // entries in map order, one record per occupied slot, tag. The buffer must hold getSizeBank()
    // bytes. Stored ids are slot numbers, so a recall puts each sample back in its own slot.
    uint64_t dwTarget = getSizeBank();
    unsigned char* p = ptrMemory;
    std::memcpy(p, ptrMagic, kTagSize);
    p += kTagSize;
    int nMaps = 0, nSamples = 0;
    for (int k = 0; m_ptrKeyMaps != nullptr && k < m_nNumKeyMaps; ++k)
        nMaps += m_ptrKeyMaps[k] != nullptr;
    for (int i = 0; m_ptrPages != nullptr && i < m_nNumSamples; ++i)
        nSamples += waveAt(i) != nullptr;
    wrInt(p, nMaps);
    wrInt(p + 4, nSamples);
    p += 8;
    for (int k = 0; m_ptrKeyMaps != nullptr && k < m_nNumKeyMaps; ++k)
        if (m_ptrKeyMaps[k] != nullptr) {
            wrInt(p, k);
            wrInt(p + 4, m_ptrKeyMaps[k]->getNumZones());
            p += 8;
        }
    // Zones are written whatever slot they play; the bank holds every slot.
    for (int k = 0; m_ptrKeyMaps != nullptr && k < m_nNumKeyMaps; ++k)
        if (m_ptrKeyMaps[k] != nullptr)
            for (const CZorvAudioPluginKeyZone* z = m_ptrKeyMaps[k]->getRootZone(); z; z = z->getNextZone()) {
                writeZoneEntry(p, z->getSample(), *z);
                p += kZoneEntrySize;
            }
    for (int i = 0; m_ptrPages != nullptr && i < m_nNumSamples; ++i) {
        if (waveAt(i) == nullptr)
            continue;
        const PLAYBACKINFO* ptrLinked = linkedRecord(infoAt(i));
        // A half whose partner is gone is stored as mono.
        writeRecord(p, i, i, ptrLinked != nullptr ? infoAt(i)->nStereoLinkedSampleID : -1);
        p += recordSize(infoAt(i)->dwNumSamples);
    }
    std::memcpy(p, ptrMagic, kTagSize);
    p += kTagSize;
    uint64_t dwLength = uint64_t(p - ptrMemory);
    ZORV_ASSERT(dwLength==dwTarget);
    (void)dwTarget;
    return 0;
}

namespace
{
// The key-map image's sample table: every occupied slot a zone of the map
// plays, in ascending order, each followed by its linked half. Every slot is
// listed once, so a pair whose halves both have zones is stored once and reads
// back as one pair.
std::vector<int> sampleTable(const CZorvAudioPluginSampleManager& m, const CZorvAudioPluginKeyMap& map)
{
    // A zone marks its slot only while the slot holds a wave; the range test comes before the
    // vector is indexed.
    std::vector<bool> played(size_t(m.m_nNumSamples), false);
    for (const CZorvAudioPluginKeyZone* z = map.getRootZone(); z; z = z->getNextZone())
        if (z->getSample() < m.m_nNumSamples && m.getWave(z->getSample()) != nullptr)
            played[size_t(z->getSample())] = true;
    std::vector<int> table;
    std::vector<bool> listed(size_t(m.m_nNumSamples), false);
    // Example: zones play slots 5 and 2, and slot 2 is linked to 7. The table is 2, 7, 5, so those
    // slots are stored at positions 0, 1 and 2.
    for (int s = 0; s < m.m_nNumSamples; ++s) {
        if (!played[size_t(s)] || listed[size_t(s)])
            continue;
        table.push_back(s);
        listed[size_t(s)] = true;
        const PLAYBACKINFO* r = m.getSampleInfo(s);
        int l = r->nStereoLinkedSampleID;
        if (r->bStereoLinked && l >= 0 && l < m.m_nNumSamples && l != s && m.getWave(l) != nullptr &&
            !listed[size_t(l)]) {
            table.push_back(l);
            listed[size_t(l)] = true;
        }
    }
    return table;
}

int tablePosition(const std::vector<int>& table, int nSlot)
{
    // Linear search; -1 when the slot is not in the table, which is how zones whose slot is empty
    // are recognized.
    auto it = std::find(table.begin(), table.end(), nSlot);
    return it == table.end() ? -1 : int(it - table.begin());
}
}  // namespace

uint64_t CZorvAudioPluginSampleManager::getSizeKeyMap(int nKeyMapID) const
{
    // A manager without key maps reports the size of an empty image, 24 bytes.
    if (m_ptrKeyMaps == nullptr)
        return 2 * kTagSize + 8;
    ZORV_ASSERT(nKeyMapID>=0 && nKeyMapID<m_nNumKeyMaps);
    const CZorvAudioPluginKeyMap* ptrMap = m_ptrKeyMaps[nKeyMapID];
    uint64_t nSize = 2 * kTagSize + 8;
    if (ptrMap == nullptr)
        return nSize;
    // Mirrors filesaveKeyMap: zones whose slot is not in the table are not counted, while a linked
    // half without zones of its own still counts as a record.
    std::vector<int> table = sampleTable(*this, *ptrMap);
    for (const CZorvAudioPluginKeyZone* z = ptrMap->getRootZone(); z; z = z->getNextZone())
        if (tablePosition(table, z->getSample()) >= 0)
            nSize += kZoneEntrySize;
    for (int s : table)
        nSize += recordSize(infoAt(s)->dwNumSamples);
    return nSize;
}

int CZorvAudioPluginSampleManager::filesaveKeyMap(int nSourceKeyMap, unsigned char* ptrMemory,
                                                  const unsigned char* ptrMagic) const
{
    ZORV_ASSERT(ptrMemory!=NULL);
    ZORV_ASSERT(ptrMagic!=NULL);
    if (m_ptrKeyMaps == nullptr)
        return 1;
    ZORV_ASSERT(nSourceKeyMap>=0 && nSourceKeyMap<m_nNumKeyMaps);
    // Layout: tag, zone count, table size, zone entries whose sample field is a table position,
    // one record per table entry, tag. Positions replace slot numbers so that the image can be
    // read back into any free run of slots.
    uint64_t dwTarget = getSizeKeyMap(nSourceKeyMap);
    unsigned char* p = ptrMemory;
    std::memcpy(p, ptrMagic, kTagSize);
    p += kTagSize;
    const CZorvAudioPluginKeyMap* ptrMap = m_ptrKeyMaps[nSourceKeyMap];
    // An absent map writes an empty 24-byte image, matching getSizeKeyMap.
    if (ptrMap == nullptr) {
        wrInt(p, 0);
        wrInt(p + 4, 0);
        std::memcpy(p + 8, ptrMagic, kTagSize);
        return 0;
    }
    std::vector<int> table = sampleTable(*this, *ptrMap);
    int nZones = 0;
    for (const CZorvAudioPluginKeyZone* z = ptrMap->getRootZone(); z; z = z->getNextZone())
        nZones += tablePosition(table, z->getSample()) >= 0;
    wrInt(p, nZones);
    wrInt(p + 4, int32_t(table.size()));
    p += 8;
    for (const CZorvAudioPluginKeyZone* z = ptrMap->getRootZone(); z; z = z->getNextZone()) {
        int nPos = tablePosition(table, z->getSample());
        if (nPos < 0)
            continue;   // zones that play an empty slot are not stored
        writeZoneEntry(p, nPos, *z);
        p += kZoneEntrySize;
    }
    for (size_t t = 0; t < table.size(); ++t) {
        int s = table[t];
        const PLAYBACKINFO* ptrLinked = linkedRecord(infoAt(s));
        // The stored link is a table position too, and it is -1 when the partner is not in the
        // table, which stores the half as mono.
        int nLink = ptrLinked != nullptr ? tablePosition(table, infoAt(s)->nStereoLinkedSampleID) : -1;
        writeRecord(p, s, int(t), nLink);
        p += recordSize(infoAt(s)->dwNumSamples);
    }
    std::memcpy(p, ptrMagic, kTagSize);
    p += kTagSize;
    uint64_t dwLength = uint64_t(p - ptrMemory);
    ZORV_ASSERT(dwLength==dwTarget);
    (void)dwTarget;
    return 0;
}

// ---------------------------------------------------------------------------
// Images: readers

namespace
{
// Builds a slot's settings from a validated record. Stored values that the
// system never writes are brought into range instead of refusing the image,
// because older banks carry file values as they were loaded (a root note or a
// loop beyond the frames, for instance).
void readSettings(const unsigned char* r, PLAYBACKINFO& info)
{
    info.dwNumSamples = zorv::readLittleEndian32(r + kRecFrames);
    double fRate = zorv::readLittleEndianDouble(r + kRecRate);
    // A rate that is not finite or not positive falls back to 44100.
    info.fSampleRate = std::isfinite(fRate) && fRate > 0.0 ? fRate : 44100.0;
    int32_t nRoot = rdInt(r + kRecRoot);
    info.nRootNote = nRoot >= 0 && nRoot <= 127 ? nRoot : 60;
    info.nFineTune = std::clamp<int32_t>(rdInt(r + kRecFine), -100, 100);
    info.bPitchTracking = zorv::readLittleEndian32(r + kRecPitch) != 0;
    info.dwStartOffset = zorv::readLittleEndian32(r + kRecStart);
    info.dwEndOffset = zorv::readLittleEndian32(r + kRecEnd);
    int32_t nLoopType = rdInt(r + kRecLoopType);
    info.loopType = eLoopType(nLoopType >= 0 && nLoopType <= 3 ? nLoopType : 0);
    int32_t nPlayMode = rdInt(r + kRecPlayMode);
    // A play mode outside 0..4 falls back to 1, and a loop type outside 0..3 falls back to 0.
    info.playMode = ePlayMode(nPlayMode >= 0 && nPlayMode <= 4 ? nPlayMode : 1);
    info.dwLoopStart = zorv::readLittleEndian32(r + kRecLoopStart);
    info.dwLoopEnd = zorv::readLittleEndian32(r + kRecLoopEnd);
    double fVolume = zorv::readLittleEndianDouble(r + kRecVolume);
    // A NaN volume becomes 1.0, and any other volume is clamped to 0..1e6. A NaN pan becomes 0.5,
    // and any other pan is clamped to 0..1.
    info.fVolume = std::isnan(fVolume) ? 1.0 : std::max(0.0, std::min(fVolume, 1e6));
    double fPan = zorv::readLittleEndianDouble(r + kRecPan);
    info.fPan = std::isnan(fPan) ? 0.5 : std::clamp(fPan, 0.0, 1.0);
    // The offsets are clamped last, once the frame count is known.
    clampOffsets(info);
}

// The other half of record i, as the image's ids say, when the two name each
// other, are both flagged and have the same frames; else -1 (stored as mono).
template <typename Records, typename Find>
int mutualPartner(const Records& records, size_t i, Find find)
{
    // Example: records 0 and 1 have ids 4 and 9, record 0 links to 9 and record 1 to 4, and their
    // frame counts match. find(9) is 1 and find(4) is 0, so the two pair up. If record 1 linked
    // elsewhere, record 0 would read back as mono.
    if (!records[i].bLinked)
        return -1;
    int j = find(records[i].nLinkId);
    if (j < 0 || size_t(j) == i || !records[size_t(j)].bLinked || find(records[size_t(j)].nLinkId) != int(i) ||
        records[size_t(j)].nFrames != records[i].nFrames)
        return -1;
    return j;
}
}  // namespace

template <typename Find, typename SlotOf>
bool CZorvAudioPluginSampleManager::Image::readSlots(const unsigned char* p, const std::vector<Record>& records,
                                                     Find find, SlotOf slotOf, std::vector<Slot>& slots)
{
    // slots[i] belongs to records[i]. On failure, the partly built slots are left for the caller's
    // abandon to release.
    for (size_t i = 0; i < records.size(); ++i) {
        const unsigned char* r = p + records[i].nOffset;
        // The wave image starts at kRecWave, and its length comes from the record's validated
        // frame count.
        if (!slots[i].allocate() ||
            slots[i].ptrWave->load(r + kRecWave, kWaveImageHeaderSize + 2 * uint64_t(records[i].nFrames)) != kWaveOK)
            return false;
        // The name field need not hold a zero: copyName stops at 255 characters.
        copyName(slots[i].ptrName, reinterpret_cast<const char*>(r));
        readSettings(r, *slots[i].ptrInfo);
        int j = mutualPartner(records, i, find);
        slots[i].ptrInfo->bStereoLinked = j >= 0;
        // slotOf turns the partner's record index into the slot it will occupy: its stored id for
        // a bank, b + j for a key-map image.
        slots[i].ptrInfo->nStereoLinkedSampleID = j >= 0 ? slotOf(size_t(j)) : -1;
    }
    return true;
}

int CZorvAudioPluginSampleManager::filerecallBank(const unsigned char* p, const unsigned char* ptrMagic, uint64_t len)
{
    ZORV_ASSERT(ptrMagic!=NULL);
    // Validates the whole image, builds slots and maps aside and reserves pages before touching
    // the manager, then empties every slot and map and installs the image's content. Returns 0 on
    // success and 1 on any earlier failure.
    if (m_ptrPages == nullptr || p == nullptr)
        return 1;
    // --- validate everything first ---
    if (!taggedImage(p, len, ptrMagic))
        return 1;
    uint64_t M = zorv::readLittleEndian32(p + 8), S = zorv::readLittleEndian32(p + 12);
    // M counts key maps and S sample records; both are capped by the manager's sizes before any
    // allocation depends on them.
    if (M > uint64_t(m_nNumKeyMaps) || S > uint64_t(m_nNumSamples) || !inside(16, 8 * M, len))
        return 1;
    std::vector<int> mapIds;
    std::vector<uint64_t> zoneCounts;
    std::vector<bool> mapSeen(size_t(m_nNumKeyMaps), false);
    uint64_t Z = 0;
    for (uint64_t m = 0; m < M; ++m) {
        int32_t nIndex = rdInt(p + 16 + 8 * m);
        uint32_t nZones = zorv::readLittleEndian32(p + 20 + 8 * m);
        // Each map index must be in range and appear only once.
        if (nIndex < 0 || nIndex >= m_nNumKeyMaps || mapSeen[size_t(nIndex)])
            return 1;
        mapSeen[size_t(nIndex)] = true;
        mapIds.push_back(nIndex);
        zoneCounts.push_back(nZones);
        // Z sums at most m_nNumKeyMaps 32-bit counts; readZones then bounds the total by the image
        // length.
        Z += nZones;
    }
    std::vector<Image::Zone> zones;
    if (!Image::readZones(p, len, 16 + 8 * M, Z, zones))
        return 1;
    // In a bank, zone sample ids are slot numbers, so they must be below the slot count.
    for (const Image::Zone& z : zones)
        if (z.nSample >= m_nNumSamples)
            return 1;
    uint64_t nOffset = 16 + 8 * M + kZoneEntrySize * Z;
    std::vector<Image::Record> records;
    // The records must end exactly where the closing tag begins; a single extra or missing byte
    // rejects the image.
    if (!Image::readRecords(p, len, nOffset, S, records) || nOffset + kTagSize != len)
        return 1;
    std::vector<int> recordOfSlot(size_t(m_nNumSamples), -1);
    for (size_t i = 0; i < records.size(); ++i) {
        int32_t nSlot = records[i].nId;
        // A record's id is its target slot, and two records for the same slot reject the image.
        if (nSlot < 0 || nSlot >= m_nNumSamples || recordOfSlot[size_t(nSlot)] >= 0)
            return 1;
        recordOfSlot[size_t(nSlot)] = int(i);
    }
    // Maps a stored slot id to its record index; used both to resolve stereo links and to drop
    // zones whose slot the image lacks.
    auto findSlot = [&](int32_t nSlot) {
        return nSlot >= 0 && nSlot < m_nNumSamples ? recordOfSlot[size_t(nSlot)] : -1;
    };

    // A bank that carries no key maps and no samples leaves what is loaded in
    // place: banks saved with their patches only must not wipe the samples.
    if (M == 0 && S == 0)
        return 0;

    // --- build the new content away from the manager ---
    std::vector<Slot> slots(records.size());
    std::vector<CZorvAudioPluginKeyMap*> maps;
    auto abandon = [&]() {
        for (Slot& s : slots)
            s.release();
        for (CZorvAudioPluginKeyMap* ptrMap : maps)
            delete ptrMap;
        return 1;
    };
    if (!Image::readSlots(p, records, findSlot, [&](size_t j) { return int(records[j].nId); }, slots))
        return abandon();
    // nZone walks the flat zone list, and each map takes its own count of zones in the order the
    // maps were stored.
    size_t nZone = 0;
    for (size_t m = 0; m < mapIds.size(); ++m) {
        CZorvAudioPluginKeyMap* ptrMap = new (std::nothrow) CZorvAudioPluginKeyMap(mapIds[m]);
        if (ptrMap == nullptr)
            return abandon();
        maps.push_back(ptrMap);
        // Stored zones go through createZone, so they obey the no-overlap rule
        // again. A zone whose slot the image does not hold is dropped: kept, it
        // would start playing whatever sample is later loaded into that slot.
        for (uint64_t k = 0; k < zoneCounts[m]; ++k, ++nZone) {
            const Image::Zone& z = zones[nZone];
            if (findSlot(z.nSample) >= 0)
                ptrMap->createZone(z.nSample, z.nLowNote, z.nHighNote, z.nLowVel, z.nHighVel);
        }
    }

    // Every page is reserved before anything is replaced, so install finds each page present.
    for (const Image::Record& r : records)
        if (!reserveSlot(int(r.nId)))
            return abandon();

    // --- replace ---
    for (int i = 0; i < m_nNumSamples; ++i)
        emptySlot(i);
    // Every existing map is deleted, including maps the image does not mention.
    for (int k = 0; k < m_nNumKeyMaps; ++k)
        deleteKeyMap(k);
    // Each map goes to the index stored in the image, which was checked to be in range and unique.
    for (CZorvAudioPluginKeyMap* ptrMap : maps)
        m_ptrKeyMaps[ptrMap->getKeyMapID()] = ptrMap;
    for (size_t i = 0; i < records.size(); ++i)
        install(records[i].nId, slots[i]);
    return 0;
}

int CZorvAudioPluginSampleManager::filerecallKeyMap(int& nKeyMap, const unsigned char* p,
                                                    const unsigned char* ptrMagic, uint64_t len)
{
    ZORV_ASSERT(ptrMagic!=NULL);
    // Reads a key-map image into the first empty or zone-less key map and the first run of T
    // adjacent free slots, leaving all other content in place. On success nKeyMap is the map used;
    // on failure nothing changes.
    if (m_ptrPages == nullptr || p == nullptr)
        return 1;
    // --- validate everything first ---
    if (!taggedImage(p, len, ptrMagic))
        return 1;
    // Z is the zone count and T the table size; zone sample fields are table positions, so they
    // must be below T.
    uint64_t Z = zorv::readLittleEndian32(p + 8), T = zorv::readLittleEndian32(p + 12);
    if (T > uint64_t(m_nNumSamples))
        return 1;
    std::vector<Image::Zone> zones;
    if (!Image::readZones(p, len, 16, Z, zones))
        return 1;
    for (const Image::Zone& z : zones)
        if (uint64_t(z.nSample) >= T)
            return 1;
    uint64_t nOffset = 16 + kZoneEntrySize * Z;
    std::vector<Image::Record> records;
    if (!Image::readRecords(p, len, nOffset, T, records) || nOffset + kTagSize != len)
        return 1;
    if (T == 0)
        return 0;   // an absent key map: nothing to read, nKeyMap untouched

    int nTarget = -1;
    // A map with no zones counts as free and is replaced below.
    for (int k = 0; k < m_nNumKeyMaps && nTarget < 0; ++k)
        if (m_ptrKeyMaps[k] == nullptr || m_ptrKeyMaps[k]->getNumZones() == 0)
            nTarget = k;
    if (nTarget < 0)
        return 1;
    int b = -1;
    // Finds the first run of T adjacent empty slots. Example: T = 2, slots 0 and 3 occupied, 1 and
    // 2 free: the run reaches 2 at i = 2, so b = 2 + 1 - 2 = 1.
    for (int nRun = 0, i = 0; i < m_nNumSamples && b < 0; ++i) {
        nRun = waveAt(i) == nullptr ? nRun + 1 : 0;
        if (uint64_t(nRun) == T)
            b = i + 1 - int(T);
    }
    if (b < 0)
        return 1;

    // --- build the new content away from the manager ---
    auto findPos = [&](int32_t nPos) { return nPos >= 0 && uint64_t(nPos) < T ? int(nPos) : -1; };
    std::vector<Slot> slots(records.size());
    CZorvAudioPluginKeyMap* ptrMap = nullptr;
    auto abandon = [&]() {
        for (Slot& s : slots)
            s.release();
        delete ptrMap;
        return 1;
    };
    // Record j lands in slot b + j, so a link, which is stored as a position, becomes b plus the
    // partner's position.
    if (!Image::readSlots(p, records, findPos, [&](size_t j) { return b + int(j); }, slots))
        return abandon();
    ptrMap = new (std::nothrow) CZorvAudioPluginKeyMap(nTarget);
    if (ptrMap == nullptr)
        return abandon();
    // Zone positions are shifted by b to slot numbers, and createZone applies the same rules as in
    // a bank read.
    for (const Image::Zone& z : zones)
        ptrMap->createZone(b + z.nSample, z.nLowNote, z.nHighNote, z.nLowVel, z.nHighVel);

    for (size_t i = 0; i < records.size(); ++i)
        if (!reserveSlot(b + int(i)))
            return abandon();

    // --- add ---
    deleteKeyMap(nTarget);
    m_ptrKeyMaps[nTarget] = ptrMap;
    for (size_t i = 0; i < records.size(); ++i)
        install(b + int(i), slots[i]);
    nKeyMap = nTarget;
    return 0;
}
