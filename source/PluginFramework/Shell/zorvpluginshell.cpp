#include "PluginFramework/Shell/zorvpluginshell.h"
#include "PluginFramework/Lookupserver/zorvsharedtable.h"

#include "PluginFramework/Shell/zorvcoarseclock.h"
#include "PluginFramework/Shell/zorvdenormals.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <utility>

namespace
{
// The asleep mark of an instance before its engine exists: a lock that no
// one takes, so no one marks it.
CZorvEngineLock& neverAsleep()
{
    static CZorvEngineLock s_Lock;
    return s_Lock;
}
} // namespace


CZorvPluginShell::CZorvPluginShell(audioMasterCallback audioMaster, VstInt32 nPrograms, VstInt32 nParams,
                                   int nOutputs)
    : AudioEffectX(audioMaster, nPrograms, nParams), m_nParams(nParams < 0 ? 0 : (int)nParams),
      m_nOutputs(nOutputs), m_fValues(new std::atomic<float>[m_nParams]),
      m_fRecorded(new std::atomic<float>[m_nParams]), m_nPending(new std::atomic<uint8_t>[m_nParams]),
      m_nStamps(new std::atomic<uint32_t>[m_nParams]), m_Order(new OrderedWrite[m_nParams]),
      m_fDefaults(new float[m_nParams]()), m_bChanged(new uint8_t[m_nParams]()),
      m_nChangedList(new int32_t[m_nParams]()), m_nChangedCount(0),
      m_nWrittenNext(new std::atomic<int32_t>[m_nParams]), m_nWrittenHead(-1),
      m_Displays(new CZorvPublishedText[m_nParams]), m_nProgramNames(0), m_bAnyPending(false),
      m_nNextStamp(0), m_nActivity(0), m_ptrClient(nullptr), m_bInitialised(false), m_bEditorFailed(false),
      m_bEngineChanged(false), m_nOperationDepth(0), m_bStateChanged(false), m_OperationThread(),
      m_nSnapshot(kSnapshotIdle), m_fnCapture(nullptr), m_ptrCapture(nullptr), m_nChunkSize(0), m_nSavesRunning(0),
      m_bSuspended(false), m_nLastBlockFrames(0), m_fRate(44100.0f), m_nLastBlockAt(0),
      m_BlockThread(), m_RenderingThread(), m_EventsThread(),
      m_bNamesChanged(false), m_nNameCursor(-1), m_bWholeStateMarked(false), m_bTextsPending(false),
      m_bTellState(false), m_bTellParameters(false), m_bTellHost(false),
      m_nTellEditor(new std::atomic<uint8_t>[m_nParams]), m_EditorMidi{}, m_nMidiWritten(0), m_nMidiRead(0),
      m_ptrSleepMark(&neverAsleep()), m_PendingEvents(new PendingEvent[kMaxPendingEvents]), m_nPendingEvents(0),
      m_RawMessages{}, m_nRawMessages(0), m_Held{}, m_bHolding(false)
{
    // No other thread sees the instance before the host holds it, and the
    // host hands it on with its own ordering: the first values need none.
    for (int i = 0; i < m_nParams; i++)
    {
        m_fValues[i].store(0.0f, std::memory_order_relaxed);
        m_fRecorded[i].store(0.0f, std::memory_order_relaxed);
        m_nPending[i].store(kNotPending, std::memory_order_relaxed);
        m_nStamps[i].store(0, std::memory_order_relaxed);
        m_nTellEditor[i].store(0, std::memory_order_relaxed);
        m_nWrittenNext[i].store(-1, std::memory_order_relaxed);
    }
    setNumOutputs(nOutputs);
    m_fRate.store(sampleRate > 0.0f ? sampleRate : 44100.0f, std::memory_order_relaxed);
    m_dFrameNanoseconds.store(1e9 / m_fRate.load(std::memory_order_relaxed), std::memory_order_relaxed);
    cEffect.processReplacing = processReplacingEntry;
    // Read once here, so that a block never meets the first read's guard
    // (and blocks read the tick from the instance, without the guard).
    m_nTickNanoseconds = coarseTickMicroseconds() * 1000;
}

CZorvPluginShell::~CZorvPluginShell() = default;

void CZorvPluginShell::initialiseShell()
{
    std::lock_guard<CZorvEngineLock> lock(engineMutex());
    m_nProgramNames = getProgramNameCount();
    if (m_nProgramNames < 0)
        m_nProgramNames = 0;
    m_ProgramNames.reset(new CZorvPublishedText[m_nProgramNames + 1]);
    for (int i = 0; i < m_nParams; i++)
        m_fDefaults[i] = parameterDefault(i);
    readFixedTexts();
    m_ptrSleepMark = &engineMutex();
    m_bInitialised = true;
    publishAll();
}

void CZorvPluginShell::readFixedTexts()
{
    // Once: readers hold no guard, so the pool is never replaced.
    if (m_FixedTexts != nullptr)
        return;
    const void* ptrKey = fixedTextsKey();
    if (ptrKey == nullptr)
    {
        m_FixedTexts = buildFixedTexts();
        return;
    }
    // Instances of one product, created on several threads at once, take the
    // pool the first built while any of them holds it.
    static CZorvSharedTable<const FixedTexts, std::pair<const void*, int>> s_Shared;
    m_FixedTexts = s_Shared.acquire({ptrKey, m_nParams}, [this] { return buildFixedTexts(); });
}

