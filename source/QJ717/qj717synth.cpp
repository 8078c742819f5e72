/*
 * Runs the sampler engine behind the plug-in object. One patch manager is built per process from
 * the parameter templates and copied into each engine, and init then attaches the engine to the
 * process-wide lookup tables and creates the parts with their routing arrays. reset rebuilds what
 * depends on the sample rate and recalls the current multi, and only a reset that succeeds sets
 * m_bReady, so init must come first. MIDI and notes from the editor's keyboard reach the parts
 * through the routing arrays: the keyboard's notes wait in a hand-off that each block drains
 * first. Host writes go through the write rule into the patch manager's edit buffer, and the cook
 * turns the edit buffer into routing, gains and display texts before each part cooks its own
 * parameters.
 */
#include "QJ717/qj717synth.h"
#include "QJ717/qj717writerule.h"
#include "PluginFramework/zorverrors.h"
#include "PluginFramework/zorvclones.h"

#include "PluginFramework/zorvreadyhold.h"
#include "PluginFramework/Lookupserver/zorvsharedtable.h"
#include "PluginFramework/PatchManager/zorvpatchmanager.h"
#include "PluginFramework/PatchMemory/zorvparameter.h"
#include "PluginFramework/SampleManager/zorvsamplemanager.h"
#include "PluginFramework/zorvassert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace qj717 {

// One lookup server for the whole process. init attaches this engine to it through m_filterHold,
// and the destructor detaches only when m_bLookupHeld shows that init got that far.
CZorvLookupServer g_lookupserver;

namespace
{
// One synth parameter's name, unit label, normalised default and interpolation flag.
// buildPatchManager adds entry k as synth parameter k, so a position in the table is a parameter
// index.
struct SynthTemplate
{
    const char* strName;
    const char* strLabel;
    float fDefault;
    bool bInterpolated;
};

// 0.12 in single precision (bit pattern 0x3DF5C28F): a bend range of 2
// semitones, int(0.12 x 11 + 1).
const SynthTemplate kSynthTemplates[kNumSynthParams] = {
    {"KeyMap", "", 0.0f, false},        {"Osc1 Trn", "Semitones", 0.5f, false},
    {"Osc1 Det", "Cents", 0.5f, false}, {"Osc1 PM ratio", "", 0.5f, true},
    {"Osc1 PM EG", "%", 0.5f, true},    {"Osc1 PM LFO", "%", 0.5f, true},
    {"VCF Type", "", 0.0f, false},      {"VCF Cut", "%", 1.0f, true},
    {"VCF Q", "%", 0.0f, true},         {"VCF EG", "%", 0.5f, true},
    {"VCF LFO", "%", 0.5f, true},       {"VCF Key", "%", 0.5f, true},
    {"VCF Q EG", "%", 0.5f, true},      {"VCF Q LFO", "%", 0.5f, true},
    {"EG1 Attk", "Ms", 0.0f, true},     {"EG1 Decy", "Ms", 0.0f, true},
    {"EG1 Sust", "%", 1.0f, true},      {"EG1 Rels", "Ms", 0.0f, true},
    {"EG1 MMS", "", 0.0f, false},       {"EG1 MMD", "%", 0.0f, true},
    {"EG2 Attk", "Ms", 0.0f, true},     {"EG2 Decy", "Ms", 0.0f, true},
    {"EG2 Sust", "%", 1.0f, true},      {"EG2 Rels", "Ms", 0.0f, true},
    {"EG2 MMS", "", 0.0f, false},       {"EG2 MMD", "%", 0.0f, true},
    {"LFO Wave", "", 0.0f, false},      {"LFO Sync", "", 0.0f, false},
    {"LFO Freq", "Hz", 0.0f, true},     {"LFO RMS", "", 0.0f, false},
    {"LFO RMD", "%", 0.0f, true},       {"LFO DMS", "", 0.0f, false},
    {"LFO DMD", "%", 0.0f, true},       {"MaxVoices", "Voices", 1.0f, false},
    {"BendRange", "Semitones", 0.12f, false},
};

// One per-part multi parameter. Its suffix follows "T" and the part's two-digit, 1-based number,
// so part 0's entries read "T01Channel" and so on.
struct TimbreTemplate
{
    const char* strSuffix;
    const char* strLabel;
    float fDefault;
    bool bInterpolated;
};
// Entry k becomes offset k inside every part's block. The order must therefore match the offsets
// (kTimbreChannel to kTimbrePan) that cookParameters and formatMultiDisplay switch on.
const TimbreTemplate kTimbreTemplates[kTimbreParamsPerTimbre] = {
    {"Channel", "", 0.0f, false},   {"Start Key", "", 0.0f, false}, {"End Key", "", 1.0f, false},
    {"Start Vel", "", 0.0f, false}, {"End Vel", "", 1.0f, false},   {"Output", "", 0.0f, false},
    {"Volume", "%", 1.0f, true},    {"Pan", "%", 0.5f, true},
};

// The biquad grids: low-pass and high-pass over C0 (16.35 Hz) to 21096 Hz, Q
// up to 100; band-pass and notch up to 10548 Hz with Q up to 4. 485 cutoff
// steps of a quarter semitone by 129 Q steps: the voice's grid.
constexpr filtertableParameters kFilterTables[4] = {
    {16.3515978312874, 21096.1636424237, kQJ717CutoffSteps, 0.707106781, 100.0, 3.0, kQJ717ResonanceSteps},
    {16.3515978312874, 21096.1636424237, kQJ717CutoffSteps, 0.707106781, 100.0, 3.0, kQJ717ResonanceSteps},
    {16.3515978312874, 10548.08182121185, kQJ717CutoffSteps, 0.707106781, 4.0, 1.9, kQJ717ResonanceSteps},
    {16.3515978312874, 10548.08182121185, kQJ717CutoffSteps, 0.707106781, 4.0, 1.9, kQJ717ResonanceSteps},
};
// Evaluated at compile time by the static_assert below. It walks all four grids, so a grid given
// other step counts stops the build rather than reaching the voice.
constexpr bool gridsAreTheVoices()
{
    for (const filtertableParameters& r : kFilterTables)
        if (r.nCutoffSteps != kQJ717CutoffSteps || r.nQsteps != kQJ717ResonanceSteps)
            return false;
    return true;
}
static_assert(gridsAreTheVoices(), "every grid has the size the voice's steps index");
const int kLFOShapes[4] = {0, 1, 2, 3};

using rule::clampUnit;
using rule::noteFromValue;
using rule::selectorFromValue;

// A part's output step: 0 stereo, 1 to 4 a mono output, above it none.
// Values beyond 1 come only from outside; they are bounded before the
// conversion, past the last meaningful step.
inline int outputFromValue(float v)
{
    // A NaN fails the comparison, so it lands at 0 (stereo) like any negative value. Anything
    // above 2 is held at 2, which gives step 8.
    if (!(v >= 0.0f))
        v = 0.0f;
    else if (v > 2.0f)
        v = 2.0f;
    // Quarter steps: v = 0.1 gives floor(0.4) = 0 (stereo), v = 0.3 gives floor(1.2) = 1 (mono 1),
    // and v = 1.0 gives 4 (mono 4).
    return (int)std::floor(v * 4.0f);
}

// A freshly built patch manager: the templates live only while it copies
// them, one block each.
std::shared_ptr<const CZorvAudioPluginPatchManager> buildPatchManager()
{
    CZorvAudioPluginParameterBlock multiTemplates, synthTemplates;
    multiTemplates.allocate(kNumMultiParams);
    char strName[64];
    // The first kNumSynths multi entries are the parts' patch selectors, so entry t is part t's
    // selector. getTimbreFromVSTparameter and the i < kNumSynths branch of cookParameters depend
    // on this.
    for (int t = 0; t < kNumSynths; t++)
    {
        std::snprintf(strName, sizeof(strName), "T%02dPatch", t + 1);
        multiTemplates.add(t, strName, "", 0.0f, false);
    }
    for (int t = 0; t < kNumSynths; t++)
    {
        for (int k = 0; k < kTimbreParamsPerTimbre; k++)
        {
            // Part t's block starts kTimbreParamsPerTimbre entries after part t-1's, so part 2's
            // entry k is kTimbreParamBase + 2 * kTimbreParamsPerTimbre + k.
            int nIndex = kTimbreParamBase + kTimbreParamsPerTimbre * t + k;
            const TimbreTemplate& tt = kTimbreTemplates[k];
            std::snprintf(strName, sizeof(strName), "T%02d%s", t + 1, tt.strSuffix);
            // Two names have always been spelt this way; hosts key automation
            // by index and show these names, so they stay.
            if (nIndex == 55)
                std::snprintf(strName, sizeof(strName), "T05 Pan");
            else if (nIndex == 69)
                std::snprintf(strName, sizeof(strName), "T0Output");
            multiTemplates.add(nIndex, strName, tt.strLabel, tt.fDefault, tt.bInterpolated);
        }
    }
    // Master volume is added after the part blocks. getTimbreFromVSTparameter maps it, and every
    // index above it, to part 0.
    multiTemplates.add(kMasterVolumeParam, "Master Volume", "%", 1.0f, true);
    CZorvAudioPluginParameter** ptrTemplateMultiParameters = multiTemplates.getPointers();

    synthTemplates.allocate(kNumSynthParams);
    for (int k = 0; k < kNumSynthParams; k++)
    {
        const SynthTemplate& st = kSynthTemplates[k];
        synthTemplates.add(k, st.strName, st.strLabel, st.fDefault, st.bInterpolated);
    }
    CZorvAudioPluginParameter** ptrTemplateSynthParameters = synthTemplates.getPointers();

    // The result is const, so no instance edits the shared manager. Each engine's constructor
    // copies it and edits only that copy.
    return std::make_shared<const CZorvAudioPluginPatchManager>(
        kNumMultiPatches, kNumMultiParams, kNumSynths, kNumSynthPatches, kNumSynthParams, 0, kNumFXparams,
        kNumFXunits, "Multi", "Patch", "", ptrTemplateMultiParameters, ptrTemplateSynthParameters, nullptr);
}

// The one every instance in the process copies, while any holds it.
std::shared_ptr<const CZorvAudioPluginPatchManager> defaultPatchManager()
{
    // A function-local static, so the cache comes into being on the first call. buildPatchManager
    // is handed to acquire as the builder to run whenever the cache has no manager to give out.
    static CZorvSharedTable<const CZorvAudioPluginPatchManager> s_cache;
    return s_cache.acquire(buildPatchManager);
}
} // namespace

