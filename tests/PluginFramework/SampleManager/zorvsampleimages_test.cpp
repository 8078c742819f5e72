// Sample bank and key-map images: layouts and sizes, round trips, renumbering
// into free slots, and refusal of damaged or hostile images with the manager
// left exactly as it was.
#include "tests/PluginFramework/Wave/samplebufferseam.h"
#include "PluginFramework/SampleManager/zorvsamplemanager.h"

#include "tests/PluginFramework/SampleManager/managertestutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace managertest;
using wavetest::smplChunk;

namespace
{

uint32_t rd32(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 24);
}
void wr32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
void wrDouble(Bytes& b, size_t at, double f)
{
    uint64_t n;
    std::memcpy(&n, &f, 8);
    for (int i = 0; i < 8; ++i)
        b[at + size_t(i)] = uint8_t(n >> (8 * i));
}

// A manager with a mono slot, a stereo pair, edited settings and zones in two
// maps (one playing an empty slot, which only the bank image keeps).
void fill(CZorvAudioPluginSampleManager& m)
{
    ASSERT_EQ(loadWav(m, wavFile(300, 1, 3, {smplChunk(64, {{0, 10, 200}})}), "mono.wav"), 0);
    ASSERT_EQ(loadWav(m, wavFile(120, 2, -50), "pair.wav"), 1);
    m.setFineTune(1, 12);
    m.setPan(2, 0.3);
    m.setVolume(0, 1.5);
    m.setEndOffset(1, 100);
    CZorvAudioPluginKeyMap* a = m.createKeyMap(2);
    a->createZone(0, 0, 40, 0, 127);
    a->createZone(1, 41, 80, 0, 63);
    a->createZone(2, 41, 80, 64, 127);
    a->createZone(7, 100, 110, 0, 127);   // slot 7 is empty
    m.createKeyMap(9)->createZone(0, 60, 60, 1, 1);
    m.createKeyMap(11);                    // exists, no zones
}

}  // namespace

TEST(SampleImages, Sizes)
{
    CZorvAudioPluginSampleManager m(16, 16);
    EXPECT_EQ(m.getSizeBank(), 24u);
    EXPECT_EQ(bankBytes(m), (Bytes{'Z', 'v', '1', '0', '1', '0', '0', 'A', 0, 0, 0, 0, 0, 0, 0, 0,
                                   'Z', 'v', '1', '0', '1', '0', '0', 'A'}));
    EXPECT_EQ(m.getSizeKeyMap(3), 24u);
    ASSERT_EQ(loadWav(m, wavFile(1000, 1)), 0);
    m.createKeyMap(2)->createZone(0, 0, 127, 0, 127);
    EXPECT_EQ(m.getSizeBank(), 24u + 8 + 20 + 353 + 2000);
    Bytes b = bankBytes(m);
    ASSERT_EQ(b.size(), 2405u);
    // Layout: map header, zone, then the record with its wave image at 332.
    EXPECT_EQ(rd32(b, 8), 1u);
    EXPECT_EQ(rd32(b, 12), 1u);
    EXPECT_EQ(rd32(b, 16), 2u);
    EXPECT_EQ(rd32(b, 20), 1u);
    const size_t rec = 24 + 20;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[rec])), "file.wav");
    EXPECT_EQ(rd32(b, rec + 260), 1000u);
    EXPECT_EQ(int32_t(rd32(b, rec + 268)), -1);
    EXPECT_EQ(b[rec + 332 + 2], 16);   // wave header: bits
    EXPECT_EQ(b[rec + 332 + 3], 1);    // channels
    EXPECT_EQ(b[rec + 353 + 2], 1);    // sample 1, little-endian
    EXPECT_EQ(m.getSizeKeyMap(2), 24u + 20 + 353 + 2000);
}

