// Parameter values and texts: recorded writes, what getters read, and
// publishing them (CZorvPluginShell's part; its fields are m_Published).
//
// - Writes (setParameter, setParameterAutomated, the editor seam), any
//   thread, never waiting on the engine lock: clamped (NaN: the default),
//   recorded in atomics (value, stamp, pending mark, the written list,
//   then the published value; see record) and the sleep mark woken. A
//   plain write reaches the editor at once on the writer's thread, or from
//   the host's next idle call when made in a block or processEvents
//   (tellEditorLater); an automated one is the editor's own, and goes to
//   the host.
// - Applying them (applyRecordedWrites) and publishing (publishValue,
//   storeMarkedValues, formatMarkedTexts, publishAll, markWholeState):
//   engine lock held, by a block, an operation, initialiseShell,
//   noteStateChanged, a save's capture taken without a block, or a
//   getter's refresh. Each write is cooked alone (cookWrite); the cook
//   reports what it changed beside the write (reportChanged), which is
//   published with it and told to the editor and the host from the next
//   idle call, whoever applied the write.
// - Getters (values, names, labels, displays, program names), any thread:
//   read what was published whole (atomics, CZorvPublishedText) and call no
//   one. The value, display and program-name getters first run
//   refreshTexts: it returns at once inside a block or with nothing left to
//   do, and otherwise try_locks the engine lock, never waiting, only while
//   no block needs it (noBlockNeedsTheLock, zorvshellenginelock.cpp),
//   looked at before and after the take, to apply the recorded writes and
//   format what is marked. A display of a parameter written since the last
//   block, or marked and not formatted yet, is formatted from its value
//   without the lock (the product's formatDisplay): right at once in every
//   host state.
// - Names and labels: read once (initialiseShell) into a pool never
//   rewritten (shared between instances of a product that gives a
//   fixedTextsKey); read without guard.
// - publishEngineChanges(flag): a product's engine changed parameters; in a
//   block it publishes with the block's hold; elsewhere it takes the engine
//   lock (a wait), formats every text, then catchUp.
#include "PluginFramework/Shell/zorvpluginshell.h"

#include "PluginFramework/Lookupserver/zorvsharedtable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

CZorvPluginShell::Published::Published(int nParams)
    : fValues(new std::atomic<float>[nParams]), fRecorded(new std::atomic<float>[nParams]),
      nPending(new std::atomic<uint8_t>[nParams]), nStamps(new std::atomic<uint32_t>[nParams]),
      nModes(new std::atomic<uint8_t>[nParams]),
      order(new OrderedWrite[nParams]), fDefaults(new float[nParams]()), bChanged(new uint8_t[nParams]()),
      nChangedList(new int32_t[nParams]()), nWrittenNext(new std::atomic<int32_t>[nParams]),
      displays(new CZorvPublishedText[nParams]), nTextStale(new std::atomic<uint8_t>[nParams])
{
    // No other thread sees the instance before the host holds it, and the
    // host hands it on with its own ordering: the first values need none.
    for (int i = 0; i < nParams; i++)
    {
        fValues[i].store(0.0f, std::memory_order_relaxed);
        fRecorded[i].store(0.0f, std::memory_order_relaxed);
        nPending[i].store(kNotPending, std::memory_order_relaxed);
        nStamps[i].store(0, std::memory_order_relaxed);
        nModes[i].store(kNotPending, std::memory_order_relaxed);
        nWrittenNext[i].store(-1, std::memory_order_relaxed);
        nTextStale[i].store(0, std::memory_order_relaxed);
    }
}

void CZorvPluginShell::readFixedTexts()
{
    // Once: readers hold no guard, so the pool is never replaced.
    if (m_Published.fixedTexts != nullptr)
        return;
    const void* ptrKey = fixedTextsKey();
    if (ptrKey == nullptr)
    {
        m_Published.fixedTexts = buildFixedTexts();
        return;
    }
    // Instances of one product, created on several threads at once, take the
    // pool the first built while any of them holds it.
    static CZorvSharedTable<const FixedTexts, std::pair<const void*, int>> s_Shared;
    m_Published.fixedTexts = s_Shared.acquire({ptrKey, m_nParams}, [this] { return buildFixedTexts(); });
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
    if (nIndex < 0 || nIndex >= m_nParams || m_Published.fixedTexts == nullptr)
    {
        *strOut = '\0';
        return;
    }
    const FixedTexts& texts = *m_Published.fixedTexts;
    vst_strncpy(strOut, &texts.strTexts[texts.nOffsets[2 * (size_t)nIndex + nWhich]], kVstMaxParamStrLen);
}

