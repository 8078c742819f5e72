// Sample slots: loading files into slots (stereo as linked halves), the
// settings rules, clearing with the zones that play a slot, and lookups.
#include "tests/common/scratchfolder.h"
#include "PluginFramework/SampleManager/zorvsamplemanager.h"

#include "macos/macfiles.h"
#include "tests/PluginFramework/SampleManager/managertestutil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

using namespace managertest;
using wavetest::smplChunk;

TEST(SampleManager, LoadingFilesIntoSlots)
{
    {
        // Mono 16-bit with a forward loop 100-999.
        CZorvAudioPluginSampleManager m(8, 4);
        // The third argument of wavFile sets the first sample value and each frame counts up from
        // it, as the ptrData checks show. loadWav returns the slot it filled, and an empty manager
        // fills slot 0 first.
        ASSERT_EQ(loadWav(m, wavFile(2000, 1, 0, {smplChunk(60, {{0, 100, 999}})}), "loop.wav"), 0);
        const PLAYBACKINFO* r = m.getSampleInfo(0);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->dwNumSamples, 2000u);
        EXPECT_EQ(r->dwStartOffset, 0u);
        // The end offset is the last frame's index, not the frame count: 2000 frames give 1999.
        EXPECT_EQ(r->dwEndOffset, 1999u);
        EXPECT_EQ(r->loopType, kLoopTypeForward);
        EXPECT_EQ(r->playMode, kPlayModeLoopCont);
        EXPECT_EQ(r->dwLoopStart, 100u);
        EXPECT_EQ(r->dwLoopEnd, 999u);
        EXPECT_EQ(r->fVolume, 1.0);
        EXPECT_EQ(r->fPan, 0.5);
        EXPECT_EQ(r->nFineTune, 0);
        EXPECT_TRUE(r->bPitchTracking);
        EXPECT_FALSE(r->bStereoLinked);
        EXPECT_EQ(r->nStereoLinkedSampleID, -1);
        EXPECT_EQ(r->nRootNote, 60);
        EXPECT_EQ(r->fSampleRate, 44100.0);
        EXPECT_EQ(r->ptrData[1999], 1999);
        // Index 2000 lies one past the last frame, so the buffer holds at least one extra element,
        // and that element must read as zero.
        EXPECT_EQ(r->ptrData[2000], 0);   // the slack after the last frame
        char name[256];
        m.getSampleName(0, name);
        EXPECT_STREQ(name, "loop.wav");
        // Without a loop: one-shot to the end.
        ASSERT_EQ(loadWav(m, wavFile(50, 1)), 1);
        EXPECT_EQ(m.getSampleInfo(1)->loopType, kLoopTypeNone);
        EXPECT_EQ(m.getSampleInfo(1)->playMode, kPlayModeOneShotEnd);
        checkInvariants(m);
    }
    {
        // Stereo: two linked halves, de-interleaved.
        CZorvAudioPluginSampleManager m(8, 4);
        // One stereo file fills two slots, left then right, and only the first id is returned.
        ASSERT_EQ(loadWav(m, wavFile(300, 2, 5), "pair.wav"), 0);
        const PLAYBACKINFO* l = m.getSampleInfo(0);
        const PLAYBACKINFO* r = m.getSampleInfo(1);
        ASSERT_TRUE(l && r);
        char name[256];
        m.getSampleName(0, name);
        EXPECT_STREQ(name, "pair.wav_L");
        m.getSampleName(1, name);
        EXPECT_STREQ(name, "pair.wav_R");
        EXPECT_EQ(l->fPan, 0.0);
        EXPECT_EQ(r->fPan, 1.0);
        EXPECT_EQ(l->nStereoLinkedSampleID, 1);
        EXPECT_EQ(r->nStereoLinkedSampleID, 0);
        EXPECT_TRUE(l->bStereoLinked && r->bStereoLinked);
        EXPECT_EQ(l->dwNumSamples, 300u);
        for (int k = 0; k < 300; ++k) {
            ASSERT_EQ(l->ptrData[k], 5 + k);
            // With a start value of 5, the left half reads 5+k and the right half reads 5+2k at
            // every frame, so the halves hold separate data and not one interleaved buffer.
            ASSERT_EQ(r->ptrData[k], 5 + 2 * k);
        }
        checkInvariants(m);
    }
    struct Refused
    {
        const char* name;
        Bytes file;
    } refused[] = {
        {"8-bit", wavetest::container("RIFF", "WAVE", {wavetest::fmtChunk(1, 44100, 8), {"data", Bytes(10, 1)}}, false)},
        {"3 channels", wavFile(10, 3)},
        {"0 frames", wavetest::container("RIFF", "WAVE", {wavetest::fmtChunk(1, 44100, 16), {"data", {}}}, false)},
        {"1 frame", wavFile(1, 1)},
        {"rate 0", wavFile(10, 1, 0, {}, 0)},
        {"not a file", Bytes(100, 0x55)},
    };
    for (const Refused& c : refused) {
        CZorvAudioPluginSampleManager m(8, 4);
        int id = 77;
        // A rejected file returns 1 and overwrites the id with -1, and it leaves slot 0 empty.
        EXPECT_EQ(m.load(id, c.file.data(), c.file.size(), "x", kAudioFileFormatWAV), 1) << c.name;
        EXPECT_EQ(id, -1) << c.name;
        EXPECT_EQ(m.getSampleInfo(0), nullptr) << c.name;
    }
}

