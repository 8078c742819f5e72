// Writes that move other values (Global's copies, the Solo rules), saved at
// once, before any block applied them: the kit reopened in a new instance
// holds every value, display and sound the instrument has after its next
// block.
#include "zf838_testutil.h"
#include "zf838kitblock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

using namespace zf838;
using namespace zf838test;

namespace {

// One parameter write that a case replays, in order, through setParameter: the parameter index and
// its normalized value.
struct Write
{
    int nIndex;
    float fValue;
};

// Index of setting k on pad p, with each pad's settings in a block of kParamsPerPad; for example,
// pad(3, kSolo) is 3 * kParamsPerPad + kSolo.
int pad(int p, int k)
{
    return p * kParamsPerPad + k;
}

// Sixteen pads of distinct steady tones, so that a Mute, a cutoff or a drive
// copied to the wrong pad is heard.
std::vector<unsigned char> toneKit(Instance& inst)
{
    // Each pad gets 8192 frames at 44100 Hz of a sine whose step grows with the pad (0.03 radians
    // a frame on pad 0, 0.18 on pad 15), at an amplitude of 9000 truncated to int.
    return generatedKit(
        inst.synth(), [](int) { return 8192; }, [](int) { return 44100; },
        [](int p, uint32_t i) { return (int)(9000.0 * std::sin(0.01 * (p + 3) * (double)i)); });
}

// Loads a kit as a host would: setChunk must return 0, the instance is switched on, and one
// 64-frame block is rendered so the loaded values are applied before anything is compared.
void open(Instance& inst, const std::vector<unsigned char>& kit)
{
    ASSERT_NE(inst.plugin, nullptr);
    ASSERT_EQ(0, inst.plugin->setChunk(const_cast<unsigned char*>(kit.data()), (VstInt32)kit.size(), false));
    inst.plugin->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
    inst.render(64);
}

// An empty vector means getChunk gave no size or no pointer; the bytes are copied out so that a
// later getChunk cannot change them.
std::vector<unsigned char> save(Instance& inst)
{
    void* data = nullptr;
    const VstInt32 n = inst.plugin->getChunk(&data, false);
    if (n <= 0 || data == nullptr)
        return {};
    return std::vector<unsigned char>((unsigned char*)data, (unsigned char*)data + n);
}

std::string display(Instance& inst, int nIndex)
{
    // Zeroed and one longer than the VST limit, so text the plug-in leaves unwritten reads as
    // empty.
    char text[kVstMaxParamStrLen + 1] = {};
    inst.plugin->getParameterDisplay(nIndex, text);
    return text;
}

// Every pad struck at once: 4096 frames of the six outputs.
std::vector<std::vector<float>> probe(Instance& inst)
{
    // One event list with a note-on at velocity 100 for every pad; 64 blocks of 64 frames make
    // 4096 frames for each of the six outputs.
    std::vector<VstMidiEvent> notes;
    for (int p = 0; p < kNumPads; ++p)
        notes.push_back(midiEvent(0x90, kFirstPadNote + p, 100));
    inst.midi(notes);
    std::vector<std::vector<float>> out(6);
    for (int b = 0; b < 64; ++b)
    {
        const auto block = inst.render(64);
        for (int k = 0; k < 6; ++k)
            out[k].insert(out[k].end(), block[k].begin(), block[k].end());
    }
    return out;
}

} // namespace

