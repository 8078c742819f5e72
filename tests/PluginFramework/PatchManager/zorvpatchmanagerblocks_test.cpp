/*
 * Tests of the byte blocks the manager writes and reads: the whole bank, a single synth patch, and
 * the little-endian helpers. Offset constants describe the sampler's bank layout. Small helpers
 * read and write little-endian words and float bit patterns in a byte vector. snapshot turns
 * everything a read could change into one string for before-and-after comparison. recallBank and
 * recallSynthPatch hand the reader an exact-size heap copy of the bytes. The tests check the
 * layout byte by byte, round trips into a fresh manager, and normalisation of values read in. They
 * also check that every damaged block is refused with 1 and leaves the manager unchanged.
 */
#include "tests/PluginFramework/PatchManager/zorvpatchmanagershape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// 19764 = 44-byte head + 16 × 256 multi names + 16 × 145 × 4 multi values + 16 × 256 synth names +
// 16 × 35 × 4 synth values + 8-byte end tag.
const int kBankSize = 19764;
// 416 = 8-byte tag + 4-byte count + 256-byte name + 35 × 4 values + 8-byte end tag.
const int kSynthPatchSize = 416;
// Offsets in the sampler's bank block.
const int kMultiNames = 44;
// Multi names start at 44, after the 8-byte tag and nine 4-byte counts, so the values start at 44
// + 4096 = 4140.
const int kMultiValues = kMultiNames + 16 * 256;
// 4140 + 9280 = 13420.
const int kSynthNames = kMultiValues + 16 * 145 * 4;
// 13420 + 4096 = 17516; the synth values then run for 2240 bytes, up to the end tag at 19756.
const int kSynthValues = kSynthNames + 16 * 256;

uint32_t u32At(const std::vector<unsigned char>& block, size_t nOffset)
{
    // Byte 0 is least significant. The top byte is widened to uint32_t before the 24-bit shift, so
    // a byte of 0x80 or more does not shift into int's sign bit.
    return block[nOffset] | (block[nOffset + 1] << 8) | (block[nOffset + 2] << 16) | ((uint32_t)block[nOffset + 3] << 24);
}

void putU32(std::vector<unsigned char>& block, size_t nOffset, uint32_t nValue)
{
    // Least significant byte first, matching u32At.
    for (int i = 0; i < 4; ++i)
        block[nOffset + i] = (unsigned char)(nValue >> (8 * i));
}

void putFloat(std::vector<unsigned char>& block, size_t nOffset, float fValue)
{
    // The float's bits go in unchanged, so NaN and out-of-range values reach the block exactly.
    uint32_t nBits;
    std::memcpy(&nBits, &fValue, 4);
    putU32(block, nOffset, nBits);
}

// Everything a block read may change (and what it must not), to compare
// before and after.
std::string snapshot(const CZorvAudioPluginPatchManager& pm)
{
    std::string s;
    // Each patch adds its name, E or - for its edit status, and for each parameter its
    // float/int/double with d or c for dirty; the separators keep neighbouring fields apart.
    auto addPatch = [&](CZorvAudioPluginPatch* ptrPatch) {
        s += ptrPatch->getPtrName();
        s += ptrPatch->getEditStatus() ? "E" : "-";
        for (int k = 0; k < ptrPatch->getNumParameters(); ++k) {
            const CZorvAudioPluginParameter* p = ptrPatch->getPtrParameter(k);
            s += std::to_string(p->getFloatParameter()) + "/" + std::to_string(p->getIntParameter()) + "/" +
                 std::to_string(p->getDoubleParameter()) + (p->getDirty() ? "d" : "c") + ",";
        }
        s += "|";
    };
    for (int i = 0; i < pm.getNumMultiPatches(); ++i)
        addPatch(pm.getPtrMultiPatch(i));
    for (int i = 0; i < pm.getNumSynthPatches(); ++i)
        addPatch(pm.getPtrSynthPatch(i));
    // The edit buffer is compared by float value only.
    for (int i = 0; i < pm.getNumVSTparameters(); ++i)
        s += std::to_string(pm.getVSTparameter(i)) + ",";
    return s;
}

