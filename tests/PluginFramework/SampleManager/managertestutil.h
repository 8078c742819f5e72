// Helpers for sample-manager tests: filling slots from built files, the whole
// state as bytes, and the invariants every load and image read must keep.
#pragma once

#include "PluginFramework/SampleManager/zorvsamplemanager.h"
#include "tests/PluginFramework/Wave/wavebuilders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace managertest
{

using wavetest::Bytes;

inline const unsigned char* tagBank() { return reinterpret_cast<const unsigned char*>("Zv10100A"); }
inline const unsigned char* tagKeyMap() { return reinterpret_cast<const unsigned char*>("Zv10100R"); }

// A mono or stereo 16-bit WAV whose sample k of channel c is seed + k * (c + 1).
inline Bytes wavFile(uint32_t frames, int channels, int seed = 0, std::vector<wavetest::Chunk> extra = {},
                     int rate = 44100)
{
    // Samples are interleaved by frame, so 3 stereo frames with seed 0 give 0,0, 1,2, 2,4; values
    // past the int16_t range wrap.
    std::vector<int16_t> s(size_t(frames) * size_t(channels));
    for (uint32_t k = 0; k < frames; ++k)
        for (int c = 0; c < channels; ++c)
            s[size_t(k) * size_t(channels) + size_t(c)] = int16_t(seed + int(k) * (c + 1));
    // The fmt and data chunks always come first, and any extra chunks follow the data chunk.
    std::vector<wavetest::Chunk> chunks{wavetest::fmtChunk(channels, rate, 16), wavetest::data16(s)};
    for (auto& c : extra)
        chunks.push_back(c);
    return wavetest::container("RIFF", "WAVE", chunks, false);
}

inline int loadWav(CZorvAudioPluginSampleManager& m, const Bytes& file, const char* name = "file.wav")
{
    int id = -2;
    int r = m.load(id, file.data(), file.size(), name, kAudioFileFormatWAV);
    // A successful load returns the slot id and a failure code r returns -1000 - r, so r = 1 gives
    // -1001; callers can then spot failure with ASSERT_GE(..., 0).
    return r == 0 ? id : -1000 - r;
}

inline Bytes bankBytes(const CZorvAudioPluginSampleManager& m)
{
    // The buffer is exactly getSizeBank() bytes; an empty manager gives 24, its head and tail tags
    // around two zero counts.
    Bytes b(size_t(m.getSizeBank()));
    m.filesaveBank(b.data(), tagBank());
    return b;
}

inline Bytes keyMapBytes(const CZorvAudioPluginSampleManager& m, int k)
{
    Bytes b(size_t(m.getSizeKeyMap(k)));
    EXPECT_EQ(m.filesaveKeyMap(k, b.data(), tagKeyMap()), 0);
    return b;
}

// Its ASSERTs return only from this helper, so callers that must stop check HasFatalFailure
// afterwards.
inline void checkInvariants(const CZorvAudioPluginSampleManager& m)
{
    for (int i = 0; i < m.getNumSamples(); ++i) {
        const CZorvWave* w = m.getWave(i);
        const PLAYBACKINFO* r = m.getSampleInfo(i);
        // A slot's wave, playback record and name are either all present or all absent.
        ASSERT_EQ(w == nullptr, r == nullptr) << i;
        ASSERT_EQ(w == nullptr, m.getPtrSampleName(i) == nullptr) << i;
        if (r == nullptr)
            continue;
        ASSERT_EQ(r->nSampleID, i);
        ASSERT_EQ(r->ptrData, w->getPtr2Samples());
        ASSERT_EQ(r->dwNumSamples, w->queryState()->dwNumSamples);
        // Every slot holds one 16-bit channel, so a stereo file fills two slots linked to each
        // other.
        ASSERT_EQ(w->queryState()->byChannels, 1);
        ASSERT_EQ(w->queryState()->byBitsPerSample, 16);
        // For 300 frames the last index is 299; an empty sample gives 0, which forces every offset
        // to 0.
        uint32_t last = r->dwNumSamples ? r->dwNumSamples - 1 : 0;
        ASSERT_LE(r->dwStartOffset, r->dwLoopStart) << i;
        ASSERT_LE(r->dwLoopStart, r->dwLoopEnd) << i;
        ASSERT_LE(r->dwLoopEnd, r->dwEndOffset) << i;
        ASSERT_LE(r->dwEndOffset, last) << i;
        ASSERT_TRUE(r->nRootNote >= 0 && r->nRootNote <= 127);
        ASSERT_TRUE(r->fPan >= 0.0 && r->fPan <= 1.0);
        ASSERT_GE(r->fVolume, 0.0);
        ASSERT_GT(r->fSampleRate, 0.0);
        // A stereo link must point both ways, and both halves must have the same length.
        if (r->bStereoLinked) {
            const PLAYBACKINFO* o = m.getSampleInfo(r->nStereoLinkedSampleID);
            ASSERT_NE(o, nullptr) << i;
            ASSERT_TRUE(o->bStereoLinked);
            ASSERT_EQ(o->nStereoLinkedSampleID, i);
            ASSERT_EQ(o->dwNumSamples, r->dwNumSamples);
        } else {
            ASSERT_EQ(r->nStereoLinkedSampleID, -1) << i;
        }
    }
    for (int k = 0; k < m.getNumKeyMaps(); ++k) {
        const CZorvAudioPluginKeyMap* map = m.getPtrKeyMap(k);
        if (map == nullptr)
            continue;
        ASSERT_EQ(map->getKeyMapID(), k);
        int n = 0;
        // Only the root and next-zone chain is walked, which works on a const map, and its length
        // must match getNumZones.
        for (const CZorvAudioPluginKeyZone* z = map->getRootZone(); z; z = z->getNextZone(), ++n) {
            ASSERT_GE(z->getSample(), 0);
            ASSERT_LT(z->getSample(), m.getNumSamples());
            // Two zones clash when both their note ranges and their velocity ranges meet, so 0-10
            // and 10-20 at the same velocities share note 10.
            for (const CZorvAudioPluginKeyZone* o = z->getNextZone(); o; o = o->getNextZone())
                ASSERT_FALSE(z->getLowNote() <= o->getHighNote() && o->getLowNote() <= z->getHighNote() &&
                             z->getLowVel() <= o->getHighVel() && o->getLowVel() <= z->getHighVel());
        }
        ASSERT_EQ(n, map->getNumZones());
    }
}

}  // namespace managertest