// ---------------------------------------------------------------------------
// Construction

CZorvQJ717Synth::CZorvQJ717Synth(CZorvAudioPluginHost* ptrHost)
    : m_ptrHost(nullptr), m_ptrTimbres(nullptr), m_ptrPatchManager(nullptr), m_ptrSampleManager(nullptr),
      m_ptrCurrentVSTparameters(nullptr), m_ptrOscWaveTables(nullptr), m_ptrInterpolationTable(nullptr),
      m_ptrLFOWaveTables(nullptr), m_ptrFilterTables(nullptr), m_ptrFilterFrames(nullptr), m_ptrPitchModTable(nullptr),
      m_ptrAmpModTable(nullptr), m_ptrNoteTable(nullptr), m_ptrCurrentSynthPatch(nullptr),
      m_ptrMIDIchannel(nullptr), m_ptrLoKey(nullptr), m_ptrHiKey(nullptr), m_ptrLoVel(nullptr),
      m_ptrHiVel(nullptr), m_ptrMIDIreceived(nullptr), m_nCurrentProgram(0), m_nSampleRate(0), m_nBlockSize(0),
      m_bReady(0), m_ptrSerialisedData(nullptr), m_nAwakeTimbres(0), m_nSampleClock(0), m_bLookupHeld(false),
      m_bInitialised(false)
{
    // ptrHost must not be null: the routing, cooking and switching code calls m_ptrHost without
    // checking it.
    ZORV_ASSERT(ptrHost!=NULL);
    m_ptrHost = ptrHost;

    // Every instance starts from the same patch manager: it is built once
    // per process and copied.
    m_ptrDefaultPatches = defaultPatchManager();
    // This copy is the instance's own edit buffer and bank. The process-wide original stays
    // untouched and is kept referenced through m_ptrDefaultPatches.
    m_ptrPatchManager = new CZorvAudioPluginPatchManager(*m_ptrDefaultPatches);
    ZORV_ASSERT(m_ptrPatchManager!=NULL);

    std::strcpy(m_strBankMagic, "Zv10100B");
    std::strcpy(m_strSynthPatchMagic, "Zv10100M");
    std::strcpy(m_strSampleBankMagic, "Zv10100A");
    std::strcpy(m_strKeyMapMagic, "Zv10100R");

    // Owned by the engine and deleted in the destructor, with kNumSamples sample slots and
    // kNumKeyMaps key maps.
    m_ptrSampleManager = new CZorvAudioPluginSampleManager(kNumSamples, kNumKeyMaps);
    ZORV_ASSERT(m_ptrSampleManager!=NULL);

    m_strText1[0] = 0;
    m_strText2[0] = 0;
}

// The destructor also copes with an init that stopped part way. Each array deleted here is either
// null or fully value-initialised, and a timbre array made with () holds null pointers where no
// timbre was created.
CZorvQJ717Synth::~CZorvQJ717Synth()
{
    delete m_ptrSampleManager;
    delete m_ptrPatchManager;
    if (m_ptrTimbres != nullptr)
    {
        for (int t = 0; t < kNumSynths; t++)
            delete m_ptrTimbres[t];
        delete[] m_ptrTimbres;
    }
    delete[] m_ptrCurrentSynthPatch;
    delete[] m_ptrMIDIchannel;
    delete[] m_ptrLoKey;
    delete[] m_ptrHiKey;
    delete[] m_ptrLoVel;
    delete[] m_ptrHiVel;
    delete[] m_ptrMIDIreceived;
    delete[] m_ptrSerialisedData;
    // Only an engine whose init succeeded holds a reference on the tables.
    if (m_bLookupHeld)
        g_lookupserver.detach(m_filterHold);
}

// ---------------------------------------------------------------------------
// Parameter map

void CZorvQJ717Synth::setVSTparameter(int nVSTparameterIndex, int nTimbre, float fValue, int nMode)
{
    // nVSTparameterIndex names an entry of part 0's block (the assert keeps it above the selectors
    // and FX units). The part moves it by kTimbreParamsPerTimbre per part: part 3 adds 3 *
    // kTimbreParamsPerTimbre.
    ZORV_ASSERT(nVSTparameterIndex>=kNumSynths+kNumFXunits && nVSTparameterIndex<kNumMultiParams);
    m_ptrPatchManager->setVSTparameter(nVSTparameterIndex + kTimbreParamsPerTimbre * nTimbre, fValue, nMode);
}

float CZorvQJ717Synth::getVSTparameter(int nVSTparameterIndex, int nTimbre)
{
    ZORV_ASSERT(nVSTparameterIndex>=kNumSynths+kNumFXunits && nVSTparameterIndex<kNumMultiParams);
    return m_ptrPatchManager->getVSTparameter(nVSTparameterIndex + kTimbreParamsPerTimbre * nTimbre);
}

// Maps a multi index to its part. Selectors give their own index, part entries give their block
// number, and master volume and anything above give part 0. For example, kTimbreParamBase + 2 *
// kTimbreParamsPerTimbre + 5 gives part 2.
int CZorvQJ717Synth::getTimbreFromVSTparameter(int nVSTparameterIndex)
{
    ZORV_ASSERT(nVSTparameterIndex>=0 && nVSTparameterIndex<(kNumFXparams*kNumFXunits)+(kNumSynthParams*kNumSynths)+kNumMultiParams);
    if (nVSTparameterIndex >= kMasterVolumeParam)
        return 0;
    if (nVSTparameterIndex < kNumSynths)
        return nVSTparameterIndex;
    return (nVSTparameterIndex - kTimbreParamBase) / kTimbreParamsPerTimbre;
}