// The manager is not const because filesaveBank forces the edit buffer into the current multi
// before writing.
std::vector<unsigned char> saveBank(CZorvAudioPluginPatchManager& pm)
{
    std::vector<unsigned char> block(pm.getSizeBank());
    pm.filesaveBank(block.data(), zorvBankTag());
    return block;
}

// Hands the reader exactly the given bytes in their own heap block, so that
// AddressSanitizer sees any read past the end. The check alone (which a
// caller loading more than the block runs first) must agree with it.
int recallBank(CZorvAudioPluginPatchManager& pm, const std::vector<unsigned char>& bytes)
{
    // An empty input still gets a one-byte block, while the length passed stays 0.
    std::unique_ptr<unsigned char[]> exact(new unsigned char[bytes.size() ? bytes.size() : 1]);
    if (!bytes.empty())
        std::memcpy(exact.get(), bytes.data(), bytes.size());
    const bool bChecked = pm.checkBank(exact.get(), zorvBankTag(), (uint32_t)bytes.size());
    const int nResult = pm.filerecallBank(exact.get(), zorvBankTag(), (uint32_t)bytes.size());
    // checkBank must accept exactly when filerecallBank returns 0.
    EXPECT_EQ(bChecked, nResult == 0);
    return nResult;
}

int recallSynthPatch(CZorvAudioPluginPatchManager& pm, int nTarget, const std::vector<unsigned char>& bytes)
{
    std::unique_ptr<unsigned char[]> exact(new unsigned char[bytes.size() ? bytes.size() : 1]);
    if (!bytes.empty())
        std::memcpy(exact.get(), bytes.data(), bytes.size());
    return pm.filerecallSynthPatch(nTarget, exact.get(), zorvSynthPatchTag(), (uint32_t)bytes.size());
}

// A manager whose stored material differs from a fresh one's.
std::unique_ptr<CZorvAudioPluginPatchManager> editedManager()
{
    auto pm = zorvMakePatchManager();
    pm->setVSTparameter(1, 0.5f, CZorvAudioPluginPatchManager::kWriteEdit);
    pm->setVSTparameter(144, 1.0f, CZorvAudioPluginPatchManager::kWriteEdit);
    // Entries 1 and 144 lie in the multi section; 145 + 35 × 15 + 3 = 673 is timbre 15's parameter
    // 3.
    pm->setVSTparameter(145 + 35 * 15 + 3, 0.125f, CZorvAudioPluginPatchManager::kWriteEdit);
    pm->setVSTprogramName("Night Set");
    pm->setMultiPatchName(2, "Multi 3");
    // This name is exactly 256 characters, leaving no room for a terminator in its field.
    pm->setSynthPatchName(7, std::string(256, 'q').c_str());
    // Written to stored patch 7 directly, so no edit status is involved.
    pm->getPtrSynthPatch(7)->getPtrParameter(0)->setFloatParameter(0.375f);
    return pm;
}

} // namespace