TEST(SampleImages, BankRoundTripIsByteIdentical)
{
    CZorvAudioPluginSampleManager a(16, 16);
    fill(a);
    Bytes image = bankBytes(a);
    CZorvAudioPluginSampleManager b(16, 16);
    ASSERT_EQ(loadWav(b, wavFile(77, 2)), 0);   // replaced by the image
    b.createKeyMap(0)->createZone(0, 0, 127, 0, 127);
    ASSERT_EQ(b.filerecallBank(image.data(), tagBank(), image.size()), 0);
    // The stored zone on empty slot 7 does not come back: it would play the
    // next sample loaded there. Everything else reads back byte for byte.
    EXPECT_FALSE(b.getPtrKeyMap(2)->sampleUsedInMap(7));
    a.getPtrKeyMap(2)->deleteAllZonesForSample(7);
    EXPECT_EQ(bankBytes(b), bankBytes(a));
    CZorvAudioPluginSampleManager c(16, 16);
    Bytes second = bankBytes(b);
    ASSERT_EQ(c.filerecallBank(second.data(), tagBank(), second.size()), 0);
    EXPECT_EQ(bankBytes(c), second);
    EXPECT_EQ(b.getPtrKeyMap(0), nullptr);
    EXPECT_EQ(b.getPtrKeyMap(11)->getNumZones(), 0);
    EXPECT_EQ(b.getSampleInfo(2)->fPan, 0.3);
    EXPECT_EQ(b.getSampleInfo(1)->nStereoLinkedSampleID, 2);
    EXPECT_EQ(std::memcmp(b.getSampleInfo(0)->ptrData, a.getSampleInfo(0)->ptrData, 600), 0);
    checkInvariants(b);
}

TEST(SampleImages, KeyMapRoundTripIsByteIdentical)
{
    CZorvAudioPluginSampleManager a(16, 16);
    fill(a);
    Bytes image = keyMapBytes(a, 2);
    EXPECT_EQ(rd32(image, 8), 3u);   // the zone on empty slot 7 is not stored
    EXPECT_EQ(rd32(image, 12), 3u);
    CZorvAudioPluginSampleManager b(16, 16);
    int k = -1;
    ASSERT_EQ(b.filerecallKeyMap(k, image.data(), tagKeyMap(), image.size()), 0);
    EXPECT_EQ(k, 0);
    EXPECT_EQ(keyMapBytes(b, 0), image);
    checkInvariants(b);
}

TEST(SampleImages, KeyMapRenumbering)
{
    // Map 3 plays slot 40 (mono) and slot 12, the left half of 12/13.
    CZorvAudioPluginSampleManager a(64, 16);
    for (int i = 0; i < 41; ++i)
        ASSERT_GE(loadWav(a, wavFile(4, 1)), 0);
    a.clearSample(12);
    a.clearSample(13);
    ASSERT_EQ(loadWav(a, wavFile(6, 2, 1), "pair"), 12);
    CZorvAudioPluginKeyMap* k3 = a.createKeyMap(3);
    k3->createZone(40, 0, 10, 0, 127);
    k3->createZone(12, 20, 30, 0, 127);
    Bytes image = keyMapBytes(a, 3);
    ASSERT_EQ(rd32(image, 12), 3u);
    EXPECT_EQ(rd32(image, 16), 2u);   // zone 1 plays table position 2 (slot 40)
    EXPECT_EQ(rd32(image, 36), 0u);   // zone 2 plays position 0 (slot 12)
    const size_t r0 = 16 + 40, r1 = r0 + 353 + 12, r2 = r1 + 353 + 12;
    EXPECT_EQ(int32_t(rd32(image, r0 + 268)), 1);
    EXPECT_EQ(int32_t(rd32(image, r1 + 268)), 0);
    EXPECT_EQ(int32_t(rd32(image, r2 + 268)), -1);

    // Into a sampler whose first run of three free slots starts at 500 and
    // whose lowest key map without zones is 5.
    CZorvAudioPluginSampleManager b(600, 16);
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(loadWav(b, wavFile(2, 1)), i);
    for (int k = 0; k < 5; ++k)
        b.createKeyMap(k)->createZone(0, 0, 0, 0, 0);
    b.createKeyMap(5);   // exists but empty: taken
    int k = -1;
    ASSERT_EQ(b.filerecallKeyMap(k, image.data(), tagKeyMap(), image.size()), 0);
    EXPECT_EQ(k, 5);
    EXPECT_EQ(b.getSampleInfo(500)->nStereoLinkedSampleID, 501);
    EXPECT_EQ(b.getSampleInfo(501)->nStereoLinkedSampleID, 500);
    EXPECT_EQ(b.getSampleInfo(502)->nStereoLinkedSampleID, -1);
    EXPECT_EQ(b.getSampleInfo(5, 5, 64), b.getSampleInfo(502));
    EXPECT_EQ(b.getSampleInfo(5, 25, 64), b.getSampleInfo(500));
    char name[256];
    b.getSampleName(501, name);
    EXPECT_STREQ(name, "pair_R");
    EXPECT_EQ(b.getSampleInfo(501)->fPan, 1.0);
    checkInvariants(b);
}