// ---------------------------------------------------------------------------
// init, reset

float* CZorvQJ717Synth::getPtrOscWaveTable(int i) const
{
    // Null until init attaches the tables. The index is used as given, so it must fall within the
    // table set the lookup server built.
    return m_ptrOscWaveTables ? m_ptrOscWaveTables[i] : nullptr;
}

float* CZorvQJ717Synth::getPtrFilterTable(int i) const
{
    return m_ptrFilterTables ? m_ptrFilterTables[i] : nullptr;
}

const CZorvFilterFrame* CZorvQJ717Synth::getPtrFilterFrames(int i) const
{
    return m_ptrFilterFrames ? m_ptrFilterFrames[i] : nullptr;
}

float* CZorvQJ717Synth::getPtrLFOWaveTable(int i) const
{
    return m_ptrLFOWaveTables ? m_ptrLFOWaveTables[i] : nullptr;
}

// Builds the engine once, under the engine lock: shared tables, parts, routing arrays, defaults
// seeded into the bank, and memory protection on. It returns 0 or kZorvErrEngine, and whatever a
// failure leaves behind is freed by the destructor. The rate and block size are stored before any
// check.
int CZorvQJ717Synth::init(int nSampleRate, int nBlockSize)
{
    std::lock_guard<CZorvEngineLock> lock(m_EngineMutex);
    m_nSampleRate = nSampleRate;
    m_nDisplayRate.store(nSampleRate, std::memory_order_relaxed);
    m_nBlockSize = nBlockSize;

    // Either the held table reference or the timbre array shows that an earlier init got that far,
    // so a second call is refused.
    if (m_bLookupHeld || m_ptrTimbres != nullptr)
        return kZorvErrEngine; // init runs once per engine
    if (g_lookupserver.init(nSampleRate, 0, 0, 4096, 0, 4, kLFOShapes, 2048, true, 19200, 4097, 4, kFilterTables,
                            m_filterHold) != 0)
        return kZorvErrEngine;
    // Set as soon as the server accepted the attach, so the destructor detaches it even when a
    // later step of init fails.
    m_bLookupHeld = true;
    // The filter table and frames come from this engine's own hold, and the other tables come
    // straight from the server.
    m_ptrOscWaveTables = g_lookupserver.getPtrOscWaveTable();
    m_ptrInterpolationTable = g_lookupserver.getPtrInterpolationTable();
    m_ptrLFOWaveTables = g_lookupserver.getPtrLFOWaveTable();
    m_ptrFilterTables = m_filterHold.getPtrFilterTable();
    m_ptrFilterFrames = m_filterHold.getPtrFilterFrames();
    m_ptrPitchModTable = g_lookupserver.getPtrPitchModTable();
    m_ptrAmpModTable = g_lookupserver.getPtrAmpModTable();
    m_ptrNoteTable = g_lookupserver.getPtrNoteInfoTable();

    // The nothrow form gives null on failure instead of throwing. The () value-initialises, so
    // timbre slots start null and the int arrays start at zero.
    m_ptrTimbres = new (std::nothrow) CZorvQJ717Timbre*[kNumSynths]();
    m_ptrMIDIreceived = new (std::nothrow) int[kNumSynths]();
    m_ptrMIDIchannel = new (std::nothrow) int[kNumSynths]();
    m_ptrCurrentSynthPatch = new (std::nothrow) int[kNumSynths]();
    if (!m_ptrTimbres || !m_ptrMIDIreceived || !m_ptrMIDIchannel || !m_ptrCurrentSynthPatch)
        return kZorvErrEngine;
    for (int t = 0; t < kNumSynths; t++)
    {
        m_ptrTimbres[t] = new (std::nothrow) CZorvQJ717Timbre();
        // A timbre without its voices must never render: the engine fails.
        if (m_ptrTimbres[t] == nullptr || m_ptrTimbres[t]->init(nSampleRate, this, t) != 0)
            return kZorvErrEngine;
        // Default routing: part t listens on 0-based MIDI channel t and plays synth patch t.
        m_ptrMIDIchannel[t] = t;
        m_ptrCurrentSynthPatch[t] = t;
        m_ptrMIDIreceived[t] = 0;
    }

    CZorvAudioPluginPatchMemory* ptrSynthMemory = m_ptrPatchManager->getPtrSynthPatchMemory();
    for (int p = 0; p < kNumSynthPatches; p++)
    {
        // Stored synth patch p gets key map p. The float form is p / 15 and the int form is p, so
        // patch 3 holds 0.2 and 3, and patch 15 holds 1.0.
        CZorvAudioPluginParameter* ptrKeyMap = ptrSynthMemory->getPtrPatch(p)->getPtrParameter(kSynthKeyMap);
        ptrKeyMap->setFloatParameter((float)p / 15.0f);
        ptrKeyMap->setIntParameter(p);
    }
    CZorvAudioPluginPatchMemory* ptrMultiMemory = m_ptrPatchManager->getPtrMultiPatchMemory();
    // Every stored multi receives the default channel and selector for each part. Any multi
    // recalled before it is edited therefore routes part t to channel t and patch t, with the
    // floats set at t / 15.
    for (int m = 0; m < kNumMultiPatches; m++)
    {
        CZorvAudioPluginPatch* ptrMulti = ptrMultiMemory->getPtrPatch(m);
        for (int t = 0; t < kNumSynths; t++)
        {
            CZorvAudioPluginParameter* ptrChannel =
                ptrMulti->getPtrParameter(kTimbreParamBase + kTimbreParamsPerTimbre * t + kTimbreChannel);
            ptrChannel->setFloatParameter((float)m_ptrMIDIchannel[t] / 15.0f);
            ptrChannel->setIntParameter(m_ptrMIDIchannel[t]);
            CZorvAudioPluginParameter* ptrSelector = ptrMulti->getPtrParameter(t);
            ptrSelector->setFloatParameter((float)m_ptrCurrentSynthPatch[t] / 15.0f);
            ptrSelector->setIntParameter(m_ptrCurrentSynthPatch[t]);
        }
    }

    // These stay zero until refillTimbreArrays fills them from the edit buffer, which happens in
    // setProgram as reset calls it.
    m_ptrLoKey = new (std::nothrow) int[kNumSynths]();
    m_ptrHiKey = new (std::nothrow) int[kNumSynths]();
    m_ptrLoVel = new (std::nothrow) int[kNumSynths]();
    m_ptrHiVel = new (std::nothrow) int[kNumSynths]();
    if (!m_ptrLoKey || !m_ptrHiKey || !m_ptrLoVel || !m_ptrHiVel)
        return kZorvErrEngine;

    // init alone leaves the engine not ready; only a successful reset sets m_bReady to 1.
    m_bReady = 0;
    m_nCurrentProgram = 0;
    // One bit per part, all set, so every part runs on the first blocks. The shift needs
    // kNumSynths below 32.
    m_nAwakeTimbres = (1u << kNumSynths) - 1;
    m_ptrPatchManager->setMemoryProtectionMode(true);
    m_bInitialised = true;
    return 0;
}

