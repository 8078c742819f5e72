// Writes the seed corpus of the QJ717 chunk fuzzer: a valid bank and preset
// chunk (with a stereo and a mono sample), and damaged copies of both.
// Usage: qj717chunk_make_corpus DIR
#include "QJ717/qj717synth.h"
#include "PluginFramework/SampleManager/zorvsamplemanager.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using namespace qj717;

namespace
{
class SeedHost : public CZorvAudioPluginHost
{
public:
    // Edit timbre 0 always, the same as the fuzz target's host.
    int getCurrentEditTimbre() override { return 0; }
};

// Builds a 16-bit PCM WAV at 44100 Hz: a 44-byte header, then interleaved samples from one running
// sine of amplitude 8000. For wav(2, 200), n = 800, the RIFF size is 836, the byte rate 176400 and
// the block align 4.
std::vector<unsigned char> wav(int nChannels, int nFrames)
{
    std::vector<unsigned char> w;
    auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; i++) w.push_back((unsigned char)(v >> (8 * i))); };
    auto put16 = [&](uint16_t v) { w.push_back((unsigned char)v); w.push_back((unsigned char)(v >> 8)); };
    auto tag = [&](const char* s) { w.insert(w.end(), s, s + 4); };
    uint32_t n = (uint32_t)(nFrames * nChannels * 2);
    tag("RIFF"); put32(36 + n); tag("WAVE"); tag("fmt "); put32(16); put16(1); put16((uint16_t)nChannels);
    put32(44100); put32(44100u * nChannels * 2); put16((uint16_t)(nChannels * 2)); put16(16); tag("data"); put32(n);
    for (int i = 0; i < nFrames * nChannels; i++)
        put16((uint16_t)(int16_t)(8000.0 * std::sin(i * 0.05)));
    return w;
}

// The kind byte comes first because the fuzz target reads it as its choice (even: bank, odd:
// preset). A file that cannot open is skipped silently.
void write(const std::string& strPath, unsigned char kind, const std::vector<unsigned char>& data)
{
    FILE* f = std::fopen(strPath.c_str(), "wb");
    if (!f)
        return;
    std::fputc(kind, f);
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    std::string dir = argv[1];
    SeedHost host;
    CZorvQJ717Synth synth(&host);
    if (synth.init(44100, 64) != 0 || synth.reset(44100, 64) != 0)
        return 1;
    CZorvAudioPluginSampleManager* sm = synth.getSampleManager();
    int a = -1, b = -1;
    std::vector<unsigned char> s1 = wav(2, 200), s2 = wav(1, 300);
    sm->load(a, s1.data(), s1.size(), "stereo", kAudioFileFormatWAV);
    sm->load(b, s2.data(), s2.size(), "mono", kAudioFileFormatWAV);
    // One zone per sample in key map 0, so the saved chunks carry both a stereo and a mono sample.
    sm->createKeyMap(0)->createZone(a, 0, 63, 0, 127);
    sm->getPtrKeyMap(0)->createZone(b, 64, 127, 0, 127);
    uint32_t n = 0;
    unsigned char* p = synth.saveBank(n);
    // The saved buffer is copied at once into a vector owned here before the next save call.
    std::vector<unsigned char> bank(p, p + n);
    p = synth.savePatch(n);
    std::vector<unsigned char> patch(p, p + n);
    write(dir + "/bank_valid.bin", 0, bank);
    write(dir + "/patch_valid.bin", 1, patch);
    // Each reader gets a well-formed chunk of the other kind.
    write(dir + "/bank_as_preset.bin", 1, bank);
    write(dir + "/patch_as_bank.bin", 0, patch);
    // Drops the last 40 bytes, so the bank must be longer than that.
    std::vector<unsigned char> cut(bank.begin(), bank.end() - 40);
    write(dir + "/bank_cut.bin", 0, cut);
    std::vector<unsigned char> flipped = patch;
    // Inverts every bit of the middle byte of the preset chunk.
    flipped[flipped.size() / 2] ^= 0xFF;
    write(dir + "/patch_flipped.bin", 1, flipped);
    return 0;
}