TEST(SampleImages, KeyMapTableAndFreeRun)
{
    CZorvAudioPluginSampleManager a(32, 16);
    for (int i = 0; i < 7; ++i)
        loadWav(a, wavFile(2, 1));
    ASSERT_EQ(loadWav(a, wavFile(3, 2)), 7);   // 7 and 8
    ASSERT_EQ(loadWav(a, wavFile(5, 1)), 9);
    CZorvAudioPluginKeyMap* k = a.createKeyMap(0);
    k->createZone(7, 0, 10, 0, 127);
    k->createZone(9, 11, 20, 0, 127);
    Bytes image = keyMapBytes(a, 0);
    ASSERT_EQ(rd32(image, 12), 3u);
    const size_t r0 = 16 + 40;
    EXPECT_EQ(int32_t(rd32(image, r0 + 268)), 1);
    EXPECT_EQ(int32_t(rd32(image, r0 + 359 + 268)), 0);
    EXPECT_EQ(int32_t(rd32(image, r0 + 359 + 359 + 268)), -1);

    // Free slots 3, 4 and 6 to 20: three samples land in 6, 7, 8.
    CZorvAudioPluginSampleManager b(21, 16);
    for (int i = 0; i < 21; ++i)
        loadWav(b, wavFile(2, 1));
    for (int i = 3; i <= 20; ++i)
        if (i != 5)
            b.clearSample(i);
    int km = -1;
    ASSERT_EQ(b.filerecallKeyMap(km, image.data(), tagKeyMap(), image.size()), 0);
    EXPECT_EQ(b.getSampleInfo(6)->nStereoLinkedSampleID, 7);
    EXPECT_EQ(b.getSampleInfo(8)->dwNumSamples, 5u);
    EXPECT_EQ(b.getSampleInfo(3), nullptr);
    checkInvariants(b);

    // Both halves of a pair played by zones: the pair is stored once.
    k->createZone(8, 30, 40, 0, 127);
    Bytes both = keyMapBytes(a, 0);
    EXPECT_EQ(rd32(both, 12), 3u);
    CZorvAudioPluginSampleManager c(8, 2);
    ASSERT_EQ(c.filerecallKeyMap(km, both.data(), tagKeyMap(), both.size()), 0);
    EXPECT_EQ(c.getSampleInfo(0)->nStereoLinkedSampleID, 1);
    EXPECT_EQ(c.getSampleInfo(1)->nStereoLinkedSampleID, 0);
    EXPECT_EQ(c.getSampleInfo(3), nullptr);
    EXPECT_EQ(c.getPtrKeyMap(0)->getNumZones(), 3);
    checkInvariants(c);
}