TEST(PatchManagerBlocks, BankLayout)
{
    auto pm = editedManager();
    // Protection is on to show that the bank save forces the edit buffer in regardless.
    pm->setMemoryProtectionMode(true);
    const std::vector<unsigned char> block = saveBank(*pm);
    ASSERT_EQ(block.size(), (size_t)kBankSize);
    // The same 8-byte tag opens and closes the block.
    EXPECT_EQ(std::memcmp(block.data(), "Zv10100B", 8), 0);
    EXPECT_EQ(std::memcmp(block.data() + kBankSize - 8, "Zv10100B", 8), 0);
    // Nine 4-byte counts follow the head tag; a count off by one is refused in
    // DamagedBankIsRefusedWithNothingChanged.
    const uint32_t counts[9] = {16, 16, 0, 16, 0, 145, 35, 0, 705};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(u32At(block, 8 + 4 * i), counts[i]) << "count " << i;

    // "Multi 3": its 7 characters and 249 zero bytes.
    const unsigned char* ptrName = block.data() + kMultiNames + 2 * 256;
    EXPECT_EQ(std::memcmp(ptrName, "Multi 3", 7), 0);
    for (int i = 7; i < 256; ++i)
        ASSERT_EQ(ptrName[i], 0) << i;
    // A 256-character name fills its field with no terminator.
    EXPECT_EQ(std::string((const char*)block.data() + kSynthNames + 7 * 256, 256), std::string(256, 'q'));
    // The edited name of the current multi was forced into multi 0 first,
    // although memory protection is on.
    EXPECT_EQ(std::memcmp(block.data() + kMultiNames, "Night Set", 10), 0);

    // Floats as little-endian bit patterns: 1.0 is 00 00 80 3F, 0.5 is 00 00 00 3F.
    const unsigned char one[4] = {0x00, 0x00, 0x80, 0x3F};
    const unsigned char half[4] = {0x00, 0x00, 0x00, 0x3F};
    // Multi 0's entry 144 is at 4140 + 576.
    EXPECT_EQ(std::memcmp(block.data() + kMultiValues + 144 * 4, one, 4), 0);
    EXPECT_EQ(std::memcmp(block.data() + kMultiValues + 1 * 4, half, 4), 0);
    // Every timbre plays synth patch 0; the forced save leaves timbre 15's
    // buffer in it.
    EXPECT_EQ(u32At(block, kSynthValues + 3 * 4), 0x3E000000u); // 0.125
    // Synth patch 7's first value is at 17516 + 7 × 35 × 4 = 17516 + 980.
    EXPECT_EQ(u32At(block, kSynthValues + 7 * 35 * 4), 0x3EC00000u); // 0.375
    // The forced save also cleared multi 0's edit status and stored its value.
    EXPECT_FALSE(pm->getMultiPatchEditStatus(0));
    EXPECT_FLOAT_EQ(pm->getPtrMultiPatch(0)->getPtrParameter(144)->getFloatParameter(), 1.0f);
}

TEST(PatchManagerBlocks, BankRoundTripIntoAFreshManager)
{
    auto source = editedManager();
    const std::vector<unsigned char> block = saveBank(*source);

    auto target = zorvMakePatchManager();
    // Set so the test can see the recall clear edit statuses while keeping cooked ints.
    target->getPtrMultiPatch(4)->setEditStatus(true);
    target->getPtrSynthPatch(3)->getPtrParameter(6)->setIntParameter(9);
    ASSERT_EQ(recallBank(*target, block), 0);
    for (int i = 0; i < 16; ++i) {
        EXPECT_FALSE(target->getMultiPatchEditStatus(i));
        EXPECT_FALSE(target->getSynthPatchEditStatus(i));
        EXPECT_STREQ(target->getPtrMultiPatch(i)->getPtrName(), source->getPtrMultiPatch(i)->getPtrName());
        EXPECT_STREQ(target->getPtrSynthPatch(i)->getPtrName(), source->getPtrSynthPatch(i)->getPtrName());
    }
    // Cooked values are not in the block: they keep what they held.
    EXPECT_EQ(target->getPtrSynthPatch(3)->getPtrParameter(6)->getIntParameter(), 9);
    // The edit buffer is the caller's to recall.
    EXPECT_EQ(std::string(target->getPtrCurrentVSTnameString(0)), "Multi 1");
    // Only after multi 0 is recalled does the edit buffer match the source's, so the bank save,
    // which forces it into multi 0, writes the same bytes.
    target->recallMultiPatch(0);
    EXPECT_EQ(saveBank(*target), block);
}