std::shared_ptr<const CZorvPluginShell::FixedTexts> CZorvPluginShell::buildFixedTexts()
{
    std::string strPool;
    // Names and labels are short: one buffer holds them all in most products.
    strPool.reserve(32 * (size_t)m_nParams);
    auto ptrTexts = std::make_shared<FixedTexts>();
    ptrTexts->nOffsets.reset(new uint32_t[2 * (size_t)m_nParams]);
    char strName[CZorvPublishedText::kSize];
    char strLabel[CZorvPublishedText::kSize];
    char strDisplay[CZorvPublishedText::kSize];
    for (int i = 0; i < m_nParams; i++)
    {
        strName[0] = strLabel[0] = '\0';
        readParameterTexts(i, strName, strLabel, strDisplay);
        strName[CZorvPublishedText::kSize - 1] = strLabel[CZorvPublishedText::kSize - 1] = '\0';
        ptrTexts->nOffsets[2 * (size_t)i] = (uint32_t)strPool.size();
        strPool.append(strName).push_back('\0');
        ptrTexts->nOffsets[2 * (size_t)i + 1] = (uint32_t)strPool.size();
        strPool.append(strLabel).push_back('\0');
    }
    ptrTexts->strTexts.reset(new char[strPool.size() + 1]);
    std::memcpy(ptrTexts->strTexts.get(), strPool.data(), strPool.size());
    ptrTexts->strTexts[strPool.size()] = '\0';
    return ptrTexts;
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
    if (nIndex < 0 || nIndex >= m_nParams || m_FixedTexts == nullptr)
    {
        *strOut = '\0';
        return;
    }
    vst_strncpy(strOut, &m_FixedTexts->strTexts[m_FixedTexts->nOffsets[2 * (size_t)nIndex + nWhich]],
                kVstMaxParamStrLen);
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
    m_nStamps[nIndex].store(m_nNextStamp.fetch_add(1));
    // A user's edit is not downgraded by a plain write that follows it
    // before the block applies both.
    uint8_t nOld = m_nPending[nIndex].load();
    while (nOld < nMode && !m_nPending[nIndex].compare_exchange_weak(nOld, nMode))
    {
    }
    // The write that marked the parameter pending lists it for the block,
    // which then visits what was written, not every parameter. Only that
    // write lists it, and the block takes it off the list (reading its link)
    // before it clears the mark, so a parameter is on the list once.
    if (nOld == kNotPending)
    {
        int32_t nHead = m_nWrittenHead.load(std::memory_order_relaxed);
        do
            m_nWrittenNext[nIndex].store(nHead, std::memory_order_relaxed);
        while (!m_nWrittenHead.compare_exchange_weak(nHead, nIndex, std::memory_order_release,
                                                     std::memory_order_relaxed));
    }
    // The order: the recorded value, its stamp, the pending mark, then the
    // published value. A block publishing the engine's value meanwhile
    // (publishValue) either sees the mark and leaves the value alone, or
    // stored before the mark and, looking again, puts the recorded value
    // back; the store below comes last either way.
    m_fValues[nIndex].store(fValue);
    m_bAnyPending.store(true);
    m_ptrSleepMark->wake();
    if (!bTellEditor)
        return;
    // A write the engine makes from MIDI (processEvents, a block) reaches
    // the editor from the host's next idle call; the host's own writes reach
    // it at once, on the thread that wrote.
    const std::thread::id self = std::this_thread::get_id();
    if (m_EventsThread.load() == self || m_RenderingThread.load() == self)
    {
        m_nTellEditor[nIndex].store(1, std::memory_order_relaxed);
        m_bTellParameters.store(true, std::memory_order_release);
        return;
    }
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
    // Blocks store values whole; only texts and notifications wait.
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
    // The editor reads its texts here on its own thread.
    const bool bWritten = nIndex >= 0 && nIndex < m_nParams && m_nPending[nIndex].load() != kNotPending;
    const_cast<CZorvPluginShell*>(this)->refreshTexts(bWritten);
    if (nIndex < 0 || nIndex >= m_nParams)
        *strDisplay = '\0';
    else
        m_Displays[nIndex].read(strDisplay, kVstMaxParamStrLen);
}

void CZorvPluginShell::getProgramName(char* name)
{
    if (name == nullptr)
        return;
    refreshTexts(false);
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
    refreshTexts(false);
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
    // The list holds the latest write first: taken whole, then turned
    // round, it is in the order the writes arrived but where two threads
    // raced, which an insertion sort over their stamps settles in a few
    // steps.
    int nCount = 0;
    for (int32_t i = m_nWrittenHead.exchange(-1, std::memory_order_acquire); i >= 0;)
    {
        const int32_t nNext = m_nWrittenNext[i].load(std::memory_order_relaxed);
        const uint8_t nMode = m_nPending[i].exchange(kNotPending);
        if (nMode != kNotPending && nCount < m_nParams)
            m_Order[nCount++] = OrderedWrite{i, m_nStamps[i].load(), nMode};
        i = nNext;
    }
    std::reverse(m_Order.get(), m_Order.get() + nCount);
    for (int n = 1; n < nCount; n++)
    {
        const OrderedWrite w = m_Order[n];
        int k = n;
        // Stamps wrap after 2^32 writes: compare their distance, not their size.
        while (k > 0 && (int32_t)(m_Order[k - 1].nStamp - w.nStamp) > 0)
        {
            m_Order[k] = m_Order[k - 1];
            k--;
        }
        m_Order[k] = w;
    }
    // Each write is cooked before the next, as if it had arrived alone: a
    // switch that copies or resets other parameters when cooked (a global
    // mode) acts on what came before it, not on what came after.
    for (int k = 0; k < nCount; k++)
    {
        const int i = m_Order[k].nIndex;
        writeEngineParameter(i, m_fRecorded[i].load(), m_Order[k].nMode == kPendingAutomated);
        markChanged(i);
        if (engineMarksOnlyWrites())
        {
            cookEngineAfterWrite(i);
            continue;
        }
        collectDirty();
        cookEngine();
    }
    if (nCount > 0)
        m_bTextsPending.store(true);
    return nCount > 0;
}

