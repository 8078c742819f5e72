// The kit block as chunk and as file, and pad sample loading.
#include "tests/platform/macos/writefailureseam.h"
#include "zf838_testutil.h"

#include "PluginFramework/Wave/zorvwave2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace zf838;
using namespace zf838test;

namespace {

class KitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        inst = std::make_unique<Instance>(services);
        ASSERT_NE(inst->plugin, nullptr);
    }
    CZorvZF838synth& synth() { return inst->synth(); }

    // Copies the n bytes that getChunk points to (isPreset false) into a vector the test owns, so
    // it can compare, spoil or reload them.
    std::vector<unsigned char> chunk(Instance& i)
    {
        void* data = nullptr;
        VstInt32 n = i.plugin->getChunk(&data, false);
        const unsigned char* p = static_cast<const unsigned char*>(data);
        return std::vector<unsigned char>(p, p + n);
    }
    VstInt32 setChunk(Instance& i, std::vector<unsigned char> bytes)
    {
        // An empty vector passes a null pointer with size 0, so the "empty" case hands setChunk a
        // null pointer instead of whatever data() returns for an empty vector.
        return i.plugin->setChunk(bytes.empty() ? nullptr : bytes.data(), (VstInt32)bytes.size(), false);
    }

    // A full snapshot of what a refused load must leave alone.
    struct Snapshot
    {
        std::vector<float> values;
        std::vector<std::string> names;
        std::vector<const short*> data;
        // Wave pointers are compared, not sample contents, so equality means each pad still holds
        // the very same buffer.
        bool operator==(const Snapshot& o) const { return values == o.values && names == o.names && data == o.data; }
    };
    Snapshot snapshot(Instance& i)
    {
        Snapshot s;
        // Reads all 420 parameters, then the name and wave of each of the 16 pads, which covers
        // everything a refused load must leave alone.
        for (int k = 0; k < 420; ++k)
            s.values.push_back(i.plugin->getParameter(k));
        for (int p = 0; p < 16; ++p)
        {
            s.names.push_back(i.editor().getFilename(p));
            s.data.push_back(i.synth().getWave(p));
        }
        return s;
    }
    // The counts table holds one 4-byte count per pad, starting at kKitCountsOffset, written in
    // host byte order. Pad 3's count is at offset +12.
    void putCount(std::vector<unsigned char>& b, int pad, uint32_t n)
    {
        std::memcpy(&b[kKitCountsOffset + 4 * pad], &n, 4);
    }

    CMacScriptedServices services;
    TempDir dir;
    // Declared after services and dir, so it is destroyed before them.
    std::unique_ptr<Instance> inst;
};

// A repeating ramp in [-30000, 29999]: sample i is (i*37 mod 60000) - 30000. For example, i=1000
// gives 37000-30000 = 7000. Only multiples of 60000 map to -30000, and no sample is zero, so a
// loaded pad never renders silence.
std::vector<int> rampSamples(size_t n)
{
    std::vector<int> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = (int)((i * 37) % 60000) - 30000;
    return v;
}

} // namespace

// The empty kit is 6192 bytes: an 8-byte tag, 4-byte float parameters from offset 8, and the same
// tag again in the last 8 bytes, at 6184. Parameter 418 starts at 0.5. Reloading it shows " " and
// no wave on every pad.
TEST_F(KitTest, FreshChunkLayoutAndReload)
{
    auto b = chunk(*inst);
    ASSERT_EQ(b.size(), 6192u);
    EXPECT_EQ(std::memcmp(b.data(), "ZF838_01", 8), 0);
    EXPECT_EQ(std::memcmp(b.data() + 6184, "ZF838_01", 8), 0);
    float f;
    std::memcpy(&f, &b[8 + 4 * 418], 4);
    EXPECT_EQ(f, 0.5f);
    // Preset and bank chunks are the same block.
    void* data = nullptr;
    VstInt32 n = inst->plugin->getChunk(&data, true);
    ASSERT_EQ(n, 6192);
    EXPECT_EQ(std::memcmp(data, b.data(), 6192), 0);

    Instance second(services);
    EXPECT_EQ(setChunk(second, b), 0);
    for (int p = 0; p < 16; ++p)
    {
        EXPECT_STREQ(second.editor().getFilename(p), " ");
        EXPECT_EQ(second.synth().getWave(p), nullptr);
    }
}

