// Writes the seed corpus of the patch-manager fuzz target: valid bank and
// synth-patch blocks of the sampler's shape and a few near misses, each
// behind the byte that chooses its reader (0 bank, 1 synth patch).
// Usage: patchmanager_make_corpus <corpus folder>
#include "tests/PluginFramework/PatchManager/zorvpatchmanagershape.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

// The leading byte is the fuzz target's reader choice: 1 (synth patch) for a file name starting
// with "patch_", else 0 (bank). Renaming a seed therefore changes which reader gets it.
void writeFile(const std::filesystem::path& path, const std::vector<unsigned char>& block)
{
    std::vector<unsigned char> bytes(1, path.filename().string().rfind("patch_", 0) == 0 ? 1 : 0);
    bytes.insert(bytes.end(), block.begin(), block.end());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

// Stores the float's bits little-endian whatever the host byte order; operator[] does not check
// bounds, so nOffset + 4 must fit in the block.
void putFloat(std::vector<unsigned char>& block, size_t nOffset, float fValue)
{
    uint32_t nBits;
    std::memcpy(&nBits, &fValue, 4);
    for (int i = 0; i < 4; ++i)
        block[nOffset + i] = (unsigned char)(nBits >> (8 * i));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 1;
    }
    const std::filesystem::path root(argv[1]);
    std::filesystem::create_directories(root);

    // Edits made before saving put non-default values, a program name and a long synth-patch name
    // into the valid seeds.
    auto pm = zorvMakePatchManager();
    pm->setVSTparameter(3, 0.4f, CZorvAudioPluginPatchManager::kWriteEdit);
    pm->setVSTparameter(200, 0.9f, CZorvAudioPluginPatchManager::kWriteEdit);
    pm->setVSTprogramName("Seed Multi");
    pm->setSynthPatchName(4, std::string(256, 'S').c_str());

    std::vector<unsigned char> bank(pm->getSizeBank());
    pm->filesaveBank(bank.data(), zorvBankTag());
    writeFile(root / "bank_valid.bin", bank);
    // One byte fewer than the saved size, so the reader meets a truncated but otherwise valid
    // block.
    writeFile(root / "bank_short.bin", std::vector<unsigned char>(bank.begin(), bank.end() - 1));
    std::vector<unsigned char> damaged = bank;
    // Flips bit 0x20 of the next-to-last byte.
    damaged[damaged.size() - 2] ^= 0x20;
    writeFile(root / "bank_endtag.bin", damaged);
    // Each damaged seed starts from a fresh copy of the valid bank, so each file carries exactly
    // one change.
    damaged = bank;
    damaged[8] = 15; // 15 multis
    writeFile(root / "bank_count.bin", damaged);
    damaged = bank;
    // NaN and 7.5 lie outside 0 to 1, which the fuzz targets require of every accepted value.
    putFloat(damaged, 44 + 16 * 256, std::numeric_limits<float>::quiet_NaN());
    putFloat(damaged, 48 + 16 * 256, 7.5f);
    writeFile(root / "bank_values.bin", damaged);
    // Sixteen bytes only: the same 8-byte tag twice and nothing else.
    writeFile(root / "bank_tags.bin", std::vector<unsigned char>{'Z', 'v', '1', '0', '1', '0', '0', 'B',
                                                                      'Z', 'v', '1', '0', '1', '0', '0', 'B'});

    std::vector<unsigned char> patch(pm->getSizeSynthPatch());
    // The patch seeds are saved from patch 4, the one renamed above.
    pm->filesaveSynthPatch(4, patch.data(), zorvSynthPatchTag());
    writeFile(root / "patch_valid.bin", patch);
    writeFile(root / "patch_short.bin", std::vector<unsigned char>(patch.begin(), patch.end() - 1));
    damaged = patch;
    // Puts 34 at byte 8 of the patch, as bank_count does with byte 8 of the bank.
    damaged[8] = 34;
    writeFile(root / "patch_count.bin", damaged);
    damaged = patch;
    // Both -3.0 and infinity lie outside 0 to 1.
    putFloat(damaged, 268, -3.0f);
    putFloat(damaged, 272, std::numeric_limits<float>::infinity());
    writeFile(root / "patch_values.bin", damaged);
    // A whole valid patch followed by its own first 8 bytes, so the reader sees trailing bytes
    // after a complete block.
    std::vector<unsigned char> longer = patch;
    longer.insert(longer.end(), patch.begin(), patch.begin() + 8);
    writeFile(root / "patch_trailing.bin", longer);
    return 0;
}