TEST(SampleManager, SlotChoiceAndShortage)
{
    // The first constructor argument is the slot count and the second bounds the key-map indices
    // (see the check that map 16 is outside the table in a 16-map manager).
    CZorvAudioPluginSampleManager m(3, 1);
    ASSERT_EQ(loadWav(m, wavFile(10, 1)), 0);
    ASSERT_EQ(loadWav(m, wavFile(10, 1)), 1);
    ASSERT_EQ(loadWav(m, wavFile(10, 1)), 2);
    m.clearSample(1);
    // Clearing slot 1 leaves a gap, and the next load takes it before any later slot.
    EXPECT_EQ(loadWav(m, wavFile(10, 1)), 1);   // the gap is used
    // No free slot: 1, the id untouched.
    int id = 42;
    Bytes f = wavFile(10, 1);
    // When the slot table is full the id is left as the caller set it, unlike a refused file,
    // which sets it to -1.
    EXPECT_EQ(m.load(id, f.data(), f.size(), "x", kAudioFileFormatWAV), 1);
    EXPECT_EQ(id, 42);
    // A stereo file with one free slot: 1, -1, and the slot stays free.
    m.clearSample(2);
    Bytes st = wavFile(10, 2);
    // A stereo file needs two free slots, so one free slot is not enough. Nothing is half-loaded
    // and the id becomes -1.
    EXPECT_EQ(m.load(id, st.data(), st.size(), "x", kAudioFileFormatWAV), 1);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(m.getSampleInfo(2), nullptr);
    checkInvariants(m);
}

TEST(SampleManager, FileValuesAreBroughtIntoRange)
{
    CZorvAudioPluginSampleManager m(8, 1);
    // Root 200 is no MIDI note; a loop past the end is clamped.
    ASSERT_EQ(loadWav(m, wavFile(100, 1, 0, {smplChunk(200, {{0, 50, 5000}})})), 0);
    // A root of 200 is outside 0..127 and falls back to 60.
    EXPECT_EQ(m.getSampleInfo(0)->nRootNote, 60);
    EXPECT_EQ(m.getSampleInfo(0)->dwLoopStart, 50u);
    // A loop end of 5000 in a 100-frame file is clamped to the last frame, 99. The loop start of
    // 50 is kept and the sample still loops.
    EXPECT_EQ(m.getSampleInfo(0)->dwLoopEnd, 99u);
    EXPECT_EQ(m.getSampleInfo(0)->playMode, kPlayModeLoopCont);
    // A reversed loop (once a one-frame loop, a constant while held) is the
    // whole sample, played once.
    ASSERT_EQ(loadWav(m, wavFile(100, 1, 0, {smplChunk(61, {{0, 900, 10}})})), 1);
    // The smpl loop runs from 900 to 10, start after end, so the whole range 0..99 is used and the
    // loop is dropped.
    EXPECT_EQ(m.getSampleInfo(1)->dwLoopStart, 0u);
    EXPECT_EQ(m.getSampleInfo(1)->dwLoopEnd, 99u);
    EXPECT_EQ(m.getSampleInfo(1)->loopType, kLoopTypeNone);
    EXPECT_EQ(m.getSampleInfo(1)->playMode, kPlayModeOneShotEnd);
    checkInvariants(m);
}