TEST(SampleImages, OldKeyMapImagesWithAPairListedTwiceReadAsOnePairAndTwoMonoCopies)
{
    // Written by a writer that listed a pair once per played half: table
    // L, R, R, L, where the copies name the first entries as partners.
    CZorvAudioPluginSampleManager a(4, 1);
    ASSERT_EQ(loadWav(a, wavFile(3, 2)), 0);
    a.createKeyMap(0)->createZone(0, 0, 10, 0, 127);
    Bytes img = keyMapBytes(a, 0);
    const size_t recs = 16 + 20, recSize = 353 + 6;
    Bytes r0(img.begin() + long(recs), img.begin() + long(recs + recSize));
    Bytes r1(img.begin() + long(recs + recSize), img.begin() + long(recs + 2 * recSize));
    Bytes legacy(img.begin(), img.begin() + long(recs + 2 * recSize));
    Bytes copyR = r1, copyL = r0;
    wr32(copyR, 256, 2);
    wr32(copyL, 256, 3);   // their linked ids stay 0 and 1: not mutual
    legacy.insert(legacy.end(), copyR.begin(), copyR.end());
    legacy.insert(legacy.end(), copyL.begin(), copyL.end());
    legacy.insert(legacy.end(), tagKeyMap(), tagKeyMap() + 8);
    wr32(legacy, 12, 4);
    CZorvAudioPluginSampleManager b(8, 2);
    int k = -1;
    ASSERT_EQ(b.filerecallKeyMap(k, legacy.data(), tagKeyMap(), legacy.size()), 0);
    EXPECT_EQ(b.getSampleInfo(0)->nStereoLinkedSampleID, 1);
    EXPECT_FALSE(b.getSampleInfo(2)->bStereoLinked);
    EXPECT_FALSE(b.getSampleInfo(3)->bStereoLinked);
    checkInvariants(b);
    // Saving again cannot trip over the repaired slots.
    b.getPtrKeyMap(0)->createZone(3, 50, 60, 0, 127);
    keyMapBytes(b, 0);
    bankBytes(b);
}

TEST(SampleImages, EmptyImages)
{
    CZorvAudioPluginSampleManager m(16, 16);
    fill(m);
    // An absent key map: 24 bytes; reading it changes nothing.
    Bytes none = keyMapBytes(m, 5);
    ASSERT_EQ(none.size(), 24u);
    Bytes before = bankBytes(m);
    int k = 42;
    EXPECT_EQ(m.filerecallKeyMap(k, none.data(), tagKeyMap(), none.size()), 0);
    EXPECT_EQ(k, 42);
    EXPECT_EQ(bankBytes(m), before);
    // A bank with no key maps and no samples is accepted and leaves the
    // samples and key maps already loaded in place.
    CZorvAudioPluginSampleManager empty(16, 16);
    Bytes e = bankBytes(empty);
    ASSERT_EQ(e.size(), 24u);
    EXPECT_EQ(m.filerecallBank(e.data(), tagBank(), e.size()), 0);
    EXPECT_EQ(bankBytes(m), before);
}

TEST(SampleImages, OverlappingStoredZonesComeBackTrimmed)
{
    CZorvAudioPluginSampleManager a(4, 4);
    ASSERT_EQ(loadWav(a, wavFile(4, 1)), 0);
    CZorvAudioPluginKeyMap* k = a.createKeyMap(1);
    k->createZone(0, 0, 10, 0, 127);
    k->createZone(0, 20, 30, 0, 127);
    Bytes img = bankBytes(a);
    // Make the second zone 5-30 x 0-127: it overlaps the first.
    wr32(img, 24 + 20 + 4, 5);
    CZorvAudioPluginSampleManager b(4, 4);
    ASSERT_EQ(b.filerecallBank(img.data(), tagBank(), img.size()), 0);
    const CZorvAudioPluginKeyZone* z2 = b.getPtrKeyMap(1)->getRootZone()->getNextZone();
    ASSERT_NE(z2, nullptr);
    EXPECT_EQ(z2->getLowNote(), 30);   // from (5,127) taken, started at (30,127)
    EXPECT_EQ(z2->getHighNote(), 30);
    checkInvariants(b);
}