// 1000 frames of 16-bit mono add 2000 data bytes, and pad 2's count sits 8 bytes into the counts
// table. The pad record holds a 256-byte name, then the rate (low byte first) at 256, bits at 258,
// channels at 259, the frame count at 260 and the root note at 264.
TEST_F(KitTest, OnePadLayout)
{
    std::string path = dir.file("t.wav", makeWav(rampSamples(1000), 1, 16, 22050));
    inst->loadPad(2, path, services);
    auto b = chunk(*inst);
    ASSERT_EQ(b.size(), 6192u + 2000u);
    uint32_t count;
    std::memcpy(&count, &b[kKitCountsOffset + 8], 4);
    EXPECT_EQ(count, 2000u);
    const size_t rec = kKitPadsOffset + 2 * kKitRecordFixed;
    EXPECT_STREQ((const char*)&b[rec], "t.wav");
    EXPECT_EQ(b[rec + 256] | (b[rec + 257] << 8), 22050);
    EXPECT_EQ(b[rec + 258], 16);
    EXPECT_EQ(b[rec + 259], 1);
    uint32_t frames;
    std::memcpy(&frames, &b[rec + 260], 4);
    EXPECT_EQ(frames, 1000u);
    EXPECT_EQ(b[rec + 264], 60); // WAV without smpl: root note 60
}

// Rates up to 65535 leave the 4-byte field at record offset 273 zero. Above that, the field
// carries the whole rate while offset 256 keeps rate & 0xFFFF. For example, 88200 stores 22664
// there, and 88200 at 273.
TEST_F(KitTest, RatesAbove65535TravelWholeAndOldFieldsStay)
{
    // The 16-bit rate field keeps the low bits it always held; the whole rate
    // takes the loop type field, which pads never use; the kit reads back
    // the whole rate and writes the same bytes again.
    const struct
    {
        uint32_t rate;
        uint32_t loopField;
    } cases[] = {{44100, 0}, {65535, 0}, {88200, 88200}, {96000, 96000}, {192000, 192000}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rate);
        inst->loadPad(2, dir.file("t.wav", makeWav(rampSamples(1000), 1, 16, c.rate)), services);
        ASSERT_STREQ(inst->editor().getFilename(2), "t.wav");
        auto b = chunk(*inst);
        const size_t rec = kKitPadsOffset + 2 * kKitRecordFixed;
        EXPECT_EQ(uint32_t(b[rec + 256] | (b[rec + 257] << 8)), c.rate & 0xFFFFu);
        uint32_t loopField;
        std::memcpy(&loopField, &b[rec + 256 + 17], 4);
        EXPECT_EQ(loopField, c.loopField);

        Instance second(services);
        ASSERT_EQ(setChunk(second, b), 0);
        ASSERT_NE(second.synth().getWave(2), nullptr);
        EXPECT_EQ(second.synth().getPtrSampleInfo()[2]->dwSampleRate, c.rate);
        // Reloading and saving again must reproduce every byte, including both rate fields.
        EXPECT_EQ(chunk(second), b);
    }
}