// Each case applies its before writes in a block, then makes its writes with no block between them
// and the save; the played instance then renders, so its state is the one the reopened instance
// must match in every value, every display and the probe's sound.
TEST(ZF838SaveRule, APairOfWritesSavedBeforeTheNextBlockReopensAsTheInstrumentPlaysAfterIt)
{
    // The selector value for pad 2; 4.5f / 15.0f below selects pad 4, as the pad(4, ...) write
    // after it shows.
    const float fPad2 = 2.5f / 15.0f;
    struct Case
    {
        const char* strName;
        std::vector<Write> before, writes;
    };
    const Case cases[] = {
        {"Solo then Mute on the soloed pad", {}, {{pad(3, kSolo), 1.0f}, {pad(3, kMute), 1.0f}}},
        {"Solo then Mute on another pad", {}, {{pad(3, kSolo), 1.0f}, {pad(6, kMute), 0.0f}}},
        {"Solo then Mute, another pad soloed before",
         {{pad(5, kSolo), 1.0f}},
         {{pad(3, kSolo), 1.0f}, {pad(5, kMute), 1.0f}}},
        {"Mute then Solo on the same pad", {}, {{pad(3, kMute), 1.0f}, {pad(3, kSolo), 1.0f}}},
        {"Mute on a soloed pad then Solo on another",
         {{pad(5, kSolo), 1.0f}},
         {{pad(5, kMute), 1.0f}, {pad(3, kSolo), 1.0f}}},
        {"Solo off then Mute, none left", {{pad(3, kSolo), 1.0f}}, {{pad(3, kSolo), 0.0f}, {pad(3, kMute), 1.0f}}},
        {"Global then the selected pad's value",
         {{kSelector, fPad2}},
         {{kGlobal, 1.0f}, {pad(2, kVCFCut), 0.25f}}},
        {"Global then another pad's value", {{kSelector, fPad2}}, {{kGlobal, 1.0f}, {pad(4, kDrive), 0.8f}}},
        {"the selected pad's value then Global",
         {{kSelector, fPad2}},
         {{pad(2, kVCFCut), 0.25f}, {kGlobal, 1.0f}}},
        {"another pad's value then Global", {{kSelector, fPad2}}, {{pad(4, kDrive), 0.8f}, {kGlobal, 1.0f}}},
        {"Global off then the selected pad's value",
         {{kSelector, fPad2}, {kGlobal, 1.0f}},
         {{kGlobal, 0.0f}, {pad(2, kVCFQ), 0.6f}}},
        {"a pad selected then its value under Global",
         {{kSelector, fPad2}, {kGlobal, 1.0f}},
         {{kSelector, 4.5f / 15.0f}, {pad(4, kVCFCut), 0.3f}}},
    };
    for (const Case& c : cases)
    {
        // Tags every failure inside this iteration with the case name.
        SCOPED_TRACE(c.strName);
        CMacScriptedServices services;
        Instance played(services);
        // The kit is built once from played's engine; reopened is given only the saved bytes,
        // never this kit.
        const std::vector<unsigned char> kit = toneKit(played);
        open(played, kit);
        for (const Write& w : c.before)
            played.plugin->setParameter(w.nIndex, w.fValue);
        // Applies the before writes so that only the case's own writes are pending when the save
        // is taken.
        played.render(64);
        for (const Write& w : c.writes)
            played.plugin->setParameter(w.nIndex, w.fValue);
        // Taken while the writes are still unapplied by any block.
        const std::vector<unsigned char> saved = save(played);
        ASSERT_FALSE(saved.empty());
        // Brings played to its state after the next block, which is what the saved kit must
        // reproduce.
        played.render(64);

        Instance reopened(services);
        open(reopened, saved);
        for (int i = 0; i < kNumParameters; ++i)
        {
            // The floats must match exactly, not merely to within rounding.
            EXPECT_EQ(played.plugin->getParameter(i), reopened.plugin->getParameter(i)) << "parameter " << i;
            EXPECT_EQ(display(played, i), display(reopened, i)) << "parameter " << i;
        }
        // The same voices from the same values: the same samples, to within
        // rounding (1e-6 of full scale).
        const auto heard = probe(played), again = probe(reopened);
        // Stops at the first frame that differs, so one mismatch does not flood the log.
        for (int k = 0; k < 6; ++k)
            for (size_t n = 0; n < heard[k].size(); ++n)
                ASSERT_NEAR(heard[k][n], again[k][n], 1e-6f) << "output " << k << ", frame " << n;
    }
}