TEST(PatchManagerBlocks, BankValuesAreNormalisedOnTheWayIn)
{
    auto pm = zorvMakePatchManager();
    std::vector<unsigned char> block = saveBank(*pm);
    // Multi 0's entries 20 and 21 get 5.0 and -1.0, and synth patch 0's entry 2 gets a NaN; the
    // block is still accepted.
    putFloat(block, kMultiValues + 20 * 4, 5.0f);
    putFloat(block, kMultiValues + 21 * 4, -1.0f);
    putFloat(block, kSynthValues + 2 * 4, std::numeric_limits<float>::quiet_NaN());
    ASSERT_EQ(recallBank(*pm, block), 0);
    EXPECT_EQ(pm->getPtrMultiPatch(0)->getPtrParameter(20)->getFloatParameter(), 1.0f);
    EXPECT_EQ(pm->getPtrMultiPatch(0)->getPtrParameter(21)->getFloatParameter(), 0.0f);
    CZorvAudioPluginParameter* p = pm->getPtrSynthPatch(0)->getPtrParameter(2);
    EXPECT_EQ(p->getFloatParameter(), p->getDefaultValue());
}

TEST(PatchManagerBlocks, DamagedBankIsRefusedWithNothingChanged)
{
    auto source = editedManager();
    const std::vector<unsigned char> good = saveBank(*source);

    struct Damage
    {
        std::string strName;
        std::vector<unsigned char> bytes;
    };
    std::vector<Damage> damages;
    damages.push_back({"a byte short", std::vector<unsigned char>(good.begin(), good.end() - 1)});
    // Dropping byte 100 keeps both tags intact, the end one now a byte nearer, while the block is
    // a byte short.
    damages.push_back({"a byte short, end tag moved in", good});
    damages.back().bytes.erase(damages.back().bytes.begin() + 100);
    damages.push_back({"empty", {}});
    // 16 bytes: the head tag twice.
    damages.push_back({"only the tags", std::vector<unsigned char>(good.begin(), good.begin() + 8)});
    damages.back().bytes.insert(damages.back().bytes.end(), good.begin(), good.begin() + 8);
    damages.push_back({"wrong end tag", good});
    // This is the last byte of the end tag.
    damages.back().bytes[kBankSize - 1] = 'C';
    damages.push_back({"wrong head tag", good});
    damages.back().bytes[0] = 'z';
    // Each of the nine counts is made one lower and one higher, with the block size unchanged.
    for (int i = 0; i < 9; ++i) {
        for (int d : {-1, 1}) {
            Damage damage{"count " + std::to_string(i) + (d < 0 ? " - 1" : " + 1"), good};
            putU32(damage.bytes, 8 + 4 * i, u32At(good, 8 + 4 * i) + d);
            damages.push_back(damage);
        }
    }
    damages.push_back({"15 multis, with its bytes", {}});
    {
        // A whole block of another shape: one multi fewer, tags right.
        ZorvPatchManagerShape shape;
        // A well-formed bank from a manager with 15 multis is 836 bytes shorter, and its multi
        // count differs.
        shape.nMultiPatches = 15;
        auto other = zorvMakePatchManager(shape);
        damages.back().bytes = saveBank(*other);
    }

    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.strName);
        auto pm = zorvMakePatchManager();
        // These edits give the snapshot state that a partial read would lose.
        pm->getPtrSynthPatch(2)->setEditStatus(true);
        pm->setVSTparameter(7, 0.5f, CZorvAudioPluginPatchManager::kWriteEdit);
        const std::string before = snapshot(*pm);
        // 1 means refused, and the snapshot must match exactly.
        EXPECT_EQ(recallBank(*pm, damage.bytes), 1);
        EXPECT_EQ(snapshot(*pm), before);
    }
}

