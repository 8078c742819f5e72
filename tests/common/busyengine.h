// A long load as the audio thread meets it: another thread holds an
// instrument's engine for the helper's life (or until release), while the
// test plays into it.
#pragma once

#include "vst/aeffectx.h"

#include <functional>
#include <future>
#include <thread>
#include <vector>

class BusyEngine
{
public:
    // hold(wait) runs on the loading thread and calls wait() while it holds
    // the engine: an engine operation, or a lock on the engine's mutex.
    explicit BusyEngine(std::function<void(const std::function<void()>&)> hold)
        : m_Released(m_Release.get_future().share())
    {
        std::future<void> held = m_Held.get_future();
        m_Thread = std::thread([this, hold] {
            hold([this] {
                m_Held.set_value();
                m_Released.wait();
            });
        });
        held.wait();
    }
    template <class TMutex>
    static std::function<void(const std::function<void()>&)> holding(TMutex& mutex)
    {
        return [&mutex](const std::function<void()>& wait) {
            std::lock_guard<TMutex> lock(mutex);
            wait();
        };
    }
    ~BusyEngine() { release(); }
    void release()
    {
        if (!m_Thread.joinable())
            return;
        m_Release.set_value();
        m_Thread.join();
    }

private:
    std::promise<void> m_Held;
    std::promise<void> m_Release;
    std::shared_future<void> m_Released;
    std::thread m_Thread;
};

// A three-byte MIDI message at offset 0.
inline VstMidiEvent midiMessage(int nStatus, int nData1, int nData2)
{
    VstMidiEvent e{};
    e.type = kVstMidiType;
    e.byteSize = sizeof(VstMidiEvent) - 8;
    e.midiData[0] = (char)nStatus;
    e.midiData[1] = (char)nData1;
    e.midiData[2] = (char)nData2;
    return e;
}

// nNotes note-ons and as many note-offs over nRange keys from nLowest, ten
// presses then their ten releases per block, as a player does during a
// load: send(events) hands a block's events to the instrument and
// renderSilent() renders the block, true when it came out all zeros. Answers
// the number of blocks that were not silent.
template <class FSend, class FRender>
int playAndReleaseWhileBusy(int nNotes, int nLowest, int nRange, FSend send, FRender renderSilent)
{
    int nSounding = 0;
    for (int i = 0; i < nNotes; i += 10)
    {
        std::vector<VstMidiEvent> events;
        for (int k = i; k < i + 10; k++)
            events.push_back(midiMessage(0x90, nLowest + k % nRange, 100));
        for (int k = i; k < i + 10; k++)
            events.push_back(midiMessage(0x80, nLowest + k % nRange, 0));
        send(events);
        nSounding += renderSilent() ? 0 : 1;
    }
    return nSounding;
}