void CZorvPluginShell::collectDirty()
{
    for (int i = 0; i < m_nParams; i++)
        if (engineParameterDirty(i))
            markChanged(i);
}

void CZorvPluginShell::markChanged(int nIndex)
{
    if (m_bChanged[nIndex] != 0)
        return;
    m_bChanged[nIndex] = 1;
    m_nChangedList[m_nChangedCount++] = nIndex;
}

void CZorvPluginShell::publishValue(int nIndex)
{
    // A write recorded since the block began stays what the host reads
    // until the block that applies it: one marked between the check and the
    // store has its value put back (record stores the value before the mark).
    if (m_nPending[nIndex].load() != kNotPending)
        return;
    m_fValues[nIndex].store(readEngineParameter(nIndex));
    if (m_nPending[nIndex].load() != kNotPending)
        m_fValues[nIndex].store(m_fRecorded[nIndex].load());
}

void CZorvPluginShell::publishOne(int nIndex)
{
    char strDisplay[CZorvPublishedText::kSize] = {};
    readParameterDisplay(nIndex, strDisplay);
    strDisplay[CZorvPublishedText::kSize - 1] = '\0';
    m_Displays[nIndex].publish(strDisplay);
    publishValue(nIndex);
}

void CZorvPluginShell::publishAll()
{
    if (!m_bInitialised)
        return;
    cookEngine();
    m_nChangedCount = 0;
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
    // Nothing is left for blocks or the non-audio side to format.
    m_bNamesChanged = false;
    m_nNameCursor = -1;
    m_bWholeStateMarked = false;
    m_bTextsPending.store(false);
}

void CZorvPluginShell::storeMarkedValues(bool bTellEditor)
{
    for (int n = 0; n < m_nChangedCount; n++)
    {
        const int i = m_nChangedList[n];
        publishValue(i);
        if (!bTellEditor)
            continue;
        m_nTellEditor[i].store(1, std::memory_order_relaxed);
        m_bTellParameters.store(true, std::memory_order_release);
    }
}

bool CZorvPluginShell::formatMarkedTexts(int nBudget)
{
    // In the order they were marked; what the budget leaves moves up.
    const int nFormatted = std::min(nBudget, m_nChangedCount);
    for (int n = 0; n < nFormatted; n++)
    {
        const int i = m_nChangedList[n];
        m_bChanged[i] = 0;
        char strDisplay[CZorvPublishedText::kSize] = {};
        readParameterDisplay(i, strDisplay);
        strDisplay[CZorvPublishedText::kSize - 1] = '\0';
        m_Displays[i].publish(strDisplay);
    }
    nBudget -= nFormatted;
    m_nChangedCount -= nFormatted;
    std::copy(m_nChangedList.get() + nFormatted, m_nChangedList.get() + nFormatted + m_nChangedCount,
              m_nChangedList.get());
    char strName[CZorvPublishedText::kSize];
    while (m_bNamesChanged && nBudget > 0)
    {
        strName[0] = '\0';
        readProgramName(m_nNameCursor, strName);
        strName[CZorvPublishedText::kSize - 1] = '\0';
        m_ProgramNames[1 + m_nNameCursor].publish(strName);
        nBudget--;
        if (++m_nNameCursor >= m_nProgramNames)
        {
            m_nNameCursor = -1;
            m_bNamesChanged = false;
        }
    }
    if (nBudget > 0)
    {
        m_bTextsPending.store(false);
        return true;
    }
    if (m_nChangedCount > 0)
    {
        m_bTextsPending.store(true);
        return false;
    }
    m_bTextsPending.store(m_bNamesChanged);
    return !m_bNamesChanged;
}

void CZorvPluginShell::markWholeState()
{
    cookEngine();
    for (int i = 0; i < m_nParams; i++)
        markChanged(i);
    storeMarkedValues(true);
    m_bNamesChanged = true;
    m_nNameCursor = -1;
    m_bTextsPending.store(true);
    m_bTellState.store(true, std::memory_order_release);
    m_bTellHost.store(true, std::memory_order_release);
}

void CZorvPluginShell::refreshTexts(bool bApplyWrites)
{
    // Not from inside a block (an engine callback reading a text).
    if (m_RenderingThread.load() == std::this_thread::get_id())
        return;
    bApplyWrites = bApplyWrites && m_bAnyPending.load();
    if (!bApplyWrites && !m_bTextsPending.load())
        return;
    // While blocks come they apply the writes and format what is marked
    // within a period or two, and a getter holding the lock meanwhile, even
    // for a moment (it may lose its processor there, on a loaded machine),
    // would cost one its sound: the getter reads what was published.
    if (!noBlockNeedsTheLock())
        return;
    // Never waits: a block or an operation holding the lock has the writes
    // and texts in hand (an operation republishes them all anyway).
    std::unique_lock<CZorvEngineLock> lock(engineMutex(), std::try_to_lock);
    if (!lock.owns_lock() || !m_bInitialised)
        return;
    // A note or a block that came between the look and the take has the
    // lock back at once.
    if (!noBlockNeedsTheLock())
        return;
    // Asked for the display of a parameter written since the last block,
    // when no block is coming to apply it: the host's writes so far, so that
    // the display shows the write at once (the writes reached the editor
    // when they were recorded, as a block that applies them assumes).
    if (bApplyWrites && applyRecordedWrites())
        storeMarkedValues(false);
    formatMarkedTexts(m_nParams + m_nProgramNames + 1);
}