TEST_F(KitTest, RoundTripRendersTheSameAudio)
{
    inst->loadPad(0, dir.file("a.wav", makeWav(rampSamples(3000))), services);
    inst->loadPad(7, dir.file("b.wav", makeWav(rampSamples(5000), 1, 16, 32000)), services);
    // A name containing a percent sign must come back unchanged.
    inst->editor().setFilename(3, "100% snare");
    // Pad parameters use a stride of 26, so 7*26 addresses the eighth pad, the one that holds
    // b.wav.
    inst->plugin->setParameter(7 * 26 + kVCFCut, 0.4f);
    inst->plugin->setParameter(7 * 26 + kVCFQ, 0.3f);
    inst->plugin->setParameter(kDrive, 0.7f);
    inst->plugin->setParameter(kCrunch, 0.6f);
    inst->plugin->setParameter(7 * 26 + kOutput, 0.5f);
    auto b = chunk(*inst);

    Instance second(services);
    ASSERT_EQ(setChunk(second, b), 0);
    EXPECT_STREQ(second.editor().getFilename(3), "100% snare");
    EXPECT_EQ(chunk(second), b); // byte-identical

    for (Instance* i : {inst.get(), &second})
        i->midi({midiEvent(0x90, 36, 90, 3), midiEvent(0x90, 43, 110, 17)});
    auto x = inst->render(4096);
    auto y = second.render(4096);
    EXPECT_EQ(x, y);
    EXPECT_FALSE(allZero(x[0]));
    EXPECT_FALSE(allZero(x[3]));
}

TEST_F(KitTest, GlobalModeKitLoadsBackUnchanged)
{
    inst->plugin->setParameter(kGlobal, 1.0f);
    // A MIDI controller edits a pad that is not selected while Global is on.
    inst->midi({midiEvent(0xB4, 75 + kVCFCut, 20)});
    const float edited = inst->plugin->getParameter(4 * 26 + kVCFCut);
    auto b = chunk(*inst);
    Instance second(services);
    ASSERT_EQ(setChunk(second, b), 0);
    EXPECT_EQ(second.plugin->getParameter(4 * 26 + kVCFCut), edited);
    EXPECT_EQ(second.synth().getGlobalMode(), 1);
    EXPECT_EQ(chunk(second), b);
}

