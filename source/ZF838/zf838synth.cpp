#include "ZF838/zf838synth.h"
#include "PluginFramework/zorvclones.h"
#include "ZF838/zf838editor.h"
#include "PluginFramework/PatchMemory/zorvparameter.h"
#include "PluginFramework/PatchMemory/zorvpatchmemory.h"
#include "PluginFramework/Wave/zorvwave2.h"
#include "PluginFramework/zorvassert.h"
#include <cstring>
#include <new>

namespace zf838 {

CZorvZF838synth::CZorvZF838synth(CZorvAudioPluginHost* ptrHost)
    : CZorvAudioPlugin(), m_bReady(0), m_ptrInterpolationTable(nullptr), m_ptrFilterTables{nullptr, nullptr},
      m_ptrPitchModTable(nullptr), m_ptrAmpModTable(nullptr), m_ptrNoteInfoTable(nullptr), m_nVoices(kNumVoices),
      m_ptrPadWaves(nullptr), m_ptrPadData{}, m_ptrPadInfo{}, m_fMasterGain(0.0), m_nCurrentPatch(-1),
      m_ptrPatchMemory(nullptr), m_ptrParameters(nullptr), m_nSelectedPad(0), m_bGlobal(0), m_ptrKitBuffer(nullptr)
      , m_nKitSize(0), m_ptrEditor(nullptr), m_ptrHost(nullptr), m_fPadMix{0.0, 0.0}, m_bTablesHeld(false), m_bLoadingKit(false)
{
    ZORV_ASSERT(ptrHost!=NULL);
    m_ptrHost = ptrHost;

    for (int i = 0; i < kNumNoteLists; ++i)
        m_Lists[i].init(kListType1);
    for (int i = kNumNoteLists; i < kNumLists; ++i)
        m_Lists[i].init(kListType0);
    for (int i = 0; i < kNumVoices; ++i)
    {
        m_nVoiceNote[i] = -1;
        m_nVoicePad[i] = -1;
    }
    for (int p = 0; p < kNumPads; ++p)
    {
        m_nPadOutput[p] = 0;
        m_bPadPoly[p] = 0;
        m_nPadChokeGroup[p] = -1;
        m_bPadSolo[p] = 0;
        m_bPadMute[p] = 0;
        m_bPadDriveOn[p] = 0;
        m_bPadCrunchOn[p] = 0;
    }
    for (int g = 0; g < kNumChokeGroups; ++g)
        m_nChokeSlots[g] = -1;

    // Every instance starts from the same kit memory: it is built once per
    // process and copied.
    m_ptrDefaultMemory = defaultPatchMemory();
    m_ptrPatchMemory = new CZorvAudioPluginPatchMemory(*m_ptrDefaultMemory);
}

namespace {

// A freshly built kit memory.
std::shared_ptr<const CZorvAudioPluginPatchMemory> buildPatchMemory()
{
    // The templates live only until the patch memory has copied them.
    CZorvAudioPluginParameter* ptrTemplates[kNumParameters] = {};
    struct TemplateGuard
    {
        CZorvAudioPluginParameter** p;
        ~TemplateGuard()
        {
            for (int i = 0; i < kNumParameters; ++i)
                delete p[i];
        }
    } guard{ptrTemplates};
    buildTemplates(ptrTemplates);
    return std::make_shared<const CZorvAudioPluginPatchMemory>(1, kNumParameters, "ZF838 Kit", ptrTemplates);
}

} // namespace

std::shared_ptr<const CZorvAudioPluginPatchMemory> CZorvZF838synth::defaultPatchMemory()
{
    static CZorvSharedTable<const CZorvAudioPluginPatchMemory> s_cache;
    return s_cache.acquire(buildPatchMemory);
}

CZorvZF838synth::~CZorvZF838synth()
{
    delete m_ptrPatchMemory;
    delete[] m_ptrPadWaves;
    delete[] m_ptrKitBuffer;
    if (m_bTablesHeld)
        g_lookupserver.detach(m_FilterHold);
}

namespace {

constexpr filtertableParameters g_filterRecords[2] = {
    {16.3515978312874, 21096.1636424237, kZF838CutoffSteps, 0.707106781, 800.0, 3.0, kZF838ResonanceSteps},
    {16.3515978312874, 21096.1636424237, kZF838CutoffSteps, 0.707106781, 200.0, 3.0, kZF838ResonanceSteps},
};
constexpr bool gridsAreTheVoices()
{
    for (const filtertableParameters& r : g_filterRecords)
        if (r.nCutoffSteps != kZF838CutoffSteps || r.nQsteps != kZF838ResonanceSteps)
            return false;
    return true;
}
static_assert(gridsAreTheVoices(), "every grid has the size the voice's steps index");

} // namespace

CZorvLookupServer g_lookupserver;
const char kKitTag[9] = "ZF838_01";

int CZorvZF838synth::init(int nSampleRate)
{
    m_nSampleRate = nSampleRate;
    m_nDisplayRate.store(nSampleRate, std::memory_order_relaxed);
    m_nVoices = kNumVoices;

    if (!m_bTablesHeld)
    {
        if (g_lookupserver.init(nSampleRate, 0, 0, 4096, 0, 0, nullptr, 0, true, 19200, 4097, 2, g_filterRecords,
                                m_FilterHold) != 0)
            return kErrEngine;
        m_bTablesHeld = true;
    }
    m_ptrInterpolationTable = g_lookupserver.getPtrInterpolationTable();
    takeFilterTables();
    m_ptrPitchModTable = g_lookupserver.getPtrPitchModTable();
    m_ptrAmpModTable = g_lookupserver.getPtrAmpModTable();
    m_ptrNoteInfoTable = g_lookupserver.getPtrNoteInfoTable();

    if (m_ptrPadWaves == nullptr)
    {
        m_ptrPadWaves = new (std::nothrow) CZorvWave[kNumPads];
        if (m_ptrPadWaves == nullptr)
            return kErrEngine;
    }
    for (int p = 0; p < kNumPads; ++p)
    {
        m_ptrPadWaves[p].init();
        m_ptrPadData[p] = nullptr;
        m_ptrPadInfo[p] = nullptr;
        m_BitCrushers[p].init();
        m_bPadCrunchOn[p] = 0;
        m_Overdrives[p].init();
        m_bPadDriveOn[p] = 0;
        m_nPadOutput[p] = 0;
        m_bPadPoly[p] = 0;
        m_nPadChokeGroup[p] = -1;
        m_bPadMute[p] = 0;
        m_bPadSolo[p] = 0;
    }
    m_bGlobal = 0;
    m_nSelectedPad = 0;
    for (int g = 0; g < kNumChokeGroups; ++g)
        m_nChokeSlots[g] = -1;
    if (m_CommandQueue.setQueueSize(kZorvCommandRingSize) != 0)
        return kErrEngine;
    delete[] m_ptrKitBuffer;
    m_ptrKitBuffer = nullptr;
    m_nKitSize = 0;
    return 0;
}

int CZorvZF838synth::reset(int nSampleRate)
{
    if (nSampleRate <= 0 || nSampleRate > kMaxSampleRate || !m_bTablesHeld)
        return kErrEngine;
    // The new rate's grids are in hand before anything changes; a failure
    // leaves the engine at its old rate with its ready flag as it was.
    if (g_lookupserver.resetFilterTable(nSampleRate, m_FilterHold) != 0)
        return kErrEngine;
    m_nSampleRate = nSampleRate;
    m_nDisplayRate.store(nSampleRate, std::memory_order_relaxed);
    m_nSoundOffLength = (int)(nSampleRate * 0.001 * kSoundOffMilliseconds);
    if (m_nSoundOffLength < 1)
        m_nSoundOffLength = 1;
    takeFilterTables();

    m_Lists[kFreeList].init(kListType0);
    for (int p = 0; p < kNumPads; ++p)
        m_Lists[kPadListBase + p].init(kListType0);
    // Every voice is set up for the new rate, also those above the current
    // count, so that raising the count later never brings back a voice at an
    // old rate; only 0..count-1 enter the free list.
    for (int i = 0; i < kNumVoices; ++i)
    {
        m_Nodes[i].init(i);
        m_nVoiceNote[i] = -1;
        m_nVoicePad[i] = -1;
        m_nSoundOffDirection[i] = 0;
        if (i < m_nVoices)
            m_Lists[kFreeList].add2List(&m_Nodes[i]);
        const int nResult = m_Voices[i].init(nSampleRate, this, i);
        if (nResult != 0)
            return nResult;
    }
    for (int n = 0; n < kNumNoteLists; ++n)
        m_Lists[n].init(kListType1);
    // Every voice went back to the free list, so no group still has a voice
    // sounding to cut.
    for (int g = 0; g < kNumChokeGroups; ++g)
        m_nChokeSlots[g] = -1;
    m_bReady.store(1);
    return 0;
}

const short* CZorvZF838synth::getWave(int nPad) const
{
    if (nPad < 0 || nPad >= kNumPads)
        return nullptr;
    return m_ptrPadData[nPad];
}

float* CZorvZF838synth::getPtrFilterTable(int nType) const
{
    if (nType < 0 || nType > 1)
        return nullptr;
    return m_ptrFilterTables[nType];
}

const CZorvFilterFrame* CZorvZF838synth::getPtrFilterFrames(int nType) const
{
    if (nType < 0 || nType > 1)
        return nullptr;
    return m_ptrFilterFrames[nType];
}

void CZorvZF838synth::takeFilterTables()
{
    for (int t = 0; t < 2; t++)
    {
        m_ptrFilterTables[t] = m_FilterHold.getPtrFilterTable(t);
        m_ptrFilterFrames[t] = m_FilterHold.getPtrFilterFrames(t);
    }
}

CZorvWave* CZorvZF838synth::getPadWave(int nPad) const
{
    if (m_ptrPadWaves == nullptr || nPad < 0 || nPad >= kNumPads)
        return nullptr;
    return &m_ptrPadWaves[nPad];
}

bool CZorvZF838synth::padPlayable(int nPad) const
{
    return nPad >= 0 && nPad < kNumPads && m_ptrPadData[nPad] != nullptr;
}

// ---------------------------------------------------------------------------
// Mix

void CZorvZF838synth::generate_synth(int nFrameIndex, double* ptrFrame)
{
    processGlobalQueue(nFrameIndex);
    for (int p = 0; p < kNumPads; ++p)
    {
        CZorvNodeList& list = m_Lists[kPadListBase + p];
        if (list.isEmpty())
            continue;
        const int nOutput = m_nPadOutput[p];
        if (nOutput == 0)
        {
            double l = 0.0, r = 0.0;
            // A voice may leave the list on the sample its note ends (and
            // only itself), so the next node is taken before it renders.
            for (CZorvNode *n = list.getPtrRoot(), *next; n != nullptr; n = next)
            {
                next = n->getNext(kListType0);
                const int v = n->getNodeID();
                if (m_nSoundOffDirection[v] == 0)
                {
                    m_Voices[v].generate_voice_stereo(nFrameIndex, l, r);
                    continue;
                }
                double vl = 0.0, vr = 0.0;
                m_Voices[v].generate_voice_stereo(nFrameIndex, vl, vr);
                bool bFreed = false;
                const double g = soundOffGain(v, bFreed);
                l += vl * g;
                r += vr * g;
            }
            m_fPadMix[0] = l;
            m_fPadMix[1] = r;
            if (m_bPadMute[p])
                continue;
            if (m_bPadCrunchOn[p])
            {
                l = m_BitCrushers[p].process_bitcrush(l);
                r = m_BitCrushers[p].process_bitcrush(r);
            }
            if (m_bPadDriveOn[p])
            {
                l = m_Overdrives[p].process_overdrive(l);
                r = m_Overdrives[p].process_overdrive(r);
            }
            ptrFrame[0] += l * m_fMasterGain;
            ptrFrame[1] += r * m_fMasterGain;
        }
        else
        {
            double x = 0.0;
            for (CZorvNode *n = list.getPtrRoot(), *next; n != nullptr; n = next)
            {
                next = n->getNext(kListType0);
                const int v = n->getNodeID();
                if (m_nSoundOffDirection[v] == 0)
                {
                    m_Voices[v].generate_voice_mono(nFrameIndex, x);
                    continue;
                }
                double y = 0.0;
                m_Voices[v].generate_voice_mono(nFrameIndex, y);
                bool bFreed = false;
                x += y * soundOffGain(v, bFreed);
            }
            if (m_bPadMute[p])
                continue;
            if (m_bPadCrunchOn[p])
                x = m_BitCrushers[p].process_bitcrush(x);
            if (m_bPadDriveOn[p])
                x = m_Overdrives[p].process_overdrive(x);
            // Cooking keeps the output at 2 to 5; the bound makes the write
            // safe whatever the stored value was.
            if (nOutput >= 2 && nOutput <= 5)
                ptrFrame[nOutput] += x * m_fMasterGain;
        }
    }
}

int CZorvZF838synth::nextCommandIndex(int nIndex, int nFrames) const
{
    // After the queue ran at nIndex, a command it holds back waits for its
    // time; until then the queue does nothing, so the samples before it form
    // one stretch. A kNoCommand record just consumed (or a spent budget)
    // leaves work for the very next sample.
    if (m_PendingCommand.m_nType != kNoCommand)
    {
        const int nTime = m_PendingCommand.m_nTime;
        return nTime <= nIndex ? nIndex + 1 : (nTime < nFrames ? nTime : nFrames);
    }
    return m_CommandQueue.isEmpty() ? nFrames : nIndex + 1;
}

// Voice-major rendering: within a stretch without commands the voices
// depend on nothing but themselves, so each renders its whole run before the
// next starts. The sums keep their order per sample (a pad's voices in list
// order onto 0.0, then the pads in turn onto the zeroed frame), and a pad's
// effects run on exactly the samples at which it had voices, so the block
// is the per-sample rendering's, bit for bit.
//
// Built for the baseline and for AVX2 (zorvclones.h), the voices' runs
// inlined into each.
ZORV_BASELINE_AND_AVX2
void CZorvZF838synth::generate_block_clones(int nFrames, float* const* ptrOutputs, bool bAccumulate)
{
    double fFrame[kZF838Outputs][kZF838RunLength];
    double fVoice[kZF838RunLength];
    double fLeft[kZF838RunLength], fRight[kZF838RunLength];
    int i = 0;
    while (i < nFrames)
    {
        processGlobalQueue(i);
        const int nEnd = nextCommandIndex(i, nFrames);
        while (i < nEnd)
        {
            const int n = nEnd - i < kZF838RunLength ? nEnd - i : kZF838RunLength;
            // Nothing sounds, and only a command can start a note: up to
            // the next one the outputs get silence (or keep what they hold)
            // without a mix.
            bool bSilent = true;
            for (int p = 0; bSilent && p < kNumPads; ++p)
                bSilent = m_Lists[kPadListBase + p].isEmpty();
            if (bSilent)
            {
                if (!bAccumulate)
                    for (int o = 0; o < kZF838Outputs; ++o)
                        if (ptrOutputs[o] != nullptr)
                            std::memset(ptrOutputs[o] + i, 0, sizeof(float) * (size_t)(nEnd - i));
                i = nEnd;
                break;
            }
            for (int o = 0; o < kZF838Outputs; ++o)
                for (int k = 0; k < n; ++k)
                    fFrame[o][k] = 0.0;
            // The last sample at which a stereo pad left its mix.
            int nMixAt = -1;
            for (int p = 0; p < kNumPads; ++p)
            {
                CZorvNodeList& list = m_Lists[kPadListBase + p];
                if (list.isEmpty())
                    continue;
                const int nOutput = m_nPadOutput[p];
                const bool bStereo = nOutput == 0;
                for (int k = 0; k < n; ++k)
                    fLeft[k] = fRight[k] = 0.0;
                // The pad has voices at sample k while one of them renders it.
                int nActive = 0;
                for (CZorvNode *ptrNode = list.getPtrRoot(), *ptrNext; ptrNode != nullptr; ptrNode = ptrNext)
                {
                    ptrNext = ptrNode->getNext(kListType0);
                    const int v = ptrNode->getNodeID();
                    CZorvZF838voice& voice = m_Voices[v];
                    const int nFade = m_nSoundOffDirection[v];
                    const int nDone = voice.renderRun(n, fVoice);
                    if (nFade != 0)
                    {
                        // All sound off fading: each sample's gain, as the
                        // per-sample form applies it; silence once freed. A
                        // note that ended on the run's last sample freed the
                        // voice already: its fade still shapes that run.
                        const bool bEnded = m_nVoicePad[v] == -1;
                        m_nSoundOffDirection[v] = nFade;
                        double fGain[kZF838RunLength];
                        bool bFreed = false;
                        for (int k = 0; k < nDone; ++k)
                            fGain[k] = bFreed ? 0.0 : soundOffGain(v, bFreed);
                        if (bStereo)
                        {
                            const double fL = voice.getLeftGain(), fR = voice.getRightGain();
                            for (int k = 0; k < nDone; ++k)
                            {
                                fLeft[k] += fVoice[k] * fL * fGain[k];
                                fRight[k] += fVoice[k] * fR * fGain[k];
                            }
                        }
                        else
                        {
                            for (int k = 0; k < nDone; ++k)
                                fLeft[k] += fVoice[k] * kVoiceGainScale * fGain[k];
                            voice.setMonoValue(fVoice[nDone - 1]);
                        }
                        if (bEnded)
                            m_nSoundOffDirection[v] = 0;
                    }
                    else if (bStereo)
                    {
                        const double fL = voice.getLeftGain(), fR = voice.getRightGain();
                        for (int k = 0; k < nDone; ++k)
                        {
                            fLeft[k] += fVoice[k] * fL;
                            fRight[k] += fVoice[k] * fR;
                        }
                    }
                    else
                    {
                        for (int k = 0; k < nDone; ++k)
                            fLeft[k] += fVoice[k] * kVoiceGainScale;
                        voice.setMonoValue(fVoice[nDone - 1]);
                    }
                    if (nDone > nActive)
                        nActive = nDone;
                }
                if (bStereo && nActive - 1 >= nMixAt)
                {
                    nMixAt = nActive - 1;
                    m_fPadMix[0] = fLeft[nMixAt];
                    m_fPadMix[1] = fRight[nMixAt];
                }
                if (m_bPadMute[p])
                    continue;
                // The pad's effects and the gain, copied for the run so that
                // they stay in registers.
                const bool bCrunch = m_bPadCrunchOn[p], bDrive = m_bPadDriveOn[p];
                const CZorvBitCrusher crusher = m_BitCrushers[p];
                const CZorvOverdrive drive = m_Overdrives[p];
                const double fMaster = m_fMasterGain;
                if (bStereo)
                {
                    for (int k = 0; k < nActive; ++k)
                    {
                        double l = fLeft[k], r = fRight[k];
                        if (bCrunch)
                        {
                            l = crusher.process_bitcrush(l);
                            r = crusher.process_bitcrush(r);
                        }
                        if (bDrive)
                        {
                            l = drive.process_overdrive(l);
                            r = drive.process_overdrive(r);
                        }
                        fFrame[0][k] += l * fMaster;
                        fFrame[1][k] += r * fMaster;
                    }
                }
                else if (nOutput >= 2 && nOutput <= 5)
                {
                    // Cooking keeps the output at 2 to 5; the bound makes the
                    // write safe whatever the stored value was.
                    double* const ptrFrame = fFrame[nOutput];
                    for (int k = 0; k < nActive; ++k)
                    {
                        double x = fLeft[k];
                        if (bCrunch)
                            x = crusher.process_bitcrush(x);
                        if (bDrive)
                            x = drive.process_overdrive(x);
                        ptrFrame[k] += x * fMaster;
                    }
                }
            }
            for (int o = 0; o < kZF838Outputs; ++o)
            {
                float* ptrOut = ptrOutputs[o];
                if (ptrOut == nullptr)
                    continue;
                ptrOut += i;
                if (bAccumulate)
                    for (int k = 0; k < n; ++k)
                        ptrOut[k] += (float)fFrame[o][k];
                else
                    for (int k = 0; k < n; ++k)
                        ptrOut[k] = (float)fFrame[o][k];
            }
            i += n;
        }
    }
    if (nFrames > 0)
        flushGlobalQueue();
}

// Callers in other files reach the clones through this plain symbol.
void CZorvZF838synth::generate_block(int nFrames, float* const* ptrOutputs, bool bAccumulate)
{
    generate_block_clones(nFrames, ptrOutputs, bAccumulate);
}

// ---------------------------------------------------------------------------
// Commands and allocation

int CZorvZF838synth::processGlobalCommand(const CZorvAudioPluginCommand& command)
{
    if (command.m_nType == kNoteOnCommand)
        startNote(command.m_nData1, command.m_nData2);
    else if (command.m_nType == kNoteOffCommand)
        stopNote(command.m_nData1);
    else if (command.m_nType == kControllerCommand && command.m_nData1 == kAllNotesOffController)
        allNotesOff();
    else if (command.m_nType == kControllerCommand && command.m_nData1 == kAllSoundOffController)
        startSoundOff();
    return 1;
}

void CZorvZF838synth::startNote(int nNote, int nVelocity)
{
    const int nPad = nNote - kFirstPadNote;
    if (!padPlayable(nPad) || m_ptrParameters == nullptr)
        return;
    const int nVoice = m_bPadPoly[nPad] ? dynamicAllocate(nNote, nPad) : monoAllocate(nNote, nPad);
    if (nVoice < 0)
        return;
    if (nVelocity < 0)
        nVelocity = 0;
    if (nVelocity > 127)
        nVelocity = 127;
    m_Voices[nVoice].setPatch(m_nCurrentPatch, m_ptrParameters);
    m_Voices[nVoice].noteOn(nNote, nVelocity, nPad);
}

void CZorvZF838synth::stopNote(int nNote)
{
    const int nPad = nNote - kFirstPadNote;
    if (!padPlayable(nPad))
        return;
    const int nVoice = dynamicDeallocate(nNote);
    if (nVoice >= 0)
        m_Voices[nVoice].noteOff(nNote);
}

void CZorvZF838synth::clearChokeSlotsNaming(int nVoice)
{
    // A slot names the voice that last played in its group; once that voice
    // serves another pad or ends, the slot must not cut it any more.
    for (int g = 0; g < kNumChokeGroups; ++g)
        if (m_nChokeSlots[g] == nVoice)
            m_nChokeSlots[g] = -1;
}

void CZorvZF838synth::takeVoice(int nVoice, int nNote, int nPad)
{
    // A voice fading under all sound off comes back in from where its fade
    // had got to, so its new note starts without a click.
    if (m_nSoundOffDirection[nVoice] > 0)
        m_nSoundOffDirection[nVoice] = -1;
    CZorvNode* ptrNode = &m_Nodes[nVoice];
    if (m_nVoiceNote[nVoice] != -1)
    {
        m_Voices[nVoice].noteOff(m_nVoiceNote[nVoice]);
        m_Lists[m_nVoiceNote[nVoice]].removeFromList(ptrNode);
        m_nVoiceNote[nVoice] = -1;
    }
    if (m_nVoicePad[nVoice] != -1)
        m_Lists[kPadListBase + m_nVoicePad[nVoice]].removeFromList(ptrNode);
    else
        m_Lists[kFreeList].removeFromList(ptrNode);
    clearChokeSlotsNaming(nVoice);
    m_Lists[kPadListBase + nPad].add2List(ptrNode);
    m_Lists[nNote].add2List(ptrNode);
    m_nVoiceNote[nVoice] = nNote;
    m_nVoicePad[nVoice] = nPad;
}

int CZorvZF838synth::oldestOfHighestPad() const
{
    for (int p = kNumPads - 1; p >= 0; --p)
    {
        const CZorvNode* ptrRoot = m_Lists[kPadListBase + p].getPtrRoot();
        if (ptrRoot != nullptr)
            return ptrRoot->getNodeID();
    }
    return -1;
}

int CZorvZF838synth::dynamicAllocate(int nNote, int nPad)
{
    int nVoice = -1;
    if (const CZorvNode* ptrFree = m_Lists[kFreeList].getPtrRoot())
        nVoice = ptrFree->getNodeID();
    else if (const CZorvNode* ptrOwn = m_Lists[kPadListBase + nPad].getPtrRoot())
        nVoice = ptrOwn->getNodeID();
    else
        nVoice = oldestOfHighestPad();
    if (nVoice >= 0)
        takeVoice(nVoice, nNote, nPad);
    return nVoice;
}

int CZorvZF838synth::monoAllocate(int nNote, int nPad)
{
    int nVoice = -1;
    const int nGroup = m_nPadChokeGroup[nPad];
    if (m_nVoices == 1)
    {
        nVoice = 0;
    }
    else if (nGroup < 0 || nGroup >= kNumChokeGroups)
    {
        if (const CZorvNode* ptrOwn = m_Lists[kPadListBase + nPad].getPtrRoot())
            nVoice = ptrOwn->getNodeID();
        else if (const CZorvNode* ptrFree = m_Lists[kFreeList].getPtrRoot())
            nVoice = ptrFree->getNodeID();
        else
            nVoice = oldestOfHighestPad();
    }
    else
    {
        if (m_nChokeSlots[nGroup] >= 0 && m_nChokeSlots[nGroup] < m_nVoices)
            nVoice = m_nChokeSlots[nGroup];
        else if (const CZorvNode* ptrFree = m_Lists[kFreeList].getPtrRoot())
            nVoice = ptrFree->getNodeID();
        else
            nVoice = oldestOfHighestPad();
    }
    if (nVoice < 0)
        return -1;
    takeVoice(nVoice, nNote, nPad);
    if (m_nVoices != 1 && nGroup >= 0 && nGroup < kNumChokeGroups)
        m_nChokeSlots[nGroup] = nVoice;
    return nVoice;
}

int CZorvZF838synth::dynamicDeallocate(int nNote)
{
    if (nNote < 0 || nNote >= 128)
        return -1;
    CZorvNode* ptrRoot = m_Lists[nNote].getPtrRoot();
    if (ptrRoot == nullptr)
        return -1;
    const int nVoice = ptrRoot->getNodeID();
    m_Lists[nNote].removeFromList(ptrRoot);
    m_nVoiceNote[nVoice] = -1;
    return nVoice;
}

void CZorvZF838synth::voiceIsFree(int nVoice, int nPad)
{
    if (nVoice < 0 || nVoice >= kNumVoices || nPad < 0 || nPad >= kNumPads || m_nVoicePad[nVoice] != nPad)
        return;
    CZorvNode* ptrNode = &m_Nodes[nVoice];
    m_Lists[kPadListBase + nPad].removeFromList(ptrNode);
    if (m_nVoiceNote[nVoice] != -1)
    {
        m_Lists[m_nVoiceNote[nVoice]].removeFromList(ptrNode);
        m_nVoiceNote[nVoice] = -1;
    }
    m_Lists[kFreeList].add2List(ptrNode);
    clearChokeSlotsNaming(nVoice);
    m_nVoicePad[nVoice] = -1;
    m_nSoundOffDirection[nVoice] = 0;
}

void CZorvZF838synth::startSoundOff()
{
    for (int p = 0; p < kNumPads; ++p)
    {
        CZorvNodeList& list = m_Lists[kPadListBase + p];
        for (int v = list.beginTraverse(); v != -1; v = list.nextNode())
        {
            const int nNote = m_nVoiceNote[v];
            if (nNote != -1)
            {
                m_Lists[nNote].removeFromList(&m_Nodes[v]);
                m_nVoiceNote[v] = -1;
            }
            // No choke or mono restart reaches it while it fades.
            clearChokeSlotsNaming(v);
            if (m_nSoundOffDirection[v] == 0)
                m_nSoundOffPosition[v] = 0;
            m_nSoundOffDirection[v] = 1;
        }
    }
}

double CZorvZF838synth::soundOffGain(int v, bool& bFreed)
{
    // Smooth at both ends (no slope where it leaves the note or reaches
    // silence), so no step is larger than the note's own.
    const double x = 1.0 - (double)m_nSoundOffPosition[v] / m_nSoundOffLength;
    const double g = x * x * (3.0 - 2.0 * x);
    m_nSoundOffPosition[v] += m_nSoundOffDirection[v];
    if (m_nSoundOffPosition[v] >= m_nSoundOffLength)
    {
        m_Voices[v].silence();
        voiceIsFree(v, m_nVoicePad[v]);
        bFreed = true;
    }
    else if (m_nSoundOffPosition[v] <= 0)
        m_nSoundOffDirection[v] = 0;
    return g;
}

void CZorvZF838synth::allNotesOff()
{
    for (int p = 0; p < kNumPads; ++p)
    {
        CZorvNodeList& list = m_Lists[kPadListBase + p];
        for (int v = list.beginTraverse(); v != -1; v = list.nextNode())
        {
            const int nNote = m_nVoiceNote[v];
            if (nNote == -1)
                continue;
            m_Voices[v].noteOff(nNote);
            m_Lists[nNote].removeFromList(&m_Nodes[v]);
            m_nVoiceNote[v] = -1;
        }
    }
}

void CZorvZF838synth::panic()
{
    m_Lists[kFreeList].init(kListType0);
    for (int p = 0; p < kNumPads; ++p)
        m_Lists[kPadListBase + p].init(kListType0);
    for (int i = 0; i < kNumVoices; ++i)
    {
        m_nVoiceNote[i] = -1;
        m_nVoicePad[i] = -1;
        m_nSoundOffDirection[i] = 0;
        if (i < m_nVoices)
        {
            m_Nodes[i].init(i);
            m_Lists[kFreeList].add2List(&m_Nodes[i]);
        }
    }
    for (int n = 0; n < kNumNoteLists; ++n)
        m_Lists[n].init(kListType1);
    for (int g = 0; g < kNumChokeGroups; ++g)
        m_nChokeSlots[g] = -1;
}

// ---------------------------------------------------------------------------
// Patch and editor preview

void CZorvZF838synth::setPatch(int nPatch)
{
    ZORV_ASSERT(nPatch>=0 && nPatch<m_ptrPatchMemory->getNumPatches());
    m_nCurrentPatch = nPatch;
    m_ptrParameters = m_ptrPatchMemory->getPtrParameters(nPatch);
    for (int i = 0; i < kNumVoices; ++i)
        m_Voices[i].setPatch(nPatch, m_ptrParameters);
}

void CZorvZF838synth::noteOn(int nNote)
{
    // The pad buttons live on the user-interface thread; the note reaches the
    // voices through the hand-off that the audio thread drains.
    postGlobalCommand(kNoteOnCommand, nNote, 0.0, 64, -1);
}

void CZorvZF838synth::noteOff(int nNote)
{
    postGlobalCommand(kNoteOffCommand, nNote, 0.0, 0, -1);
}

} // namespace zf838
