// The memory a host's save of a large QJ717 bank costs at its peak: an
// instance holding about 64 MiB of samples saves its bank twice (the host
// keeps the first save's bytes, as it may until the next save), and the
// second save's peak resident size is reported against what the process
// held before it, in MiB and in chunk sizes. One copy per save shows as a
// peak of one chunk: the kept bytes give way to the new ones.
#include "QJ717/qj717plugin.h"
#include "QJ717/qj717synth.h"
#include "PluginFramework/SampleManager/zorvsamplemanager.h"
#include "macos/macservices.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace qj717;

namespace {

VstIntPtr quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

// A mono 16-bit WAV file of nFrames frames of a ramp.
std::vector<unsigned char> wav(uint32_t nFrames)
{
    const uint32_t nData = 2 * nFrames;
    std::vector<unsigned char> w(44 + (size_t)nData);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++)
            w[at + i] = (unsigned char)(v >> (8 * i));
    };
    auto put16 = [&](size_t at, uint16_t v) {
        w[at] = (unsigned char)v;
        w[at + 1] = (unsigned char)(v >> 8);
    };
    std::memcpy(&w[0], "RIFF", 4);
    put32(4, 36 + nData);
    std::memcpy(&w[8], "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, 1);
    put32(24, 44100);
    put32(28, 88200);
    put16(32, 2);
    put16(34, 16);
    std::memcpy(&w[36], "data", 4);
    put32(40, nData);
    for (uint32_t i = 0; i < nFrames; i++)
        put16(44 + 2 * (size_t)i, (uint16_t)(i * 7));
    return w;
}

// The process's resident size now and at its peak, in bytes.
long long statusBytes(const char* strField)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, std::strlen(strField), strField) == 0)
            return std::stoll(line.substr(std::strlen(strField))) * 1024;
    return -1;
}

// Starts a new peak from the resident size now (Linux).
bool resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return clear.good();
}

} // namespace

int main()
{
    CMacScriptedServices services;
    CMacServicesScope scope(services);
    AEffect* e = createEffectInstance(quietHost);
    if (e == nullptr)
        return 1;
    auto* plugin = static_cast<CZorvQJ717*>(static_cast<AudioEffect*>(e->object));
    {
        std::lock_guard<CZorvEngineLock> lock(plugin->getPtrSynth()->getEngineMutex());
        CZorvAudioPluginSampleManager* sm = plugin->getPtrSynth()->getSampleManager();
        for (int k = 0; k < 4; k++)
        {
            const std::vector<unsigned char> w = wav(8u << 20); // 16 MiB of samples each
            int id = -1;
            if (sm->load(id, w.data(), w.size(), "sample", kAudioFileFormatWAV) != 0)
                return 1;
            sm->createKeyMap(k)->createZone(id, 0, 127, 0, 127);
        }
    }
    void* data = nullptr;
    const VstIntPtr nChunk = e->dispatcher(e, effGetChunk, 0, 0, &data, 0.0f);
    if (nChunk <= 0)
        return 1;
    const long long nBefore = statusBytes("VmRSS:");
    if (!resetPeak())
    {
        std::printf("cannot reset the peak resident size\n");
        return 1;
    }
    const VstIntPtr nAgain = e->dispatcher(e, effGetChunk, 0, 0, &data, 0.0f);
    const long long nPeak = statusBytes("VmHWM:");
    const double fMiB = 1024.0 * 1024.0;
    std::printf("bank chunk: %.1f MiB (second save %s)\n", (double)nChunk / fMiB,
                nAgain == nChunk ? "the same size" : "a different size");
    std::printf("resident before the save: %.1f MiB, at its peak: %.1f MiB\n", (double)nBefore / fMiB,
                (double)nPeak / fMiB);
    std::printf("the save's peak above what the process held before it (the kept chunk among it): %+.1f MiB = "
                "%+.2f chunks\n",
                (double)(nPeak - nBefore) / fMiB, (double)(nPeak - nBefore) / (double)nChunk);
    std::printf("chunks alive at the save's peak (the kept one and the new): %.2f\n",
                1.0 + (double)(nPeak - nBefore) / (double)nChunk);
    e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
    return 0;
}