// Needs a finished init. It clears the received-MIDI flags, rebuilds the oscillator and filter
// tables for the rate, resets every part, recalls the current multi and only then marks the engine
// ready. A refusal silences every part and leaves m_bReady at 0, with the new rate and block size
// already stored.
int CZorvQJ717Synth::reset(int nSampleRate, int nBlockSize)
{
    std::lock_guard<CZorvEngineLock> lock(m_EngineMutex);
    if (!m_bInitialised || !m_bLookupHeld)
        return kZorvErrEngine; // never initialised
    for (int t = 0; t < kNumSynths; t++)
        m_ptrMIDIreceived[t] = 0;
    // The notes end: setProgram below ends them once the timbres are reset;
    // a refused reset ends them here.
    auto refuse = [this] {
        for (int t = 0; t < kNumSynths; t++)
            m_ptrTimbres[t]->panic();
        return kZorvErrEngine;
    };
    m_nBlockSize = nBlockSize;
    m_nSampleRate = nSampleRate;
    m_nDisplayRate.store(nSampleRate, std::memory_order_relaxed);
    m_bReady = 0;
    // Forgetting the tempo makes the next passTempo differ from m_fTempoPassed, so whatever tempo
    // comes next reaches the parts again.
    m_fTempoPassed = kNoTempoPassed;
    // The rate comes from the host: refuse what the tables cannot serve.
    if (nSampleRate <= 0)
        return refuse();
    // Only the filter reset reports a status here; the oscillator reset is taken as done.
    g_lookupserver.resetOscTable(nSampleRate);
    if (g_lookupserver.resetFilterTable(nSampleRate, m_filterHold) != 0)
        return refuse();
    // Taken again from the server and the hold after the resets, rather than kept from init.
    m_ptrOscWaveTables = g_lookupserver.getPtrOscWaveTable();
    m_ptrNoteTable = g_lookupserver.getPtrNoteInfoTable();
    m_ptrFilterTables = m_filterHold.getPtrFilterTable();
    m_ptrFilterFrames = m_filterHold.getPtrFilterFrames();

    for (int t = 0; t < kNumSynths; t++)
    {
        if (m_ptrTimbres[t]->reset(nSampleRate) != 0)
            return refuse();
    }
    m_nAwakeTimbres = (1u << kNumSynths) - 1;
    // The program number is unchanged, so setProgram stores nothing. It silences the parts,
    // recalls the multi, refills the routing arrays, force-cooks and reports the program to the
    // host.
    setProgram(m_nCurrentProgram, 2);
    m_bReady = 1;
    return 0;
}

// ---------------------------------------------------------------------------
// Rendering

// Short blocks are common (hosts at low latency), and six library calls
// cost more there than the stores themselves; so does a loop per output or
// a remainder loop per output, which is why the stores go eight frames of
// all six outputs at a time and a length that is no multiple of eight ends
// with one step that overlaps the step before it (zeros over zeros).
typedef float Four __attribute__((vector_size(16)));
// Eight floats (32 bytes); Four above is four floats (16 bytes). Frames is the same width with
// 4-byte alignment, so a store can begin at any float, and may_alias lets it write through float
// buffers.
typedef float Eight __attribute__((vector_size(32)));
// Eight frames of an output anywhere in it.
typedef float Frames __attribute__((vector_size(32), aligned(4), may_alias));
// Hides a vector's value from the optimiser while it stays in a vector
// register (SSE's, NEON's); elsewhere in memory.
#if defined(__x86_64__)
#define ZORV_HIDE_VECTOR(v) __asm__("" : "+x"(v))
#elif defined(__aarch64__)
#define ZORV_HIDE_VECTOR(v) __asm__("" : "+w"(v))
#else
// With neither vector register kind available, the value is pinned through memory instead.
#define ZORV_HIDE_VECTOR(v) __asm__("" : "+m"(v))
#endif

// Zeros frames i to i + 7 of all six outputs, so the caller must keep i + 8 no larger than the
// block length.
__attribute__((always_inline)) static inline void storeStep(float* const (&p)[kNumQJ717Outputs], int i, const Eight& zero)
{
    static_assert(kNumQJ717Outputs == 6, "one store per output in each step");
    *reinterpret_cast<Frames*>(p[0] + i) = zero;
    *reinterpret_cast<Frames*>(p[1] + i) = zero;
    *reinterpret_cast<Frames*>(p[2] + i) = zero;
    *reinterpret_cast<Frames*>(p[3] + i) = zero;
    *reinterpret_cast<Frames*>(p[4] + i) = zero;
    *reinterpret_cast<Frames*>(p[5] + i) = zero;
}

// 16 to 32 frames without a loop: the first 16 frames and the last 16.
// Straight stores of a zero the optimiser sees need no hiding from it. One
// output after another, so that a caller keeps its own registers.
__attribute__((always_inline)) static inline void storeZeros16To32(int nFrames, float** ptrOutputs)
{
    // Frames 0 to 15 and the last 16 frames. For 20 frames the stores cover 0 to 7, 8 to 15, 4 to
    // 11 and 12 to 19: every frame, with the overlap rewriting zeros.
    const Eight zero = {};
    for (int o = 0; o < kNumQJ717Outputs; o++)
    {
        float* const p = ptrOutputs[o];
        *reinterpret_cast<Frames*>(p) = zero;
        *reinterpret_cast<Frames*>(p + 8) = zero;
        *reinterpret_cast<Frames*>(p + nFrames - 16) = zero;
        *reinterpret_cast<Frames*>(p + nFrames - 8) = zero;
    }
}

// The zeros of an idle block and of a rendered block that replaces, built
// once per processor kind (zorvclones.h); the idle block inlined from the
// header calls it from other files too.
ZORV_BASELINE_AND_AVX2_ANY_CALLER
void CZorvQJ717Synth::zeroOutputs(int nFrames, float** ptrOutputs)
{
    // Above 32 frames: whole steps while i < nLast, then one step at nLast. For 37 frames nLast is
    // 29, so the steps fall at 0, 8, 16, 24 and then 29, and frames 29 to 31 are zeroed twice. For
    // 40 frames the last step at 32 meets the loop's end exactly.
    if (nFrames > 32)
    {
        float* const p[kNumQJ717Outputs] = {ptrOutputs[0], ptrOutputs[1], ptrOutputs[2],
                                            ptrOutputs[3], ptrOutputs[4], ptrOutputs[5]};
        // Zeros the optimiser cannot see, or it turns the loop back into a
        // library call per output.
        Four four = {};
        ZORV_HIDE_VECTOR(four);
        // The four hidden zeros, repeated into both halves, give an eight-frame zero vector.
        const Eight zero = __builtin_shufflevector(four, four, 0, 1, 2, 3, 0, 1, 2, 3);
        const int nLast = nFrames - 8;
        for (int i = 0; i < nLast; i += 8)
            storeStep(p, i, zero);
        storeStep(p, nLast, zero);
        return;
    }
    if (nFrames >= 16)
    {
        storeZeros16To32(nFrames, ptrOutputs);
        return;
    }
    float* const p[kNumQJ717Outputs] = {ptrOutputs[0], ptrOutputs[1], ptrOutputs[2],
                                        ptrOutputs[3], ptrOutputs[4], ptrOutputs[5]};
    // From 8 to 15 frames, two overlapping steps: 11 frames are covered by 0 to 7 and 3 to 10.
    if (nFrames >= 8)
    {
        storeStep(p, 0, Eight{});
        storeStep(p, nFrames - 8, Eight{});
        return;
    }
    // Under 8 frames the stores are single floats of the hidden zero. A length of 0 writes
    // nothing.
    Four four = {};
    ZORV_HIDE_VECTOR(four);
    for (int k = 0; k < nFrames; k++)
        for (int o = 0; o < kNumQJ717Outputs; o++)
            p[o][k] = four[0];
}

// An engine not yet ready, with any part awake, or with keyboard notes waiting in the hand-off is
// never reported asleep, so blocks keep running it.
bool CZorvQJ717Synth::isAsleep() const
{
    if (m_bReady.load() != 1 || m_nAwakeTimbres != 0 || !m_KeyboardHandoff.isEmpty())
        return false;
    // Once a tempo came, the timbres have it: only an engine that never got
    // one looks at its parts' sync.
    if (m_fTempoPassed > -1.0)
        return true;
    for (int t = 0; t < kNumSynths; t++)
        if (m_ptrTimbres[t]->syncWaitsForTempo())
            return false;
    return true;
}

