#include "PluginFramework/zorvaudioplugin.h"

namespace {

// The draining rule shared by the engine base and the component base, so the
// two can never drift apart. pending is the command taken from the ring and
// not yet run (type kNoCommand when none is held).
// Out of line: the callers' look at an empty queue then saves no registers.
template <class RunCommand>
__attribute__((noinline)) void runDueCommands(CZorvQueue& queue, CZorvAudioPluginCommand& pending, int nSampleIndex, RunCommand run)
{
    if (pending.m_nType == kNoCommand) {
        // Most calls (every idle block's) find nothing: no call to pop.
        if (queue.isEmpty() || !queue.pop(pending)) {
            pending.m_nType = kNoCommand;
            return;
        }
        // A queued kNoCommand record is consumed here and delays the command
        // behind it by one call.
        if (pending.m_nType == kNoCommand)
            return;
    }
    // A command that the engine queues while running one joins the tail and
    // runs in this call when it is due. The ring never holds more than its
    // size, so this bound only stops an engine that keeps queueing commands
    // that are already due from holding the audio thread for ever.
    int nBudget = queue.getSize() + 1;
    // Signed comparison: time -1 is due at every index.
    while (nSampleIndex >= pending.m_nTime && nBudget-- > 0) {
        const CZorvAudioPluginCommand command = pending;
        run(command);
        if (!queue.pop(pending)) {
            pending.m_nType = kNoCommand;
            return;
        }
        if (pending.m_nType == kNoCommand)
            return;
    }
}

// Runs the held command, then everything queued, whatever the times.
// bRunEmpty: also hand kNoCommand records to the engine (the immediate form
// runs whatever it pops).
template <class RunCommand>
__attribute__((noinline)) void runAllCommands(CZorvQueue& queue, CZorvAudioPluginCommand& pending, bool bRunEmpty, RunCommand run)
{
    if (pending.m_nType == kNoCommand && queue.isEmpty())
        return;
    if (pending.m_nType != kNoCommand) {
        const CZorvAudioPluginCommand command = pending;
        pending.m_nType = kNoCommand;
        run(command);
    }
    // Bounded by what the ring can hold, plus what the engine queues meanwhile
    // up to one more ring's worth; the rest waits for the next call.
    int nBudget = 2 * queue.getSize();
    CZorvAudioPluginCommand command;
    while (nBudget-- > 0 && queue.pop(command)) {
        if (command.m_nType != kNoCommand || bRunEmpty)
            run(command);
    }
    pending.m_nType = kNoCommand;
}

} // namespace

// ---------------------------------------------------------------------------
// CZorvAudioPlugin

CZorvAudioPlugin::CZorvAudioPlugin(bool bTakesPostedCommands)
    : m_nSampleRate(0), m_ptrPostedCommands(bTakesPostedCommands ? new CZorvCommandHandoff : nullptr)
{
}

CZorvAudioPlugin::~CZorvAudioPlugin()
{
}

int CZorvAudioPlugin::init(int)
{
    return 0;
}

bool CZorvAudioPlugin::sendGlobalCommand(int nType, int nData1, double dValue, int nData2, int nTime)
{
    return m_CommandQueue.push(CZorvAudioPluginCommand(nType, nData1, dValue, nData2, nTime));
}

bool CZorvAudioPlugin::sendGlobalCommand(const CZorvAudioPluginCommand& command)
{
    return m_CommandQueue.push(command);
}

bool CZorvAudioPlugin::postGlobalCommand(int nType, int nData1, double dValue, int nData2, int nTime)
{
    return postGlobalCommand(CZorvAudioPluginCommand(nType, nData1, dValue, nData2, nTime));
}

bool CZorvAudioPlugin::postGlobalCommand(const CZorvAudioPluginCommand& command)
{
    return m_ptrPostedCommands != nullptr && m_ptrPostedCommands->post(command);
}

void CZorvAudioPlugin::drainPostedCommands()
{
    // The editor posts rarely: most blocks look at the indices and go on.
    if (m_ptrPostedCommands != nullptr && !m_ptrPostedCommands->isEmpty())
        m_ptrPostedCommands->drainInto(m_CommandQueue);
}

void CZorvAudioPlugin::processGlobalQueue(int nSampleIndex)
{
    if (nSampleIndex == 0 && m_ptrPostedCommands != nullptr && !m_ptrPostedCommands->isEmpty())
        m_ptrPostedCommands->drainInto(m_CommandQueue);
    // Most calls (every idle block's) find nothing.
    if (m_PendingCommand.m_nType == kNoCommand && m_CommandQueue.isEmpty())
        return;
    runDueCommands(m_CommandQueue, m_PendingCommand, nSampleIndex,
                   [this](const CZorvAudioPluginCommand& command) { processGlobalCommand(command); });
}

void CZorvAudioPlugin::flushGlobalQueue()
{
    if (m_PendingCommand.m_nType == kNoCommand && m_CommandQueue.isEmpty())
        return;
    runAllCommands(m_CommandQueue, m_PendingCommand, false,
                   [this](const CZorvAudioPluginCommand& command) { processGlobalCommand(command); });
}

void CZorvAudioPlugin::processGlobalQueueImmediate()
{
    runAllCommands(m_CommandQueue, m_PendingCommand, true,
                   [this](const CZorvAudioPluginCommand& command) { processGlobalCommand(command); });
}

// ---------------------------------------------------------------------------
// CZorvAudioPluginComponentBase

CZorvAudioPluginComponentBase::CZorvAudioPluginComponentBase() : m_nSampleRate(0)
{
}

CZorvAudioPluginComponentBase::~CZorvAudioPluginComponentBase()
{
}

bool CZorvAudioPluginComponentBase::sendComponentCommand(int nType, int nData1, double dValue, int nData2, int nTime)
{
    return m_CommandQueue.push(CZorvAudioPluginCommand(nType, nData1, dValue, nData2, nTime));
}

bool CZorvAudioPluginComponentBase::sendComponentCommand(const CZorvAudioPluginCommand& command)
{
    return m_CommandQueue.push(command);
}

void CZorvAudioPluginComponentBase::processComponentQueue(int nSampleIndex)
{
    if (m_PendingCommand.m_nType == kNoCommand && m_CommandQueue.isEmpty())
        return;
    runDueCommands(m_CommandQueue, m_PendingCommand, nSampleIndex,
                   [this](const CZorvAudioPluginCommand& command) { processComponentCommand(command); });
}

void CZorvAudioPluginComponentBase::flushComponentQueue()
{
    if (m_PendingCommand.m_nType == kNoCommand && m_CommandQueue.isEmpty())
        return;
    runAllCommands(m_CommandQueue, m_PendingCommand, false,
                   [this](const CZorvAudioPluginCommand& command) { processComponentCommand(command); });
}

void CZorvAudioPluginComponentBase::processComponentQueueImmediate()
{
    runAllCommands(m_CommandQueue, m_PendingCommand, true,
                   [this](const CZorvAudioPluginCommand& command) { processComponentCommand(command); });
}