TEST(PatchManagerBlocks, SynthPatchLayoutAndRoundTrip)
{
    auto pm = editedManager();
    pm->getPtrCurrentVSTparameter(6)->setIntParameter(7); // timbre 6 plays patch 7
    pm->setVSTcurrentSynthPatchName(6, "Pad");
    // 145 + 210 + 34 = 389 is timbre 6's last entry.
    pm->setVSTparameter(145 + 35 * 6 + 34, 1.0f, CZorvAudioPluginPatchManager::kWriteEdit);
    std::vector<unsigned char> block(pm->getSizeSynthPatch());
    ASSERT_EQ(block.size(), (size_t)kSynthPatchSize);
    // The block carries timbre 6's edit buffer (the name "Pad" and the 1.0), not the stored
    // 256-character name, and the loop below finds the same values in stored patch 7.
    pm->filesaveSynthPatch(7, block.data(), zorvSynthPatchTag());
    // Synth patch blocks have their own tag: the count is at 8, the name at 12, values from 268 =
    // 12 + 256, and the end tag at 408.
    EXPECT_EQ(std::memcmp(block.data(), "Zv10100M", 8), 0);
    EXPECT_EQ(std::memcmp(block.data() + 408, "Zv10100M", 8), 0);
    EXPECT_EQ(u32At(block, 8), 35u);
    EXPECT_STREQ((const char*)block.data() + 12, "Pad");
    EXPECT_EQ(u32At(block, 268 + 34 * 4), 0x3F800000u);

    auto target = zorvMakePatchManager();
    // A cooked int and an edit status on the target show what the recall keeps (the int) and what
    // it clears (the status).
    target->getPtrSynthPatch(12)->getPtrParameter(34)->setIntParameter(4);
    target->getPtrSynthPatch(12)->setEditStatus(true);
    const std::string before = snapshot(*target);
    // Target -1 only tests the block.
    EXPECT_EQ(recallSynthPatch(*target, -1, block), 0);
    EXPECT_EQ(snapshot(*target), before);
    ASSERT_EQ(recallSynthPatch(*target, 12, block), 0);
    CZorvAudioPluginPatch* ptrPatch = target->getPtrSynthPatch(12);
    EXPECT_STREQ(ptrPatch->getPtrName(), "Pad");
    EXPECT_FALSE(ptrPatch->getEditStatus());
    EXPECT_EQ(ptrPatch->getPtrParameter(34)->getFloatParameter(), 1.0f);
    EXPECT_EQ(ptrPatch->getPtrParameter(34)->getIntParameter(), 4);
    for (int k = 0; k < 35; ++k)
        EXPECT_EQ(ptrPatch->getPtrParameter(k)->getFloatParameter(),
                  pm->getPtrSynthPatch(7)->getPtrParameter(k)->getFloatParameter());
}

// Where a bank block holds each name and value, for a save that writes the
// edit buffer over the stored bank itself; a synth patch taken from a bank
// block is filesaveSynthPatch's.
TEST(PatchManagerBlocks, ABankBlocksPlacesAndPatchesAreTheSavedOnes)
{
    auto pm = editedManager();
    pm->getPtrCurrentVSTparameter(6)->setIntParameter(7); // timbre 6 plays patch 7
    pm->setVSTcurrentSynthPatchName(6, "Pad");
    pm->setVSTparameter(145 + 35 * 6 + 34, 1.0f, CZorvAudioPluginPatchManager::kWriteEdit);
    const std::vector<unsigned char> bank = saveBank(*pm);

    // false picks the multi names and values, true the synth ones. Each value sits at values start
    // + (patch × count + entry) × 4; for example, multi 3 entry 144 is at 4140 + 579 × 4.
    EXPECT_EQ(pm->bankNameOffset(false, 2), (size_t)(kMultiNames + 2 * 256));
    EXPECT_EQ(pm->bankValueOffset(false, 3, 144), (size_t)(kMultiValues + (3 * 145 + 144) * 4));
    EXPECT_EQ(pm->bankNameOffset(true, 7), (size_t)(kSynthNames + 7 * 256));
    EXPECT_EQ(pm->bankValueOffset(true, 7, 34), (size_t)(kSynthValues + (7 * 35 + 34) * 4));
    for (int nPatch : {0, 7, 15})
    {
        // The 0xA5 fill makes any byte that synthPatchFromBank leaves unwritten show up in the
        // comparison.
        std::vector<unsigned char> fromBank(pm->getSizeSynthPatch(), 0xA5), saved(pm->getSizeSynthPatch());
        // Patch 7 is played by timbre 6 with edits, while patches 0 and 15 are the first and last.
        pm->synthPatchFromBank(bank.data(), nPatch, fromBank.data(), zorvSynthPatchTag());
        pm->filesaveSynthPatch(nPatch, saved.data(), zorvSynthPatchTag());
        EXPECT_EQ(fromBank, saved) << nPatch;
    }
}

