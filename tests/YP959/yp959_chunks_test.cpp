// The bank (9776 bytes) and patch (596 bytes) chunks: golden layouts, round
// trips and the refusals that leave the whole state as it was.
#include "yp959_testutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace yp959;
using namespace yp959test;

namespace {

uint32_t u32(const std::vector<unsigned char>& c, size_t at)
{
    // Reads four bytes little-endian; the top byte is cast to uint32_t before its shift so that a
    // byte of 0x80 or more cannot land in the sign bit of int.
    return c[at] | (c[at + 1] << 8) | (c[at + 2] << 16) | ((uint32_t)c[at + 3] << 24);
}
// Little-endian 16-bit read, used for the controller map entries and the two flags.
uint16_t u16(const std::vector<unsigned char>& c, size_t at) { return (uint16_t)(c[at] | (c[at + 1] << 8)); }
// Copies the float's bit pattern so golden values compare exactly, with no float comparison in
// between.
uint32_t bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
// The at > size test comes first so that size - at cannot wrap below zero; when there is no room
// the test is marked failed and nothing is written.
void put32(std::vector<unsigned char>& c, size_t at, uint32_t v)
{
    // Also tells the optimiser the bytes are there: unchecked, GCC 12 warns
    // of a write past a copy whose size it cannot see.
    if (at > c.size() || c.size() - at < 4)
    {
        ADD_FAILURE() << "no room for 4 bytes at " << at << " in " << c.size();
        return;
    }
    for (int i = 0; i < 4; ++i)
        c[at + i] = (unsigned char)(v >> (8 * i));
}

// Returns a copy of the size bytes saveBank points to, so the vector can be compared and edited
// without touching the synth's own buffer.
std::vector<unsigned char> bank(Engine& e)
{
    uint32_t size = 0;
    const unsigned char* p = e.synth->saveBank(size);
    return std::vector<unsigned char>(p, p + size);
}
std::vector<unsigned char> patch(Engine& e)
{
    uint32_t size = 0;
    const unsigned char* p = e.synth->savePatch(size);
    return std::vector<unsigned char>(p, p + size);
}

// Everything a chunk can change, for before/after comparisons.
std::string state(Engine& e)
{
    // Builds one string from each program's name and ten values, then the controller map, the
    // current patch and the knob mode; to_string keeps six decimals, so changes smaller than that
    // would not show.
    std::string s;
    for (int k = 0; k < kNumPrograms; ++k)
    {
        auto* patch = e.synth->getPtrPatchMemory()->getPtrPatch(k);
        s += patch->getPtrName();
        for (int i = 0; i < kNumParameters; ++i)
            s += std::to_string(patch->getPtrParameter(i)->getFloatParameter()) + ",";
    }
    for (int n = 0; n < kControllerMapSize; ++n)
        s += std::to_string(e.synth->getControllerBinding(n));
    s += std::to_string(e.synth->getCurrentPatch()) + (e.host.bLinear ? "L" : "C");
    return s;
}

} // namespace

// Layout traced from the offsets checked: 8-byte tags at 0, 9492, 9756 and 9768; counts at 8, 12
// and 16; 32 names of 256 bytes from 20 to 8212; 32 x 10 floats from 8212 to 9492; 128 two-byte
// map entries from 9500 to 9756; flags at 9764 and 9766; the last tag ends at 9776.
TEST(YP959Chunks, FreshBankLayout)
{
    Engine e;
    e.host.bLinear = true;
    e.host.bTips = true;
    const std::vector<unsigned char> c = bank(e);
    ASSERT_EQ(c.size(), 9776u);
    for (size_t at : {0u, 9492u, 9756u, 9768u})
        EXPECT_EQ(std::string(c.begin() + at, c.begin() + at + 8), "Zv13100B") << at;
    EXPECT_EQ(u32(c, 8), 32u);
    EXPECT_EQ(u32(c, 12), 10u);
    EXPECT_EQ(u32(c, 16), 128u);
    for (int k = 0; k < 32; ++k)
    {
        const std::string name = "Dorvelin " + std::to_string(k + 1);
        EXPECT_EQ(std::string((const char*)&c[20 + 256 * k]), name);
        // Each name field is zero-filled from its terminator to the end of its 256 bytes.
        for (size_t b = 20 + 256 * k + name.size(); b < 20 + 256 * (k + 1u); ++b)
            ASSERT_EQ(c[b], 0) << k;
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(u32(c, 8212 + 4 * (10 * k + i)), bits(CZorvZub2Synth::defaultValue(i)));
    }
    EXPECT_EQ(u32(c, 8212 + 4 * 1), 0x3F000000u); // 0.5
    EXPECT_EQ(u32(c, 8212 + 4 * 7), 0x3E800000u); // 0.25
    for (int n = 0; n < 128; ++n)
    {
        // Controller 7 maps to parameter 9 and controllers 75 to 84 to parameters 0 to 9 (78 to
        // 3); every other entry is 0xFFFF, unbound.
        const int expected = n == 7 ? 9 : (n >= 75 && n <= 84 ? n - 75 : 0xFFFF);
        EXPECT_EQ(u16(c, 9500 + 2 * n), expected) << n;
    }
    // Both flags were set true above, so each is stored as 1.
    EXPECT_EQ(u16(c, 9764), 1);
    EXPECT_EQ(u16(c, 9766), 1);
}