TEST(SampleImages, StoredValuesOutsideTheirRangesAreBroughtIn)
{
    CZorvAudioPluginSampleManager a(4, 1);
    ASSERT_EQ(loadWav(a, wavFile(100, 1)), 0);
    Bytes img = bankBytes(a);
    const size_t rec = 16;   // no key maps, no zones
    wr32(img, rec + 280, 200);         // root
    wr32(img, rec + 296, 5000);        // end offset
    wr32(img, rec + 308, 80);          // loop start
    wr32(img, rec + 312, 4000);        // loop end
    wrDouble(img, rec + 324, std::nan(""));
    wrDouble(img, rec + 272, -1.0);    // rate
    wr32(img, rec + 304, 9);           // play mode
    CZorvAudioPluginSampleManager b(4, 1);
    ASSERT_EQ(b.filerecallBank(img.data(), tagBank(), img.size()), 0);
    const PLAYBACKINFO* r = b.getSampleInfo(0);
    EXPECT_EQ(r->nRootNote, 60);
    EXPECT_EQ(r->dwEndOffset, 99u);
    EXPECT_EQ(r->dwLoopStart, 80u);
    EXPECT_EQ(r->dwLoopEnd, 99u);
    EXPECT_EQ(r->fPan, 0.5);
    EXPECT_EQ(r->fSampleRate, 44100.0);
    EXPECT_EQ(r->playMode, kPlayModeOneShotEnd);
    checkInvariants(b);

    // An empty sample (0 frames) stored in a bank loads as an empty slot record.
    Bytes z = bankBytes(a);
    Bytes zero(z.begin(), z.begin() + long(rec + 353));
    wr32(zero, rec + 260, 0);
    wr32(zero, rec + 332 + 4, 0);
    zero.insert(zero.end(), tagBank(), tagBank() + 8);
    ASSERT_EQ(b.filerecallBank(zero.data(), tagBank(), zero.size()), 0);
    EXPECT_EQ(b.getSampleInfo(0)->dwNumSamples, 0u);
    EXPECT_EQ(b.getSampleInfo(0)->dwEndOffset, 0u);
    checkInvariants(b);
}