void CZorvPluginShell::catchUp()
{
    // Not from inside a block (an engine callback reading a text).
    if (m_RenderingThread.load() == std::this_thread::get_id())
        return;
    refreshTexts(true);
    if (m_bTellParameters.exchange(false, std::memory_order_acq_rel))
        for (int i = 0; i < m_nParams; i++)
            if (m_nTellEditor[i].exchange(0, std::memory_order_relaxed) != 0)
                notifyEditorParameter(i, m_fValues[i].load());
    const bool bState = m_bTellState.exchange(false, std::memory_order_acq_rel);
    if (bState)
        if (CZorvEditorClient* ptrClient = m_ptrClient.load())
            ptrClient->stateChanged();
    if (m_bTellHost.exchange(false, std::memory_order_acq_rel))
        updateDisplay();
    deliverEditorMidi();
    deliverMarkedNotifications();
}

bool CZorvPluginShell::inAudioCall() const
{
    const std::thread::id self = std::this_thread::get_id();
    return m_EventsThread.load() == self || m_RenderingThread.load() == self;
}

void CZorvPluginShell::tellEditorMidi(int nChannel, int nCode, int nData1, int nData2, double fValue)
{
    if (!inAudioCall())
    {
        if (CZorvEditorClient* ptrClient = m_ptrClient.load())
            ptrClient->midiMessage(nChannel, nCode, nData1, nData2, fValue);
        return;
    }
    const uint32_t nWritten = m_nMidiWritten.load(std::memory_order_relaxed);
    if (nWritten - m_nMidiRead.load(std::memory_order_acquire) >= kEditorMidiSlots)
        return;
    EditorMidi& m = m_EditorMidi[nWritten % kEditorMidiSlots];
    m.fValue = fValue;
    m.nChannel = (int16_t)nChannel;
    m.nCode = (int16_t)nCode;
    m.nData1 = (int16_t)nData1;
    m.nData2 = (int16_t)nData2;
    m_nMidiWritten.store(nWritten + 1, std::memory_order_release);
}

void CZorvPluginShell::deliverEditorMidi()
{
    // One reader at a time; a thread that finds another delivering leaves
    // the rest to it or to the next idle call (and an editor that idles the
    // host from its own midiMessage does not deliver twice).
    std::unique_lock<std::mutex> reader(m_EditorMidiReader, std::try_to_lock);
    if (!reader.owns_lock())
        return;
    uint32_t nRead = m_nMidiRead.load(std::memory_order_relaxed);
    const uint32_t nWritten = m_nMidiWritten.load(std::memory_order_acquire);
    for (; nRead != nWritten; nRead++)
    {
        const EditorMidi m = m_EditorMidi[nRead % kEditorMidiSlots];
        m_nMidiRead.store(nRead + 1, std::memory_order_release);
        if (CZorvEditorClient* ptrClient = m_ptrClient.load())
            ptrClient->midiMessage(m.nChannel, m.nCode, m.nData1, m.nData2, m.fValue);
    }
}

// ---------------------------------------------------------------------------
// Engine operations

CZorvPluginShell::OperationScope::OperationScope(CZorvPluginShell& shell, bool bTellEditor)
    : m_Shell(shell), m_bOuter(shell.m_nOperationDepth == 0)
{
    if (m_bOuter)
    {
        m_Shell.m_bStateChanged = false;
        m_Shell.m_OperationThread.store(std::this_thread::get_id());
    }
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
    m_Shell.m_OperationThread.store(std::thread::id());
    m_Shell.publishAll();
    m_Shell.m_bEngineChanged = false;
    if (m_Shell.m_bStateChanged)
    {
        m_Shell.m_bStateChanged = false;
        m_Shell.notifyEditorState();
    }
}

