// Shared helpers of the drum machine's tests: a minimal host, WAV images and
// files, MIDI events and block rendering.
#pragma once

#include "tests/common/scratchfolder.h"
#include "ZF838/zf838plugin.h"
#include "ZF838/zf838editor.h"
#include "ZF838/zf838synth.h"
#include "PluginFramework/PatchMemory/zorvparameter.h"
#include "macos/macservices.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace zf838test {

inline VstIntPtr testHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

inline void put16(std::vector<unsigned char>& v, unsigned x)
{
    v.push_back(x & 0xFF);
    v.push_back((x >> 8) & 0xFF);
}
inline void put32(std::vector<unsigned char>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back((x >> (8 * i)) & 0xFF);
}

// A PCM WAV image with the given layout; samples are written as given (the
// caller supplies channels x frames values of the given width).
inline std::vector<unsigned char> makeWav(const std::vector<int>& samples, unsigned channels = 1,
                                          unsigned bits = 16, uint32_t rate = 44100)
{
    const uint32_t dataBytes = (uint32_t)samples.size() * (bits / 8);
    std::vector<unsigned char> v;
    v.insert(v.end(), {'R', 'I', 'F', 'F'});
    put32(v, 36 + dataBytes);
    v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(v, 16);
    put16(v, 1);
    put16(v, channels);
    put32(v, rate);
    put32(v, rate * channels * (bits / 8));
    put16(v, channels * (bits / 8));
    put16(v, bits);
    v.insert(v.end(), {'d', 'a', 't', 'a'});
    put32(v, dataBytes);
    for (int s : samples)
    {
        if (bits == 16)
            put16(v, (unsigned)(s & 0xFFFF));
        else
            v.push_back((unsigned char)s);
    }
    return v;
}

inline std::vector<int> constantSamples(size_t n, int value)
{
    return std::vector<int>(n, value);
}

// A temporary folder removed with its files when the object goes;
// file(name, bytes) writes a file and returns its path.
class TempDir : public ScratchFolder
{
public:
    using ScratchFolder::file;
    std::string file(const std::string& name, const std::vector<unsigned char>& bytes) const
    {
        return write(name, bytes);
    }
};

inline std::vector<unsigned char> readFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// A plug-in instance as a host holds it, with the scripted dialog provider.
struct Instance
{
    explicit Instance(CMacScriptedServices& services) : scope(services)
    {
        AEffect* e = zf838::createEffectInstance(testHost);
        plugin = e ? static_cast<zf838::CZorvZF838*>(static_cast<AudioEffect*>(e->object)) : nullptr;
    }
    ~Instance() { delete plugin; }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    zf838::CZorvZF838synth& synth() { return *plugin->getPtrSynth(); }
    zf838::CZorvZF838editor& editor() { return *plugin->getPtrEditor(); }

    // Loads a pad through the dialog the editor's Load button opens.
    void loadPad(int pad, const std::string& path, CMacScriptedServices& services)
    {
        services.pushPath(path);
        editor().loadPad(pad);
    }

    void midi(std::vector<VstMidiEvent> events)
    {
        std::vector<char> buf(sizeof(VstEvents) + events.size() * sizeof(VstEvent*));
        VstEvents* ev = reinterpret_cast<VstEvents*>(buf.data());
        ev->numEvents = (VstInt32)events.size();
        for (size_t i = 0; i < events.size(); ++i)
            vstEventList(*ev)[i] = reinterpret_cast<VstEvent*>(&events[i]);
        plugin->processEvents(ev);
    }

    // Parameter writes are recorded and applied by the audio thread at its
    // next block; a block of no frames applies them and renders nothing.
    void settle()
    {
        float* ptrs[6] = {};
        plugin->processReplacing(nullptr, ptrs, 0);
    }

    // Renders frames and returns the six outputs.
    std::vector<std::vector<float>> render(int frames)
    {
        std::vector<std::vector<float>> out(6, std::vector<float>(frames, 0.0f));
        float* ptrs[6];
        for (int k = 0; k < 6; ++k)
            ptrs[k] = out[k].data();
        plugin->processReplacing(nullptr, ptrs, frames);
        return out;
    }

    CMacServicesScope scope;
    zf838::CZorvZF838* plugin = nullptr;
};

inline VstMidiEvent midiEvent(int status, int d1, int d2, int delta = 0)
{
    VstMidiEvent e{};
    e.type = kVstMidiType;
    e.byteSize = sizeof(VstMidiEvent) - 8;
    e.deltaFrames = delta;
    e.midiData[0] = (char)status;
    e.midiData[1] = (char)d1;
    e.midiData[2] = (char)d2;
    return e;
}

inline int firstNonZero(const std::vector<float>& v)
{
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] != 0.0f)
            return (int)i;
    return -1;
}

inline bool allZero(const std::vector<float>& v)
{
    return firstNonZero(v) == -1;
}

} // namespace zf838test