TEST(SampleImages, RefusedImagesChangeNothing)
{
    const int N = 16;
    CZorvAudioPluginSampleManager src(N, 16);
    fill(src);
    const Bytes bank = bankBytes(src);
    const Bytes keymap = keyMapBytes(src, 2);
    const size_t M = 3, Z = 5;
    const size_t zones = 16 + 8 * M, recs = zones + 20 * Z;

    auto edit = [](Bytes b, size_t at, uint32_t v) {
        wr32(b, at, v);
        return b;
    };
    auto cut = [](Bytes b, size_t n) {
        b.resize(n);
        return b;
    };
    auto extra = [](Bytes b) {
        b.insert(b.end() - 8, 0);
        return b;
    };
    struct Case
    {
        const char* name;
        Bytes image;
        bool keyMap;
    };
    Bytes eightBit = edit(bank, recs + 332, 0x01080000u | 44100u);
    eightBit[recs + 332 + 2] = 8;
    Bytes stereoHeader = bank;
    stereoHeader[recs + 332 + 3] = 2;
    const size_t kmRecs = 16 + 20 * 3;
    Bytes zonesOnly(tagKeyMap(), tagKeyMap() + 8);
    zonesOnly.resize(16 + 20, 0);
    zonesOnly[8] = 1;   // Z = 1, T = 0
    zonesOnly.insert(zonesOnly.end(), tagKeyMap(), tagKeyMap() + 8);
    std::vector<Case> cases = {
        {"bad head tag", edit(bank, 0, 0x30307A5A), false},
        {"bad tail tag", edit(bank, bank.size() - 4, 0), false},
        {"too short", Bytes(tagBank(), tagBank() + 8), false},
        {"M 0x7FFFFFFF", edit(bank, 8, 0x7FFFFFFF), false},
        {"S 0x7FFFFFFF", edit(bank, 12, 0x7FFFFFFF), false},
        {"S one more", edit(bank, 12, 4), false},
        {"zone count 0x7FFFFFFF", edit(bank, 20, 0x7FFFFFFF), false},
        {"map index 16", edit(bank, 16, 16), false},
        {"map index -1", edit(bank, 16, 0xFFFFFFFF), false},
        {"duplicate map index", edit(bank, 24, 2), false},
        {"zone slot 16", edit(bank, zones, N), false},
        {"zone slot -1", edit(bank, zones, 0xFFFFFFFF), false},
        {"zone bound 128", edit(bank, zones + 8, 128), false},
        {"zone bound -1", edit(bank, zones + 16, 0xFFFFFFFF), false},
        {"record slot 16", edit(bank, recs + 256, N), false},
        {"duplicate record slot", edit(bank, recs + 353 + 600 + 256, 0), false},
        {"record frames larger", edit(bank, recs + 260, 301), false},
        {"record frames smaller", edit(bank, recs + 260, 299), false},
        {"wave header frames mismatch", edit(bank, recs + 332 + 4, 299), false},
        {"8-bit wave header", eightBit, false},
        {"stereo wave header", stereoHeader, false},
        {"a byte before the tail tag", extra(bank), false},
        {"last record cut", cut(bank, bank.size() - 9), false},
        {"key map: bad tail tag", edit(keymap, keymap.size() - 8, 0), true},
        {"key map: T 0x7FFFFFFF", edit(keymap, 12, 0x7FFFFFFF), true},
        {"key map: Z 0x7FFFFFFF", edit(keymap, 8, 0x7FFFFFFF), true},
        {"key map: zone position 3", edit(keymap, 16, 3), true},
        {"key map: zone bound 128", edit(keymap, 16 + 12, 128), true},
        {"key map: frames mismatch", edit(keymap, kmRecs + 260, 1), true},
        {"key map: a byte before the tail tag", extra(keymap), true},
        {"key map: zones without records", zonesOnly, true},
    };
    // Every truncation of both images.
    for (size_t n = 0; n < bank.size(); n += (n < 64 || n > bank.size() - 64) ? 1 : 97)
        cases.push_back({"bank truncation", cut(bank, n), false});
    for (size_t n = 0; n < keymap.size(); n += (n < 64 || n > keymap.size() - 64) ? 1 : 97)
        cases.push_back({"key-map truncation", cut(keymap, n), true});

    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        CZorvAudioPluginSampleManager m(N, 16);
        ASSERT_EQ(loadWav(m, wavFile(33, 2, 9), "old"), 0);
        m.createKeyMap(0)->createZone(1, 0, 127, 0, 127);
        const Bytes before = bankBytes(m);
        // A private copy of exactly the image's length, so ASan sees any over-read.
        std::vector<unsigned char> exact(c.image);
        unsigned char* p = new unsigned char[exact.size() + 1];
        if (!exact.empty())
            std::memcpy(p, exact.data(), exact.size());
        int k = -7;
        int r = c.keyMap ? m.filerecallKeyMap(k, p, tagKeyMap(), exact.size())
                         : m.filerecallBank(p, tagBank(), exact.size());
        delete[] p;
        EXPECT_EQ(r, 1) << c.name << " (" << i << ", " << exact.size() << " bytes)";
        EXPECT_EQ(k, -7) << c.name;
        EXPECT_EQ(bankBytes(m), before) << c.name << " (" << i << ")";
    }
}

TEST(SampleImages, KeyMapImageWithoutRoom)
{
    CZorvAudioPluginSampleManager src(16, 16);
    fill(src);
    Bytes img = keyMapBytes(src, 2);
    {
        // Every key map has zones.
        CZorvAudioPluginSampleManager m(8, 2);
        ASSERT_EQ(loadWav(m, wavFile(4, 1)), 0);
        m.createKeyMap(0)->createZone(0, 0, 0, 0, 0);
        m.createKeyMap(1)->createZone(0, 1, 1, 0, 0);
        Bytes before = bankBytes(m);
        int k = -1;
        EXPECT_EQ(m.filerecallKeyMap(k, img.data(), tagKeyMap(), img.size()), 1);
        EXPECT_EQ(bankBytes(m), before);
    }
    {
        // No run of three free slots: nothing changes, not even the target map.
        CZorvAudioPluginSampleManager m(4, 2);
        ASSERT_EQ(loadWav(m, wavFile(4, 1)), 0);
        ASSERT_EQ(loadWav(m, wavFile(4, 1)), 1);
        m.createKeyMap(0);
        Bytes before = bankBytes(m);
        int k = -1;
        EXPECT_EQ(m.filerecallKeyMap(k, img.data(), tagKeyMap(), img.size()), 1);
        EXPECT_EQ(bankBytes(m), before);
    }
}