void CZorvQJ717Synth::generate_synth_called(bool bReplacing, int nFrames, float** ptrOutputs)
{
    // A block of zero or negative length renders nothing and leaves the sample clock where it is.
    if (nFrames <= 0)
        return;
    generate_timbres(bReplacing, nFrames, ptrOutputs);
}

__attribute__((always_inline)) inline void CZorvQJ717Synth::generate_timbres(bool bReplacing, int nFrames,
                                                                          float** ptrOutputs)
{
    // A replacing block is zeroed first because the parts add into the outputs; an accumulating
    // block adds onto what the host passed.
    if (bReplacing)
        zeroOutputs(nFrames, ptrOutputs);
    // Keyboard notes are routed before the parts run, at offset 0, so they sound in this block.
    if (!m_KeyboardHandoff.isEmpty())
        drainKeyboard();
    // A timbre asleep adds nothing and has nothing to run, so it is passed
    // over.
    CZorvQJ717Timbre::generate_timbres(m_ptrTimbres, m_ptrMIDIreceived, &m_nAwakeTimbres, getSampleClock(), nFrames,
                                       ptrOutputs);
    // The clock moves on by the block length after the parts have rendered, so they saw the clock
    // at the block's start.
    advanceClock(nFrames);
}

// ---------------------------------------------------------------------------
// Routing

void CZorvQJ717Synth::routeNoteOn(int nChannel, int nNote, double fValue, int nVelocity, int nTime)
{
    // Every part on the channel whose key and velocity windows include the note plays it, bounds
    // inclusive, so parts can layer. With a window of keys 36 to 60 and velocities 1 to 127, note
    // 60 at velocity 100 plays and note 61 does not. The host hears of the note once, whether or
    // not any part matched.
    for (int t = 0; t < kNumSynths; t++)
    {
        if (m_ptrMIDIchannel[t] == nChannel && nNote >= m_ptrLoKey[t] && nNote <= m_ptrHiKey[t] &&
            nVelocity >= m_ptrLoVel[t] && nVelocity <= m_ptrHiVel[t])
        {
            m_ptrTimbres[t]->sendGlobalCommand(kNoteOnCommand, nNote, fValue, nVelocity, nTime);
            m_ptrMIDIreceived[t] = 1;
        }
    }
    m_ptrHost->midiMessageReceived(nChannel, kNoteOnMessage, nNote, nVelocity, 0.0);
}

void CZorvQJ717Synth::routeNoteOff(int nChannel, int nNote, double fValue, int nVelocity, int nTime)
{
    // Note-off ignores the windows: every part on the channel receives it, so a note still ends
    // after its part's window has been moved.
    for (int t = 0; t < kNumSynths; t++)
    {
        if (m_ptrMIDIchannel[t] == nChannel)
            m_ptrTimbres[t]->sendGlobalCommand(kNoteOffCommand, nNote, fValue, nVelocity, nTime);
    }
    m_ptrHost->midiMessageReceived(nChannel, kNoteOffMessage, nNote, nVelocity, 0.0);
}

// Dispatches one MIDI command and returns 1 in every case, even before init. Controllers go to
// each part on the channel, and each such part sends its own report to the host. Numbers 64, 1,
// 123 and 120 are the standard sustain, modulation, all-notes-off and all-sound-off controllers,
// and 7 and 10 are channel volume and pan.
int CZorvQJ717Synth::sendGlobalCommand(int nChannel, int nCommand, int nData1, double fValue, int nData2,
                                       int nDeltaFrames)
{
    if (!m_bInitialised)
        return 1;
    switch (nCommand)
    {
    case kNoteOnCommand:
        routeNoteOn(nChannel, nData1, fValue, nData2, nDeltaFrames);
        break;
    case kNoteOffCommand:
        routeNoteOff(nChannel, nData1, fValue, nData2, nDeltaFrames);
        break;
    case kControllerCommand:
        for (int t = 0; t < kNumSynths; t++)
        {
            if (m_ptrMIDIchannel[t] != nChannel)
                continue;
            CZorvQJ717Timbre* ptrTimbre = m_ptrTimbres[t];
            int nCode;
            double fReported = fValue;
            switch (nData1)
            {
            case 64:
                ptrTimbre->sendGlobalCommand(kControllerCommand, kSustainController, fValue, 0, nDeltaFrames);
                nCode = kSustainController;
                break;
            case 1:
                ptrTimbre->sendGlobalCommand(kControllerCommand, kModWheelController, fValue, 0, nDeltaFrames);
                nCode = kModWheelController;
                break;
            case 123:
                ptrTimbre->sendGlobalCommand(kControllerCommand, kAllNotesOffController, 0.0, 0, nDeltaFrames);
                nCode = kAllNotesOffController;
                break;
            case 120:
                ptrTimbre->sendGlobalCommand(kControllerCommand, kAllSoundOffController, 0.0, 0, nDeltaFrames);
                nCode = kAllNotesOffController;
                break;
            case kPitchBendController:
                ptrTimbre->sendGlobalCommand(kControllerCommand, kPitchBendController, fValue, 0, nDeltaFrames);
                nCode = kPitchBendController;
                break;
            case kAftertouchController:
                ptrTimbre->sendGlobalCommand(kControllerCommand, kAftertouchController, fValue, 0, nDeltaFrames);
                nCode = kAftertouchController;
                break;
            case 7:
                // Channel volume becomes the part's volume entry in the edit buffer, not a direct
                // gain. The part's gain follows when cookParameters next handles that entry.
                m_ptrPatchManager->setVSTparameter(kTimbreParamBase + kTimbreParamsPerTimbre * t + kTimbreVolume,
                                                   (float)fValue, 1);
                m_ptrHost->parameterChanged();
                nCode = kMixerChangeMessage;
                break;
            case 10:
                m_ptrPatchManager->setVSTparameter(kTimbreParamBase + kTimbreParamsPerTimbre * t + kTimbrePan,
                                                   (float)fValue, 1);
                m_ptrHost->parameterChanged();
                nCode = kMixerChangeMessage;
                break;
            case kProgramChangeController:
                // Program change writes the part's selector. A cook then switches the part's patch
                // when the selector names a different one.
                m_ptrPatchManager->setVSTparameter(t, (float)fValue, 1);
                m_ptrHost->parameterChanged();
                nCode = kProgramChangeController;
                break;
            default:
                // Any other controller passes to the part with its own number and value.
                ptrTimbre->sendGlobalCommand(kControllerCommand, nData1, fValue, nData2, nDeltaFrames);
                m_ptrHost->parameterChanged();
                nCode = kMixerChangeMessage;
                break;
            }
            m_ptrHost->midiMessageReceived(nChannel, nCode, 0, 0, fReported);
        }
        break;
    default:
        break;
    }
    return 1;
}

// Editor keyboard: the note is for the part being edited, and any part, note or velocity out of
// range is dropped. The part number travels in the command's m_nTime field, and the audio thread
// routes the note later in drainKeyboard.
void CZorvQJ717Synth::noteOn(int nNote, int nVelocity)
{
    int nEditTimbre = m_ptrHost->getCurrentEditTimbre();
    if (nEditTimbre < 0 || nEditTimbre >= kNumSynths || nNote < 0 || nNote > 127 || nVelocity < 0 ||
        nVelocity > 127)
        return;
    m_KeyboardHandoff.post(CZorvAudioPluginCommand(kNoteOnCommand, nNote, 0.0, nVelocity, nEditTimbre));
    // Blocks that skip the sleeping engine run it again.
    m_EngineMutex.wake();
}

void CZorvQJ717Synth::noteOff(int nNote)
{
    int nEditTimbre = m_ptrHost->getCurrentEditTimbre();
    if (nEditTimbre < 0 || nEditTimbre >= kNumSynths || nNote < 0 || nNote > 127)
        return;
    m_KeyboardHandoff.post(CZorvAudioPluginCommand(kNoteOffCommand, nNote, 0.0, 0, nEditTimbre));
    m_EngineMutex.wake();
}