TEST(SampleManager, LoadFromFileSpec)
{
    CZorvAudioPluginSampleManager m(4, 1);
    int id = 9;
    // A path that cannot be opened returns 1 and leaves the id at 9, the same as the no-free-slot
    // case.
    EXPECT_EQ(m.load(id, macFileSpecFromPath("/nonexistent/zorv/a.aif"), kAudioFileFormatAIFF), 1);
    EXPECT_EQ(id, 9);
    ScratchFolder scratch;
    std::string path = scratch.file("samplemanager_spec_test.aif");
    Bytes b = wavetest::aiff({wavetest::commChunk(1, 16, 16, 22050),
                              wavetest::ssndChunk(wavetest::be16Samples(wavetest::ramp(16)))});
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
    // The file holds 16 mono 16-bit big-endian frames at 22050 Hz. Loading from a file spec stores
    // the file's own name as the sample name.
    ASSERT_EQ(m.load(id, macFileSpecFromPath(path), kAudioFileFormatAIFF), 0);
    EXPECT_EQ(id, 0);
    char name[256];
    m.getSampleName(0, name);
    EXPECT_STREQ(name, "samplemanager_spec_test.aif");
    // WAV loads with a bad root fall back to 60, but this AIFF with no INST chunk reports root 0.
    EXPECT_EQ(m.getSampleInfo(0)->nRootNote, 0);   // an AIFF without INST
    EXPECT_EQ(m.getSampleInfo(0)->fSampleRate, 22050.0);
    std::remove(path.c_str());
}

// Each case starts from a fresh stereo file of 10000 frames looping 2000..3000, runs one or two
// setters, and checks all four offsets on both halves.
TEST(SampleManager, OffsetsAndLoopRules)
{
    using Op = std::function<void(CZorvAudioPluginSampleManager&)>;
    struct Case
    {
        const char* name;
        Op op;
        uint32_t start, end, loopStart, loopEnd;
    } cases[] = {
        {"end before the loop", [](auto& m) { m.setEndOffset(0, 1500); }, 0, 1500, 1500, 1500},
        {"start beyond the frames", [](auto& m) { m.setStartOffset(0, 20000); }, 9999, 9999, 9999, 9999},
        {"start inside the loop", [](auto& m) { m.setStartOffset(0, 2500); }, 2500, 9999, 2500, 3000},
        {"end beyond the frames", [](auto& m) { m.setEndOffset(0, 1u << 31); }, 0, 9999, 2000, 3000},
        {"loop start past the end",
         [](auto& m) {
             m.setEndOffset(0, 4000);
             m.setLoopStart(0, 5000);
         },
         0, 4000, 4000, 4000},
        {"loop end before the start",
         [](auto& m) {
             m.setStartOffset(0, 100);
             m.setLoopEnd(0, 10);
         },
         100, 9999, 100, 100},
        {"loop start drags the loop end", [](auto& m) { m.setLoopStart(0, 3500); }, 0, 9999, 3500, 3500},
        {"loop end drags the loop start", [](auto& m) { m.setLoopEnd(0, 1000); }, 0, 9999, 1000, 1000},
    };
    for (const Case& c : cases) {
        CZorvAudioPluginSampleManager m(4, 1);
        ASSERT_EQ(loadWav(m, wavFile(10000, 2, 0, {smplChunk(60, {{0, 2000, 3000}})})), 0);
        c.op(m);
        // Only half 0 was set, yet the checks also run on half 1, so offset setters on one half of
        // a pair must reach both halves.
        for (int half : {0, 1}) {
            const PLAYBACKINFO* r = m.getSampleInfo(half);
            EXPECT_EQ(r->dwStartOffset, c.start) << c.name;
            EXPECT_EQ(r->dwEndOffset, c.end) << c.name;
            EXPECT_EQ(r->dwLoopStart, c.loopStart) << c.name;
            EXPECT_EQ(r->dwLoopEnd, c.loopEnd) << c.name;
        }
    }
}