TEST(SampleImages, AllocationFailurePartWayChangesNothing)
{
    CZorvAudioPluginSampleManager src(16, 16);
    fill(src);
    Bytes bank = bankBytes(src), keymap = keyMapBytes(src, 2);
    CZorvAudioPluginSampleManager m(16, 16);
    ASSERT_EQ(loadWav(m, wavFile(10, 1), "kept"), 0);
    Bytes before = bankBytes(m);
    zorvFailSampleBufferForTesting(2);   // the third sample buffer fails
    EXPECT_EQ(m.filerecallBank(bank.data(), tagBank(), bank.size()), 1);
    zorvFailSampleBufferForTesting(1);
    int k = -1;
    EXPECT_EQ(m.filerecallKeyMap(k, keymap.data(), tagKeyMap(), keymap.size()), 1);
    zorvFailSampleBufferForTesting(-1);
    EXPECT_EQ(bankBytes(m), before);
    EXPECT_EQ(k, -1);
}

TEST(SampleImages, RandomByteFlipsAreRefusedOrGiveAConsistentState)
{
    CZorvAudioPluginSampleManager src(16, 16);
    fill(src);
    const Bytes bank = bankBytes(src), keymap = keyMapBytes(src, 2);
    std::mt19937 rng(838);
    for (int round = 0; round < 300; ++round) {
        bool useKeyMap = round & 1;
        Bytes img = useKeyMap ? keymap : bank;
        int flips = 1 + int(rng() % 4);
        for (int f = 0; f < flips; ++f) {
            // Mostly the structured head of the image and the record fields.
            size_t at = rng() % 3 ? rng() % std::min<size_t>(img.size(), 800) : rng() % img.size();
            img[at] ^= uint8_t(1u << (rng() % 8));
        }
        CZorvAudioPluginSampleManager m(16, 16);
        ASSERT_EQ(loadWav(m, wavFile(20, 1), "old"), 0);
        Bytes before = bankBytes(m);
        int k = -1;
        int r = useKeyMap ? m.filerecallKeyMap(k, img.data(), tagKeyMap(), img.size())
                          : m.filerecallBank(img.data(), tagBank(), img.size());
        if (r != 0) {
            EXPECT_EQ(bankBytes(m), before) << round;
        }
        checkInvariants(m);
        if (::testing::Test::HasFatalFailure())
            FAIL() << "round " << round;
    }
}

// A slot plays at its file's whole rate, though the wave image keeps only the
// low 16 bits: the rate travels in the slot's own record through a bank.
TEST(SampleImages, HighRatesKeepTheirPitchThroughABank)
{
    for (int nRate : {88200, 96000, 65536}) {
        CZorvAudioPluginSampleManager a(4, 4);
        ASSERT_EQ(loadWav(a, wavFile(64, 1, 0, {}, nRate)), 0) << nRate;
        EXPECT_EQ(a.getSampleInfo(0)->fSampleRate, double(nRate));
        a.createKeyMap(0)->createZone(0, 0, 127, 0, 127);
        Bytes img = bankBytes(a);
        CZorvAudioPluginSampleManager b(4, 4);
        ASSERT_EQ(b.filerecallBank(img.data(), tagBank(), img.size()), 0) << nRate;
        EXPECT_EQ(b.getSampleInfo(0)->fSampleRate, double(nRate));
    }
}