void CZorvPluginShell::noteStateChanged()
{
    if (m_RenderingThread.load() == std::this_thread::get_id())
    {
        // From a block (a MIDI program change), which holds the lock: the
        // values now, texts and notifications off the audio thread.
        noteEngineActivity();
        markWholeState();
        return;
    }
    // The engine reports from inside its own locked work (an import from a
    // file dialog, an undo): publish what it left, then tell the editor.
    {
        std::lock_guard<CZorvEngineLock> lock(engineMutex());
        noteEngineActivity();
        if (m_nOperationDepth > 0)
        {
            m_bStateChanged = true;
            return;
        }
        publishAll();
    }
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

VstIntPtr CZorvPluginShell::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    switch (opcode)
    {
    case effEditIdle:
    case effIdle:
        catchUp();
        break;
    case effEditOpen:
        // A host that opens the editor again without closing it gets one
        // window, not a second frame over the first (whose views nothing
        // would free).
        if (editor != nullptr && editor->isOpen())
            editor->close();
        break;
    case effGetChunk:
    {
        // Counted until the very end, so that a close waits for it.
        m_nSavesRunning.fetch_add(1);
        const VstIntPtr nSize = AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
        m_nSavesRunning.fetch_sub(1, std::memory_order_release);
        return nSize;
    }
    case effClose:
        // The instance is freed when this returns: a save another thread
        // runs stops waiting for a block and finishes first.
        m_nLifecycleWaiting.fetch_add(1);
        while (m_nSavesRunning.load(std::memory_order_acquire) != 0)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        break;
    case effMainsChanged:
    case effSetSampleRate:
    case effSetBlockSize:
    case effSetProgram:
    case effSetChunk:
    {
        // Whatever a product's suspend, resume, rate, block-size, program
        // or chunk path frees or replaces, a save is not reading it. A save
        // waiting for a block stops waiting for a lifecycle call: after a
        // suspend, rate or block-size change none may come.
        const bool bLifecycle = opcode == effMainsChanged || opcode == effSetSampleRate || opcode == effSetBlockSize;
        if (bLifecycle)
            m_nLifecycleWaiting.fetch_add(1);
        SaveExclusion exclusion(*this);
        if (bLifecycle)
            m_nLifecycleWaiting.fetch_sub(1);
        if (opcode == effMainsChanged)
        {
            m_bSuspended.store(value == 0);
            m_bResumed.store(value != 0);
            // The time until the next block is the host's pause, not its
            // rhythm; a resume is when blocks may come again.
            m_bRhythmBroken.store(true, std::memory_order_relaxed);
            if (value != 0)
            {
                m_nLastBlockAt.store(coarseMicroseconds(), std::memory_order_relaxed);
                // A getter that took the lock before it heard of the resume
                // lets go before the host may render: the first blocks, back
                // to back perhaps, a note in any of them, find it free.
                std::lock_guard<CZorvEngineLock> lock(engineMutex());
            }
        }
        const VstIntPtr nResult = AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
        if (opcode == effSetSampleRate && sampleRate > 0.0f)
        {
            m_fRate.store(sampleRate, std::memory_order_relaxed);
            m_dFrameNanoseconds.store(1e9 / sampleRate, std::memory_order_relaxed);
        }
        return nResult;
    }
    default:
        break;
    }
    return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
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
    // Writes the engine makes from MIDI here tell the editor later.
    struct Receiving
    {
        std::atomic<std::thread::id>& thread;
        explicit Receiving(std::atomic<std::thread::id>& t) : thread(t) { thread.store(std::this_thread::get_id()); }
        ~Receiving() { thread.store(std::thread::id()); }
    } receiving(m_EventsThread);
    for (VstInt32 i = 0; i < events->numEvents; i++)
    {
        const VstEvent* ptrEvent = vstEventList(*events)[i];
        if (ptrEvent == nullptr || ptrEvent->type != kVstMidiType)
            continue;
        const VstMidiEvent* ptrMidi = reinterpret_cast<const VstMidiEvent*>(ptrEvent);
        const int nStatus = (unsigned char)ptrMidi->midiData[0];
        // Channel messages only: a data byte in the status place or a
        // system message is nothing an instrument plays.
        if (nStatus < 0x80 || nStatus >= 0xF0)
            continue;
        const int nData1 = ptrMidi->midiData[1] & 0x7F;
        const int nData2 = ptrMidi->midiData[2] & 0x7F;
        // More than a block routes (a flood): folded, never a note-off lost.
        if (holdMessage(nStatus, nData1, nData2, ptrMidi->deltaFrames))
            continue;
        m_RawMessages[m_nRawMessages++] = RawMessage{(uint8_t)nStatus, (uint8_t)nData1, (uint8_t)nData2};
        translateMidi(nStatus & 0xF0, nStatus & 0x0F, nData1, nData2, ptrMidi->deltaFrames);
    }
    // MIDI for the next block (queued or folded): it runs the engine, and
    // if it is the first, no getter takes the lock from it.
    if (m_nRawMessages != 0 || m_bHolding)
        keyComing();
    return 1;
}

bool CZorvPluginShell::holdMessage(int nStatus, int nData1, int nData2, int nDelta)
{
    if (!m_bHeldAfter)
    {
        if (m_nRawMessages < kMaxBlockMessages && m_nPendingEvents <= kMaxPendingEvents - kCommandsPerMessage)
            return false;
        if (m_bHolding)
        {
            // What blocks could not play comes first: the block's own MIDI so
            // far joins it, and what follows queues behind it again.
            holdPendingMessages();
            return false;
        }
        // A flood: what fitted keeps its offsets, the rest plays after it.
        m_bHeldAfter = true;
        m_nFoldTime = nDelta < 0 ? 0 : nDelta;
    }
    m_Held.fold(nStatus & 0xF0, nStatus & 0x0F, nData1, nData2);
    m_bHolding = true;
    return true;
}

void CZorvPluginShell::holdPendingMessages()
{
    // A flood's fold came after the pending messages: it is taken out and
    // folded again behind them.
    int nRefold = 0;
    if (m_bHeldAfter)
    {
        while (!m_Held.empty())
        {
            int nStatus, nChannel, nData1, nData2;
            m_Held.take(nStatus, nChannel, nData1, nData2);
            m_Refold[nRefold++] = RawMessage{(uint8_t)(nStatus | nChannel), (uint8_t)nData1, (uint8_t)nData2};
        }
        m_Held.clear();
        m_bHeldAfter = false;
    }
    for (int i = 0; i < m_nRawMessages; i++)
        m_Held.fold(m_RawMessages[i].nStatus & 0xF0, m_RawMessages[i].nStatus & 0x0F, m_RawMessages[i].nData1,
                    m_RawMessages[i].nData2);
    for (int i = 0; i < nRefold; i++)
        m_Held.fold(m_Refold[i].nStatus & 0xF0, m_Refold[i].nStatus & 0x0F, m_Refold[i].nData1, m_Refold[i].nData2);
    m_nRawMessages = 0;
    m_nPendingEvents = 0;
    m_nFoldTime = 0;
    m_bHolding = !m_Held.empty();
}