TEST(SampleManager, PairHalvesStayEqualExceptPanAndName)
{
    CZorvAudioPluginSampleManager m(4, 1);
    ASSERT_EQ(loadWav(m, wavFile(1000, 2), "p.wav"), 0);
    // The setters alternate between the halves, and each value is then read from the other half.
    // This shows that every setting except pan and name is written to both halves.
    m.setRootNote(1, 72);
    m.setFineTune(0, -37);
    m.setPitchTracking(1, false);
    m.setPlayMode(0, kPlayModeLoopCut);
    m.setLoopType(1, kLoopTypeBackward);
    m.setVolume(1, 0.25);
    m.setStartOffset(1, 10);
    m.setEndOffset(0, 900);
    m.setLoopStart(1, 20);
    m.setLoopEnd(0, 800);
    m.setPan(1, 0.75);
    m.setSampleName(0, "left only");
    const PLAYBACKINFO* l = m.getSampleInfo(0);
    const PLAYBACKINFO* r = m.getSampleInfo(1);
    EXPECT_EQ(l->nRootNote, 72);
    EXPECT_EQ(r->nFineTune, -37);
    EXPECT_FALSE(l->bPitchTracking);
    EXPECT_EQ(r->playMode, kPlayModeLoopCut);
    EXPECT_EQ(l->loopType, kLoopTypeBackward);
    EXPECT_EQ(l->fVolume, 0.25);
    for (const PLAYBACKINFO* x : {l, r}) {
        EXPECT_EQ(x->dwStartOffset, 10u);
        EXPECT_EQ(x->dwEndOffset, 900u);
        EXPECT_EQ(x->dwLoopStart, 20u);
        EXPECT_EQ(x->dwLoopEnd, 800u);
    }
    EXPECT_EQ(l->fPan, 0.0);
    // Pan stays per half: setting 0.75 on the right leaves the left at 0.0.
    EXPECT_EQ(r->fPan, 0.75);
    char name[256];
    m.getSampleName(1, name);
    // Renaming the left half left the right half's name as loaded.
    EXPECT_STREQ(name, "p.wav_R");
    // Names are cut to 255 characters.
    std::string longName(300, 'n');
    m.setSampleName(0, longName.c_str());
    m.getSampleName(0, name);
    // 255 characters plus the terminator fit the 256-byte buffer the test passes.
    EXPECT_EQ(std::strlen(name), 255u);
    // Setters on an empty slot do nothing.
    m.setRootNote(3, 10);
    m.setPan(3, 0.1);
    // Slot 3 was never filled, so the setters are ignored and the slot still reads as empty with
    // an empty name.
    EXPECT_EQ(m.getSampleInfo(3), nullptr);
    m.getSampleName(3, name);
    EXPECT_STREQ(name, "");
    checkInvariants(m);
}

TEST(SampleManager, ClearingRemovesTheZonesThatPlayedTheSlots)
{
    CZorvAudioPluginSampleManager m(8, 4);
    // This manager has 8 slots and map indices 0..3. Zones below name a slot, a note range and a
    // velocity range.
    ASSERT_EQ(loadWav(m, wavFile(100, 2)), 0);   // slots 0 (L) and 1 (R)
    ASSERT_EQ(loadWav(m, wavFile(100, 1)), 2);
    CZorvAudioPluginKeyMap* a = m.createKeyMap(0);
    CZorvAudioPluginKeyMap* b = m.createKeyMap(1);
    a->createZone(0, 0, 10, 0, 127);
    a->createZone(1, 11, 20, 0, 127);
    a->createZone(2, 21, 30, 0, 127);
    b->createZone(0, 0, 127, 0, 127);
    // createKeyMap on an index that already has a map returns null and keeps the existing map and
    // its zones.
    EXPECT_EQ(m.createKeyMap(0), nullptr);   // exists: left alone
    EXPECT_EQ(a->getNumZones(), 3);

    // Map a had zones for slots 0, 1 and 2, so only the slot-2 zone survives. Map b's only zone
    // was for slot 0.
    m.clearSample(1);   // the right half: both halves go, with every zone that played them
    EXPECT_EQ(m.getSampleInfo(0), nullptr);
    EXPECT_EQ(m.getSampleInfo(1), nullptr);
    EXPECT_EQ(a->getNumZones(), 1);
    EXPECT_EQ(b->getNumZones(), 0);
    // The lookup takes a map, a note and a velocity. Note 5 fell in the removed slot-0 zone of map
    // 0, so nothing matches now.
    EXPECT_EQ(m.getSampleInfo(0, 5, 64), nullptr);
    // A new sample reusing slot 0 is not played by any old zone.
    ASSERT_EQ(loadWav(m, wavFile(100, 1)), 0);
    // Slot 0 is filled again, but map 1's old whole-keyboard zone for slot 0 was deleted, so the
    // new sample is not reachable through it.
    EXPECT_EQ(m.getSampleInfo(1, 60, 64), nullptr);
    // Note 25 falls in map 0's surviving 21..30 zone, which plays slot 2.
    EXPECT_EQ(m.getSampleInfo(0, 25, 64), m.getSampleInfo(2));

    // Emptying a key map's samples also removes other maps' zones for them.
    b->createZone(2, 0, 127, 0, 127);
    // Clearing map 0's samples deletes map 0 itself and empties slot 2. It also strips map b's new
    // zone for slot 2.
    m.clearKeymapSamples(0);
    EXPECT_EQ(m.getPtrKeyMap(0), nullptr);
    EXPECT_EQ(m.getSampleInfo(2), nullptr);
    EXPECT_NE(m.getSampleInfo(0), nullptr);   // played by no zone of map 0
    EXPECT_EQ(b->getNumZones(), 0);
    m.clearKeymapSamples(3);   // missing: nothing happens

    // clearAllSamples empties every slot but keeps key map 1.
    m.clearAllSamples();
    EXPECT_EQ(m.getSampleInfo(0), nullptr);
    EXPECT_NE(m.getPtrKeyMap(1), nullptr);
    checkInvariants(m);
}

