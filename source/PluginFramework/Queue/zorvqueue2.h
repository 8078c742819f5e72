// Ring buffer of command records, the command queue of an engine part.
// One producer and one consumer on the same thread (the host's audio thread);
// commands from the user-interface thread come through CZorvCommandHandoff.
#pragma once

#include "PluginFramework/zorvcommand.h"

#include <type_traits>

class CZorvQueue
{
public:
    // A new ring holds 16 slots.
    CZorvQueue();
    ~CZorvQueue();
    CZorvQueue(const CZorvQueue&) = delete;
    CZorvQueue& operator=(const CZorvQueue&) = delete;

    // Empties the ring (whatever was pending is discarded) with nQueueSize
    // slots: the same slots when it has that many, else new ones. nQueueSize
    // must be a positive power of two; 1 is valid. Returns 0, or 1 when the new slots
    // cannot be allocated (the ring then keeps its old slots, emptied).
    // Allocates: not for the audio thread.
    int setQueueSize(int nQueueSize);

    // Appends a copy of the command. Never refuses: when the ring is full the
    // oldest pending command is dropped to make room, so the count never
    // exceeds the size and no slot is handed out twice. Returns true.
    bool push(const CZorvAudioPluginCommand& command);

    // Takes the oldest pending command. Returns false and leaves the
    // out-record untouched when nothing is pending.
    bool pop(CZorvAudioPluginCommand& command);

    int getSize() const { return m_nSize; }
    int getCount() const { return m_nCount; }
    bool isEmpty() const { return m_nCount == 0; }

private:
    // Room for one command, written by push before pop reads it: slots are
    // not filled in advance, so a large ring costs memory only where it is
    // used (an instance's rings hold a whole block's MIDI).
    struct Slot
    {
        alignas(CZorvAudioPluginCommand) unsigned char bytes[sizeof(CZorvAudioPluginCommand)];
    };
    static_assert(std::is_trivially_copyable<CZorvAudioPluginCommand>::value &&
                      std::is_trivially_destructible<CZorvAudioPluginCommand>::value,
                  "a command lives in raw slots");
    Slot* m_ptrBuffer;
    int m_nReadIndex;
    int m_nWriteIndex;
    int m_nSize;
    int m_nMask;
    int m_nCount;
};