void CZorvPluginShell::releaseHeldMessages()
{
    const int nOwn = m_nPendingEvents;
    const bool bAfter = m_bHeldAfter;
    const int nTime = bAfter ? m_nFoldTime : 0;
    m_bHeldAfter = false;
    m_nFoldTime = 0;
    while (!m_Held.empty() && m_nPendingEvents <= kMaxPendingEvents - kCommandsPerMessage)
    {
        int nStatus, nChannel, nData1, nData2;
        m_Held.take(nStatus, nChannel, nData1, nData2);
        translateMidi(nStatus, nChannel, nData1, nData2, nTime);
    }
    m_bHolding = !m_Held.empty();
    if (bAfter)
        return;
    // Held from blocks the engine could not run: it plays before the block's
    // own MIDI, which keeps its offsets.
    std::rotate(m_PendingEvents.get(), m_PendingEvents.get() + nOwn, m_PendingEvents.get() + m_nPendingEvents);
    if (!m_bHolding)
        return;
    // More than the block's room: its own MIDI waits behind the rest, folded.
    for (int i = 0; i < m_nRawMessages; i++)
        m_Held.fold(m_RawMessages[i].nStatus & 0xF0, m_RawMessages[i].nStatus & 0x0F, m_RawMessages[i].nData1,
                    m_RawMessages[i].nData2);
    m_nPendingEvents -= nOwn;
    m_nRawMessages = 0;
}

// The fold keeps what order means to an instrument: the order of key presses
// (last-note priority), a release before or after the pedal went down (a
// note ended, or held by the pedal), the first move of each controller (MIDI
// learn binds it). What it drops changes nothing that is left: a key pressed
// and released again, controller values between the first and the latest, a
// pedal's moves that release or hold no key differently.

void CZorvPluginShell::HeldFold::clear()
{
    std::fill(std::begin(nPrev), std::end(nPrev), kNone);
    std::fill(std::begin(nNext), std::end(nNext), kNone);
    std::fill(std::begin(nValue), std::end(nValue), 0);
    nPrev[kHead] = nNext[kHead] = kHead;
    std::memset(nEpoch, 0, sizeof(nEpoch));
    nBarriers = 0;
    std::fill(std::begin(nPedalRun), std::end(nPedalRun), kNone);
}

void CZorvPluginShell::HeldFold::unlink(int n)
{
    if (!linked(n))
        return;
    nNext[nPrev[n]] = nNext[n];
    nPrev[nNext[n]] = nPrev[n];
    nPrev[n] = kNone;
}

void CZorvPluginShell::HeldFold::append(int n, int nNewValue)
{
    unlink(n);
    const uint16_t nLast = nPrev[kHead];
    nPrev[n] = nLast;
    nNext[n] = kHead;
    nNext[nLast] = (uint16_t)n;
    nPrev[kHead] = (uint16_t)n;
    nValue[n] = (uint16_t)nNewValue;
}

void CZorvPluginShell::HeldFold::fold(int nStatus, int nChannel, int nData1, int nData2)
{
    const int nBase = nChannel * kPerChannel;
    switch (nStatus)
    {
    case 0x90:
        if (nData2 > 0)
        {
            // The latest press of a key is its place among the others.
            append(nBase + kPress + nData1, nData2);
            break;
        }
        nData2 = 64;
        [[fallthrough]];
    case 0x80:
        // A key pressed meanwhile and released again has ended. The first
        // release stays where it was played: it ends what sounded before,
        // on whichever side of a pedal press it came.
        unlink(nBase + kPress + nData1);
        if (!linked(nBase + kRelease + nData1))
            append(nBase + kRelease + nData1, nData2);
        break;
    case 0xA0:
        append(nBase + kKeyPressure + nData1, nData2);
        break;
    case 0xB0:
        if (nData1 == 120 || nData1 == 123)
        {
            // The keys pressed before it end with it.
            for (int k = 0; k < 128; k++)
                unlink(nBase + kPress + k);
            append(nBase + (nData1 == 120 ? kAllSoundOff : kAllNotesOff), nData2);
        }
        else if (nData1 == 121)
        {
            append(nBase + kResetControllers, nData2);
            nBarriers++;
        }
        else if (nData1 == 64)
            pedal(nBase, nChannel, nData2);
        else
            controller(nBase, nChannel, nData1, nData2);
        break;
    case 0xC0:
        append(nBase + kProgram, nData1);
        nBarriers++;
        break;
    case 0xD0:
        append(nBase + kPressure, nData1);
        break;
    case 0xE0:
        append(nBase + kBend, nData1 | (nData2 << 7));
        break;
    default:
        break;
    }
}

void CZorvPluginShell::HeldFold::controller(int nBase, int nChannel, int nController, int nNewValue)
{
    // The first move keeps its place, with the latest value until a program
    // change or reset comes after it; from then the latest move has a node
    // of its own, after them. (A first move already played leaves only the
    // latest.)
    const int nFirst = nBase + kFirstMove + nController;
    const int nLatest = nBase + kLatestMove + nController;
    uint16_t& nFirstEpoch = nEpoch[nChannel][nController];
    uint16_t& nLatestEpoch = nEpoch[nChannel][128 + nController];
    if (!linked(nLatest))
    {
        if (!linked(nFirst))
        {
            append(nFirst, nNewValue);
            nFirstEpoch = nBarriers;
            return;
        }
        if (nFirstEpoch == nBarriers)
        {
            nValue[nFirst] = (uint16_t)nNewValue;
            return;
        }
    }
    else if (nLatestEpoch == nBarriers)
    {
        nValue[nLatest] = (uint16_t)nNewValue;
        return;
    }
    append(nLatest, nNewValue);
    nLatestEpoch = nBarriers;
}

