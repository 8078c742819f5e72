// yp959chunk_make_corpus DIR: writes the seed corpus of the YP959 chunk fuzz
// target (first byte 0 bank, 1 patch; then the image).
#include "YP959/yp959synth.h"
#include "PluginFramework/PatchMemory/zorvparameter.h"
#include "PluginFramework/PatchMemory/zorvpatchmemory.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

void write(const std::string& path, unsigned char kind, const unsigned char* p, size_t n)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return;
    std::fputc(kind, f);
    std::fwrite(p, 1, n, f);
    std::fclose(f);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    yp959::CZorvAudioPluginHost host;
    yp959::CZorvZub2Synth s(&host);
    if (s.init(44100) != 0 || s.reset(44100) != 0)
        return 1;
    uint32_t n = 0;
    const unsigned char* p = s.saveBank(n);
    write(dir + "/fresh_bank", 0, p, n);
    p = s.savePatch(n);
    write(dir + "/fresh_patch", 1, p, n);

    // Edited values, names, map entries.
    s.getPtrPatchMemory()->getPtrPatch(3)->setPatchName("Acid line");
    for (int i = 0; i < yp959::kNumParameters; ++i)
        s.getPtrPatchMemory()->getPtrPatch(0)->getPtrParameter(i)->setFloatParameter(i / 9.0f);
    s.setControllerBinding(20, 4);
    s.setControllerBinding(7, -1);
    s.setPatch(0);
    p = s.saveBank(n);
    std::vector<unsigned char> bank(p, p + n);
    write(dir + "/edited_bank", 0, bank.data(), bank.size());
    p = s.savePatch(n);
    std::vector<unsigned char> patch(p, p + n);
    write(dir + "/edited_patch", 1, patch.data(), patch.size());

    // Spoiled: one byte short, a wrong count, a patch offered as a bank.
    write(dir + "/short_bank", 0, bank.data(), bank.size() - 1);
    std::vector<unsigned char> badCount = bank;
    badCount[8] = 31;
    write(dir + "/bad_count_bank", 0, badCount.data(), badCount.size());
    write(dir + "/patch_as_bank", 0, patch.data(), patch.size());
    return 0;
}