// Each note is routed on the channel that its part has at drain time, through routeNoteOn and
// routeNoteOff. It therefore reaches every part on that channel whose windows match, not only the
// part being edited, and note-offs go with velocity 0.
void CZorvQJ717Synth::drainKeyboard()
{
    CZorvAudioPluginCommand command;
    // Bounded by the hand-off's capacity: the producer cannot outrun us here.
    for (uint32_t n = 0; n < CZorvCommandHandoff::kCapacity && m_KeyboardHandoff.take(command); n++)
    {
        int nChannel = m_ptrMIDIchannel[command.m_nTime];
        if (command.m_nType == kNoteOnCommand)
            routeNoteOn(nChannel, command.m_nData1, 0.0, command.m_nData2, 0);
        else
            routeNoteOff(nChannel, command.m_nData1, 0.0, 0, 0);
    }
}

// Under the engine lock, silences every part and clears its received-MIDI flag; nothing happens
// before init.
void CZorvQJ717Synth::panic()
{
    std::lock_guard<CZorvEngineLock> lock(m_EngineMutex);
    if (!m_bInitialised)
        return;
    for (int t = 0; t < kNumSynths; t++)
    {
        m_ptrTimbres[t]->panic();
        m_ptrMIDIreceived[t] = 0;
    }
}

void CZorvQJ717Synth::allNotesOff()
{
    if (!m_bInitialised)
        return;
    for (int t = 0; t < kNumSynths; t++)
        m_ptrTimbres[t]->allNotesOff();
}

void CZorvQJ717Synth::passTempo(double fTempo)
{
    // A repeated tempo does nothing. Only a new one is stored and passed to every part.
    if (!m_bInitialised || fTempo == m_fTempoPassed)
        return;
    m_fTempoPassed = fTempo;
    // The display copy holds the tempo or -1: 120 stays 120, and -5 is stored as -1.
    m_fDisplayTempo.store(fTempo > -1.0 ? fTempo : -1.0, std::memory_order_relaxed);
    bool bShown = false;
    for (int t = 0; t < kNumSynths; t++)
        bShown |= m_ptrTimbres[t]->setTempo(fTempo);
    // setTempo reports whether a shown value changed, and the host is told once when any part's
    // did.
    if (bShown)
        m_ptrHost->parameterChanged();
}

// ---------------------------------------------------------------------------
// Programs and multi cooking

void CZorvQJ717Synth::refillTimbreArrays()
{
    // Rebuilds the routing arrays from the edit buffer without touching the parts. m_bPatchesMoved
    // is set because the patch each part plays may now differ.
    CZorvAudioPluginPatchManager* pm = m_ptrPatchManager;
    m_bPatchesMoved = true;
    for (int t = 0; t < kNumSynths; t++)
    {
        int nBase = kTimbreParamBase + kTimbreParamsPerTimbre * t;
        m_ptrCurrentSynthPatch[t] = selectorFromValue(pm->getVSTparameter(t));
        // Channel = truncated clamped value × 15, held to 0 to 15: 0.5 gives 7.5, truncated to 7.
        m_ptrMIDIchannel[t] = std::clamp<int>((int)(clampUnit(pm->getVSTparameter(nBase + kTimbreChannel)) * 15.0f), 0, 15);
        m_ptrLoKey[t] = noteFromValue(pm->getVSTparameter(nBase + kTimbreStartKey));
        m_ptrHiKey[t] = noteFromValue(pm->getVSTparameter(nBase + kTimbreEndKey));
        m_ptrLoVel[t] = noteFromValue(pm->getVSTparameter(nBase + kTimbreStartVel));
        m_ptrHiVel[t] = noteFromValue(pm->getVSTparameter(nBase + kTimbreEndVel));
    }
}

// Only mode 0 with a different program cooks the outgoing multi and stores it into its own slot
// before the recall. Any other call stores nothing. The parts are silenced first, the whole recall
// runs under the engine lock, and the host hears of the new program at the end.
void CZorvQJ717Synth::setProgram(int nProgram, int nMode)
{
    // The program number comes from the host: refuse what names no multi.
    if (nProgram < 0 || nProgram >= kNumMultiPatches || !m_bInitialised)
        return;
    std::lock_guard<CZorvEngineLock> lock(m_EngineMutex);
    for (int t = 0; t < kNumSynths; t++)
    {
        m_ptrTimbres[t]->panic();
        m_ptrMIDIreceived[t] = 0;
    }
    CZorvReadyHold ready(m_bReady);
    if (nProgram != m_nCurrentProgram && nMode == 0)
    {
        cookParameters(true);
        m_ptrPatchManager->saveMultiPatch(m_nCurrentProgram, false);
    }
    m_nCurrentProgram = nProgram;
    m_ptrPatchManager->recallVSTprogram(nProgram);
    // The edit buffer pointer is read again after the recall, because the cooks read the
    // parameters through it.
    m_ptrCurrentVSTparameters = m_ptrPatchManager->getPtrCurrentVSTparameters();
    // The routing arrays come first; the forced cook then switches every part to its selector's
    // patch and applies every multi entry.
    refillTimbreArrays();
    cookParameters(true);
    m_ptrHost->programChanged(nProgram);
}

void CZorvQJ717Synth::startGainRamp(CZorvQJ717Timbre* ptrTimbre)
{
    // The part's gains are recomputed from its volume, pan and master volume, so each of those
    // three cooks calls this after setting its value.
    ptrTimbre->doVolumes();
}

// The write rule's view of the engine: the patch manager's edit buffer,
// stored patches and marks, and the patch each part plays.
struct CZorvQJ717Synth::EngineValues
{
    // Made fresh for each use from the engine's current pointers and owns neither. setPlaying
    // writes the engine's routing array itself, so a change the rule makes takes effect directly.
    CZorvAudioPluginPatchManager* pm;
    int* ptrPlaying;
    float value(int i) const { return pm->getVSTparameter(i); }
    void setValue(int i, float v) { pm->setVSTparameter(i, v, CZorvAudioPluginPatchManager::kWriteHost); }
    float defaultValue(int i) const { return pm->getPtrCurrentVSTparameters()[i]->getDefaultValue(); }
    int playing(int t) const { return ptrPlaying[t]; }
    void setPlaying(int t, int p) { ptrPlaying[t] = p; }
    bool patchEdited(int p) const { return pm->getSynthPatchEditStatus(p); }
    void markPatchEdited(int p) { pm->getPtrSynthPatch(p)->setEditStatus(true); }
    void markMultiEdited() { pm->getPtrMultiPatch(pm->getCurrentMultiPatch())->setEditStatus(true); }
    bool memoryProtected() const { return pm->getMemoryProtectionMode(); }
    void storePatch(int t, int p) { pm->saveSynthPatch(t, p, true); }
    void recallPatch(int t, int p) { pm->recallSynthPatch(t, p); }
};

// Indices outside the parameter range are dropped. The write rule applies the value and any patch
// consequences to the edit buffer.
void CZorvQJ717Synth::writeParameter(int nIndex, float fValue, int nMode)
{
    if (nIndex < 0 || nIndex >= kNumQJ717Parameters)
        return;
    EngineValues values{m_ptrPatchManager, m_ptrCurrentSynthPatch};
    rule::writeValue(values, nIndex, fValue, nMode);
    // Both marks only ever become true here: an edit-mode write sets them, and nothing in this
    // function clears them.
    m_bMarksWritten = m_bMarksWritten || nMode == CZorvAudioPluginPatchManager::kWriteEdit;
    m_bEditorMarksStale = m_bEditorMarksStale || nMode == CZorvAudioPluginPatchManager::kWriteEdit;
}