void CZorvPluginShell::HeldFold::pedal(int nBase, int nChannel, int nNewValue)
{
    // The pedal's first move, then its latest release and its latest press,
    // each where it was played. A move that keeps the pedal as it was only
    // changes the value (unless a reset or program change came since). A
    // release moves to the end (whatever keys were let go under an earlier
    // press end there as they did at the real one), and so does a press
    // (keys let go before it end, those after it are held).
    const bool bDown = nNewValue >= 64;
    const int nRun = nPedalRun[nChannel];
    uint16_t& nRunEpoch = nEpoch[nChannel][128 + 64]; // the pedal has no latest-move node
    int n;
    if (nRun != kNone && linked(nRun))
    {
        if ((nValue[nRun] >= 64) == bDown && nRunEpoch == nBarriers)
        {
            nValue[nRun] = (uint16_t)nNewValue;
            return;
        }
        n = nBase + (bDown ? kPedalDown : kPedalUp);
    }
    else
    {
        // None held, or all of it played: a first move again.
        n = nBase + kFirstMove + 64;
        if (linked(n))
            n = nBase + (bDown ? kPedalDown : kPedalUp);
    }
    append(n, nNewValue);
    nPedalRun[nChannel] = (uint16_t)n;
    nRunEpoch = nBarriers;
}