float CZorvPluginShell::clampParameter(int nIndex, float fValue) const
{
    if (std::isnan(fValue))
        return m_Published.fDefaults[nIndex];
    return fValue < 0.0f ? 0.0f : (fValue > 1.0f ? 1.0f : fValue);
}

void CZorvPluginShell::record(int nIndex, float fValue, uint8_t nMode, bool bTellEditor)
{
    fValue = clampParameter(nIndex, fValue);
    noteEngineActivity();
    m_Published.fRecorded[nIndex].store(fValue);
    m_Published.nModes[nIndex].store(nMode);
    m_Published.nStamps[nIndex].store(m_Published.nNextStamp.fetch_add(1));
    // A save from here on stores this value: the stamp differs from the one
    // the published copy holds for the parameter (zorvshellsaves.cpp).
    if (s_fnWriteStepSeam != nullptr)
        s_fnWriteStepSeam();
    // A user's edit is not downgraded by a plain write that follows it
    // before the block applies both.
    uint8_t nOld = m_Published.nPending[nIndex].load();
    while (nOld < nMode && !m_Published.nPending[nIndex].compare_exchange_weak(nOld, nMode))
    {
    }
    // The write that marked the parameter pending lists it for the block,
    // which then visits what was written, not every parameter. Only that
    // write lists it, and the block takes it off the list (reading its link)
    // before it clears the mark, so a parameter is on the list once.
    if (nOld == kNotPending)
    {
        int32_t nHead = m_Published.nWrittenHead.load(std::memory_order_relaxed);
        do
            m_Published.nWrittenNext[nIndex].store(nHead, std::memory_order_relaxed);
        while (!m_Published.nWrittenHead.compare_exchange_weak(nHead, nIndex, std::memory_order_release,
                                                     std::memory_order_relaxed));
    }
    // The order: the recorded value, its stamp, the pending mark, then the
    // published value. A block publishing the engine's value meanwhile
    // (publishValue) either sees the mark and leaves the value alone, or
    // stored before the mark and, looking again, puts the recorded value
    // back; the store below comes last either way.
    m_Published.fValues[nIndex].store(fValue);
    m_Published.bAnyPending.store(true);
    m_Host.ptrSleepMark->wake();
    if (!bTellEditor)
        return;
    // A write the engine makes from MIDI (processEvents, a block) reaches
    // the editor from the host's next idle call; the host's own writes reach
    // it at once, on the thread that wrote.
    if (inAudioCall())
        tellEditorLater(nIndex);
    else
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
        callHost(audioMasterAutomate, index, 0, nullptr, m_Published.fValues[index].load());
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
    // What a write changed beside itself, once no block is coming to apply
    // it (the host suspended or stopped after writing).
    const_cast<CZorvPluginShell*>(this)->refreshTexts();
    return m_Published.fValues[nIndex].load();
}

float CZorvPluginShell::currentValue(int nIndex) const
{
    if (nIndex < 0 || nIndex >= m_nParams)
        return 0.0f;
    if (m_Published.nPending[nIndex].load() != kNotPending)
        return m_Published.fRecorded[nIndex].load();
    return m_Published.fValues[nIndex].load();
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
    const_cast<CZorvPluginShell*>(this)->refreshTexts();
    if (nIndex < 0 || nIndex >= m_nParams)
    {
        *strDisplay = '\0';
        return;
    }
    // Written since the last block took it, or marked and not formatted
    // yet: the text the engine will give, from the value, at once. (Inside
    // a block, an engine callback reads what is published.)
    if (!inBlock())
    {
        float fValue = 0.0f;
        bool bFormat = false;
        if (m_Published.nPending[nIndex].load() != kNotPending)
        {
            fValue = m_Published.fRecorded[nIndex].load();
            bFormat = true;
        }
        else if (m_Published.nTextStale[nIndex].load() != 0)
        {
            fValue = m_Published.fValues[nIndex].load();
            bFormat = true;
        }
        char strText[CZorvPublishedText::kSize];
        if (bFormat && formatDisplay(nIndex, fValue, strText))
        {
            strText[CZorvPublishedText::kSize - 1] = '\0';
            vst_strncpy(strDisplay, strText, kVstMaxParamStrLen);
            return;
        }
    }
    m_Published.displays[nIndex].read(strDisplay, kVstMaxParamStrLen);
}

void CZorvPluginShell::getProgramName(char* name)
{
    if (name == nullptr)
        return;
    refreshTexts();
    if (!m_bInitialised)
    {
        *name = '\0';
        return;
    }
    m_Published.programNames[0].read(name, kVstMaxProgNameLen);
}

