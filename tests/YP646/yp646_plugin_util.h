// A minimal host around the YP646 plug-in object: creation, MIDI events and
// block rendering.
#pragma once

#include "YP646/yp646plugin.h"
#include "YP646/yp646editor.h"

#include <cstring>
#include <memory>
#include <vector>

namespace yp646test {

// Answers only the host-version query (2400); every other opcode gets 0.
inline VstIntPtr testHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

// A block size of 512 and resume() are applied before the instance is returned, so it can render
// straight away.
inline std::unique_ptr<yp646::CZorvYP646> makePlugin()
{
    auto p = std::make_unique<yp646::CZorvYP646>(testHost);
    p->setBlockSize(512);
    p->resume();
    return p;
}

struct Midi
{
    // delta is the frame offset within the next block; status, d1 and d2 are the three MIDI bytes.
    int delta;
    unsigned char status, d1, d2;
};

// Hands the events to the plug-in as one VstEvents list.
inline void sendMidi(yp646::CZorvYP646& p, const std::vector<Midi>& list)
{
    // The events live only in this vector, so the pointers handed over are valid only until
    // processEvents returns.
    std::vector<VstMidiEvent> events(list.size());
    // Mirrors the VstEvents header with room for 64 event pointers; at most 64 entries are filled
    // in.
    struct Block
    {
        VstInt32 numEvents;
        VstIntPtr reserved;
        VstEvent* events[64];
    } block{};
    block.numEvents = (VstInt32)list.size();
    VstEvents* ptrEvents = reinterpret_cast<VstEvents*>(&block);
    for (size_t i = 0; i < list.size() && i < 64; ++i)
    {
        VstMidiEvent& e = events[i];
        std::memset(&e, 0, sizeof(e));
        e.type = kVstMidiType;
        // byteSize counts the event after its type and byteSize fields, as the VST event layout
        // expects.
        e.byteSize = sizeof(VstMidiEvent) - 8;
        e.deltaFrames = list[i].delta;
        e.midiData[0] = (char)list[i].status;
        e.midiData[1] = (char)list[i].d1;
        e.midiData[2] = (char)list[i].d2;
        vstEventList(*ptrEvents)[i] = reinterpret_cast<VstEvent*>(&e);
    }
    p.processEvents(ptrEvents);
}

// Renders n frames in blocks of the given size (replacing); left channel.
inline std::vector<float> renderLeft(yp646::CZorvYP646& p, int n, int block = 512, std::vector<float>* right = nullptr)
{
    // The right channel is rendered into r every time but copied out only when the caller asks for
    // it.
    std::vector<float> left(n), r(n);
    for (int done = 0; done < n; done += block)
    {
        // The last block may be shorter: 1000 frames in blocks of 512 render as 512 and then 488.
        const int k = std::min(block, n - done);
        float* outs[2] = {left.data() + done, r.data() + done};
        p.processReplacing(nullptr, outs, k);
    }
    if (right)
        *right = r;
    return left;
}

// Tests for exact zeros, with no tolerance.
inline bool silent(const std::vector<float>& x)
{
    for (float v : x)
        if (v != 0.0f)
            return false;
    return true;
}

} // namespace yp646test