// Same structure as the bank without a program count: counts at 8 and 12, one 256-byte name at 16,
// ten floats at 272, a tag at 312, the map at 320, flags at 584 and 586.
TEST(YP959Chunks, FreshPatchLayout)
{
    Engine e;
    e.host.bLinear = false;
    e.host.bTips = true;
    // Names count from one, so program 4 carries "Dorvelin 5".
    e.synth->setPatch(4);
    const std::vector<unsigned char> c = patch(e);
    ASSERT_EQ(c.size(), 596u);
    for (size_t at : {0u, 312u, 576u, 588u})
        EXPECT_EQ(std::string(c.begin() + at, c.begin() + at + 8), "Zv13100M") << at;
    EXPECT_EQ(u32(c, 8), 10u);
    EXPECT_EQ(u32(c, 12), 128u);
    EXPECT_EQ(std::string((const char*)&c[16]), "Dorvelin 5");
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(u32(c, 272 + 4 * i), bits(CZorvZub2Synth::defaultValue(i)));
    EXPECT_EQ(u16(c, 320 + 2 * 7), 9);
    EXPECT_EQ(u16(c, 320 + 2 * 75), 0);
    EXPECT_EQ(u16(c, 320 + 2 * 0), 0xFFFF);
    // bLinear was set false, so the knob-mode flag reads 0 while the tips flag reads 1.
    EXPECT_EQ(u16(c, 584), 0);
    EXPECT_EQ(u16(c, 586), 1);
}

TEST(YP959Chunks, BankRoundTripIntoAnotherEngine)
{
    Engine a;
    a.synth->getPtrPatchMemory()->getPtrPatch(3)->setPatchName("Acid line");
    a.synth->getPtrPatchMemory()->getPtrPatch(3)->getPtrParameter(kCutoff)->setFloatParameter(0.8f);
    a.synth->setControllerBinding(20, kResonance);
    a.host.bLinear = false;
    const std::vector<unsigned char> c = bank(a);
    Engine b;
    // Moving b to program 6 first shows that loading a bank leaves the current index where it was.
    b.synth->setPatch(6);
    EXPECT_EQ(b.synth->loadBank(c.data(), c.size()), 0);
    EXPECT_EQ(b.synth->getCurrentPatch(), 6) << "a bank carries no current patch";
    EXPECT_STREQ(b.synth->getPtrPatchMemory()->getPtrPatch(3)->getPtrName(), "Acid line");
    EXPECT_EQ(b.synth->getPtrPatchMemory()->getPtrPatch(3)->getPtrParameter(kCutoff)->getFloatParameter(), 0.8f);
    EXPECT_EQ(b.synth->getControllerBinding(20), kResonance);
    EXPECT_FALSE(b.host.bLinear) << "linear flag 0: circular knobs";
    EXPECT_TRUE(b.host.bTips);
    // Saving b gives back a's bytes exactly: names, values, map and flags alike.
    EXPECT_EQ(bank(b), c);
}

TEST(YP959Chunks, PatchIntoAnotherProgramKeepsTheCurrentIndex)
{
    Engine a;
    a.synth->setPatch(2);
    a.set(kResonance, 0.6f);
    a.synth->getPtrPatchMemory()->getPtrPatch(2)->setPatchName("Squelch");
    // Controller 79 is bound to parameter 4 by default (79 - 75); the unbinding has to travel in
    // the patch's map.
    a.synth->setControllerBinding(79, -1);
    const std::vector<unsigned char> c = patch(a);
    Engine b;
    b.synth->setPatch(9);
    // A patch loads into the receiving engine's current program, 9, not the program it was saved
    // from.
    EXPECT_EQ(b.synth->loadPatch(c.data(), c.size()), 0);
    EXPECT_EQ(b.synth->getCurrentPatch(), 9);
    EXPECT_STREQ(b.synth->getPtrPatchMemory()->getPtrPatch(9)->getPtrName(), "Squelch");
    EXPECT_EQ(b.param(kResonance)->getFloatParameter(), 0.6f);
    EXPECT_EQ(b.synth->getControllerBinding(79), -1);
    EXPECT_EQ(u16(patch(b), 320 + 2 * 79), 0xFFFF) << "unbound written again as 0xFFFF";
    // The host's last recorded patch is the current one, 9, after the load.
    EXPECT_EQ(b.host.patches.back(), 9);
}