void CZorvQJ717Synth::switchSynthPatch(int t, int nNewPatch)
{
    EngineValues values{m_ptrPatchManager, m_ptrCurrentSynthPatch};
    // The rule switches part t's patch in the bank and the routing array, and the host is then
    // told about every part, t included.
    rule::switchPatch(values, t, nNewPatch);
    // Patches moved between the bank and the parts: a save's copy is
    // captured whole.
    m_bPatchesMoved = true;
    for (int u = 0; u < kNumSynths; u++)
        m_ptrHost->patchChanged(u);
    m_ptrHost->patchChanged(t);
}

// Turns multi entries into engine state. A forced cook handles every entry, and an ordinary one
// only dirty entries. Each handled entry gets its int, double and display written back, every part
// then cooks its own parameters, and last all multi dirty marks are cleared, including any set
// during the pass.
void CZorvQJ717Synth::cookParameters(bool bForce)
{
    if (!m_bInitialised || m_ptrCurrentVSTparameters == nullptr)
        return;
    CZorvAudioPluginParameter** p = m_ptrCurrentVSTparameters;
    char strText[CZorvAudioPluginParameter::kTextBufferSize];

    for (int i = 0; i < kNumMultiParams; i++)
    {
        CZorvAudioPluginParameter* ptrParam = p[i];
        // Read live: a synth-patch recall marks later selectors dirty.
        if (!bForce && !ptrParam->getDirty())
            continue;
        // An entry with no meaning of its own keeps 0, 0.0 and empty text.
        int n = 0;
        double d = 0.0;
        strText[0] = 0;
        float v = ptrParam->getFloatParameter();
        int t = getTimbreFromVSTparameter(i);
        CZorvQJ717Timbre* ptrTimbre = m_ptrTimbres[t];

        if (i < kNumSynths)
        {
            // The selector's value names a patch. A different patch, or a forced cook, switches
            // it, and the int and the display then hold the patch number and name.
            int nPatch = selectorFromValue(v);
            if (nPatch != m_ptrCurrentSynthPatch[t] || bForce)
                switchSynthPatch(t, nPatch);
            m_ptrPatchManager->getVSTcurrentSynthPatchName(t, strText);
            n = nPatch;
        }
        else if (i == kMasterVolumeParam)
        {
            float fv = clampUnit(v);
            // The double holds the amplitude table entry at the clamped value × 4096 (0.5 reads
            // entry 2048), while each part receives the linear value and recomputes its gains.
            d = m_ptrAmpModTable[std::clamp<int>((int)(fv * 4096.0), 0, kQJ717AmpTableTop)];
            formatMultiDisplay(i, v, 0.0f, strText, sizeof(strText));
            for (int u = 0; u < kNumSynths; u++)
            {
                m_ptrTimbres[u]->m_fMasterVolume = fv;
                startGainRamp(m_ptrTimbres[u]);
            }
        }
        else
        {
            switch ((i - kTimbreParamBase) % kTimbreParamsPerTimbre)
            {
            case kTimbreChannel:
            {
                // floor(v × 15): 1.0 gives 15 and 0.5 gives 7. The display shows one more than
                // this.
                int c = std::clamp<int>((int)std::floor(clampUnit(v) * 15.0f), 0, 15);
                formatMultiDisplay(i, v, 0.0f, strText, sizeof(strText));
                // A channel change silences the part, because note-offs are routed by channel and
                // would no longer reach notes started on the old one.
                if (c != m_ptrMIDIchannel[t])
                    ptrTimbre->panic();
                m_ptrMIDIchannel[t] = c;
                n = c;
                break;
            }
            case kTimbreStartKey:
            case kTimbreEndKey:
            case kTimbreStartVel:
            case kTimbreEndVel:
            {
                int k = (i - kTimbreParamBase) % kTimbreParamsPerTimbre;
                int* ptrLow = (k == kTimbreStartKey || k == kTimbreEndKey) ? m_ptrLoKey : m_ptrLoVel;
                int* ptrHigh = (k == kTimbreStartKey || k == kTimbreEndKey) ? m_ptrHiKey : m_ptrHiVel;
                bool bLowBound = (k == kTimbreStartKey || k == kTimbreStartVel);
                // A forced cook takes the bound as stored. An ordinary cook lets the write rule
                // settle it against its partner entry in the same part.
                if (bForce)
                    n = noteFromValue(v);
                else
                {
                    EngineValues values{m_ptrPatchManager, m_ptrCurrentSynthPatch};
                    n = rule::settleBound(values, i, partnerBound(i));
                }
                zorvFormatWhole(strText, n);
                if (bLowBound)
                    ptrLow[t] = n;
                else
                    ptrHigh[t] = n;
                break;
            }
            case kTimbreOutput:
            {
                // Output steps 1 to 4 become routings 2 to 5, and everything else becomes 0. For
                // example v = 0.5 gives step 2, routing 3, shown "Mono 2".
                const int o = outputFromValue(v);
                const int nRouting = (o >= 1 && o <= 4) ? o + 1 : 0;
                formatMultiDisplay(i, v, 0.0f, strText, sizeof(strText));
                ptrTimbre->setOutput(nRouting);
                n = nRouting;
                break;
            }
            case kTimbreVolume:
            {
                // The linear volume goes to the part and into the double, and the display shows a
                // percentage in tenths.
                float fv = clampUnit(v);
                ptrTimbre->m_fVolume = fv;
                startGainRamp(ptrTimbre);
                formatMultiDisplay(i, v, 0.0f, strText, sizeof(strText));
                d = fv;
                break;
            }
            case kTimbrePan:
            {
                // The pan display runs from -100 to 100: v = 0.25 shows -50.0 and v = 0.5 shows
                // 0.0.
                float fv = clampUnit(v);
                ptrTimbre->m_fPan = fv;
                startGainRamp(ptrTimbre);
                formatMultiDisplay(i, v, 0.0f, strText, sizeof(strText));
                d = fv;
                break;
            }
            default:
                break;
            }
        }
        ptrParam->setIntParameter(n);
        ptrParam->setDoubleParameter(d);
        ptrParam->setParameterDisplay(strText);
    }

    // Parts cook after the multi, so they see the patch each now plays.
    for (int t = 0; t < kNumSynths; t++)
        m_ptrTimbres[t]->cookParameters(bForce);
    for (int i = 0; i < kNumMultiParams; i++)
        p[i]->setDirty(false);
}

// A write to one part's synth parameter cooks only that entry of that part. Any other index, or an
// engine not yet cooking, falls back to an ordinary cook of every dirty entry.
void CZorvQJ717Synth::cookWritten(int nIndex)
{
    if (!m_bInitialised || m_ptrCurrentVSTparameters == nullptr || nIndex < kFirstSynthParam ||
        nIndex >= kFirstSynthParam + kNumSynthParams * kNumSynths)
    {
        cookParameters(false);
        return;
    }
    static_assert(kNumQJ717SynthParams == kNumSynthParams, "a timbre cooks the synth parameters it owns");
    // The other timbres are left alone: a sleeping timbre's LFO catches up
    // when it wakes to where running every sample would have it, so when it
    // does so makes no difference to what it plays.
    const int nTimbre = (nIndex - kFirstSynthParam) / kNumSynthParams;
    // With nIndex = kFirstSynthParam + 2 × kNumSynthParams + 7, part 2 cooks its entry 7.
    m_ptrTimbres[nTimbre]->cookWritten(nIndex - kFirstSynthParam - nTimbre * kNumSynthParams);
}

