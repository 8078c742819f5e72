// A plug-in instance as a host holds it, with a recording host callback and
// the scripted Mac services (alerts recorded, never shown).
#pragma once

#include "YP959/yp959plugin.h"
#include "YP959/yp959editor.h"
#include "macos/macservices.h"
#include "tools/pictures/artwork.h"

#include <mutex>
#include <vector>

namespace yp959test {

// One host callback as recorded: its opcode, index and float argument; the effect pointer, value
// and pointer argument are not kept.
struct HostCall
{
    int opcode, index;
    float opt;
};

// A function-local static shared by every Plugin in the process, and each Plugin constructor
// clears it, so two live Plugins write into one record.
inline std::vector<HostCall>& hostCalls()
{
    static std::vector<HostCall> calls;
    return calls;
}

inline std::mutex& hostCallsLock()
{
    static std::mutex m;
    return m;
}

// Called from the audio thread too (update-display after a block).
inline VstIntPtr recordingHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float opt)
{
    // Version queries are answered with 2400 and never recorded, so countCalls never counts them.
    if (opcode == audioMasterVersion)
        return 2400;
    // The lock is needed because the audio thread can call in while a test thread reads the
    // record.
    std::lock_guard<std::mutex> lock(hostCallsLock());
    hostCalls().push_back({opcode, index, opt});
    return 0;
}

inline int countCalls(int opcode)
{
    std::lock_guard<std::mutex> lock(hostCallsLock());
    int n = 0;
    for (const HostCall& c : hostCalls())
        n += c.opcode == opcode ? 1 : 0;
    return n;
}

// If createEffectInstance fails, plugin and aeffect both stay null, which is why tests assert
// plugin before using it.
struct Plugin
{
    Plugin() : scope(services)
    {
        zorvpictures::installArtwork("yp959");
        {
            std::lock_guard<std::mutex> lock(hostCallsLock());
            hostCalls().clear();
        }
        AEffect* e = yp959::createEffectInstance(recordingHost);
        // The host-facing AEffect is mapped back to the instrument through its object pointer,
        // cast first to AudioEffect.
        plugin = e ? static_cast<yp959::CZorvZub2*>(static_cast<AudioEffect*>(e->object)) : nullptr;
        if (plugin)
            aeffect = e;
    }
    ~Plugin()
    {
        // An open editor window is closed before the plugin is deleted; the artwork is uninstalled
        // only after that.
        if (plugin != nullptr && plugin->getPtrEditor() != nullptr && plugin->getPtrEditor()->isWindowOpen())
            plugin->getPtrEditor()->close();
        delete plugin;
        zorvpictures::uninstallPictures();
    }
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    yp959::CZorvZub2Synth& synth() { return *plugin->getPtrSynth(); }
    yp959::CZorvYP959Editor& editor() { return *plugin->getPtrEditor(); }

    void midi(std::vector<VstMidiEvent> events)
    {
        // The buffer holds the VstEvents header plus one pointer per event, and each pointer
        // points into the by-value events vector, so it is only valid until midi returns.
        std::vector<char> buf(sizeof(VstEvents) + events.size() * sizeof(VstEvent*));
        VstEvents* ev = reinterpret_cast<VstEvents*>(buf.data());
        ev->numEvents = (VstInt32)events.size();
        for (size_t i = 0; i < events.size(); ++i)
            vstEventList(*ev)[i] = reinterpret_cast<VstEvent*>(&events[i]);
        plugin->processEvents(ev);
    }
    static VstMidiEvent event(unsigned char status, unsigned char d1, unsigned char d2, int delta = 0)
    {
        VstMidiEvent m{};
        m.type = kVstMidiType;
        m.byteSize = sizeof(VstMidiEvent);
        m.deltaFrames = delta;
        m.midiData[0] = (char)status;
        m.midiData[1] = (char)d1;
        m.midiData[2] = (char)d2;
        return m;
    }
    // One block of processReplacing; the left channel.
    std::vector<float> block(int n = 512)
    {
        // The outputs are prefilled with 7.0f so that any sample the block leaves unwritten shows
        // up; no inputs are passed.
        std::vector<float> l(n, 7.0f), r(n, 7.0f);
        float* outs[2] = {l.data(), r.data()};
        plugin->processReplacing(nullptr, outs, n);
        return l;
    }
    std::vector<float> render(int frames, int n = 512)
    {
        std::vector<float> out;
        for (int done = 0; done < frames; done += n)
        {
            // The last block is cut short: for frames 1000 and n 512, blocks of 512 and then 488
            // are rendered.
            const std::vector<float> b = block(std::min(n, frames - done));
            out.insert(out.end(), b.begin(), b.end());
        }
        return out;
    }

    // services is declared before scope because scope is built from it in the constructor's init
    // list; plugin is created only after both exist.
    CMacScriptedServices services;
    CMacServicesScope scope;
    yp959::CZorvZub2* plugin = nullptr;
    AEffect* aeffect = nullptr;
};

} // namespace yp959test