void CZorvPluginShell::HeldFold::take(int& nStatus, int& nChannel, int& nData1, int& nData2)
{
    const int n = nNext[kHead];
    unlink(n);
    nChannel = n / kPerChannel;
    const int k = n % kPerChannel;
    const int v = nValue[n];
    nData2 = 0;
    if (k < kRelease)
    {
        nStatus = 0x90;
        nData1 = k - kPress;
        nData2 = v;
    }
    else if (k < kKeyPressure)
    {
        nStatus = 0x80;
        nData1 = k - kRelease;
        nData2 = v;
    }
    else if (k < kFirstMove)
    {
        nStatus = 0xA0;
        nData1 = k - kKeyPressure;
        nData2 = v;
    }
    else if (k < kPedalUp)
    {
        nStatus = 0xB0;
        nData1 = k < kLatestMove ? k - kFirstMove : k - kLatestMove;
        nData2 = v;
    }
    else
    {
        nStatus = 0xB0;
        nData2 = v;
        switch (k)
        {
        case kBend:
            nStatus = 0xE0;
            nData1 = v & 0x7F;
            nData2 = v >> 7;
            break;
        case kPressure:
            nStatus = 0xD0;
            nData1 = v;
            nData2 = 0;
            break;
        case kProgram:
            nStatus = 0xC0;
            nData1 = v;
            nData2 = 0;
            break;
        case kAllSoundOff:
            nData1 = 120;
            break;
        case kResetControllers:
            nData1 = 121;
            break;
        case kAllNotesOff:
            nData1 = 123;
            break;
        default: // kPedalUp, kPedalDown
            nData1 = 64;
            break;
        }
    }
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
    m_nRawMessages = 0;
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
__attribute__((always_inline)) inline void CZorvPluginShell::render(float** outputs, VstInt32 nFrames)
{
    // The engine asleep, marked so by the last block that ran it, and
    // nothing since took its lock or woke it: the block would only count
    // its frames and write zeros, so the product's skip does just that,
    // without the lock, the clock, the host or the rest of the engine.
    // Such a block is counted, and stamped with the time only every
    // kStampFrames: to a saver or a getter the host renders, whatever the
    // engine does. (process, which adds, always runs the whole block.)
    if (!bAccumulate && m_ptrSleepMark->asleep() && outputs != nullptr && nFrames > 0)
    {
        noteBlockSkipped(nFrames);
        m_fnSkipBlock(m_ptrSkipContext, nFrames, outputs);
        return;
    }
    renderAwake<bAccumulate>(outputs, nFrames);
}

bool CZorvPluginShell::nothingWaitsForBlock() const
{
    return m_nPendingEvents == 0 && m_nRawMessages == 0 && !m_bHolding && !m_bEngineChanged &&
           !m_bAnyPending.load() && !m_bTextsPending.load() &&
           m_nSnapshot.load() != kSnapshotRequested;
}

void CZorvPluginShell::noteEngineAsleep(VstInt32 nFrames)
{
    if (nFrames <= 0)
        return;
    const bool bAsleep = !m_bHolding && engineAsleep();
    if (!bAsleep || !nothingWaitsForBlock())
        return;
    CZorvEngineLock& lock = engineMutex();
    lock.markAsleep();
    // Looked at once more after the mark: what reached the engine or the
    // shell without the lock meanwhile shows here, or its wake comes after
    // the mark and clears it.
    if (!nothingWaitsForBlock() || !engineAsleep())
        lock.wake();
}

// Who reads the rhythm, and why: zorvshellenginelock.cpp. Every block that
// runs pays for this, so it is inline in the block and divides nothing.
__attribute__((always_inline)) inline void CZorvPluginShell::noteBlockCame(VstInt32 nFrames)
{
    const int64_t nNow = coarseMicroseconds();
    const int64_t nLast = m_nLastBlockAt.load(std::memory_order_relaxed);
    // The block's length in nanoseconds, from the rate's inverse stored
    // beside it: no division per block.
    const int64_t nBlockNanoseconds =
        (int64_t)((double)nFrames * m_dFrameNanoseconds.load(std::memory_order_relaxed));
    if (m_bRhythmBroken.load(std::memory_order_relaxed))
        m_bRhythmBroken.store(false, std::memory_order_relaxed);
    else if (m_nBlocksCome.load(std::memory_order_relaxed) != 0)
    {
        // The longest gap of this window and the last: a burst's pause
        // stays the rhythm for a second or two after the host changes it.
        if (nNow - m_nRhythmSince >= kRhythmWindowMicroseconds)
        {
            m_nLongestBefore = m_nLongestNow;
            m_nLongestNow = 0;
            m_nRhythmSince = nNow;
            m_nLongestGap.store(m_nLongestBefore, std::memory_order_relaxed);
        }
        // How far the host is ahead of the clock: a host that renders a
        // device buffer's blocks back to back then waits as long as they
        // play. A run of blocks ends when the clock catches up with it (more
        // than a tick past where its audio ends); its end moves on by every
        // block's length.
        const int64_t nNowNanoseconds = nNow * 1000;
        if (nNowNanoseconds - m_nRunEndNanoseconds > m_nTickNanoseconds)
            m_nRunEndNanoseconds = nNowNanoseconds;
        m_nRunEndNanoseconds += nBlockNanoseconds;
        // Most blocks set no new longest: they are told apart without
        // converting the run's lead to microseconds.
        const int64_t nSince = nNow - nLast;
        const int64_t nAheadNanoseconds = m_nRunEndNanoseconds - nNowNanoseconds;
        if (nSince > m_nLongestNow || nAheadNanoseconds > m_nLongestNow * 1000)
        {
            const int64_t nGap =
                std::min(std::max(nSince, nAheadNanoseconds / 1000), kLongestRhythmMicroseconds);
            if (nGap > m_nLongestNow)
            {
                m_nLongestNow = nGap;
                m_nLongestGap.store(std::max(m_nLongestNow, m_nLongestBefore), std::memory_order_relaxed);
            }
        }
    }
    else
        m_nRunEndNanoseconds = nNow * 1000 + nBlockNanoseconds;
    m_nUnstampedFrames = 0;
    m_nLastBlockAt.store(nNow, std::memory_order_relaxed);
    m_nLastBlockFrames.store(nFrames, std::memory_order_relaxed);
    m_nBlocksCome.store(m_nBlocksCome.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

template <bool bAccumulate>
void CZorvPluginShell::renderAwake(float** outputs, VstInt32 nFrames)
{
    if (outputs == nullptr || nFrames < 0)
        return;
    CZorvDenormalGuard denormals;
    m_BlockThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    if (nFrames > 0)
        noteBlockCame(nFrames);
    std::unique_lock<CZorvEngineLock> lock(engineMutex(), std::try_to_lock);
    if (!lock.owns_lock() || !m_bInitialised || !engineReady())
    {
        // Busy or not ready: what the keys and controllers hold waits for
        // the next block the engine renders.
        if (m_nRawMessages > 0)
            holdPendingMessages();
        if (!bAccumulate)
            silence(outputs, nFrames);
        return;
    }
    struct Rendering
    {
        std::atomic<std::thread::id>& thread;
        explicit Rendering(std::atomic<std::thread::id>& t) : thread(t) { thread.store(std::this_thread::get_id()); }
        ~Rendering() { thread.store(std::thread::id()); }
    } rendering(m_RenderingThread);
    noteEngineActivity();
    // The host's writes reached the editor when they were recorded. Most
    // blocks have none, nor MIDI: a look at the flag and the counts spares
    // them the calls.
    if (m_bAnyPending.load(std::memory_order_relaxed) && applyRecordedWrites())
        storeMarkedValues(false);
    // A save's request is rare: a look at the flag spares every other block
    // the call.
    if (m_nSnapshot.load(std::memory_order_relaxed) == kSnapshotRequested)
        serveSnapshot();
    if (nFrames > 0)
    {
        if (m_bHolding)
            releaseHeldMessages();
        if (m_nPendingEvents != 0 || m_nRawMessages != 0)
            routePendingEvents(nFrames);
        renderEngine(outputs, nFrames, bAccumulate);
        if (m_bEngineChanged)
            publishEngineChanges();
    }
    // Every mark comes with the pending flag (both under the lock), so a
    // block with nothing marked does not walk the parameters.
    if (m_bTextsPending.load(std::memory_order_relaxed))
        formatMarkedTexts(kTextsPerBlock);
    // Only an engine whose blocks can skip it is asked whether it sleeps:
    // for the others the answer would change nothing, and asking costs
    // every idle block.
    if (m_fnSkipBlock != nullptr)
        noteEngineAsleep(nFrames);
}

void CZorvPluginShell::processReplacingEntry(AEffect* effect, float**, float** outputs, VstInt32 sampleFrames)
{
    if (effect == nullptr || effect->object == nullptr || sampleFrames <= 0)
        return;
    static_cast<CZorvPluginShell*>(static_cast<AudioEffect*>(effect->object))->render<false>(outputs, sampleFrames);
}

void CZorvPluginShell::publishEngineChanges(int& bParametersChanged)
{
    if (bParametersChanged != 1)
        return;
    bParametersChanged = 0;
    if (m_RenderingThread.load() == std::this_thread::get_id())
    {
        // From a block, which has the engine already.
        publishEngineChanges();
        return;
    }
    {
        std::lock_guard<CZorvEngineLock> lock(engineMutex());
        publishEngineChanges();
        formatMarkedTexts(m_nParams + m_nProgramNames + 1);
    }
    catchUp();
}

void CZorvPluginShell::publishEngineChanges()
{
    // Values now, texts within the block's budget, the editor and the host
    // from the non-audio side.
    m_bEngineChanged = false;
    collectDirty();
    cookEngine();
    storeMarkedValues(true);
    m_bTextsPending.store(true);
    m_bTellHost.store(true, std::memory_order_release);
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