// Cooks when a selector or an LFO Sync is dirty, since those cooks change other entries, and marks
// what changed as dirty. It snapshots values, selector texts and marks, cooks, restores the marks
// the cook cleared, and then marks every changed synth value, the LFO Freq of each part with a
// written or changed sync, and each selector whose text changed. It returns false without cooking
// when neither kind is dirty.
bool CZorvQJ717Synth::cookMarkingChanges()
{
    if (!m_bInitialised || m_ptrCurrentVSTparameters == nullptr)
        return false;
    CZorvAudioPluginParameter** p = m_ptrCurrentVSTparameters;
    CZorvAudioPluginParameter** ptrBlocks = p + kFirstSynthParam;
    uint32_t nSyncs = 0;
    bool bSelector = false;
    for (int t = 0; t < kNumSynths; t++)
    {
        bSelector = bSelector || p[t]->getDirty();
        if (ptrBlocks[t * kNumSynthParams + kSynthLFOSync]->getDirty())
            nSyncs |= 1u << t;
    }
    if (!bSelector && nSyncs == 0)
        return false;
    for (int i = 0; i < kNumSynthParams * kNumSynths; i++)
        m_fBlocksBeforeCook[i] = ptrBlocks[i]->getFloatParameter();
    for (int t = 0; t < kNumSynths; t++)
        zorvCopyText(m_strSelectorsBeforeCook[t], p[t]->getPtrDisplay(), sizeof(m_strSelectorsBeforeCook[t]));
    // Marks are saved across all parameters because the cook clears every multi mark and the
    // parts' cooks may clear their own.
    for (int i = 0; i < kNumQJ717Parameters; i++)
        m_bDirtyBeforeCook[i] = p[i]->getDirty();
    cookParameters(false);
    // What was marked before stays marked: the collector has not seen it.
    for (int i = 0; i < kNumQJ717Parameters; i++)
        if (m_bDirtyBeforeCook[i])
            p[i]->setDirty(true);
    for (int t = 0; t < kNumSynths; t++)
    {
        CZorvAudioPluginParameter** ptrBlock = ptrBlocks + t * kNumSynthParams;
        // Values are compared exactly, so any change in a part's synth block is marked.
        for (int k = 0; k < kNumSynthParams; k++)
            if (ptrBlock[k]->getFloatParameter() != m_fBlocksBeforeCook[t * kNumSynthParams + k])
            {
                ptrBlock[k]->setDirty(true);
                if (k == kSynthLFOSync)
                    nSyncs |= 1u << t;
            }
        // A display follows its own value but for the rate, which the sync
        // shows as a division, and a selector, which names the patch.
        if (nSyncs & (1u << t))
            ptrBlock[kSynthLFOFreq]->setDirty(true);
        if (std::strcmp(p[t]->getPtrDisplay(), m_strSelectorsBeforeCook[t]) != 0)
            p[t]->setDirty(true);
    }
    return true;
}

int CZorvQJ717Synth::selectorPatch(float fValue)
{
    return selectorFromValue(fValue);
}

// The other bound of a key or velocity pair in the same part; -1 for any other index. Part 3's
// start key gives part 3's end key.
int CZorvQJ717Synth::partnerBound(int nIndex)
{
    if (nIndex < kTimbreParamBase || nIndex >= kMasterVolumeParam)
        return -1;
    const int k = (nIndex - kTimbreParamBase) % kTimbreParamsPerTimbre;
    const int nBase = nIndex - k;
    switch (k)
    {
    case kTimbreStartKey:
        return nBase + kTimbreEndKey;
    case kTimbreEndKey:
        return nBase + kTimbreStartKey;
    case kTimbreStartVel:
        return nBase + kTimbreEndVel;
    case kTimbreEndVel:
        return nBase + kTimbreStartVel;
    default:
        return -1;
    }
}

// fPartner matters only for the four bound cases. Values are clamped or stepped as the cook does,
// so the text matches what the cook shows.
void CZorvQJ717Synth::formatMultiDisplay(int i, float v, float fPartner, char* strText, size_t nSize)
{
    // What cookParameters shows; a key or velocity bound is shown held at
    // its partner, as the cook holds an edit.
    strText[0] = 0;
    if (i == kMasterVolumeParam)
    {
        zorvFormatTenths(strText, nSize, (double)(clampUnit(v) * 100.0f), false);
        return;
    }
    // Selectors and anything above master volume get empty text.
    if (i < kTimbreParamBase || i > kMasterVolumeParam)
        return;
    const int k = (i - kTimbreParamBase) % kTimbreParamsPerTimbre;
    switch (k)
    {
    case kTimbreChannel:
        // Shown 1-based: a value of 0 shows channel 1 and 1.0 shows 16.
        zorvFormatWhole(strText, std::clamp<int>((int)std::floor(clampUnit(v) * 15.0f), 0, 15) + 1);
        break;
    case kTimbreStartKey:
    case kTimbreEndKey:
    case kTimbreStartVel:
    case kTimbreEndVel:
    {
        zorvFormatWhole(strText, rule::heldBound(rule::isLowBound(i), noteFromValue(v), noteFromValue(fPartner)));
        break;
    }
    case kTimbreOutput:
    {
        const int o = outputFromValue(v);
        if (o == 0)
            zorvCopyText(strText, "Stereo", nSize);
        else if (o <= 4)
        {
            zorvCopyText(strText, "Mono ", nSize);
            // "Mono " is five characters, so the number goes at offset 5, giving for example "Mono
            // 3".
            zorvFormatWhole(strText + 5, o);
        }
        break;
    }
    case kTimbreVolume:
        zorvFormatTenths(strText, nSize, (double)(clampUnit(v) * 100.0f), false);
        break;
    case kTimbrePan:
        zorvFormatTenths(strText, nSize, (2.0 * clampUnit(v) - 1.0) * 100.0, true);
        break;
    default:
        break;
    }
}

// True when the selector's value names a patch other than the one the part plays, that is, when a
// cook would switch the part's patch.
bool CZorvQJ717Synth::selectorSwitchesPatch(int nTimbre) const
{
    if (!m_bInitialised || m_ptrCurrentVSTparameters == nullptr || nTimbre < 0 || nTimbre >= kNumSynths)
        return false;
    return selectorFromValue(m_ptrCurrentVSTparameters[nTimbre]->getFloatParameter()) !=
           m_ptrCurrentSynthPatch[nTimbre];
}

int CZorvQJ717Synth::getCurrentSynthPatch(int nTimbre) const
{
    ZORV_ASSERT(nTimbre>=0 && nTimbre<kNumSynths);
    return m_ptrCurrentSynthPatch[nTimbre];
}

// Under the lock, it brings back the stored multi into the edit buffer, refills the routing
// arrays, force-cooks and tells the host. Unlike setProgram it does not silence the parts or
// change m_nCurrentProgram.
void CZorvQJ717Synth::undoMultiChanges(int nMulti)
{
    if (nMulti < 0 || nMulti >= kNumMultiPatches || !m_bInitialised)
        return;
    std::lock_guard<CZorvEngineLock> lock(m_EngineMutex);
    m_ptrPatchManager->recallMultiPatch(nMulti);
    m_ptrCurrentVSTparameters = m_ptrPatchManager->getPtrCurrentVSTparameters();
    refillTimbreArrays();
    cookParameters(true);
    m_ptrHost->programChanged(nMulti);
}

// Changes only the routing entry and the moved mark, without a cook or the lock; undoSynthChanges
// calls it while holding the lock.
void CZorvQJ717Synth::setCurrentSynthPatch(int nTimbre, int nSynthPatch)
{
    if (nTimbre < 0 || nTimbre >= kNumSynths || nSynthPatch < 0 || nSynthPatch >= kNumSynthPatches ||
        !m_bInitialised)
        return;
    m_ptrCurrentSynthPatch[nTimbre] = nSynthPatch;
    m_bPatchesMoved = true;
}

// Under the lock, it recalls stored patch nSynthPatch into the part, records it as the patch the
// part plays, force-cooks and tells the host about that part.
void CZorvQJ717Synth::undoSynthChanges(int nTimbre, int nSynthPatch)
{
    if (nTimbre < 0 || nTimbre >= kNumSynths || nSynthPatch < 0 || nSynthPatch >= kNumSynthPatches ||
        !m_bInitialised)
        return;
    std::lock_guard<CZorvEngineLock> lock(m_EngineMutex);
    m_ptrPatchManager->recallSynthPatch(nTimbre, nSynthPatch);
    setCurrentSynthPatch(nTimbre, nSynthPatch);
    cookParameters(true);
    m_ptrHost->patchChanged(nTimbre);
}

} // namespace qj717
