// Engine bases: a sample rate, a command ring and the rule by which queued
// commands become due. CZorvAudioPlugin is the base of every engine part that
// receives commands (the QJ717 timbre, the ZF838, YP646 and YP959 engines);
// CZorvAudioPluginComponent<TOwner> is the same machinery for a component that
// belongs to an owner of type TOwner and has an index.
//
// Render loop of an engine part, per block of n samples:
//     drainPostedCommands();               // user-interface commands (also done by processGlobalQueue(0))
//     for (i = 0; i < n; ++i) {
//         processGlobalQueue(i);
//         ...compute sample i...
//     }
//     flushGlobalQueue();                  // commands due at or after the block's end
//
// A command is due when the sample index reaches its time; -1 means at once.
// Commands run strictly in queue order: the first one not yet due holds back
// those behind it. A command whose time lies at or past the end of the block
// would never be reached by the next block's indices (they start again at 0),
// so flushGlobalQueue runs it, and everything behind it, once the block's last
// sample is done.
#pragma once

#include "PluginFramework/zorvcommand.h"
#include "PluginFramework/Queue/zorvqueue2.h"
#include "PluginFramework/Queue/zorvcommandhandoff.h"

#include <memory>

// The most commands one host block routes into an engine part's ring (the
// plug-in shell folds what would come beyond them: 2,048 MIDI messages, the
// last of which may turn into a few commands), and the size of the ring of
// every engine part that takes MIDI. A block's commands and a full hand-off
// of posted ones fit in it unplayed, so a push never drops a command before
// its sample comes, however many fall on one sample.
constexpr int kZorvMostBlockCommands = 2048 + 3;
constexpr int kZorvCommandRingSize = 4096;
static_assert(kZorvCommandRingSize >= kZorvMostBlockCommands + (int)CZorvCommandHandoff::kCapacity,
              "a block's commands and a hand-off's fit in an engine's ring");
static_assert((kZorvCommandRingSize & (kZorvCommandRingSize - 1)) == 0, "rings are powers of two");

class CZorvAudioPlugin
{
public:
    // bTakesPostedCommands: the part receives commands from the user-interface
    // thread (postGlobalCommand) and owns a hand-off for them. A part that
    // never does (a QJ717 timbre: its synth has its own keyboard hand-off)
    // passes false and carries none.
    explicit CZorvAudioPlugin(bool bTakesPostedCommands = true);
    virtual ~CZorvAudioPlugin();
    CZorvAudioPlugin(const CZorvAudioPlugin&) = delete;
    CZorvAudioPlugin& operator=(const CZorvAudioPlugin&) = delete;

    // Sets up for a sample rate; the base does nothing and returns 0. Engines
    // that override it store the rate in m_nSampleRate and size the ring.
    virtual int init(int nSampleRate);

    // Runs one command; the result is ignored by the base.
    virtual int processGlobalCommand(const CZorvAudioPluginCommand& command) = 0;

    // Audio thread (the thread that drains). Queues a command; a full ring
    // drops its oldest pending command. Always returns true.
    bool sendGlobalCommand(int nType, int nData1, double dValue, int nData2, int nTime);
    bool sendGlobalCommand(const CZorvAudioPluginCommand& command);

    // User-interface thread (one producer). Hands a command to the audio
    // thread, which queues it at the start of its next block. Returns false
    // (command dropped) when the hand-off is full, or when the part takes no
    // posted commands. Never waits.
    bool postGlobalCommand(int nType, int nData1, double dValue, int nData2, int nTime);
    bool postGlobalCommand(const CZorvAudioPluginCommand& command);

    // Audio thread: moves posted commands into the ring, in order.
    void drainPostedCommands();

    // Runs what is due at sample nSampleIndex of the block. At index 0 the
    // posted commands are drained first.
    void processGlobalQueue(int nSampleIndex);

    // Runs the held pending command and then everything queued, whatever the
    // times (type kNoCommand records are consumed without running). Call it
    // after the block's last sample; bounded by what is queued when it starts.
    void flushGlobalQueue();

    // Runs the held pending command and then every queued command at once,
    // whatever its time and type.
    void processGlobalQueueImmediate();

    int getSampleRate() const { return m_nSampleRate; }
    CZorvQueue& getQueue() { return m_CommandQueue; }
    const CZorvAudioPluginCommand& getPendingCommand() const { return m_PendingCommand; }

protected:
    int m_nSampleRate;
    CZorvQueue m_CommandQueue;
    CZorvAudioPluginCommand m_PendingCommand;
    // Null when the part takes no posted commands; fixed for its life.
    const std::unique_ptr<CZorvCommandHandoff> m_ptrPostedCommands;
};

// The command machinery every component shares, whatever its owner.
class CZorvAudioPluginComponentBase
{
public:
    CZorvAudioPluginComponentBase();
    // Virtual, so that deleting a component through its base is safe.
    virtual ~CZorvAudioPluginComponentBase();
    CZorvAudioPluginComponentBase(const CZorvAudioPluginComponentBase&) = delete;
    CZorvAudioPluginComponentBase& operator=(const CZorvAudioPluginComponentBase&) = delete;

    virtual int processComponentCommand(const CZorvAudioPluginCommand& command) = 0;

    bool sendComponentCommand(int nType, int nData1, double dValue, int nData2, int nTime);
    bool sendComponentCommand(const CZorvAudioPluginCommand& command);
    void processComponentQueue(int nSampleIndex);
    void flushComponentQueue();
    void processComponentQueueImmediate();

    int getSampleRate() const { return m_nSampleRate; }
    CZorvQueue& getQueue() { return m_CommandQueue; }
    const CZorvAudioPluginCommand& getPendingCommand() const { return m_PendingCommand; }

protected:
    int m_nSampleRate;
    CZorvQueue m_CommandQueue;
    CZorvAudioPluginCommand m_PendingCommand;
};

// A component of an owner of type TOwner (a YP646 voice of its engine): the
// owner hands itself over at init, typed, so the component calls it as what
// it is.
template <class TOwner>
class CZorvAudioPluginComponent : public CZorvAudioPluginComponentBase
{
public:
    // Sample rate, owner and the component's index.
    virtual int init(int nSampleRate, TOwner* ptrOwner, int nIndex) = 0;
};