bool CZorvPluginShell::getProgramNameIndexed(VstInt32, VstInt32 index, char* text)
{
    if (text == nullptr || !m_bInitialised || index < 0 || index >= m_Published.nProgramNames)
        return false;
    refreshTexts();
    m_Published.programNames[1 + index].read(text, kVstMaxProgNameLen);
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
    if (!m_Published.bAnyPending.exchange(false))
        return false;
    // The list holds the latest write first: taken whole, then turned
    // round, it is in the order the writes arrived but where two threads
    // raced, which an insertion sort over their stamps settles in a few
    // steps.
    int nCount = 0;
    for (int32_t i = m_Published.nWrittenHead.exchange(-1, std::memory_order_acquire); i >= 0;)
    {
        const int32_t nNext = m_Published.nWrittenNext[i].load(std::memory_order_relaxed);
        // Marked stale before the pending mark goes: a display read between
        // the two formats the value, as it did while the write was pending,
        // until the block publishes the text.
        m_Published.nTextStale[i].store(1);
        const uint8_t nMode = m_Published.nPending[i].exchange(kNotPending);
        if (nMode != kNotPending && nCount < m_nParams)
            m_Published.order[nCount++] = OrderedWrite{i, m_Published.nStamps[i].load(), nMode};
        i = nNext;
    }
    std::reverse(m_Published.order.get(), m_Published.order.get() + nCount);
    for (int n = 1; n < nCount; n++)
    {
        const OrderedWrite w = m_Published.order[n];
        int k = n;
        // Stamps wrap after 2^32 writes: compare their distance, not their size.
        while (k > 0 && (int32_t)(m_Published.order[k - 1].nStamp - w.nStamp) > 0)
        {
            m_Published.order[k] = m_Published.order[k - 1];
            k--;
        }
        m_Published.order[k] = w;
    }
    // Each write is cooked before the next, as if it had arrived alone: a
    // switch that copies or resets other parameters when cooked (a global
    // mode) acts on what came before it, not on what came after. The cook
    // reports what it changed beside the write (reportChanged).
    for (int k = 0; k < nCount; k++)
    {
        const int i = m_Published.order[k].nIndex;
        writeEngineParameter(i, m_Published.fRecorded[i].load(), m_Published.order[k].nMode == kPendingAutomated);
        if (m_Saves.nAppliedStamps != nullptr)
            m_Saves.nAppliedStamps[i] = m_Published.order[k].nStamp;
        markChanged(i);
        cookWrite(i);
    }
    if (nCount > 0)
        m_Published.bTextsPending.store(true);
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
    // What a save stores follows every change, whether or not an earlier
    // one's text still waits.
    markSaved(nIndex);
    if (m_Published.bChanged[nIndex] != 0)
        return;
    m_Published.bChanged[nIndex] = 1;
    m_Published.nChangedList[m_Published.nChangedCount++] = nIndex;
    m_Published.nTextStale[nIndex].store(1, std::memory_order_relaxed);
}

void CZorvPluginShell::reportChanged(int nIndex)
{
    if (nIndex < 0 || nIndex >= m_nParams)
        return;
    markChanged(nIndex);
    m_Published.bTextsPending.store(true);
    // The host's writes reached the editor when they were recorded; what
    // the engine changed beside them it hears of from the next idle call,
    // as the host does, whoever applied the write.
    tellEditorLater(nIndex);
    m_Tell.bHost.store(true, std::memory_order_release);
}

void CZorvPluginShell::publishValue(int nIndex)
{
    // A write recorded since the block began stays what the host reads
    // until the block that applies it: one marked between the check and the
    // store has its value put back (record stores the value before the mark).
    if (m_Published.nPending[nIndex].load() != kNotPending)
        return;
    m_Published.fValues[nIndex].store(readEngineParameter(nIndex));
    if (m_Published.nPending[nIndex].load() != kNotPending)
        m_Published.fValues[nIndex].store(m_Published.fRecorded[nIndex].load());
}

void CZorvPluginShell::publishDisplay(int nIndex)
{
    char strDisplay[CZorvPublishedText::kSize] = {};
    readParameterDisplay(nIndex, strDisplay);
    strDisplay[CZorvPublishedText::kSize - 1] = '\0';
    m_Published.displays[nIndex].publish(strDisplay);
    // After the text: a reader that sees the mark gone reads this text.
    m_Published.nTextStale[nIndex].store(0, std::memory_order_release);
}

void CZorvPluginShell::publishProgramName(int nIndex)
{
    char strName[CZorvPublishedText::kSize];
    strName[0] = '\0';
    readProgramName(nIndex, strName);
    strName[CZorvPublishedText::kSize - 1] = '\0';
    m_Published.programNames[1 + nIndex].publish(strName);
}