TEST(YP959Chunks, RefusalsLeaveEverythingAsItWas)
{
    Engine src;
    src.synth->getPtrPatchMemory()->getPtrPatch(0)->setPatchName("Changed");
    src.host.bLinear = false;
    const std::vector<unsigned char> good = bank(src);
    const std::vector<unsigned char> goodPatch = patch(src);
    // One case per malformed image, with whether it goes to loadPatch or loadBank.
    struct Case
    {
        const char* what;
        std::vector<unsigned char> bytes;
        bool isPatch;
    };
    std::vector<Case> cases;
    cases.push_back({"one byte short", std::vector<unsigned char>(good.begin(), good.end() - 1), false});
    {
        auto c = good;
        c[0] = 'X';
        cases.push_back({"wrong first tag", c, false});
    }
    {
        auto c = good;
        c[9775] = 'X';
        cases.push_back({"wrong last tag", c, false});
    }
    {
        auto c = good;
        // Each count is changed on its own, so each mismatch alone must be enough for a refusal.
        put32(c, 8, 31);
        cases.push_back({"31 patches", c, false});
    }
    {
        auto c = good;
        put32(c, 12, 11);
        cases.push_back({"11 parameters", c, false});
    }
    {
        auto c = good;
        put32(c, 16, 127);
        cases.push_back({"127 map entries", c, false});
    }
    cases.push_back({"a patch offered as a bank", goodPatch, false});
    cases.push_back({"a bank offered as a patch", good, true});
    cases.push_back({"patch one byte short", std::vector<unsigned char>(goodPatch.begin(), goodPatch.end() - 1), true});
    {
        auto c = goodPatch;
        put32(c, 8, 9);
        cases.push_back({"patch with 9 parameters", c, true});
    }
    // Each case uses a fresh engine with a note sounding, so a refusal must keep the voice playing
    // as well as every stored value and the ready state.
    for (const Case& c : cases)
    {
        Engine e;
        e.noteOn(36);
        e.render(10);
        const std::string before = state(e);
        const int result = c.isPatch ? e.synth->loadPatch(c.bytes.data(), c.bytes.size())
                                     : e.synth->loadBank(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(result, 1) << c.what;
        EXPECT_EQ(state(e), before) << c.what;
        EXPECT_EQ(e.synth->queryState(), 1) << c.what;
        EXPECT_TRUE(e.synth->isVoiceActive()) << c.what << ": the note goes on";
    }
    Engine e;
    // A null pointer is refused even with the right size.
    EXPECT_EQ(e.synth->loadBank(nullptr, 9776), 1);
}

TEST(YP959Chunks, DamagedInnerTagsAndLargerImagesAreAccepted)
{
    Engine src;
    src.synth->getPtrPatchMemory()->getPtrPatch(1)->setPatchName("Inner");
    std::vector<unsigned char> c = bank(src);
    // The first and last tag bytes are refused in the case list above; these bytes inside the
    // inner tags still load.
    c[9492] = c[9756] = c[9768 - 1] = '?';
    Engine e;
    EXPECT_EQ(e.synth->loadBank(c.data(), c.size()), 0);
    EXPECT_STREQ(e.synth->getPtrPatchMemory()->getPtrPatch(1)->getPtrName(), "Inner");

    std::vector<unsigned char> larger = bank(src);
    // Eleven bytes after a full bank are accepted, so the size acts as a minimum.
    larger.insert(larger.end(), {'p', 'a', 'd', 'Z', 'v', '1', '3', '1', '0', '0', 'B'});
    Engine f;
    EXPECT_EQ(f.synth->loadBank(larger.data(), larger.size()), 0);
}

TEST(YP959Chunks, UnterminatedNamesAndOutsideValuesAreBounded)
{
    Engine src;
    std::vector<unsigned char> c = bank(src);
    std::memset(&c[20], 'A', 256); // no terminator in patch 0's field
    put32(c, 8212, 0x7FC00000u);   // NaN for patch 0's wave
    put32(c, 8212 + 4 * 9, bits(40.0f));
    Engine e;
    ASSERT_EQ(e.synth->loadBank(c.data(), c.size()), 0);
    // A 256-byte field with no terminator is cut to 255 characters.
    EXPECT_EQ(std::string(e.synth->getPtrPatchMemory()->getPtrPatch(0)->getPtrName()), std::string(255, 'A'));
    // The NaN in the wave slot loads as 0.0 and 40.0 for volume is clamped to 1.0.
    EXPECT_EQ(e.param(kWave)->getFloatParameter(), 0.0f);
    EXPECT_EQ(e.param(kVolume)->getFloatParameter(), 1.0f);
}

TEST(YP959Chunks, SavingLeavesTheSoundingNoteAlone)
{
    Engine e;
    e.noteOn(36);
    e.render(1000);
    // A second engine plays the same note with no saves, as the sample-for-sample reference.
    const std::vector<float> reference = [&] {
        Engine r;
        r.noteOn(36);
        r.render(1000);
        return r.render(2000);
    }();
    // Both saves happen mid-note; afterwards the voice must still be on and its next 2000 samples
    // equal the reference.
    bank(e);
    patch(e);
    EXPECT_TRUE(e.synth->isVoiceActive());
    EXPECT_EQ(e.render(2000), reference);
}
