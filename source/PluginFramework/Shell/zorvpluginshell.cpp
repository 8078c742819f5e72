// The shell's lifecycle, engine operations and the host's dispatcher
// (CZorvPluginShell's part).
//
// - Construction, before the host holds the instance: each part's fields
//   with their first values, the rate, a sleep mark on a lock nobody
//   marks, the coarse clock's tick read once. initialiseShell, from the
//   product's constructor, engine lock held: defaults, names and labels,
//   program names, every value and text published; from then the engine
//   lock carries the sleep mark.
// - Engine operations (OperationScope, inside engineOperation's or
//   saveOperation's engine lock; zorvpluginshell.h): each applies the
//   recorded writes first; the outermost republishes every value and text
//   at its end and tells the editor once, when asked or when the engine
//   reported a state change (noteStateChanged) meanwhile. The operation
//   depth and state-change flag are touched only under the engine lock.
// - noteStateChanged: in a block (lock held) marks the whole state for the
//   non-audio side; elsewhere takes the engine lock (a wait) to publish.
// - dispatcher: idle calls run catchUp (zorvshelleditor.cpp). A save
//   (effGetChunk) is counted while it runs; effClose sleeps, 100 us at a
//   time, until no save runs (a save waits for no block: its own work).
//   Suspend, resume, rate, block size, program and chunk loads run under
//   the save exclusion (zorvshellsaves.cpp). effMainsChanged and
//   effSetSampleRate set what zorvshellenginelock.cpp reads (suspended,
//   resumed, the rhythm broken, the rate); a resume takes the engine lock
//   once before the product's resume, so before the host may render.
// - The copy a save stores (zorvshellsaves.cpp): made and first published
//   in initialiseShell, published again at the end of every outermost
//   operation and by noteStateChanged.
// - The identity strings and canDo.
#include "PluginFramework/Shell/zorvpluginshell.h"

#include "PluginFramework/Shell/zorvcoarseclock.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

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
      m_nOutputs(nOutputs), m_nActivity(0), m_bInitialised(false), m_bEditorFailed(false),
      m_nOperationDepth(0), m_bStateChanged(false), m_OperationThread(), m_Published(m_nParams), m_Tell(m_nParams)
{
    setNumOutputs(nOutputs);
    m_Host.ptrSleepMark = &neverAsleep();
    m_Host.fRate.store(sampleRate > 0.0f ? sampleRate : 44100.0f, std::memory_order_relaxed);
    m_Host.dFrameNanoseconds.store(1e9 / m_Host.fRate.load(std::memory_order_relaxed), std::memory_order_relaxed);
    cEffect.processReplacing = processReplacingEntry;
    // Read once here, so that a block never meets the first read's guard
    // (and blocks read the tick from the instance, without the guard).
    m_Host.nTickNanoseconds = coarseTickMicroseconds() * 1000;
}

CZorvPluginShell::~CZorvPluginShell() = default;

void CZorvPluginShell::initialiseShell()
{
    std::lock_guard<CZorvEngineLock> lock(engineMutex());
    m_Published.nProgramNames = getProgramNameCount();
    if (m_Published.nProgramNames < 0)
        m_Published.nProgramNames = 0;
    m_Published.programNames.reset(new CZorvPublishedText[m_Published.nProgramNames + 1]);
    for (int i = 0; i < m_nParams; i++)
        m_Published.fDefaults[i] = parameterDefault(i);
    readFixedTexts();
    m_Host.ptrSleepMark = &engineMutex();
    m_bInitialised = true;
    publishAll();
    // The copy a save stores, made once: blocks only refresh it. Stamps
    // start at 1, so that 0 means never written.
    m_Saves.nStateSize = savedStateSize();
    if (m_Saves.nStateSize > 0)
    {
        const size_t nParams = m_nParams > 0 ? (size_t)m_nParams : 1;
        m_Saves.published.init(m_Saves.nStateSize, m_nParams);
        m_Saves.ptrCapture.reset(new unsigned char[m_Saves.nStateSize]());
        m_Saves.ptrScratch.reset(new unsigned char[m_Saves.nStateSize]());
        m_Saves.nScratchStamps.reset(new uint32_t[nParams]());
        m_Saves.writes.reset(new SavedWrite[nParams]);
        m_Saves.nAppliedStamps.reset(new uint32_t[nParams]());
        m_Saves.bSavedMark.reset(new uint8_t[nParams]());
        m_Saves.nSavedList.reset(new int32_t[nParams]());
    }
    if (m_Published.nNextStamp.load() == 0)
        m_Published.nNextStamp.store(1);
    m_Saves.bWholeState = true;
    publishSavedState();
}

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
    m_Shell.m_Published.bEngineChanged = false;
    m_Shell.publishSavedState();
    if (m_Shell.m_bStateChanged)
    {
        m_Shell.m_bStateChanged = false;
        m_Shell.notifyEditorState();
    }
}

void CZorvPluginShell::noteStateChanged()
{
    if (inBlock())
    {
        // From a block (a MIDI program change), which holds the lock: the
        // values now, texts and notifications off the audio thread.
        noteEngineActivity();
        markWholeState();
        m_Saves.bStateChanged = true;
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
        publishSavedState();
    }
    notifyEditorState();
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
        // Asked again from inside this instance's own save, on its thread
        // (a host callback): the outer save's bytes stay the host's, and
        // this call hands out none.
        if (m_Saves.saverThread.load() == std::this_thread::get_id())
        {
            if (ptr != nullptr)
                *static_cast<void**>(ptr) = nullptr;
            return 0;
        }
        // Counted until the very end, so that a close waits for it.
        m_Saves.nRunning.fetch_add(1);
        const VstIntPtr nSize = AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
        m_Saves.nRunning.fetch_sub(1, std::memory_order_release);
        return nSize;
    }
    case effClose:
        // The instance is freed when this returns: a save another thread
        // runs (its own work only) finishes first.
        while (m_Saves.nRunning.load(std::memory_order_acquire) != 0)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        break;
    case effMainsChanged:
    case effSetSampleRate:
    case effSetBlockSize:
    case effSetProgram:
    case effSetChunk:
    {
        // Whatever a product's suspend, resume, rate, block-size, program
        // or chunk path frees or replaces, a save is not reading it (a save
        // waits for no block, so this waits for its own work alone).
        SaveExclusion exclusion(*this);
        if (opcode == effMainsChanged)
        {
            m_Host.bSuspended.store(value == 0);
            m_Host.bResumed.store(value != 0);
            // The time until the next block is the host's pause, not its
            // rhythm; a resume is when blocks may come again.
            m_Host.bRhythmBroken.store(true, std::memory_order_relaxed);
            if (value != 0)
            {
                m_Host.nLastBlockAt.store(coarseMicroseconds(), std::memory_order_relaxed);
                // A getter that took the lock before it heard of the resume
                // lets go before the host may render: the first blocks, back
                // to back perhaps, a note in any of them, find it free.
                std::lock_guard<CZorvEngineLock> lock(engineMutex());
            }
        }
        const VstIntPtr nResult = AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
        if (opcode == effSetSampleRate && sampleRate > 0.0f)
        {
            m_Host.fRate.store(sampleRate, std::memory_order_relaxed);
            m_Host.dFrameNanoseconds.store(1e9 / sampleRate, std::memory_order_relaxed);
        }
        return nResult;
    }
    default:
        break;
    }
    return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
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