// What a host reads of a write before the block applies it is what the
// write leaves of its own value under the rules: the text it shows after
// the block.
TEST(ZF838SaveRule, TheDisplaysOfAPairOfWritesReadAtOnceAreThoseAfterTheBlock)
{
    const struct
    {
        const char* strName;
        std::vector<Write> before, writes;
    } cases[] = {
        {"Mute on the soloed pad", {{pad(3, kSolo), 1.0f}}, {{pad(3, kMute), 1.0f}}},
        {"Mute on a soloed pad, another soloed", {{pad(3, kSolo), 1.0f}, {pad(5, kSolo), 1.0f}},
         {{pad(3, kMute), 1.0f}}},
        {"Mute then Solo", {}, {{pad(3, kMute), 1.0f}, {pad(3, kSolo), 1.0f}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.strName);
        CMacScriptedServices services;
        Instance inst(services);
        open(inst, toneKit(inst));
        for (const Write& w : c.before)
            inst.plugin->setParameter(w.nIndex, w.fValue);
        inst.render(64);
        for (const Write& w : c.writes)
            inst.plugin->setParameter(w.nIndex, w.fValue);
        // These texts are read before the next block applies the writes.
        std::vector<std::string> early;
        for (const Write& w : c.writes)
            early.push_back(display(inst, w.nIndex));
        inst.render(64);
        // Each early text must equal the text for the same parameter once the block has run.
        for (size_t n = 0; n < c.writes.size(); ++n)
            EXPECT_EQ(display(inst, c.writes[n].nIndex), early[n]) << "parameter " << c.writes[n].nIndex;
    }
}

namespace {

// The instrument with what the shell calls to publish a save's copy in reach.
class Published : public CZorvZF838
{
public:
    using CZorvZF838::CZorvZF838;
    using CZorvZF838::captureSavedChanges;
    using CZorvZF838::captureSavedState;
    using CZorvZF838::savedStateSize;
};

// Patches bytes into a vector the caller owns. That vector must outlive the writer and already be
// sized to savedStateSize, since write never grows it.
class BytesWriter final : public CZorvSavedStateWriter
{
public:
    explicit BytesWriter(std::vector<unsigned char>& bytes) : m_Bytes(bytes) {}
    void write(size_t nOffset, const void* ptrSource, size_t nBytes) override
    {
        // On failure this returns from write only, so the memcpy is skipped rather than running
        // out of range.
        ASSERT_LE(nOffset + nBytes, m_Bytes.size());
        std::memcpy(m_Bytes.data() + nOffset, ptrSource, nBytes);
    }

private:
    std::vector<unsigned char>& m_Bytes;
};

} // namespace

// A block's values written into the last copy at their own words make the
// copy a whole capture makes, whatever the write moved beside itself.
TEST(ZF838SaveRule, TheChangedWordsOfABlockMakeTheWholeCopy)
{
    const struct
    {
        const char* strName;
        std::vector<Write> writes;
    } cases[] = {
        {"a pad's value", {{pad(4, kVCFCut), 0.3f}}},
        {"Solo", {{pad(3, kSolo), 1.0f}}},
        {"Global on", {{pad(0, kDrive), 0.7f}, {kGlobal, 1.0f}}},
    };
    CMacScriptedServices services;
    CMacServicesScope scope(services);
    // Every parameter index from 0 to kNumParameters - 1, passed as the list of changed words.
    std::vector<int32_t> all;
    for (int i = 0; i < kNumParameters; ++i)
        all.push_back(i);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.strName);
        // A fresh instance for each case, so no case sees another case's writes.
        Published p(testHost);
        p.resume();
        std::vector<std::vector<float>> out(6, std::vector<float>(64));
        float* outs[6];
        for (int k = 0; k < 6; ++k)
            outs[k] = out[k].data();
        // Renders the first block with null inputs, so the state is settled before the stale copy
        // is captured.
        p.processReplacing(nullptr, outs, 64);
        std::vector<unsigned char> copy(p.savedStateSize()), whole(p.savedStateSize());
        // The copy holds the state before the writes; stale keeps it to prove the writes changed
        // something.
        p.captureSavedState(copy.data());
        const std::vector<unsigned char> stale = copy;
        for (const Write& w : c.writes)
            p.setParameter(w.nIndex, w.fValue);
        // This block applies the writes and whatever the rules move beside them.
        p.processReplacing(nullptr, outs, 64);
        BytesWriter writer(copy);
        // The engine mutex is held across both captures and released when the iteration ends.
        std::lock_guard<CZorvEngineLock> lock(p.getPtrSynth()->getMutex());
        // Writes the listed parameters' words into copy at their own offsets through the writer.
        ASSERT_TRUE(p.captureSavedChanges(writer, all.data(), (int)all.size()));
        p.captureSavedState(whole.data());
        EXPECT_TRUE(whole != stale) << "the writes changed nothing";
        // The patched copy must equal the whole capture byte for byte.
        EXPECT_TRUE(copy == whole);
    }
}
