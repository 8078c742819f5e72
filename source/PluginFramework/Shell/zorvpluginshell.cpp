#include "PluginFramework/Shell/zorvpluginshell.h"

#include "PluginFramework/Shell/zorvdenormals.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

namespace
{
int64_t steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

CZorvPluginShell::CZorvPluginShell(audioMasterCallback audioMaster, VstInt32 nPrograms, VstInt32 nParams,
                                   int nOutputs)
    : AudioEffectX(audioMaster, nPrograms, nParams), m_nParams(nParams < 0 ? 0 : (int)nParams),
      m_nOutputs(nOutputs), m_fValues(new std::atomic<float>[m_nParams]),
      m_fRecorded(new std::atomic<float>[m_nParams]), m_nPending(new std::atomic<uint8_t>[m_nParams]),
      m_nStamps(new std::atomic<uint32_t>[m_nParams]), m_Order(new OrderedWrite[m_nParams]),
      m_fDefaults(new float[m_nParams]()), m_bChanged(new uint8_t[m_nParams]()),
      m_Displays(new CZorvPublishedText[m_nParams]), m_nProgramNames(0), m_bAnyPending(false),
      m_nNextStamp(0), m_nActivity(0), m_ptrClient(nullptr), m_bInitialised(false), m_bEditorFailed(false), m_bEngineChanged(false), m_nOperationDepth(0),
      m_bStateChanged(false), m_nShare(kShareClosed), m_nSavesInFlight(0), m_fnCapture(nullptr), m_ptrCapture(nullptr),
      m_nLastBlockStart(0), m_nBlockInterval(0), m_BlockThread(), m_SharedBlockThread(), m_PendingEvents{}, m_nPendingEvents(0)
{
    for (int i = 0; i < m_nParams; i++)
    {
        m_fValues[i].store(0.0f);
        m_fRecorded[i].store(0.0f);
        m_nPending[i].store(kNotPending);
        m_nStamps[i].store(0);
    }
    setNumOutputs(nOutputs);
}

CZorvPluginShell::~CZorvPluginShell() = default;

void CZorvPluginShell::initialiseShell()
{
    std::lock_guard<std::recursive_mutex> lock(engineMutex());
    m_nProgramNames = getProgramNameCount();
    if (m_nProgramNames < 0)
        m_nProgramNames = 0;
    m_ProgramNames.reset(new CZorvPublishedText[m_nProgramNames + 1]);
    for (int i = 0; i < m_nParams; i++)
        m_fDefaults[i] = parameterDefault(i);
    readFixedTexts();
    m_bInitialised = true;
    publishAll();
}

void CZorvPluginShell::readFixedTexts()
{
    // Once: readers hold no guard, so the pool is never replaced.
    if (m_strFixedTexts != nullptr)
        return;
    std::string strPool;
    // Names and labels are short: one buffer holds them all in most products.
    strPool.reserve(32 * (size_t)m_nParams);
    std::unique_ptr<uint32_t[]> nOffsets(new uint32_t[2 * (size_t)m_nParams]);
    char strName[CZorvPublishedText::kSize];
    char strLabel[CZorvPublishedText::kSize];
    char strDisplay[CZorvPublishedText::kSize];
    for (int i = 0; i < m_nParams; i++)
    {
        strName[0] = strLabel[0] = '\0';
        readParameterTexts(i, strName, strLabel, strDisplay);
        strName[CZorvPublishedText::kSize - 1] = strLabel[CZorvPublishedText::kSize - 1] = '\0';
        nOffsets[2 * (size_t)i] = (uint32_t)strPool.size();
        strPool.append(strName).push_back('\0');
        nOffsets[2 * (size_t)i + 1] = (uint32_t)strPool.size();
        strPool.append(strLabel).push_back('\0');
    }
    std::unique_ptr<char[]> strTexts(new char[strPool.size() + 1]);
    std::memcpy(strTexts.get(), strPool.data(), strPool.size());
    strTexts[strPool.size()] = '\0';
    m_nFixedOffsets = std::move(nOffsets);
    m_strFixedTexts = std::move(strTexts);
}

void CZorvPluginShell::readParameterDisplay(int nIndex, char* strDisplay)
{
    char strName[CZorvPublishedText::kSize] = {};
    char strLabel[CZorvPublishedText::kSize] = {};
    readParameterTexts(nIndex, strName, strLabel, strDisplay);
}

void CZorvPluginShell::readFixedText(int nIndex, int nWhich, char* strOut) const
{
    if (strOut == nullptr)
        return;
    if (nIndex < 0 || nIndex >= m_nParams || m_strFixedTexts == nullptr)
    {
        *strOut = '\0';
        return;
    }
    vst_strncpy(strOut, &m_strFixedTexts[m_nFixedOffsets[2 * (size_t)nIndex + nWhich]], kVstMaxParamStrLen);
}

// ---------------------------------------------------------------------------
// Parameters

float CZorvPluginShell::clampParameter(int nIndex, float fValue) const
{
    if (std::isnan(fValue))
        return m_fDefaults[nIndex];
    return fValue < 0.0f ? 0.0f : (fValue > 1.0f ? 1.0f : fValue);
}

void CZorvPluginShell::record(int nIndex, float fValue, uint8_t nMode, bool bTellEditor)
{
    fValue = clampParameter(nIndex, fValue);
    noteEngineActivity();
    m_fRecorded[nIndex].store(fValue);
    m_fValues[nIndex].store(fValue);
    m_nStamps[nIndex].store(m_nNextStamp.fetch_add(1));
    // A user's edit is not downgraded by a plain write that follows it
    // before the block applies both.
    uint8_t nOld = m_nPending[nIndex].load();
    while (nOld < nMode && !m_nPending[nIndex].compare_exchange_weak(nOld, nMode))
    {
    }
    m_bAnyPending.store(true);
    if (bTellEditor)
        notifyEditorParameter(nIndex, fValue);
}

void CZorvPluginShell::setParameter(VstInt32 index, float value)
{
    if (index < 0 || index >= m_nParams)
        return;
    record(index, value, kPendingWrite, true);
}

void CZorvPluginShell::setParameterAutomated(VstInt32 index, float value)
{
    if (index < 0 || index >= m_nParams)
        return;
    // The editor is where a user's edit comes from: it already shows it.
    record(index, value, kPendingAutomated, false);
    if (audioMaster != nullptr)
        callHost(audioMasterAutomate, index, 0, nullptr, m_fValues[index].load());
}

float CZorvPluginShell::getParameter(VstInt32 index)
{
    return getParameterValue(index);
}

float CZorvPluginShell::getParameterValue(int nIndex) const
{
    if (nIndex < 0 || nIndex >= m_nParams)
        return 0.0f;
    return m_fValues[nIndex].load();
}

void CZorvPluginShell::getParameterName(VstInt32 index, char* text)
{
    readFixedText(index, 0, text);
}

void CZorvPluginShell::getParameterLabel(VstInt32 index, char* label)
{
    readFixedText(index, 1, label);
}

void CZorvPluginShell::getParameterDisplay(VstInt32 index, char* text)
{
    getParameterText(index, text);
}

void CZorvPluginShell::getParameterText(int nIndex, char* strDisplay) const
{
    if (strDisplay == nullptr)
        return;
    if (nIndex < 0 || nIndex >= m_nParams)
        *strDisplay = '\0';
    else
        m_Displays[nIndex].read(strDisplay, kVstMaxParamStrLen);
}

void CZorvPluginShell::getProgramName(char* name)
{
    if (name == nullptr)
        return;
    if (!m_bInitialised)
    {
        *name = '\0';
        return;
    }
    m_ProgramNames[0].read(name, kVstMaxProgNameLen);
}

bool CZorvPluginShell::getProgramNameIndexed(VstInt32, VstInt32 index, char* text)
{
    if (text == nullptr || !m_bInitialised || index < 0 || index >= m_nProgramNames)
        return false;
    m_ProgramNames[1 + index].read(text, kVstMaxProgNameLen);
    return true;
}

void CZorvPluginShell::beginParameterEdit(int nIndex)
{
    if (nIndex >= 0 && nIndex < m_nParams)
        beginEdit(nIndex);
}

void CZorvPluginShell::editParameter(int nIndex, float fValue)
{
    setParameterAutomated(nIndex, fValue);
}

void CZorvPluginShell::endParameterEdit(int nIndex)
{
    if (nIndex >= 0 && nIndex < m_nParams)
        endEdit(nIndex);
}

void CZorvPluginShell::setParameterQuietly(int nIndex, float fValue)
{
    setParameter(nIndex, fValue);
}

bool CZorvPluginShell::applyRecordedWrites()
{
    if (!m_bAnyPending.exchange(false))
        return false;
    // The writes in the order they arrived (a handful per block, so an
    // insertion sort over their stamps).
    int nCount = 0;
    for (int i = 0; i < m_nParams; i++)
    {
        const uint8_t nMode = m_nPending[i].exchange(kNotPending);
        if (nMode == kNotPending)
            continue;
        const uint32_t nStamp = m_nStamps[i].load();
        int k = nCount++;
        // Stamps wrap after 2^32 writes: compare their distance, not their size.
        while (k > 0 && (int32_t)(m_Order[k - 1].nStamp - nStamp) > 0)
        {
            m_Order[k] = m_Order[k - 1];
            k--;
        }
        m_Order[k] = OrderedWrite{i, nStamp, nMode};
    }
    // Each write is cooked before the next, as if it had arrived alone: a
    // switch that copies or resets other parameters when cooked (a global
    // mode) acts on what came before it, not on what came after.
    for (int k = 0; k < nCount; k++)
    {
        const int i = m_Order[k].nIndex;
        writeEngineParameter(i, m_fRecorded[i].load(), m_Order[k].nMode == kPendingAutomated);
        m_bChanged[i] = 1;
        collectDirty();
        cookEngine();
    }
    return nCount > 0;
}

void CZorvPluginShell::collectDirty()
{
    for (int i = 0; i < m_nParams; i++)
        if (engineParameterDirty(i))
            m_bChanged[i] = 1;
}

void CZorvPluginShell::publishOne(int nIndex)
{
    char strDisplay[CZorvPublishedText::kSize] = {};
    readParameterDisplay(nIndex, strDisplay);
    strDisplay[CZorvPublishedText::kSize - 1] = '\0';
    m_Displays[nIndex].publish(strDisplay);
    // A write recorded since the block began stays what the host reads
    // until the block that applies it.
    if (m_nPending[nIndex].load() == kNotPending)
        m_fValues[nIndex].store(readEngineParameter(nIndex));
}

void CZorvPluginShell::publishMarked(bool bTellEditor)
{
    for (int i = 0; i < m_nParams; i++)
    {
        if (m_bChanged[i] == 0)
            continue;
        m_bChanged[i] = 0;
        publishOne(i);
        if (bTellEditor)
            notifyEditorParameter(i, m_fValues[i].load());
    }
}

void CZorvPluginShell::publishAll()
{
    if (!m_bInitialised)
        return;
    cookEngine();
    for (int i = 0; i < m_nParams; i++)
    {
        m_bChanged[i] = 0;
        publishOne(i);
    }
    char strName[CZorvPublishedText::kSize];
    for (int i = -1; i < m_nProgramNames; i++)
    {
        strName[0] = '\0';
        readProgramName(i, strName);
        strName[CZorvPublishedText::kSize - 1] = '\0';
        m_ProgramNames[1 + i].publish(strName);
    }
}

// ---------------------------------------------------------------------------
// Engine operations

CZorvPluginShell::OperationScope::OperationScope(CZorvPluginShell& shell, bool bTellEditor)
    : m_Shell(shell), m_bOuter(shell.m_nOperationDepth == 0)
{
    if (m_bOuter)
        m_Shell.m_bStateChanged = false;
    m_Shell.noteEngineActivity();
    m_Shell.m_nOperationDepth++;
    m_Shell.m_bStateChanged |= bTellEditor;
    // What the host wrote before the operation belongs to the state the
    // operation starts from (a save stores it, a load replaces it).
    m_Shell.applyRecordedWrites();
}

CZorvPluginShell::OperationScope::~OperationScope()
{
    m_Shell.m_nOperationDepth--;
    if (!m_bOuter)
        return;
    m_Shell.publishAll();
    m_Shell.m_bEngineChanged = false;
    if (m_Shell.m_bStateChanged)
    {
        m_Shell.m_bStateChanged = false;
        m_Shell.notifyEditorState();
    }
}

// ---------------------------------------------------------------------------
// Saves

CZorvPluginShell::SharedScope::SharedScope(CZorvPluginShell& shell) : m_Shell(shell)
{
    m_Shell.m_nOperationDepth++;
    m_Shell.m_nShare.store(kShareOpen, std::memory_order_release);
}

CZorvPluginShell::SharedScope::~SharedScope()
{
    // Editor notifications are safe on any thread, a rendering one included.
    m_Shell.notifyEditorState();
    uint32_t nShare = m_Shell.m_nShare.load(std::memory_order_acquire);
    for (;;)
    {
        if ((nShare & kShareInBlock) != 0)
        {
            // The block ends in a fraction of its length.
            std::this_thread::yield();
            nShare = m_Shell.m_nShare.load(std::memory_order_acquire);
            continue;
        }
        if (m_Shell.m_nShare.compare_exchange_weak(nShare, kShareClosed, std::memory_order_acq_rel))
            break;
    }
    m_Shell.m_nOperationDepth--;
}

void CZorvPluginShell::SharedScope::capture(void (*fnCapture)(void*), void* ptrCapture)
{
    m_Shell.m_fnCapture = fnCapture;
    m_Shell.m_ptrCapture = ptrCapture;
    uint32_t nShare = m_Shell.m_nShare.load(std::memory_order_relaxed);
    while (!m_Shell.m_nShare.compare_exchange_weak(nShare, (nShare & kShareInBlock) | kShareCapture,
                                                   std::memory_order_acq_rel))
    {
    }
    for (;;)
    {
        nShare = m_Shell.m_nShare.load(std::memory_order_acquire);
        if ((nShare & kShareStateMask) == kShareOpen)
            return; // a block ran it
        if ((nShare & kShareInBlock) == 0 && !m_Shell.blocksAreComing() &&
            m_Shell.m_nShare.compare_exchange_strong(nShare, kShareClosed, std::memory_order_acq_rel))
        {
            // No block comes (the host does not render now): the engine is
            // this thread's alone until it opens it again.
            if (m_Shell.applyRecordedWrites())
                m_Shell.publishMarked(false);
            fnCapture(ptrCapture);
            m_Shell.m_nShare.store(kShareOpen, std::memory_order_release);
            return;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

bool CZorvPluginShell::SharedBlock::enter()
{
    uint32_t nShare = m_Shell.m_nShare.load(std::memory_order_acquire);
    while ((nShare & kShareStateMask) != kShareClosed && (nShare & kShareInBlock) == 0)
    {
        if (m_Shell.m_nShare.compare_exchange_weak(nShare, nShare | kShareInBlock, std::memory_order_acq_rel))
        {
            m_bEntered = true;
            m_Shell.m_SharedBlockThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
            return true;
        }
    }
    return false;
}

CZorvPluginShell::SharedBlock::~SharedBlock()
{
    if (!m_bEntered)
        return;
    m_Shell.m_SharedBlockThread.store(std::thread::id(), std::memory_order_relaxed);
    m_Shell.m_nShare.fetch_and(~(uint32_t)kShareInBlock, std::memory_order_acq_rel);
}

void CZorvPluginShell::runRequestedCapture()
{
    // Only this block changes the state while it renders.
    if ((m_nShare.load(std::memory_order_acquire) & kShareStateMask) != kShareCapture)
        return;
    m_fnCapture(m_ptrCapture);
    m_nShare.store(kShareOpen | kShareInBlock, std::memory_order_release);
}

void CZorvPluginShell::noteBlockStart()
{
    const int64_t nNow = steadyNanoseconds();
    const int64_t nLast = m_nLastBlockStart.load(std::memory_order_relaxed);
    if (nLast != 0)
        m_nBlockInterval.store(nNow - nLast, std::memory_order_relaxed);
    m_nLastBlockStart.store(nNow, std::memory_order_relaxed);
    m_BlockThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

bool CZorvPluginShell::inSharedBlock() const
{
    return m_SharedBlockThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

bool CZorvPluginShell::blocksAreComing() const
{
    // A save on the thread that renders waits for no block.
    const int64_t nLast = m_nLastBlockStart.load(std::memory_order_relaxed);
    if (nLast == 0 || m_BlockThread.load(std::memory_order_relaxed) == std::this_thread::get_id())
        return false;
    // Several block lengths, within bounds: a block that comes late on a
    // busy machine still runs the capture, and a host that stopped
    // rendering delays a save by at most a quarter second.
    const int64_t nPatience =
        std::clamp<int64_t>(8 * m_nBlockInterval.load(std::memory_order_relaxed), 50000000, 250000000);
    return steadyNanoseconds() - nLast <= nPatience;
}

void CZorvPluginShell::noteStateChanged()
{
    if (inSharedBlock())
    {
        // From a block beside a save, which holds the lock: the editor hears
        // it now, the save publishes nothing.
        notifyEditorState();
        return;
    }
    // The engine reports from inside its own locked work (an import from a
    // file dialog, an undo): publish what it left, then tell the editor.
    std::lock_guard<std::recursive_mutex> lock(engineMutex());
    noteEngineActivity();
    if (m_nOperationDepth > 0)
    {
        m_bStateChanged = true;
        return;
    }
    publishAll();
    notifyEditorState();
}

// ---------------------------------------------------------------------------
// Editor notifications

void CZorvPluginShell::notifyEditorParameter(int nIndex, float fValue)
{
    if (CZorvEditorClient* ptrClient = m_ptrClient.load())
        ptrClient->parameterChanged(nIndex, fValue);
}

void CZorvPluginShell::notifyEditorState()
{
    if (CZorvEditorClient* ptrClient = m_ptrClient.load())
        ptrClient->stateChanged();
    updateDisplay();
}

// ---------------------------------------------------------------------------
// MIDI

void CZorvPluginShell::queueCommand(int nChannel, int nCommand, int nData1, double fValue, int nData2, int nTime)
{
    if (m_nPendingEvents >= kMaxPendingEvents)
        return;
    PendingEvent& e = m_PendingEvents[m_nPendingEvents++];
    e.nChannel = (int16_t)nChannel;
    e.nCommand = (int16_t)nCommand;
    e.nData1 = (int16_t)nData1;
    e.fValue = (float)fValue;
    e.nData2 = (int16_t)nData2;
    e.nTime = nTime;
}

VstInt32 CZorvPluginShell::processEvents(VstEvents* events)
{
    if (events == nullptr || events->numEvents < 0)
        return 1;
    for (VstInt32 i = 0; i < events->numEvents; i++)
    {
        const VstEvent* ptrEvent = events->events[i];
        if (ptrEvent == nullptr || ptrEvent->type != kVstMidiType)
            continue;
        const VstMidiEvent* ptrMidi = reinterpret_cast<const VstMidiEvent*>(ptrEvent);
        const int nStatus = (unsigned char)ptrMidi->midiData[0];
        // Channel messages only: a data byte in the status place or a
        // system message is nothing an instrument plays.
        if (nStatus < 0x80 || nStatus >= 0xF0)
            continue;
        translateMidi(nStatus & 0xF0, nStatus & 0x0F, ptrMidi->midiData[1] & 0x7F, ptrMidi->midiData[2] & 0x7F,
                      ptrMidi->deltaFrames);
    }
    return 1;
}

void CZorvPluginShell::routePendingEvents(int nFrames)
{
    for (int i = 0; i < m_nPendingEvents; i++)
    {
        PendingEvent e = m_PendingEvents[i];
        // Offsets from the host lie inside the block; anything else is held
        // to it so that no command waits for a sample that never comes.
        e.nTime = e.nTime < 0 ? 0 : (e.nTime >= nFrames ? nFrames - 1 : e.nTime);
        routeCommand(e);
    }
    m_nPendingEvents = 0;
}

// ---------------------------------------------------------------------------
// Audio

void CZorvPluginShell::silence(float** outputs, VstInt32 nFrames)
{
    for (int k = 0; k < m_nOutputs; k++)
        if (outputs[k] != nullptr)
            for (VstInt32 i = 0; i < nFrames; i++)
                outputs[k][i] = 0.0f;
}

template <bool bAccumulate>
void CZorvPluginShell::render(float** outputs, VstInt32 nFrames)
{
    if (outputs == nullptr || nFrames < 0)
        return;
    CZorvDenormalGuard denormals;
    noteBlockStart();
    std::unique_lock<std::recursive_mutex> lock(engineMutex(), std::defer_lock);
    // A save holds the lock yet lets the block render: it only reads. It
    // opens the engine to blocks just after taking the lock and closes it
    // just before giving it back: a block that meets it in between tries
    // both again for a bounded time, never waiting on the lock.
    SharedBlock shared(*this);
    if (!lock.try_lock() && !shared.enter() && m_nSavesInFlight.load() > 0)
    {
        const int64_t nGiveUp = steadyNanoseconds() + kHandOverNanoseconds;
        while (!lock.try_lock() && !shared.enter() && m_nSavesInFlight.load() > 0 && steadyNanoseconds() < nGiveUp)
            std::this_thread::yield();
    }
    if ((!lock.owns_lock() && !shared.entered()) || !m_bInitialised || !engineReady())
    {
        // Busy or not ready: MIDI waits for the next block the engine renders.
        if (!bAccumulate)
            silence(outputs, nFrames);
        return;
    }
    noteEngineActivity();
    if (applyRecordedWrites())
        publishMarked(false);
    if (shared.entered())
        runRequestedCapture();
    if (nFrames == 0)
        return;
    routePendingEvents(nFrames);
    renderEngine(outputs, nFrames, bAccumulate);
    if (m_bEngineChanged)
        publishEngineChanges();
}

void CZorvPluginShell::publishEngineChanges(int& bParametersChanged)
{
    if (bParametersChanged != 1)
        return;
    bParametersChanged = 0;
    if (inSharedBlock())
    {
        // From a block beside a save: the block has the engine already.
        publishEngineChanges();
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(engineMutex());
    publishEngineChanges();
}

void CZorvPluginShell::publishEngineChanges()
{
    m_bEngineChanged = false;
    collectDirty();
    cookEngine();
    publishMarked(true);
    updateDisplay();
}

void CZorvPluginShell::processReplacing(float**, float** outputs, VstInt32 sampleFrames)
{
    render<false>(outputs, sampleFrames);
}

void CZorvPluginShell::process(float**, float** outputs, VstInt32 sampleFrames)
{
    render<true>(outputs, sampleFrames);
}

bool CZorvPluginShell::getEffectName(char* name)
{
    vst_strncpy(name, productName(), kVstMaxEffectNameLen);
    return true;
}

bool CZorvPluginShell::getVendorString(char* text)
{
    vst_strncpy(text, "Ostravine", kVstMaxVendorStrLen);
    return true;
}

bool CZorvPluginShell::getProductString(char* text)
{
    vst_strncpy(text, productName(), kVstMaxProductStrLen);
    return true;
}

VstInt32 CZorvPluginShell::canDo(char* text)
{
    if (text == nullptr)
        return -1;
    if (std::strcmp(text, "receiveVstEvents") == 0 || std::strcmp(text, "receiveVstMidiEvent") == 0)
        return 1;
    return -1;
}
