#include "QJ717/qj717timbre.h"
#include "PluginFramework/zorvclones.h"
#include "PluginFramework/zorverrors.h"
#include "QJ717/qj717synth.h"
#include "PluginFramework/PatchManager/zorvpatchmanager.h"
#include "PluginFramework/SampleManager/zorvsamplemanager.h"
#include "PluginFramework/zorvassert.h"
#include "PluginFramework/zorvmessages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

namespace qj717 {

namespace
{
const double kVelocityScale = 0.007874015748031;

// Displays of the modulation sources 0, 4, 5, 6.
const char* const kModSourceNames[4] = {"OFF", "VEL", "MWL", "AFT"};
const char* const kVCFTypeNames[11] = {"OFF",  "LP12", "HP12", "BP12", "BR12", "LP24",
                                       "HP24", "BP24", "BR24", "LP+BR", "Peak"};
// Three letters and five blanks; the saw has six.
const char* const kLFOWaveNames[5] = {"OFF     ", "SAW      ", "SQU     ", "TRI     ", "SIN     "};

struct SyncDivision
{
    const char* strLabel;
    double fCyclesPerBeat;
};
const SyncDivision kSyncDivisions[kQJ717NumSyncDivisions] = {
    {"32/1", 0.03125}, {"16/1", 0.0625}, {"8/1", 0.125}, {"4/1", 0.25}, {"2/1", 0.5}, {"1/1", 1.0},
    {"1/2", 2.0},      {"1/4", 4.0},     {"1/8", 8.0},   {"1/16", 16.0}, {"1/32", 32.0}};

// Lowest free LFO rate; also the floor for any frequency handed to the LFO.
const double kLFOMinRate = 0.01;

// Normalised values reach the timbre from the host, chunks and MIDI: hold
// them to 0..1 so that no choice, voice count or sustain level leaves its
// range (NaN counts as 0).
inline double clamp01(float f)
{
    double v = (double)f;
    if (!(v >= 0.0))
        return 0.0;
    return v > 1.0 ? 1.0 : v;
}

// Mono outputs carry a timbre at -3.6 dB so that one mono output is about as
// loud as the stereo pair it replaces.
const double kMonoGainFactor = 0.659729822;
} // namespace

CZorvQJ717Timbre::CZorvQJ717Timbre()
    : CZorvAudioPlugin(false), m_ptrVoices(nullptr), m_ptrVoiceBlock(nullptr), m_ptrSharedMods(nullptr), m_ptrPatchManager(nullptr), m_ptrPatchData(nullptr), m_ptrSampleManager(nullptr),
      m_ptrPitchModTable(nullptr), m_ptrAmpModTable(nullptr), m_ptrInterpolationTable(nullptr),
      m_ptrNoteTable(nullptr), m_nActiveVoices(0), m_nListedVoices(0), m_ptrNodes(nullptr), m_nLFOWave(0), m_bLFOSync(0),
      m_nLFORateModSource(0), m_fLFORateModDepth(0.0), m_nLFODepthModSource(0), m_fLFODepthModDepth(0.0), m_bLFOReadsVoices(false), m_bPlainLFO(false),
      m_fTempo(-1.0), m_bTempoValid(0), m_nVoiceCount(kQJ717NumVoices), m_nOutputRouting(0), m_nPitchBend(0),
      m_bPitchStatus(0), m_bSustainPedal(0), m_fMasterVolume(0.0), m_fVolume(0.0), m_fPan(0.0), m_nRampLength(0),
      m_nRampCounter(0), m_fLeftIncrement(0.0), m_fRightIncrement(0.0), m_fAmpIncrement(0.0), m_fLeftGain(0.0),
      m_fRightGain(0.0), m_fAmpGain(0.0), m_ptrMaster(nullptr), m_ptrAwake(&m_nOwnAwake), m_nAwakeBit(1),
      m_nOwnAwake(0), m_nLFOInverseStep(0), m_fLFOInverse(0.0), m_nLFOClock(0), m_bReady(0), m_nID(-1),
      m_ptrOverflow(nullptr), m_nOverflowLeft(0), m_nOverflowNext(0)
{
    m_ptrOscWaveTables[0] = nullptr;
    for (int i = 0; i < kQJ717NumFilterTables; i++)
    {
        m_ptrFilterTables[i] = nullptr;
        m_ptrFilterFrames[i] = nullptr;
    }
    for (int i = 0; i < kQJ717NumLFOWaves; i++)
        m_ptrLFOWaveTables[i] = nullptr;
    for (int i = 0; i < kNumModSources; i++)
        m_fModSources[i] = 0.0;
    m_ActiveList.init(kListType0);
    m_FreeList.init(kListType0);
    for (int n = 0; n < kQJ717NumKeys; n++)
        m_KeyLists[n].init(kListType1);
}

CZorvQJ717Timbre::~CZorvQJ717Timbre()
{
    delete[] m_ptrVoices;
    delete[] m_ptrVoiceBlock;
    delete[] m_ptrNodes;
}

void CZorvQJ717Timbre::takeTables()
{
    const CZorvQJ717Synth* ptrSynth = m_ptrMaster;
    m_ptrOscWaveTables[0] = nullptr;
    m_ptrPitchModTable = ptrSynth->getPtrPitchModTable();
    m_ptrAmpModTable = ptrSynth->getPtrAmpModTable();
    m_ptrInterpolationTable = ptrSynth->getPtrInterpolationTable();
    for (int i = 0; i < kQJ717NumFilterTables; i++)
    {
        m_ptrFilterTables[i] = ptrSynth->getPtrFilterTable(i);
        m_ptrFilterFrames[i] = ptrSynth->getPtrFilterFrames(i);
    }
    for (int i = 0; i < kQJ717NumLFOWaves; i++)
        m_ptrLFOWaveTables[i] = ptrSynth->getPtrLFOWaveTable(i);
    m_ptrNoteTable = ptrSynth->getPtrNoteTable();
}

int CZorvQJ717Timbre::init(int nSampleRate, const CZorvQJ717Synth* ptrMaster, int nID)
{
    ZORV_ASSERT(nSampleRate>0);
    ZORV_ASSERT(ptrMaster!=NULL);
    ZORV_ASSERT(nID>=0 && nID<kNumSynths);

    m_nID = nID;
    m_ptrMaster = ptrMaster;
    m_ptrAwake = m_ptrMaster->getAwakeMask();
    m_nAwakeBit = 1u << nID;
    m_nLFOClock = m_ptrMaster->getSampleClock();
    m_ptrPatchManager = m_ptrMaster->getPatchManager();
    m_ptrSampleManager = m_ptrMaster->getSampleManager();
    m_ptrSharedMods = m_ptrMaster->getSharedMods();
    m_ptrOverflow = m_ptrMaster->getCommandOverflow();
    m_nSampleRate = nSampleRate;
    takeTables();
    m_ptrPatchData = m_ptrPatchManager->getPtrCurrentSynthParameters(nID);

    m_nVoiceCount = kQJ717NumVoices;
    if (m_ptrVoices == nullptr)
    {
        // The voices in one block, side by side.
        m_ptrVoiceBlock = new (std::nothrow) CZorvQJ717Voice[kQJ717NumVoices];
        if (m_ptrVoiceBlock == nullptr)
            return kZorvErrEngine;
        m_ptrVoices = new (std::nothrow) CZorvQJ717Voice*[kQJ717NumVoices];
        if (m_ptrVoices == nullptr)
            return kZorvErrEngine;
        for (int i = 0; i < kQJ717NumVoices; i++)
            m_ptrVoices[i] = &m_ptrVoiceBlock[i];
    }
    if (m_ptrNodes == nullptr)
    {
        m_ptrNodes = new (std::nothrow) CZorvNode[kQJ717NumVoices];
        if (m_ptrNodes == nullptr)
            return kZorvErrEngine;
    }
    m_CommandQueue.setQueueSize(kQJ717QueueSize);
    m_nOverflowLeft = 0;
    m_nOverflowNext = 0;

    m_bSustainPedal = 0;
    m_nPitchBend = 0;
    m_bPitchStatus = 0;
    m_nActiveVoices = 0;
    m_nLFOWave = 0;
    m_bLFOSync = 0;
    m_nLFORateModSource = 0;
    m_fLFORateModDepth = 0.0;
    m_nLFODepthModSource = 0;
    m_fLFODepthModDepth = 0.0;
    noteLFOReadsVoices();
    m_fTempo = -1.0;
    m_bTempoValid = 0;
    m_nOutputRouting = 0;
    m_fMasterVolume = m_fVolume = m_fPan = 0.0;
    m_nRampLength = (int)(nSampleRate * 0.01);
    m_nRampCounter = 0;
    m_fLeftIncrement = m_fRightIncrement = m_fAmpIncrement = 0.0;
    m_fLeftGain = m_fRightGain = m_fAmpGain = 0.0;
    return 0;
}

int CZorvQJ717Timbre::reset(int nSampleRate)
{
    catchUpLFO();
    m_nSampleRate = nSampleRate;
    m_bReady = 0;
    m_nRampLength = (int)(nSampleRate * 0.01);
    takeTables();
    for (int i = 0; i < kNumModSources; i++)
        m_fModSources[i] = 0.0;

    m_LFO.setSampleRate((double)nSampleRate);
    m_LFO.setBaseWaveTable(m_ptrLFOWaveTables[0]);
    m_LFO.setTableSize(kQJ717LFOTableSize);

    m_ActiveList.init(kListType0);
    m_FreeList.init(kListType0);
    m_nListedVoices = 0;
    // Every voice takes the rate, also those above the current voice count,
    // so that a later rise of MaxVoices brings them back at the right rate.
    for (int i = 0; i < kQJ717NumVoices; i++)
    {
        int nResult = m_ptrVoices[i]->init(nSampleRate, this, i);
        if (nResult != 0)
            return nResult;
        m_ptrNodes[i].init(i);
    }
    for (int i = 0; i < m_nVoiceCount; i++)
        m_FreeList.add2List(&m_ptrNodes[i]);
    for (int n = 0; n < kQJ717NumKeys; n++)
        m_KeyLists[n].init(kListType1);

    m_bReady = 1;
    m_bSustainPedal = 0;
    m_nPitchBend = 0;
    return 0;
}

double CZorvQJ717Timbre::getNoteFreq(int nNote) const
{
    return (double)m_ptrNoteTable[nNote].fValue;
}

float* CZorvQJ717Timbre::getPtrOscWaveTable(int) const
{
    return m_ptrOscWaveTables[0];
}

float* CZorvQJ717Timbre::getPtrFilterTable(int i) const
{
    ZORV_ASSERT(i>=0 && i<kQJ717NumFilterTables);
    return m_ptrFilterTables[i];
}

const CZorvFilterFrame* CZorvQJ717Timbre::getPtrFilterFrames(int i) const
{
    ZORV_ASSERT(i>=0 && i<kQJ717NumFilterTables);
    return m_ptrFilterFrames[i];
}

float* CZorvQJ717Timbre::getPtrLFOWaveTable(int i) const
{
    ZORV_ASSERT(i>=0 && i<kQJ717NumLFOWaves);
    return m_ptrLFOWaveTables[i];
}

// ---------------------------------------------------------------------------
// Commands

int CZorvQJ717CommandOverflow::add(const CZorvAudioPluginCommand& command, uint32_t nPart)
{
    if (m_nCount > 0)
    {
        Entry& last = m_entries[m_nCount - 1];
        if ((last.nParts & nPart) == 0 && last.nType == command.m_nType && last.nData1 == command.m_nData1 &&
            last.dValue == command.m_dValue && last.nData2 == command.m_nData2 && last.nTime == command.m_nTime)
        {
            last.nParts = (uint16_t)(last.nParts | nPart);
            return m_nCount - 1;
        }
    }
    if (m_nCount == kSize)
        return -1;
    Entry& e = m_entries[m_nCount];
    e.dValue = command.m_dValue;
    e.nTime = command.m_nTime;
    e.nData1 = command.m_nData1;
    e.nData2 = command.m_nData2;
    e.nType = (int16_t)command.m_nType;
    e.nParts = (uint16_t)nPart;
    return m_nCount++;
}

int CZorvQJ717CommandOverflow::take(int nIndex, uint32_t nPart, CZorvAudioPluginCommand& command) const
{
    for (int i = nIndex < 0 ? 0 : nIndex; i < m_nCount; i++)
    {
        const Entry& e = m_entries[i];
        if ((e.nParts & nPart) != 0)
        {
            command = CZorvAudioPluginCommand(e.nType, e.nData1, e.dValue, e.nData2, e.nTime);
            return i + 1;
        }
    }
    return -1;
}

bool CZorvQJ717Timbre::sendGlobalCommand(int nType, int nData1, double dValue, int nData2, int nTime)
{
    return sendGlobalCommand(CZorvAudioPluginCommand(nType, nData1, dValue, nData2, nTime));
}

bool CZorvQJ717Timbre::sendGlobalCommand(const CZorvAudioPluginCommand& command)
{
    wake();
    if (m_nOverflowLeft == 0 && m_CommandQueue.getCount() < m_CommandQueue.getSize())
        return CZorvAudioPlugin::sendGlobalCommand(command);
    return overflowCommand(command);
}

__attribute__((noinline)) bool CZorvQJ717Timbre::overflowCommand(const CZorvAudioPluginCommand& command)
{
    const int nIndex = m_ptrOverflow != nullptr ? m_ptrOverflow->add(command, m_nAwakeBit) : -1;
    if (nIndex >= 0)
    {
        if (m_nOverflowLeft++ == 0)
        {
            m_nOverflowNext = nIndex;
            m_ptrOverflow->hold();
        }
        return true;
    }
    // The area holds a block's commands for every part at once; only
    // commands sent block after block with none rendered fill it. What the
    // part holds then plays now, in order, and the new command waits.
    flushCommands();
    return CZorvAudioPlugin::sendGlobalCommand(command);
}

__attribute__((noinline)) void CZorvQJ717Timbre::takeOverflow()
{
    CZorvAudioPluginCommand command;
    while (m_nOverflowLeft != 0 && m_CommandQueue.getCount() < m_CommandQueue.getSize())
    {
        m_nOverflowNext = m_ptrOverflow->take(m_nOverflowNext, m_nAwakeBit, command);
        if (m_nOverflowNext < 0)
            m_nOverflowLeft = 1; // nothing more for this part: let go
        else
            CZorvAudioPlugin::sendGlobalCommand(command);
        if (--m_nOverflowLeft == 0)
        {
            m_nOverflowNext = 0;
            m_ptrOverflow->release();
        }
    }
}

__attribute__((noinline)) void CZorvQJ717Timbre::runOverflow(int nIndex)
{
    // Each round either leaves a command held for a later sample or a ring
    // that is not full, or runs at least one command of the overflow.
    for (;;)
    {
        const bool bDrained = m_PendingCommand.m_nType == kNoCommand && m_CommandQueue.isEmpty();
        takeOverflow();
        if (!bDrained || m_CommandQueue.isEmpty())
            return;
        processGlobalQueue(nIndex);
    }
}

__attribute__((noinline)) void CZorvQJ717Timbre::flushCommands()
{
    flushGlobalQueue();
    while (m_nOverflowLeft != 0)
    {
        takeOverflow();
        flushGlobalQueue();
    }
}

int CZorvQJ717Timbre::processGlobalCommand(const CZorvAudioPluginCommand& command)
{
    wake();
    catchUpLFO();
    switch (command.m_nType)
    {
    case kNoteOnCommand:
    {
        int nNote = command.m_nData1;
        int nVelocity = command.m_nData2;
        if (nNote < 0 || nNote >= kQJ717NumKeys || nVelocity < 0 || nVelocity > 127)
            return 1;
        int nKeyMap = m_ptrPatchData[kSynthKeyMap]->getIntParameter();
        PLAYBACKINFO* ptrSample = m_ptrSampleManager->getSampleInfo(nKeyMap, nNote, nVelocity);
        if (ptrSample == nullptr)
            return 1;
        m_fModSources[kModSourceVelocity] = nVelocity * kVelocityScale;
        PLAYBACKINFO* ptrPartner = nullptr;
        if (ptrSample->bStereoLinked)
        {
            // A half whose partner slot is empty (or out of range) plays alone.
            int nLinked = ptrSample->nStereoLinkedSampleID;
            if (nLinked >= 0 && nLinked < m_ptrSampleManager->getNumSamples())
                ptrPartner = m_ptrSampleManager->getSampleInfo(nLinked);
        }
        int v = dynamicAllocate(nNote);
        if (v >= 0 && !m_ptrVoices[v]->noteOn(nNote, nVelocity, ptrSample))
            voiceIsFree(v);
        if (ptrPartner != nullptr)
        {
            int w = dynamicAllocate(nNote);
            if (w >= 0 && !m_ptrVoices[w]->noteOn(nNote, nVelocity, ptrPartner))
                voiceIsFree(w);
        }
        return 1;
    }
    case kNoteOffCommand:
    {
        int nNote = command.m_nData1;
        if (nNote < 0 || nNote >= kQJ717NumKeys)
            return 1;
        CZorvNodeList& keyList = m_KeyLists[nNote];
        while (!keyList.isEmpty())
        {
            CZorvNode* ptrNode = keyList.getPtrRoot();
            keyList.removeFromList(ptrNode);
            ptrNode->setListData1(kListType0, -1);
            m_ptrVoices[ptrNode->getNodeID()]->noteOff();
        }
        return 1;
    }
    case kControllerCommand:
    {
        int nController = command.m_nData1;
        double fValue = command.m_dValue;
        switch (nController)
        {
        case kAllNotesOffController:
            allNotesOff();
            break;
        case kAllSoundOffController:
            startSoundOff();
            break;
        case kPitchBendController:
            m_bPitchStatus = 1;
            m_nPitchBend = (int)((2.0 * fValue - 1.0) * m_ptrPatchData[kSynthBendRange]->getIntParameter());
            break;
        case kModWheelController:
            m_fModSources[kModSourceModWheel] = fValue;
            break;
        case kAftertouchController:
            m_fModSources[kModSourceAftertouch] = fValue;
            break;
        case kSustainController:
            if (fValue >= 0.5)
                m_bSustainPedal = 1;
            else if (m_bSustainPedal)
            {
                m_bSustainPedal = 0;
                releasePendingVoices();
            }
            else
                m_bSustainPedal = 0;
            break;
        default:
            if (nController >= 75 && nController <= 109)
            {
                CZorvAudioPluginParameter* ptrParam = m_ptrPatchData[nController - 75];
                ptrParam->setFloatParameter((float)fValue);
                cookParameters(false);
                ptrParam->setDirty(true);
            }
            break;
        }
        return 1;
    }
    default:
        return 1;
    }
}

void CZorvQJ717Timbre::releasePendingVoices()
{
    for (CZorvNode* ptrNode = m_ActiveList.getPtrRoot(); ptrNode != nullptr;)
    {
        CZorvNode* ptrNext = ptrNode->getNext(kListType0);
        m_ptrVoices[ptrNode->getNodeID()]->sustainPedalReleased();
        ptrNode = ptrNext;
    }
}

int CZorvQJ717Timbre::dynamicAllocate(int nNote)
{
    CZorvNode* ptrNode = m_FreeList.getPtrRoot();
    if (ptrNode != nullptr)
    {
        m_FreeList.removeFromList(ptrNode);
        m_nListedVoices++;
    }
    else
    {
        // Steal the voice allocated longest ago, held or releasing.
        ptrNode = m_ActiveList.getPtrRoot();
        if (ptrNode == nullptr)
            return -1;
        int nOldNote = ptrNode->getListData1(kListType0);
        if (nOldNote != -1)
        {
            m_ptrVoices[ptrNode->getNodeID()]->noteOff();
            m_KeyLists[nOldNote].removeFromList(ptrNode);
            ptrNode->setListData1(kListType0, -1);
        }
        m_ActiveList.removeFromList(ptrNode);
    }
    // A voice all sound off is fading, or cut at a level, comes back in.
    const int nID = ptrNode->getNodeID();
    m_nSoundOffDirection[nID] = m_nSoundOffPosition[nID] > 0 ? -1 : 0;
    m_ActiveList.add2List(ptrNode);
    m_KeyLists[nNote].add2List(ptrNode);
    // After both appends: an append clears the node's data words.
    ptrNode->setListData1(kListType0, nNote);
    return ptrNode->getNodeID();
}

int CZorvQJ717Timbre::dynamicDeallocate(int nNote)
{
    CZorvNodeList& keyList = m_KeyLists[nNote];
    if (keyList.isEmpty())
        return -1;
    CZorvNode* ptrNode = keyList.getPtrRoot();
    keyList.removeFromList(ptrNode);
    ptrNode->setListData1(kListType0, -1);
    return ptrNode->getNodeID();
}

void CZorvQJ717Timbre::voiceIsFree(int nVoiceID)
{
    CZorvNode* ptrNode = &m_ptrNodes[nVoiceID];
    // Ended by itself: its next note starts from silence.
    m_nSoundOffPosition[nVoiceID] = m_nSoundOffDirection[nVoiceID] = 0;
    m_ActiveList.removeFromList(ptrNode);
    m_nListedVoices--;
    int nNote = ptrNode->getListData1(kListType0);
    if (nNote != -1)
    {
        m_KeyLists[nNote].removeFromList(ptrNode);
        ptrNode->setListData1(kListType0, -1);
    }
    m_FreeList.add2List(ptrNode);
}

void CZorvQJ717Timbre::allNotesOff()
{
    for (CZorvNode* ptrNode = m_ActiveList.getPtrRoot(); ptrNode != nullptr; ptrNode = ptrNode->getNext(kListType0))
    {
        int nNote = ptrNode->getListData1(kListType0);
        if (nNote != -1)
        {
            m_ptrVoices[ptrNode->getNodeID()]->noteOff();
            m_KeyLists[nNote].removeFromList(ptrNode);
            ptrNode->setListData1(kListType0, -1);
        }
    }
}

void CZorvQJ717Timbre::startSoundOff()
{
    m_nSoundOffLength = (int)(m_nSampleRate * 0.001 * kSoundOffMilliseconds);
    if (m_nSoundOffLength < 1)
        m_nSoundOffLength = 1;
    for (CZorvNode* ptrNode = m_ActiveList.getPtrRoot(); ptrNode != nullptr; ptrNode = ptrNode->getNext(kListType0))
    {
        const int nNote = ptrNode->getListData1(kListType0);
        if (nNote != -1)
        {
            m_KeyLists[nNote].removeFromList(ptrNode);
            ptrNode->setListData1(kListType0, -1);
        }
        m_nSoundOffDirection[ptrNode->getNodeID()] = 1;
    }
}

double CZorvQJ717Timbre::soundOffGain(int v, bool& bFreed)
{
    // Smooth at both ends (no slope where it leaves the note or reaches
    // silence), so no step is larger than the note's own.
    const double x = 1.0 - (double)m_nSoundOffPosition[v] / m_nSoundOffLength;
    const double g = x * x * (3.0 - 2.0 * x);
    m_nSoundOffPosition[v] += m_nSoundOffDirection[v];
    if (m_nSoundOffPosition[v] >= m_nSoundOffLength)
    {
        // Cut at rest (its envelopes idle at zero): its next note starts
        // from silence with its own attack, no fade-in needed.
        if (m_ptrVoices[v]->isActive())
            m_ptrVoices[v]->cutOff();
        m_nSoundOffPosition[v] = m_nSoundOffDirection[v] = 0;
        bFreed = true;
    }
    else if (m_nSoundOffPosition[v] <= 0)
        m_nSoundOffPosition[v] = m_nSoundOffDirection[v] = 0;
    return g;
}

void CZorvQJ717Timbre::panic()
{
    for (int i = 0; i < kQJ717NumVoices; i++)
        m_nSoundOffPosition[i] = m_nSoundOffDirection[i] = 0;
    m_ActiveList.init(kListType0);
    m_FreeList.init(kListType0);
    for (int i = 0; i < m_nVoiceCount; i++)
    {
        m_ptrNodes[i].init(i);
        m_FreeList.add2List(&m_ptrNodes[i]);
    }
    for (int n = 0; n < kQJ717NumKeys; n++)
        m_KeyLists[n].init(kListType1);
    m_nActiveVoices = 0;
    m_nListedVoices = 0;
}

void CZorvQJ717Timbre::setSustainPedalStatus(bool bOn)
{
    if (m_bSustainPedal && !bOn)
    {
        m_bSustainPedal = 0;
        releasePendingVoices();
    }
    else
        m_bSustainPedal = bOn ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Value mappings

int CZorvQJ717Timbre::scaleKeyMap(float v) const { return (int)((double)v * 15.0); }
int CZorvQJ717Timbre::scaleAttack(float v) const
{
    double d = v;
    return (int)((4999.0 * d * d + 1.0) * m_nSampleRate * 0.001);
}
int CZorvQJ717Timbre::scaleDecay(float v) const
{
    double d = v;
    return (int)((7999.0 * d * d + 1.0) * m_nSampleRate * 0.001);
}
int CZorvQJ717Timbre::scaleRelease(float v) const
{
    double d = v;
    return (int)((7990.0 * d * d + 10.0) * m_nSampleRate * 0.001);
}
// The filter's steps span the grid: 0 to its last step, and the envelope
// depth the whole grid down and up.
int CZorvQJ717Timbre::scaleCutoff(float v) const { return (int)((double)v * (double)kQJ717MaxCutoff); }
int CZorvQJ717Timbre::scaleResonance(float v) const { return (int)((double)v * (double)kQJ717MaxResonance); }
int CZorvQJ717Timbre::scaleEnvMod(float v) const
{
    return (int)((double)v * (2.0 * kQJ717MaxCutoff) - (double)kQJ717MaxCutoff);
}
int CZorvQJ717Timbre::scaleVoices(float v) const { return (int)((double)v * 31.0 + 1.0); }
int CZorvQJ717Timbre::scaleTwoChoice(float v) const { return (int)((double)v); }
int CZorvQJ717Timbre::scaleThreeChoice(float v) const { return (int)((double)v * 2.0); }
int CZorvQJ717Timbre::scaleFourChoice(float v) const { return (int)((double)v * 3.0); }
int CZorvQJ717Timbre::scaleFiveChoice(float v) const { return (int)((double)v * 4.0); }
int CZorvQJ717Timbre::scaleSixChoice(float v) const { return (int)((double)v * 5.0); }
int CZorvQJ717Timbre::scaleElevenChoice(float v) const { return (int)((double)v * 10.0); }
int CZorvQJ717Timbre::scaleDetune(float v) const { return (int)(((double)v - 0.5) * 200.0); }
int CZorvQJ717Timbre::scaleTranspose(float v) const { return (int)(((double)v - 0.5) * 24.0) * 100; }
double CZorvQJ717Timbre::scaleLFOrate(float v) const
{
    double d = v;
    return d * d * d * d * 19.99 + 0.01;
}
double CZorvQJ717Timbre::scaleDepth(float v) const { return ((double)v - 0.5) * 2.0; }
double CZorvQJ717Timbre::scaleVolume(float v) const { return (double)v * 0.33; }
int CZorvQJ717Timbre::scalePitchBendRange(float v) const { return (int)((double)v * 11.0 + 1.0) * 100; }
double CZorvQJ717Timbre::scalePMratio(float v) const
{
    static const double kRatios[8] = {0.25, 0.5, 0.75, 1.0, 2.0, 3.0, 4.0, 5.0};
    int n = (int)std::floor(7.0 * (double)v) + 1;
    return kRatios[std::clamp<int>(n, 1, 8) - 1];
}
int CZorvQJ717Timbre::scaleModSource(float v) const
{
    int n = (int)((double)v * 3.0);
    return n > 0 ? n + 3 : n;
}
int CZorvQJ717Timbre::scaleLFOrateSync(float v) const { return (int)((double)v * 10.0); }
int CZorvQJ717Timbre::scaleLFOwave(float v) const { return (int)((double)v * 4.0); }
int CZorvQJ717Timbre::ms2samples(double fMs) const { return (int)(fMs * m_nSampleRate * 0.001); }
int CZorvQJ717Timbre::samples2ms(int nSamples) const { return (int)(nSamples / (m_nSampleRate * 0.001)); }

// ---------------------------------------------------------------------------
// Cooking

void CZorvQJ717Timbre::formatDisplay(int k, float fValue, int nRate, double fTempo, bool bSync, char* strText,
                                     size_t nSize)
{
    // The mappings above at nRate; cookParameter shows what this gives.
    const double v = clamp01(fValue);
    const float fv = (float)v;
    const double d = fv;
    auto ms = [&](double fScale, double fBase) {
        const int n = (int)((fScale * d * d + fBase) * nRate * 0.001);
        zorvFormatWhole(strText, (int)(n / (nRate * 0.001)));
    };
    auto text = [&](const char* str) { zorvCopyText(strText, str, nSize); };
    auto modSource = [&] {
        const int n = (int)(d * 3.0);
        text(kModSourceNames[n > 0 ? n : 0]);
    };
    strText[0] = 0;
    switch (k)
    {
    case kSynthKeyMap:
        zorvFormatWhole(strText, std::clamp<int>((int)(d * 15.0), 0, kNumSynths - 1) + 1);
        break;
    case kSynthOsc1Trn:
        zorvFormatWhole(strText, (int)((d - 0.5) * 24.0), true);
        break;
    case kSynthOsc1Det:
        zorvFormatWhole(strText, (int)((d - 0.5) * 200.0), true);
        break;
    case kSynthOsc1PMratio:
    {
        static const double kRatios[8] = {0.25, 0.5, 0.75, 1.0, 2.0, 3.0, 4.0, 5.0};
        const double r = kRatios[std::clamp<int>((int)std::floor(7.0 * d) + 1, 1, 8) - 1];
        if (r < 1.0)
            zorvFormatHundredths(strText, nSize, r);
        else
            zorvFormatWhole(strText, (int)r);
        break;
    }
    case kSynthOsc1PMEG:
    case kSynthOsc1PMLFO:
    case kSynthVCFEG:
    case kSynthVCFLFO:
    case kSynthVCFKey:
    case kSynthVCFQEG:
    case kSynthVCFQLFO:
        zorvFormatTenths(strText, nSize, (d - 0.5) * 2.0 * 100.0, true);
        break;
    case kSynthVCFType:
        text(kVCFTypeNames[std::clamp<int>((int)(d * 10.0), 0, 10)]);
        break;
    case kSynthVCFCut:
        zorvFormatTenths(strText, nSize, (int)(d * (double)kQJ717MaxCutoff) / (double)kQJ717MaxCutoff * 100.0);
        break;
    case kSynthVCFQ:
        zorvFormatTenths(strText, nSize, (int)(d * (double)kQJ717MaxResonance) * (1.0 / kQJ717MaxResonance) * 100.0);
        break;
    case kSynthEG1Attk:
    case kSynthEG2Attk:
        ms(4999.0, 1.0);
        break;
    case kSynthEG1Decy:
    case kSynthEG2Decy:
        ms(7999.0, 1.0);
        break;
    case kSynthEG1Rels:
    case kSynthEG2Rels:
        ms(7990.0, 10.0);
        break;
    case kSynthEG1Sust:
    case kSynthEG2Sust:
    case kSynthEG1MMD:
    case kSynthEG2MMD:
    case kSynthLFORMD:
    case kSynthLFODMD:
        zorvFormatTenths(strText, nSize, v * 100.0);
        break;
    case kSynthEG1MMS:
    case kSynthEG2MMS:
    case kSynthLFORMS:
    case kSynthLFODMS:
        modSource();
        break;
    case kSynthLFOWave:
        text(kLFOWaveNames[std::clamp<int>((int)(d * 4.0), 0, 4)]);
        break;
    case kSynthLFOSync:
        text(fTempo > -1.0 ? ((int)d == 1 ? "ON" : "OFF") : "N/A");
        break;
    case kSynthLFOFreq:
    {
        if (bSync && fTempo > -1.0)
        {
            const int nDivision = std::clamp<int>((int)(d * 10.0), 0, kQJ717NumSyncDivisions - 1);
            const double f = fTempo * kSyncDivisions[nDivision].fCyclesPerBeat * 0.016666666666666666;
            if (f > 0.0 && f < nRate * 0.5)
            {
                text(kSyncDivisions[nDivision].strLabel);
                break;
            }
        }
        zorvFormatHundredths(strText, nSize, d * d * d * d * 19.99 + 0.01);
        break;
    }
    case kSynthMaxVoices:
        zorvFormatWhole(strText, std::clamp<int>((int)(d * 31.0 + 1.0), 1, kQJ717NumVoices));
        break;
    case kSynthBendRange:
        zorvFormatWhole(strText, (int)(d * 11.0 + 1.0), true);
        break;
    default:
        break;
    }
}

void CZorvQJ717Timbre::setLFOFrequency(double f)
{
    // The oscillator accepts only 0 < f < rate / 2.
    double fTop = m_nSampleRate * 0.5;
    if (!(f >= kLFOMinRate))
        f = kLFOMinRate;
    else if (f >= fTop)
        f = std::nextafter(fTop, 0.0);
    m_LFO.setFrequency(f);
}

void CZorvQJ717Timbre::cookParameters(bool bForce)
{
    // The LFO moves at its old settings up to now.
    catchUpLFO();
    bool bVoiceParamsCooked = false;
    CZorvAudioPluginParameter** p = m_ptrPatchData;

    for (int k = 0; k < kNumQJ717SynthParams; k++)
    {
        // Read live: cooking LFO Wave or LFO Sync marks LFO Freq for this pass.
        if (!bForce && !p[k]->getDirty())
            continue;
        cookParameter(k, bForce);
        if (k <= kSynthEG2MMD)
            bVoiceParamsCooked = true;
    }

    if (bVoiceParamsCooked)
        cookActiveVoices(bForce);
    for (int k = 0; k < kNumQJ717SynthParams; k++)
        p[k]->setDirty(false);
}

void CZorvQJ717Timbre::cookWritten(int k)
{
    // Cooking LFO Wave or LFO Sync marks LFO Freq for the same pass: the
    // whole pass takes them.
    if (k < 0 || k >= kNumQJ717SynthParams || k == kSynthLFOWave || k == kSynthLFOSync)
    {
        cookParameters(false);
        return;
    }
    // A write marks only its own entry, and blocks and operations leave
    // none marked: this is the pass over every entry without the search.
    catchUpLFO();
    CZorvAudioPluginParameter* ptrParam = m_ptrPatchData[k];
    if (!ptrParam->getDirty())
        return;
    cookParameter(k, false);
    if (k <= kSynthEG2MMD)
        for (CZorvNode* ptrNode = m_ActiveList.getPtrRoot(); ptrNode != nullptr; ptrNode = ptrNode->getNext(kListType0))
            m_ptrVoices[ptrNode->getNodeID()]->cookWritten(k);
    ptrParam->setDirty(false);
}

void CZorvQJ717Timbre::cookActiveVoices(bool bForce)
{
    for (CZorvNode* ptrNode = m_ActiveList.getPtrRoot(); ptrNode != nullptr; ptrNode = ptrNode->getNext(kListType0))
        m_ptrVoices[ptrNode->getNodeID()]->cookParameters(bForce);
}

void CZorvQJ717Timbre::cookParameter(int k, bool bForce)
{
    CZorvAudioPluginParameter** p = m_ptrPatchData;
    CZorvAudioPluginParameter* ptrParam = p[k];
    double v = clamp01(ptrParam->getFloatParameter());
    float fv = (float)v;
    int n = 0;
    double d = 0.0;

    switch (k)
    {
    case kSynthKeyMap:
        n = std::clamp<int>(scaleKeyMap(fv), 0, kNumSynths - 1);
        break;
    case kSynthOsc1Trn:
        n = scaleTranspose(fv);
        break;
    case kSynthOsc1Det:
        n = scaleDetune(fv);
        break;
    case kSynthOsc1PMratio:
        d = scalePMratio(fv);
        break;
    case kSynthOsc1PMEG:
    case kSynthOsc1PMLFO:
    case kSynthVCFEG:
    case kSynthVCFLFO:
    case kSynthVCFKey:
    case kSynthVCFQEG:
    case kSynthVCFQLFO:
        d = scaleDepth(fv);
        break;
    case kSynthVCFType:
        n = scaleElevenChoice(fv);
        break;
    case kSynthVCFCut:
        n = scaleCutoff(fv);
        break;
    case kSynthVCFQ:
        n = scaleResonance(fv);
        break;
    case kSynthEG1Attk:
    case kSynthEG2Attk:
        n = scaleAttack(fv);
        break;
    case kSynthEG1Decy:
    case kSynthEG2Decy:
        n = scaleDecay(fv);
        break;
    case kSynthEG1Rels:
    case kSynthEG2Rels:
        n = scaleRelease(fv);
        break;
    case kSynthEG1Sust:
    case kSynthEG2Sust:
    case kSynthEG1MMD:
    case kSynthEG2MMD:
        d = v;
        break;
    case kSynthEG1MMS:
    case kSynthEG2MMS:
        n = scaleModSource(fv);
        break;
    case kSynthLFOWave:
        n = scaleLFOwave(fv);
        if (n != m_nLFOWave || bForce)
        {
            m_nLFOWave = n;
            noteLFOReadsVoices();
            if (n == 0)
                m_fModSources[kModSourceLFO] = 0.0;
            else
            {
                float* ptrTable = m_ptrLFOWaveTables[n - 1];
                ZORV_ASSERT(ptrTable != NULL);
                m_LFO.setBaseWaveTable(ptrTable);
                if (!bForce)
                    p[kSynthLFOFreq]->setDirty(true);
            }
            m_LFO.retrigger();
        }
        break;
    case kSynthLFOSync:
        n = scaleTwoChoice(fv);
        if (m_bTempoValid)
        {
            m_bLFOSync = (n == 1) ? 1 : 0;
            if (!bForce)
                p[kSynthLFOFreq]->setDirty(true);
        }
        else
            m_bLFOSync = 0;
        break;
    case kSynthLFOFreq:
    {
        double f = -1.0;
        if (m_bLFOSync && m_bTempoValid)
        {
            int nDivision = std::clamp<int>(scaleLFOrateSync(fv), 0, kQJ717NumSyncDivisions - 1);
            f = m_fTempo * kSyncDivisions[nDivision].fCyclesPerBeat * 0.016666666666666666;
            if (f > 0.0 && f < m_nSampleRate * 0.5)
                n = nDivision;
            else
                f = -1.0; // a tempo of 0 (or absurdly high): run free instead
        }
        if (f < 0.0)
        {
            f = scaleLFOrate(fv);
            d = f;
        }
        setLFOFrequency(f);
        break;
    }
    case kSynthLFORMS:
        n = scaleModSource(fv);
        m_nLFORateModSource = n;
        noteLFOReadsVoices();
        break;
    case kSynthLFODMS:
        n = scaleModSource(fv);
        m_nLFODepthModSource = n;
        noteLFOReadsVoices();
        break;
    case kSynthLFORMD:
        d = v;
        m_fLFORateModDepth = v;
        break;
    case kSynthLFODMD:
        d = v;
        m_fLFODepthModDepth = v;
        break;
    case kSynthMaxVoices:
        n = std::clamp<int>(scaleVoices(fv), 1, kQJ717NumVoices);
        if (n != m_nVoiceCount)
        {
            m_nVoiceCount = n;
            panic();
        }
        break;
    case kSynthBendRange:
        n = scalePitchBendRange(fv);
        break;
    default:
        break;
    }
    ptrParam->setIntParameter(n);
    ptrParam->setDoubleParameter(d);
    // The text from the value and what the cook left (the sync, the tempo
    // it knows), as a display is formatted without the lock.
    char strText[CZorvAudioPluginParameter::kDisplaySize];
    formatDisplay(k, ptrParam->getFloatParameter(), m_nSampleRate, m_bTempoValid ? m_fTempo : -1.0, m_bLFOSync != 0,
                  strText, sizeof(strText));
    ptrParam->setParameterDisplay(strText);
}

// ---------------------------------------------------------------------------
// LFO

void CZorvQJ717Timbre::generate_lfo3()
{
    if (m_nLFOWave == 0)
        return;
    double s = m_LFO.generate_osc();
    m_fModSources[kModSourceLFO] = s;
    doLFO3mod();
}

namespace
{
// nSteps steps of the LFO. Its phase wraps at a power of two no larger than
// 2^32, so steps modulo 2^32 move it the same.
void skipLFO(CZorvOscillator& lfo, uint64_t nSteps)
{
    uint32_t n = (uint32_t)nSteps;
    const uint32_t kMost = 0x7FFFFFFFu;
    while (n > kMost)
    {
        lfo.skip((int)kMost);
        n -= kMost;
    }
    lfo.skip((int)n);
}
} // namespace

void CZorvQJ717Timbre::catchUpLFO()
{
    if (m_ptrMaster == nullptr)
        return;
    const uint64_t nNow = m_ptrMaster->getSampleClock();
    if (nNow == m_nLFOClock)
        return;
    const uint64_t nOwed = nNow - m_nLFOClock;
    m_nLFOClock = nNow;
    advanceLFO(nOwed);
}

void CZorvQJ717Timbre::advanceLFO(uint64_t nFrames)
{
    if (m_nLFOWave == 0 || nFrames == 0)
        return;
    // Nothing modulates rate or depth: the steps are all one increment and
    // only the last sample's table value remains in the source slot.
    if (m_nLFODepthModSource == 0 && m_nLFORateModSource == 0)
    {
        skipLFO(m_LFO, nFrames - 1);
        m_fModSources[kModSourceLFO] = m_LFO.generate_osc();
        return;
    }
    // The first sample may take a new rate from the rate modulation. Without
    // voices and commands its source stays put, so every later sample sets
    // that same rate: the steps between the first and the last are all one
    // increment, and only the last sample's value remains in the source slot.
    generate_lfo3();
    if (nFrames == 1)
        return;
    skipLFO(m_LFO, nFrames - 2);
    generate_lfo3();
}

void CZorvQJ717Timbre::doLFO3mod()
{
    if (m_nLFODepthModSource != 0)
    {
        double s = m_fModSources[kModSourceLFO];
        m_fModSources[kModSourceLFO] =
            s * (m_fModSources[m_nLFODepthModSource] * m_fLFODepthModDepth + 1.0 - m_fLFODepthModDepth);
    }
    if (m_nLFORateModSource != 0)
    {
        double v = m_ptrPatchData[kSynthLFOFreq]->getFloatParameter();
        double f = v * v * v * v * 19.99 + 0.01 + m_fModSources[m_nLFORateModSource] * 19.99 * m_fLFORateModDepth;
        setLFOFrequency(f);
    }
}

bool CZorvQJ717Timbre::syncWaitsForTempo() const
{
    return !m_bTempoValid && scaleTwoChoice((float)clamp01(m_ptrPatchData[kSynthLFOSync]->getFloatParameter())) == 1;
}

bool CZorvQJ717Timbre::setTempo(double fTempo)
{
    if (!(fTempo > -1.0))
    {
        m_bTempoValid = 0;
        return false;
    }
    const int bWasValid = m_bTempoValid;
    m_fTempo = fTempo;
    m_bTempoValid = 1;
    CZorvAudioPluginParameter* ptrSync = m_ptrPatchData[kSynthLFOSync];
    CZorvAudioPluginParameter* ptrFreq = m_ptrPatchData[kSynthLFOFreq];
    // A sync stored while no tempo was known (a project opened before the
    // host reports one) engages with the first tempo: cooking the sync marks
    // the rate for the same pass. Later tempos move only a synced LFO.
    if (!bWasValid)
        ptrSync->setDirty(true);
    else if (m_nLFOWave != 0 && m_bLFOSync)
        ptrFreq->setDirty(true);
    else
        return false;
    char strSync[CZorvAudioPluginParameter::kDisplaySize], strFreq[CZorvAudioPluginParameter::kDisplaySize];
    zorvCopyText(strSync, ptrSync->getPtrDisplay(), sizeof(strSync));
    zorvCopyText(strFreq, ptrFreq->getPtrDisplay(), sizeof(strFreq));
    cookParameters(false);
    // Cooking cleared the marks; a display that changed is marked again so
    // that the host is shown it, as after a controller.
    bool bShown = false;
    for (auto [ptrParam, strBefore] : {std::pair{ptrSync, strSync}, std::pair{ptrFreq, strFreq}})
        if (std::strcmp(strBefore, ptrParam->getPtrDisplay()) != 0)
        {
            ptrParam->setDirty(true);
            bShown = true;
        }
    return bShown;
}

// ---------------------------------------------------------------------------
// Mixing

void CZorvQJ717Timbre::targetGains(double& fLeft, double& fRight, double& fAmp) const
{
    double fIndex;
    if (m_nOutputRouting <= 1)
        fIndex = m_fVolume * m_fMasterVolume * 4096.0;
    else
        fIndex = m_fVolume * m_fMasterVolume * kMonoGainFactor * 4096.0;
    int nIndex = std::clamp<int>((int)fIndex, 0, kQJ717AmpTableTop);
    fAmp = m_ptrAmpModTable != nullptr ? m_ptrAmpModTable[nIndex] : 0.0;
    fLeft = 1.0 - m_fPan;
    fRight = m_fPan;
}

void CZorvQJ717Timbre::doVolumes()
{
    wake();
    double fTargetLeft, fTargetRight, fTargetAmp;
    targetGains(fTargetLeft, fTargetRight, fTargetAmp);
    double fLength = m_nRampLength > 0 ? (double)m_nRampLength : 1.0;
    m_fLeftIncrement = (fTargetLeft - m_fLeftGain) / fLength;
    m_fRightIncrement = (fTargetRight - m_fRightGain) / fLength;
    m_fAmpIncrement = (fTargetAmp - m_fAmpGain) / fLength;
    m_nRampCounter = 0;
}

void CZorvQJ717Timbre::interpolateVolumes()
{
    if (m_nRampCounter < m_nRampLength)
    {
        m_nRampCounter++;
        m_fLeftGain += m_fLeftIncrement;
        m_fRightGain += m_fRightIncrement;
        m_fAmpGain += m_fAmpIncrement;
    }
}

void CZorvQJ717Timbre::setMasterVolume(double fValue)
{
    m_fMasterVolume = fValue;
    doVolumes();
}

void CZorvQJ717Timbre::setTimbreVolume(double fValue)
{
    m_fVolume = fValue;
    doVolumes();
}

void CZorvQJ717Timbre::setPan(double fValue)
{
    m_fPan = fValue;
    doVolumes();
}

void CZorvQJ717Timbre::setOutput(int nRouting)
{
    if (nRouting < 0 || nRouting > 5)
        nRouting = 0;
    // The routing it already has: nothing changes, the notes sound on (a host
    // restoring its parameters writes every one of them).
    if (nRouting == m_nOutputRouting)
        return;
    // A note cannot move to another output half-way: the notes stop, and with
    // nothing sounding the gains take their targets for the new output at
    // once. (Stopping the ramp where it stood left a timbre that had not yet
    // ramped up silent until the next volume or pan change.)
    panic();
    m_nOutputRouting = nRouting;
    targetGains(m_fLeftGain, m_fRightGain, m_fAmpGain);
    m_nRampCounter = m_nRampLength;
    m_fLeftIncrement = m_fRightIncrement = m_fAmpIncrement = 0.0;
}

// ---------------------------------------------------------------------------
// Rendering

int CZorvQJ717Timbre::nextCommandIndex(int nIndex, int nFrames) const
{
    // After the queue ran at nIndex, a command it holds back waits for its
    // time; until then the queue does nothing, so the samples before it form
    // one stretch. A kNoCommand record just consumed (or a spent budget)
    // leaves work for the very next sample.
    if (m_PendingCommand.m_nType != kNoCommand)
    {
        int nTime = m_PendingCommand.m_nTime;
        return nTime <= nIndex ? nIndex + 1 : (nTime < nFrames ? nTime : nFrames);
    }
    return m_CommandQueue.isEmpty() ? nFrames : nIndex + 1;
}

void CZorvQJ717Timbre::noteLFOReadsVoices()
{
    // Slots 2 to 4 (EG1, EG2, velocity) hold what the last voice to render
    // a sample wrote: an LFO that reads one depends on the voices sample by
    // sample.
    auto readsVoice = [](int nSource) { return nSource >= kModSourceEG1 && nSource <= kModSourceVelocity; };
    m_bLFOReadsVoices = m_nLFOWave != 0 && (readsVoice(m_nLFODepthModSource) || readsVoice(m_nLFORateModSource));
    m_bPlainLFO = m_nLFOWave != 0 && m_nLFODepthModSource == 0 && m_nLFORateModSource == 0;
}

// An LFO whose rate and depth nothing modulates reads one table entry for
// several samples: nFrames samples of generate_osc, filled entry by entry,
// and the samples at which the value moves noted for the held voices on the
// way (only where the entry changes can it). False, with nothing done, for
// an LFO that steps too far for that to pay.
__attribute__((always_inline)) inline bool CZorvQJ717Timbre::lfoSegments(double* ptrLFO, int nFrames)
{
    const uint32_t nStep = (uint32_t)m_LFO.getIncrement();
    if (nStep > kLFOSegmentStepMost)
        return false;
    const int kBits = CZorvOscillator::M_FRACTION_BITS;
    const uint32_t nEntryMask = (1u << kBits) - 1;
    const float* const ptrTable = m_LFO.getWaveTable();
    const uint32_t nPhaseMask = (uint32_t)m_LFO.getPhaseMask();
    uint32_t nPhase = (uint32_t)m_LFO.getPhase();
    CZorvQJ717SharedMods& shared = *m_ptrSharedMods;
    typedef double v4 __attribute__((vector_size(32)));
    double fValue = ptrTable[nPhase >> kBits];
    int nMoves = 0;
    int k = 0;
    if (nStep != m_nLFOInverseStep)
    {
        m_nLFOInverseStep = nStep;
        m_fLFOInverse = nStep != 0 ? 1.0 / (double)nStep : 0.0;
    }
    const double fInverse = m_fLFOInverse;
    for (;;)
    {
        // The samples left on this entry, 1 + floor(nLeft / nStep), without a
        // division: the inverse, then one correction where the product fell
        // just short of a whole number. A step of 0 stays on it for the run.
        int nEnd = nFrames;
        if (nStep != 0)
        {
            const uint32_t nLeft = nEntryMask - (nPhase & nEntryMask);
            uint32_t nSamples = (uint32_t)((double)nLeft * fInverse);
            if ((nSamples + 1) * nStep <= nLeft)
                nSamples++;
            nSamples++;
            if ((uint32_t)(nFrames - k) > nSamples)
            {
                nEnd = k + (int)nSamples;
                nPhase = (nPhase + nSamples * nStep) & nPhaseMask;
            }
        }
        // A segment holds a sample or more, and most hold a few: the loop
        // tests its end only. (The empty asm keeps the compiler from working
        // out a count of stores first, which costs more than the few stores.)
        const v4 fFour = {fValue, fValue, fValue, fValue};
        double* ptrFill = ptrLFO + k;
        double* const ptrFillEnd = ptrLFO + nEnd;
        do
        {
            std::memcpy(ptrFill, &fFour, sizeof(fFour));
            ptrFill += 4;
            __asm__("" : "+r"(ptrFill));
        } while (ptrFill < ptrFillEnd);
        if (nEnd >= nFrames)
            break;
        const double fNext = ptrTable[nPhase >> kBits];
        if (!(fNext == fValue))
            shared.nLFOAt[nMoves++] = nEnd;
        fValue = fNext;
        k = nEnd;
    }
    shared.nLFOMoves = nMoves;
    m_LFO.skip(nFrames);
    m_fModSources[kModSourceLFO] = ptrLFO[nFrames - 1];
    return true;
}

// Voice-major rendering. Commands split the block into stretches; within a
// stretch the voices depend only on the timbre's LFO and nothing of theirs
// feeds back into the timbre, so each voice renders its whole run before
// the next one starts, with its state in registers instead of being stored
// and reloaded every sample. Outputs get the same float additions in the
// same order (per sample: the previous contents, then the voices in list
// order), so the sound is the same as rendering sample by sample.
template <int kFilters>
__attribute__((always_inline)) inline void CZorvQJ717Timbre::renderBlock(int nFrames, float** ptrOutputs)
{
    const bool bStereo = m_nOutputRouting <= 1;
    float* ptrLeft = bStereo ? ptrOutputs[0] : ptrOutputs[m_nOutputRouting];
    float* ptrRight = bStereo ? ptrOutputs[1] : nullptr;
    // Room for the LFO's fills of four samples at a time.
    double fLFO[kQJ717RunLength + 3];
    double fLeftGain[kQJ717RunLength];
    double fRightGain[kQJ717RunLength];
    double fAmpGain[kQJ717RunLength];
    double fVoice[4][kQJ717RunLength];

    // Without a command held or queued, and with an LFO that reads no voice,
    // the block is one stretch: the common case, tested once. Nothing in the
    // stretch queues a command or changes what the LFO reads.
    const bool bStretches = commandsWaiting() || m_bLFOReadsVoices;
    int i = 0;
    while (i < nFrames)
    {
        m_bPitchStatus = 0;
        bool bPitchBendMoved = false;
        int nEnd = nFrames;
        if (bStretches)
        {
            if (commandsWaiting())
                runCommands(i);
            bPitchBendMoved = m_bPitchStatus != 0;
            nEnd = m_bLFOReadsVoices ? i + 1 : commandsWaiting() ? nextCommandIndex(i, nFrames) : nFrames;
            // Past the stretch's first sample no pitch bend has arrived.
            if (nEnd > i + 1)
                m_bPitchStatus = 0;
        }
        while (i < nEnd)
        {
            const int n = (nEnd - i < kQJ717RunLength) ? nEnd - i : kQJ717RunLength;
            // Past the volume ramp the gains are the same at every sample, and
            // an LFO whose rate and depth nothing modulates is its table read
            // at each step: both are then filled without the per-sample calls.
            const bool bRamp = m_nRampCounter < m_nRampLength;
            // The LFO's samples of the run, and where its value moves.
            m_ptrSharedMods->startRun();
            const bool bPlainLFO = m_bPlainLFO;
            if (m_nLFOWave == 0)
            {
                const double fHeld = m_fModSources[kModSourceLFO];
                for (int k = 0; k < n; k++)
                    fLFO[k] = fHeld;
            }
            else if (!(bPlainLFO && lfoSegments(fLFO, n)))
            {
                if (bPlainLFO)
                {
                    // Half a table entry a step or more: the value moves at
                    // most samples.
                    CZorvOscillator lfo = m_LFO;
                    for (int k = 0; k < n; k++)
                        fLFO[k] = lfo.generate_osc();
                    m_LFO = lfo;
                    m_fModSources[kModSourceLFO] = fLFO[n - 1];
                    m_ptrSharedMods->bLFOEverySample = true;
                }
                else
                {
                    for (int k = 0; k < n; k++)
                    {
                        generate_lfo3();
                        fLFO[k] = m_fModSources[kModSourceLFO];
                    }
                    m_ptrSharedMods->noteLFOMoves(fLFO, n);
                }
            }
            if (bRamp)
            {
                for (int k = 0; k < n; k++)
                {
                    interpolateVolumes();
                    fLeftGain[k] = m_fLeftGain;
                    fRightGain[k] = m_fRightGain;
                    fAmpGain[k] = m_fAmpGain;
                }
            }
            float* ptrL = ptrLeft + i;
            float* ptrR = bStereo ? ptrRight + i : nullptr;
            // The shared source slots end as the last voice to render the
            // run's last rendered sample left them.
            int nLastRendered = 0;
            // A voice that ends during its run moves to the free list, which
            // rewrites its links: take the follower first.
            // Filtered voices render four at a time (their filters can then
            // run side by side); the mix still takes them in list order.
            for (CZorvNode* ptrNode = m_ActiveList.getPtrRoot(); ptrNode != nullptr;)
            {
                CZorvQJ717Voice* ptrGroup[4];
                int nDone[4];
                double fHeldAmp[4] = {};
                bool bAmpLeft[4];
                int nGroupID[4];
                int nGroup = 0;
                bool bFading = false;
                const CZorvNode* ptrFirst = ptrNode;
                do
                {
                    nGroupID[nGroup] = ptrNode->getNodeID();
                    bFading |= m_nSoundOffDirection[nGroupID[nGroup]] != 0;
                    ptrGroup[nGroup++] = m_ptrVoices[ptrNode->getNodeID()];
                    ptrNode = ptrNode->getNext(kListType0);
                } while (kFilters > 0 && ptrNode != nullptr && nGroup < 4);
                // All sound off: a voice's fade as the run began (a voice
                // that ends in the run frees itself and clears it).
                int nFade[4] = {};
                if (bFading)
                    for (int j = 0; j < nGroup; j++)
                        nFade[j] = m_nSoundOffDirection[nGroupID[j]];
                // The whole list in one group of one: the voice shares its
                // held moves with no other.
                const bool bAlone = nGroup == 1 && ptrNode == nullptr && ptrFirst == m_ActiveList.getPtrRoot();
                if (kFilters > 0)
                    CZorvQJ717Voice::renderRunsLanes<kFilters>(ptrGroup, nGroup, fLFO, bPitchBendMoved, n, fVoice,
                                                                nDone, fHeldAmp, bAmpLeft, bAlone);
                else
                    nDone[0] = ptrGroup[0]->renderRun<kFilters>(fLFO, bPitchBendMoved, n, fVoice[0], &fHeldAmp[0],
                                                                &bAmpLeft[0]);
                for (int j = 0; j < nGroup; j++)
                {
                    CZorvQJ717Voice* ptrVoice = ptrGroup[j];
                    const double* ptrV = fVoice[j];
                    if (nDone[j] >= nLastRendered)
                    {
                        nLastRendered = nDone[j];
                        ptrVoice->publishModSources();
                    }
                    // Each voice's product is rounded to single precision and
                    // added to the float output in turn, as a buffer += would.
                    // value(k) is the voice's sample k, its amplitude applied
                    // (a held note's here, as one product).
                    const double fVoiceLeft = ptrVoice->getLeftGain(), fVoiceRight = ptrVoice->getRightGain();
                    const int nCount = nDone[j];
                    auto mix = [&](auto value) {
                        if (!bRamp)
                        {
                            // The same products with the gains held.
                            const double fL = m_fLeftGain, fR = m_fRightGain, fA = m_fAmpGain;
                            if (bStereo)
                                for (int k = 0; k < nCount; k++)
                                {
                                    const double v = value(k);
                                    ptrL[k] += (float)(v * fVoiceLeft * fL * fA);
                                    ptrR[k] += (float)(v * fVoiceRight * fR * fA);
                                }
                            else
                                for (int k = 0; k < nCount; k++)
                                {
                                    const double v = value(k);
                                    ptrL[k] += (float)((v * fVoiceLeft + v * fVoiceRight) * fA);
                                }
                        }
                        else if (bStereo)
                        {
                            for (int k = 0; k < nCount; k++)
                            {
                                const double v = value(k);
                                ptrL[k] += (float)(v * fVoiceLeft * fLeftGain[k] * fAmpGain[k]);
                                ptrR[k] += (float)(v * fVoiceRight * fRightGain[k] * fAmpGain[k]);
                            }
                        }
                        else
                        {
                            for (int k = 0; k < nCount; k++)
                            {
                                const double v = value(k);
                                ptrL[k] += (float)((v * fVoiceLeft + v * fVoiceRight) * fAmpGain[k]);
                            }
                        }
                    };
                    // (bFading first: a run with no fade skips the array.)
                    if (__builtin_expect(bFading, 0) && nFade[j] != 0)
                    {
                        // Fading under all sound off: each sample's gain on
                        // top; silence once the fade has freed the voice.
                        const int v = nGroupID[j];
                        const bool bEnded = !ptrVoice->isActive();
                        m_nSoundOffDirection[v] = nFade[j];
                        double fGain[kQJ717RunLength];
                        bool bFreed = false;
                        for (int k = 0; k < nCount; k++)
                            fGain[k] = bFreed ? 0.0 : soundOffGain(v, bFreed);
                        if (bEnded)
                            m_nSoundOffPosition[v] = m_nSoundOffDirection[v] = 0;
                        const double fAmp = bAmpLeft[j] ? fHeldAmp[j] : 1.0;
                        mix([ptrV, fAmp, &fGain](int k) { return ptrV[k] * fAmp * fGain[k]; });
                    }
                    else if (bAmpLeft[j])
                    {
                        const double fAmp = fHeldAmp[j];
                        mix([ptrV, fAmp](int k) { return ptrV[k] * fAmp; });
                    }
                    else
                        mix([ptrV](int k) { return ptrV[k]; });
                }
            }
            m_ptrSharedMods->endRun();
            i += n;
            bPitchBendMoved = false;
        }
    }
    // Commands stamped at or past the block's end run at its last sample.
    if (bStretches && commandsWaiting())
        flushCommands();
}

// A timbre's block (nFrames > 0), inlined into generate_timbres_clones.
__attribute__((always_inline)) inline void CZorvQJ717Timbre::renderTimbre(int nFrames, float** ptrOutputs,
                                                                        uint64_t nClock)
{
    // A timbre rendered block after block owes its LFO nothing: the check
    // alone, without the call.
    if (nClock != m_nLFOClock)
        catchUpLFO();
    int nType = m_ptrPatchData[kSynthVCFType]->getIntParameter();
    if (nType <= 0)
        renderBlock<0>(nFrames, ptrOutputs);
    else if (nType <= 4)
        renderBlock<1>(nFrames, ptrOutputs);
    else
        renderBlock<2>(nFrames, ptrOutputs);
    // The players read their position as base index plus accumulator, whole
    // frames and all, so they need no fold at the block's end.
    m_nActiveVoices = m_nListedVoices;
    m_nLFOClock += (uint64_t)nFrames;
}

// Built for the baseline and for AVX2 (zorvclones.h), with the render loop
// inlined into each: one call renders all the timbres of a block.
ZORV_BASELINE_AND_AVX2
void CZorvQJ717Timbre::generate_timbres_clones(CZorvQJ717Timbre* const* ptrTimbres, int* ptrReceived,
                                               const uint32_t* ptrAwake, uint64_t nClock, int nFrames,
                                               float** ptrOutputs)
{
    for (uint32_t nAwake = *ptrAwake; nAwake != 0;)
    {
        const int t = __builtin_ctz(nAwake);
        CZorvQJ717Timbre* ptrTimbre = ptrTimbres[t];
        if (ptrReceived[t] == 1 || ptrTimbre->m_nActiveVoices > 0)
            ptrTimbre->renderTimbre(nFrames, ptrOutputs, nClock);
        else
            ptrTimbre->generate_minimal(nFrames, ptrOutputs);
        ptrReceived[t] = 0;
        nAwake = *ptrAwake & ~((2u << t) - 1);
    }
}

// Callers in other files reach the clones through this plain symbol.
void CZorvQJ717Timbre::generate_timbres(CZorvQJ717Timbre* const* ptrTimbres, int* ptrReceived,
                                        const uint32_t* ptrAwake, uint64_t nClock, int nFrames,
                                        float** ptrOutputs)
{
    generate_timbres_clones(ptrTimbres, ptrReceived, ptrAwake, nClock, nFrames, ptrOutputs);
}

void CZorvQJ717Timbre::generate_minimal(int nFrames, float**)
{
    m_nActiveVoices = 0;
    if (nFrames <= 0)
        return;
    catchUpLFO();
    drainPostedCommands();
    if (m_PendingCommand.m_nType == kNoCommand && m_CommandQueue.isEmpty() && m_nRampCounter >= m_nRampLength)
    {
        // Idle: no voice, no command due in the block, no ramp. Only the LFO
        // moves, and it owes this block's samples until the timbre wakes (or
        // something reads it). Nothing changes while asleep: whatever would
        // wakes it first.
        m_bPitchStatus = 0;
        sleep();
        return;
    }
    for (int i = 0; i < nFrames; i++)
    {
        m_bPitchStatus = 0;
        runCommands(i);
        generate_lfo3();
        interpolateVolumes();
    }
    flushCommands();
    m_nLFOClock += (uint64_t)nFrames;
    // A note started here (a late command) is rendered from the next block on.
    m_nActiveVoices = m_nListedVoices;
}

} // namespace qj717