TEST(SampleManager, LookupByNoteAndVelocity)
{
    CZorvAudioPluginSampleManager m(8, 16);
    ASSERT_EQ(loadWav(m, wavFile(10, 1)), 0);
    ASSERT_EQ(loadWav(m, wavFile(10, 1)), 1);
    CZorvAudioPluginKeyMap* k = m.createKeyMap(5);
    k->createZone(0, 48, 60, 100, 127);
    k->createZone(1, 61, 70, 0, 127);
    // Note and velocity bounds are inclusive: 60/127 and 48/100 sit on the edges of the 48..60,
    // 100..127 zone, while velocity 99 misses.
    EXPECT_EQ(m.getSampleInfo(5, 60, 127), m.getSampleInfo(0));
    EXPECT_EQ(m.getSampleInfo(5, 48, 100), m.getSampleInfo(0));
    EXPECT_EQ(m.getSampleInfo(5, 48, 99), nullptr);
    EXPECT_EQ(m.getSampleInfo(4, 60, 127), nullptr);    // no such map
    EXPECT_EQ(m.getSampleInfo(16, 60, 127), nullptr);   // outside the table
    // A lookup inside an editor's traversal does not disturb it.
    std::vector<int> seen;
    // beginTraverse and getNextZone keep a cursor in the map. Each lookup runs mid-walk, and both
    // zones must still be visited in creation order.
    for (CZorvAudioPluginKeyZone* z = k->beginTraverse(); z; z = k->getNextZone()) {
        seen.push_back(z->getSample());
        EXPECT_NE(m.getSampleInfo(5, 65, 1), nullptr);
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1}));
}

TEST(SampleManager, ManagerWithoutSlotsDoesNothing)
{
    // A default-constructed manager has no slots and no key maps, so every call below must fail or
    // do nothing instead of touching memory.
    CZorvAudioPluginSampleManager m;
    int id = 3;
    Bytes f = wavFile(10, 1);
    EXPECT_EQ(m.load(id, f.data(), f.size(), "x", kAudioFileFormatWAV), 1);
    EXPECT_EQ(id, 3);
    EXPECT_EQ(m.getSampleInfo(0), nullptr);
    EXPECT_EQ(m.getPtrKeyMap(0), nullptr);
    EXPECT_EQ(m.createKeyMap(0), nullptr);
    m.clearSample(0);
    m.clearAllSamples();
    m.setRootNote(0, 1);
    // Even with no slots, the bank image has a fixed size of 24 bytes. Recalling that image
    // returns 1.
    EXPECT_EQ(m.getSizeBank(), 24u);
    Bytes img = bankBytes(m);
    EXPECT_EQ(m.filerecallBank(img.data(), tagBank(), img.size()), 1);
}

TEST(SampleManager, LockFlag)
{
    CZorvAudioPluginSampleManager m(1, 1);
    // tryLock succeeds only while the flag is clear. A second call fails until releaseLock clears
    // it.
    EXPECT_TRUE(m.tryLock());
    EXPECT_FALSE(m.tryLock());
    m.releaseLock();
    EXPECT_TRUE(m.tryLock());
}

TEST(SampleManagerDeathTest, PreconditionsStopTheProcess)
{
    // Each block breaks one assertion, and the quoted text must appear in the death message.
    // Releasing an unlocked manager, a root of 128, slot index 2 of a 2-slot manager, and note 128
    // each abort the process.
    EXPECT_DEATH(
        {
            CZorvAudioPluginSampleManager m(1, 1);
            m.releaseLock();
        },
        "m_bLocked==true");
    EXPECT_DEATH(
        {
            CZorvAudioPluginSampleManager m(2, 1);
            m.setRootNote(0, 128);
        },
        "nRootNote>=0 && nRootNote<128");
    EXPECT_DEATH(
        {
            CZorvAudioPluginSampleManager m(2, 1);
            m.clearSample(2);
        },
        "nSampleID>=0 && nSampleID<m_nNumSamples");
    EXPECT_DEATH(
        {
            CZorvAudioPluginSampleManager m(2, 1);
            m.getSampleInfo(0, 128, 0);
        },
        "nNote>=0 && nNote<128");
}
