// The busy-time MIDI fold: messages that could not be played in their
// block (the engine could not run, or more arrived than a block routes),
// folded into what they leave, in the order they were played. One list of
// nodes, at most one per key press, key release, key pressure, bend,
// channel pressure, program and channel-mode message of each channel, two
// per controller (its first move, where MIDI learn meets it, and its latest
// value when a program change or reset came in between) and three for the
// sustain pedal (its first move, its latest release and press): bounded
// however much arrives, and O(1) per message. No guard of its own: the
// plug-in shell keeps one and uses it on the audio thread only
// (zorvshellmidi.cpp).
#pragma once

#include <cstdint>

class CZorvMidiFold
{
public:
    // A MIDI channel message as it came (status with its channel).
    struct Message
    {
        uint8_t nStatus, nData1, nData2;
    };

    // A node's place in its channel's share.
    enum : int
    {
        kPress = 0,          // + key: a key pressed and still held
        kRelease = 128,      // + key: a key released
        kKeyPressure = 256,  // + key
        kFirstMove = 384,    // + controller
        kLatestMove = 512,   // + controller
        kPedalUp = 640,      // the sustain pedal's latest release
        kPedalDown,          // and its latest press
        kBend,
        kPressure,
        kProgram,
        kAllSoundOff,
        kResetControllers,
        kAllNotesOff,
        kPerChannel
    };
    static constexpr int kNodes = 16 * kPerChannel;
    static constexpr uint16_t kHead = kNodes;  // the list's ends
    static constexpr uint16_t kNone = 0xFFFF;  // nPrev of a node not in the list

    CZorvMidiFold() { clear(); }
    void clear();
    bool empty() const { return nNext[kHead] == kHead; }
    // One channel message (status without its channel).
    void fold(int nStatus, int nChannel, int nData1, int nData2);
    // nCount messages as they came, in order.
    void fold(const Message* ptrMessages, int nCount);
    // The first message held, taken out of the list.
    void take(int& nStatus, int& nChannel, int& nData1, int& nData2);

private:
    bool linked(int n) const { return nPrev[n] != kNone; }
    void unlink(int n);
    // n (out of its place, if it had one) at the end, holding nValue.
    void append(int n, int nValue);
    void controller(int nBase, int nChannel, int nController, int nValue);
    void pedal(int nBase, int nChannel, int nValue);

    uint16_t nPrev[kNodes + 1], nNext[kNodes + 1], nValue[kNodes + 1];
    // Per channel and controller (first move, then latest): the count of
    // program changes and resets when its node was written, so that a
    // value that comes after one of them is not moved before it.
    uint16_t nEpoch[16][256];
    uint16_t nBarriers;
    // Per channel: the pedal node whose value the pedal has now, kNone.
    uint16_t nPedalRun[16];
};