// The good kit carries 2000 data bytes for pad 0 (1000 frames) and 1400 for pad 3 (700 frames).
// Each case spoils a fresh copy, expects a refusal, and checks the snapshot is unchanged.
TEST_F(KitTest, RefusedBlocksChangeNothing)
{
    inst->loadPad(0, dir.file("a.wav", makeWav(rampSamples(1000))), services);
    inst->loadPad(3, dir.file("b.wav", makeWav(rampSamples(700))), services);
    inst->plugin->setParameter(kLevel, 0.3f);
    const auto good = chunk(*inst);
    inst->plugin->resume();

    struct Case { const char* what; std::function<void(std::vector<unsigned char>&)> spoil; };
    // Worked numbers for the count cases. "shifted" keeps the total at 1998+1402 = 3400 but splits
    // it wrongly. "past 2^32" makes 0xFFFFFFF0+0x20 wrap to 16 in 32 bits. The header cases edit
    // pad 0's rate, bits and channels bytes. "truncated with tag" removes 100 bytes but keeps the
    // closing tag at the end.
    const Case cases[] = {
        {"last byte", [](auto& b) { b.back() ^= 1; }},
        {"first tag", [](auto& b) { b[0] = 'X'; }},
        {"pad 3 count one too large", [this](auto& b) { putCount(b, 3, 1401); }},
        {"counts shifted between pads", [this](auto& b) { putCount(b, 0, 1998); putCount(b, 3, 1402); }},
        {"counts past 2^32", [this](auto& b) { putCount(b, 1, 0xFFFFFFF0u); putCount(b, 2, 0x20u); }},
        {"8-bit header", [](auto& b) { b[kKitPadsOffset + 256 + 2] = 8; }},
        {"stereo header", [](auto& b) { b[kKitPadsOffset + 256 + 3] = 2; }},
        {"rate 0", [](auto& b) { b[kKitPadsOffset + 256] = 0; b[kKitPadsOffset + 257] = 0; }},
        {"length 7", [](auto& b) { b.resize(7); }},
        {"length 6191", [](auto& b) { b.resize(6191); }},
        {"empty", [](auto& b) { b.clear(); }},
        {"truncated with tag", [](auto& b) { b.erase(b.end() - 108, b.end() - 8); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> b = good;
        c.spoil(b);
        const Snapshot before = snapshot(*inst);
        EXPECT_EQ(setChunk(*inst, b), kZorvRefused); // what QJ717 answers too
        EXPECT_TRUE(snapshot(*inst) == before);
    }
}

// Pad 0's name field gets 256 'n' bytes with no terminator, and the load keeps 255 of them. NaN
// falls back to the default of 1.0, 2.0 is clamped to 1.0, and -1.0 to 0.0.
TEST_F(KitTest, NamesAndValuesAreSanitised)
{
    auto b = chunk(*inst);
    for (size_t i = 0; i < 256; ++i)
        b.at(kKitPadsOffset + i) = 'n'; // a name field with no zero
    const float nan = std::nanf(""), two = 2.0f, minus = -1.0f;
    std::memcpy(&b[8 + 4 * kLevel], &nan, 4);
    std::memcpy(&b[8 + 4 * kPan], &two, 4);
    std::memcpy(&b[8 + 4 * kOutput], &minus, 4);
    ASSERT_EQ(setChunk(*inst, b), 0);
    EXPECT_EQ(std::strlen(inst->editor().getFilename(0)), 255u);
    EXPECT_EQ(inst->plugin->getParameter(kLevel), 1.0f); // the default
    EXPECT_EQ(inst->plugin->getParameter(kPan), 1.0f);
    EXPECT_EQ(inst->plugin->getParameter(kOutput), 0.0f);
}

TEST_F(KitTest, ExportAndImportFiles)
{
    inst->loadPad(1, dir.file("c.wav", makeWav(rampSamples(900))), services);
    const std::string target = dir.path() + "/drumkit.838";
    // The old file is 100000 bytes, longer than the export. The expected size of 6192 + 1800 (900
    // frames * 2) shows the export replaces the file rather than overwriting its start.
    dir.file("drumkit.838", std::vector<unsigned char>(100000, 7)); // a longer old file
    services.pushPath(target);
    synth().exportKit();
    auto file = readFile(target);
    EXPECT_EQ(file.size(), 6192u + 1800u);
    // After exporting, the engine holds no kit buffer.
    EXPECT_EQ(synth().getKitBuffer(), nullptr);

    Instance second(services);
    services.pushPath(target);
    second.synth().importKit();
    EXPECT_STREQ(second.editor().getFilename(1), "c.wav");
    EXPECT_EQ(chunk(second), file);

    // A wrong tag keeps the current kit whole.
    auto bad = file;
    bad[0] = 'Q';
    const std::string badPath = dir.file("bad.838", bad);
    const Snapshot before = snapshot(second);
    services.pushPath(badPath);
    second.synth().importKit();
    EXPECT_TRUE(snapshot(second) == before);

    // A failed write keeps the old file and alerts.
    services.clearCalls();
    // The seam makes the write fail. The earlier file must stay byte-identical, and a stop alert
    // with the exact title and text must be recorded.
    macSetWriteFailureForTesting(true);
    services.pushPath(target);
    second.synth().exportKit();
    macSetWriteFailureForTesting(false);
    EXPECT_EQ(readFile(target), file);
    bool alerted = false;
    for (auto& c : services.calls())
        alerted |= c.kind == MacServiceCall::kStopAlert && c.title == "File Error" &&
                   c.text == "ERROR: File could not be saved.";
    EXPECT_TRUE(alerted);
}

TEST(KitFilter, ShowsFoldersAndKitFiles)
{
    auto item = [](MacNavItemKind k, const char* p) { MacNavItem i; i.kind = k; i.path = p; return i; };
    // Folders pass, and so do files ending .838 in either letter case. A file with no extension or
    // another extension is rejected.
    EXPECT_TRUE(CZorvZF838synth::navFilterProc838(item(MacNavItemKind::kFolder, "/x/kits")));
    EXPECT_TRUE(CZorvZF838synth::navFilterProc838(item(MacNavItemKind::kFile, "/x/a.838")));
    EXPECT_TRUE(CZorvZF838synth::navFilterProc838(item(MacNavItemKind::kFile, "/x/A.838")));
    EXPECT_FALSE(CZorvZF838synth::navFilterProc838(item(MacNavItemKind::kFile, "/x/a")));
    EXPECT_FALSE(CZorvZF838synth::navFilterProc838(item(MacNavItemKind::kFile, "/x/a.717")));
}

TEST_F(KitTest, PadLoadResultWords)
{
    struct Case { const char* file; std::vector<unsigned char> bytes; const char* word; };
    std::vector<unsigned char> text = {'h', 'e', 'l', 'l', 'o'};
    // 100 frames of 24-bit mono: the 16-bit file's 300 data bytes, relabelled.
    std::vector<unsigned char> wide = makeWav(std::vector<int>(150, 0));
    // The byte rate is little-endian 0x0204CC = 132300, which is 44100 * 3. Offset 32 holds the
    // block align of 3 bytes, and offset 34 holds 24 bits.
    wide[28] = 0xCC; wide[29] = 0x04; wide[30] = 0x02; wide[31] = 0x00; // 132300 bytes a second
    wide[32] = 3;
    wide[34] = 24;
    const Case cases[] = {
        {"stereo.wav", makeWav(rampSamples(200), 2, 16), "Not Mono!"},
        {"eight.wav", makeWav(std::vector<int>(100, 128), 1, 8), "Not 16bit!"},
        {"wide.wav", wide, "Not 16bit!"},
        {"text.wav", text, "Bad File!"},
        {"zero.wav", makeWav({}, 1, 16), "Bad File!"},
        // 65536 Hz would read as 0 in the kit's 16-bit rate field.
        {"rate.wav", makeWav(rampSamples(100), 1, 16, 65536), "Bad Rate!"},
        {"damaged.wav", makeWav(rampSamples(100), 1, 16, 0xFFFFFFFFu), "Bad File!"},
        {"zerorate.wav", makeWav(rampSamples(100), 1, 16, 0), "Bad File!"},
        {"good.wav", makeWav(rampSamples(100)), "good.wav"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        // Load over a filled pad: a failure leaves it empty.
        inst->loadPad(4, dir.file("fill.wav", makeWav(rampSamples(50))), services);
        ASSERT_NE(synth().getWave(4), nullptr);
        // On failure, the pad's filename shows the result word instead of a name, and getWave must
        // be non-null only for good.wav.
        inst->loadPad(4, dir.file(c.file, c.bytes), services);
        EXPECT_STREQ(inst->editor().getFilename(4), c.word);
        EXPECT_EQ(synth().getWave(4) != nullptr, std::string(c.word) == "good.wav");
    }
    // A file that cannot be read.
    inst->loadPad(4, dir.path() + "/missing.wav", services);
    EXPECT_STREQ(inst->editor().getFilename(4), "Error!");
    EXPECT_EQ(synth().getWave(4), nullptr);
}

TEST_F(KitTest, CancelChangesNothingAndLoadSilences)
{
    // 30000 frames keep the voice sounding well past the 32 rendered samples.
    inst->loadPad(0, dir.file("a.wav", makeWav(rampSamples(30000))), services);
    inst->midi({midiEvent(0x90, 36, 100)});
    inst->render(32);
    ASSERT_FALSE(inst->synth().getList(kPadListBase).isEmpty());
    // With a cancel queued on the services, the editor's pad load must leave both the name and the
    // sounding voice as they were.
    services.pushCancel();
    inst->editor().loadPad(0);
    EXPECT_STREQ(inst->editor().getFilename(0), "a.wav");
    EXPECT_FALSE(inst->synth().getList(kPadListBase).isEmpty()); // still sounding
    // A successful load into another pad silences every voice.
    inst->loadPad(1, dir.file("b.wav", makeWav(rampSamples(100))), services);
    EXPECT_TRUE(inst->synth().getList(kPadListBase).isEmpty());
    // Clear empties the pad and shows " ".
    inst->editor().clearPad(1);
    EXPECT_EQ(synth().getWave(1), nullptr);
    EXPECT_STREQ(inst->editor().getFilename(1), " ");
}