void CZorvPluginShell::publishAll()
{
    if (!m_bInitialised)
        return;
    m_Saves.bWholeState = true;
    cookEngine();
    m_Published.nChangedCount = 0;
    for (int i = 0; i < m_nParams; i++)
    {
        m_Published.bChanged[i] = 0;
        publishDisplay(i);
        publishValue(i);
    }
    for (int i = -1; i < m_Published.nProgramNames; i++)
        publishProgramName(i);
    // Nothing is left for blocks or the non-audio side to format.
    m_Published.bNamesChanged = false;
    m_Published.nNameCursor = -1;
    m_Published.bTextsPending.store(false);
}

void CZorvPluginShell::storeMarkedValues(bool bTellEditor)
{
    for (int n = 0; n < m_Published.nChangedCount; n++)
    {
        const int i = m_Published.nChangedList[n];
        publishValue(i);
        if (bTellEditor)
            tellEditorLater(i);
    }
}

bool CZorvPluginShell::formatMarkedTexts(int nBudget)
{
    // In the order they were marked; what the budget leaves moves up.
    const int nFormatted = std::min(nBudget, m_Published.nChangedCount);
    for (int n = 0; n < nFormatted; n++)
    {
        const int i = m_Published.nChangedList[n];
        m_Published.bChanged[i] = 0;
        publishDisplay(i);
    }
    nBudget -= nFormatted;
    m_Published.nChangedCount -= nFormatted;
    int32_t* const ptrList = m_Published.nChangedList.get();
    std::copy(ptrList + nFormatted, ptrList + nFormatted + m_Published.nChangedCount, ptrList);
    while (m_Published.bNamesChanged && nBudget > 0)
    {
        publishProgramName(m_Published.nNameCursor);
        nBudget--;
        if (++m_Published.nNameCursor >= m_Published.nProgramNames)
        {
            m_Published.nNameCursor = -1;
            m_Published.bNamesChanged = false;
        }
    }
    if (nBudget > 0)
    {
        m_Published.bTextsPending.store(false);
        return true;
    }
    if (m_Published.nChangedCount > 0)
    {
        m_Published.bTextsPending.store(true);
        return false;
    }
    m_Published.bTextsPending.store(m_Published.bNamesChanged);
    return !m_Published.bNamesChanged;
}

void CZorvPluginShell::markEveryValue(bool bTell)
{
    m_Saves.bWholeState = true;
    cookEngine();
    for (int i = 0; i < m_nParams; i++)
        markChanged(i);
    storeMarkedValues(bTell);
    m_Published.bNamesChanged = true;
    m_Published.nNameCursor = -1;
    m_Published.bTextsPending.store(true);
}

void CZorvPluginShell::markWholeState()
{
    markEveryValue(true);
    m_Tell.bState.store(true, std::memory_order_release);
    m_Tell.bHost.store(true, std::memory_order_release);
}

void CZorvPluginShell::refreshTexts()
{
    // Not from inside a block (an engine callback reading a text).
    if (inBlock())
        return;
    const bool bApplyWrites = m_Published.bAnyPending.load();
    if (!bApplyWrites && !m_Published.bTextsPending.load())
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
    const QuietHold quiet(m_Host);
    // No block is coming to apply the host's writes: applied here, so that
    // what they changed beside themselves is published (the writes reached
    // the editor when they were recorded, as a block that applies them
    // assumes; what their cooks reported is told from the next idle call).
    // The copy a save stores follows what the writes changed, as after a
    // block that applied them.
    if (bApplyWrites && applyRecordedWrites())
    {
        storeMarkedValues(false);
        publishSavedState();
    }
    formatMarkedTexts(m_nParams + m_Published.nProgramNames + 1);
}

void CZorvPluginShell::publishEngineChanges(int& bParametersChanged)
{
    if (bParametersChanged != 1)
        return;
    bParametersChanged = 0;
    if (inBlock())
    {
        // From a block, which has the engine already.
        publishEngineChanges();
        return;
    }
    {
        std::lock_guard<CZorvEngineLock> lock(engineMutex());
        publishEngineChanges();
        formatMarkedTexts(m_nParams + m_Published.nProgramNames + 1);
        // What the engine changed is the save's too, as after a block.
        publishSavedState();
    }
    catchUp();
}

void CZorvPluginShell::publishEngineChanges()
{
    // Values now, texts within the block's budget, the editor and the host
    // from the non-audio side; the copy a save stores when the holder
    // publishes it (a block at its end).
    m_Saves.bStateChanged = true;
    m_Published.bEngineChanged = false;
    collectDirty();
    cookEngine();
    storeMarkedValues(true);
    m_Published.bTextsPending.store(true);
    m_Tell.bHost.store(true, std::memory_order_release);
}