TEST(PatchManagerBlocks, DamagedSynthPatchIsRefusedWithNothingChanged)
{
    auto source = editedManager();
    std::vector<unsigned char> good(source->getSizeSynthPatch());
    source->filesaveSynthPatch(0, good.data(), zorvSynthPatchTag());

    std::vector<std::pair<std::string, std::vector<unsigned char>>> damages;
    damages.push_back({"a byte short", std::vector<unsigned char>(good.begin(), good.end() - 1)});
    damages.push_back({"seven bytes", std::vector<unsigned char>(good.begin(), good.begin() + 7)});
    damages.push_back({"wrong end tag", good});
    // Byte 415 is the last byte of the end tag.
    damages.back().second[415] = 0;
    damages.push_back({"34 parameters", good});
    // The count says 34 while the block keeps its 416 bytes.
    putU32(damages.back().second, 8, 34);
    {
        // A whole block from a manager with another parameter count.
        ZorvPatchManagerShape shape;
        // A manager of 34 synth parameters writes a well-formed block of 412 bytes.
        shape.nSynthParameters = 34;
        auto other = zorvMakePatchManager(shape);
        std::vector<unsigned char> block(other->getSizeSynthPatch());
        other->filesaveSynthPatch(0, block.data(), zorvSynthPatchTag());
        damages.push_back({"a manager of 34 parameters", block});
    }
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.first);
        auto pm = zorvMakePatchManager();
        const std::string before = snapshot(*pm);
        // The block is refused both for a real target and for the test-only target -1.
        EXPECT_EQ(recallSynthPatch(*pm, 3, damage.second), 1);
        EXPECT_EQ(recallSynthPatch(*pm, -1, damage.second), 1);
        EXPECT_EQ(snapshot(*pm), before);
    }
}

TEST(PatchManagerBlocks, ByteOrderHelpers)
{
    unsigned char bytes[8];
    // Each helper returns the number of bytes it wrote or read, least significant byte first.
    EXPECT_EQ(CZorvAudioPluginPatchManager::writeLittleEndianDoubleWord(0x11223344u, bytes), 4);
    EXPECT_EQ(bytes[0], 0x44);
    EXPECT_EQ(bytes[3], 0x11);
    uint32_t n32;
    EXPECT_EQ(CZorvAudioPluginPatchManager::readLittleEndianDoubleWord(n32, bytes), 4);
    EXPECT_EQ(n32, 0x11223344u);
    uint16_t n16;
    EXPECT_EQ(CZorvAudioPluginPatchManager::writeLittleEndianWord(0xBEEF, bytes), 2);
    EXPECT_EQ(bytes[0], 0xEF);
    EXPECT_EQ(CZorvAudioPluginPatchManager::readLittleEndianWord(n16, bytes), 2);
    EXPECT_EQ(n16, 0xBEEF);
    double d;
    EXPECT_EQ(CZorvAudioPluginPatchManager::writeLittleEndianDouble(1.0, bytes), 8);
    // 1.0 as a double has the bits 0x3FF0000000000000, so its top two bytes land last.
    EXPECT_EQ(bytes[7], 0x3F);
    EXPECT_EQ(bytes[6], 0xF0);
    EXPECT_EQ(CZorvAudioPluginPatchManager::readLittleEndianDouble(d, bytes), 8);
    EXPECT_EQ(d, 1.0);
}
