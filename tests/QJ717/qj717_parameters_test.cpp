// The 705-parameter space: names, labels, defaults and flags the host sees,
// the index operations, and how the multi and synth-patch parameters cook.
#include "qj717_testutil.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace qj717test;

namespace
{
// One synth-patch parameter as a host lists it; name is appended to a "Tnn" prefix to form the
// full parameter name.
struct Expected
{
    const char* name;
    const char* label;
    float value;
    // Compared with getInterpolated(), which tells the host whether the value may be smoothed.
    bool interpolated;
};

// Row k describes index 145 + 35 t + k for every timbre t, so the rows must stay in the engine's
// parameter order and their count must equal kNumSynthParams.
const Expected kSynth[kNumSynthParams] = {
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

// Suffixes of the eight per-timbre multi parameters in slot order; slot k of timbre t is index 16
// + 8 t + k.
const char* const kTimbreSuffix[8] = {"Channel", "Start Key", "End Key", "Start Vel",
                                      "End Vel", "Output",    "Volume",  "Pan"};
// Only Volume and Pan, slots 6 and 7, carry a label, and they are also the only interpolated
// slots, matching interp = k >= 6 below.
const char* const kTimbreLabel[8] = {"", "", "", "", "", "", "%", "%"};
// Start key and start velocity default to 0, end key and end velocity to 1, Volume to full and Pan
// to centre.
const float kTimbreDefault[8] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.5f};
} // namespace

// Uses the shared engine fixture unchanged.
class ParameterSpace : public EngineFixture
{
};

// Every index: name, label, default and interpolation flag as a host lists them.
TEST_F(ParameterSpace, EveryIndexHasItsNameLabelDefaultAndFlag)
{
    // 705 = 16 patch selectors + 16 x 8 timbre parameters + Master Volume + 16 x 35 synth-patch
    // parameters.
    ASSERT_EQ(705, pm()->getNumVSTparameters());
    // Reused for every name and label query; sized by the parameter class's own text limit.
    char s[CZorvAudioPluginParameter::kTextBufferSize];
    for (int i = 0; i < 705; i++)
    {
        std::string name, label;
        float def;
        bool interp;
        char buf[64];
        if (i < 16)
        {
            // Indexes 0..15 are the patch selectors, one per timbre, named T01Patch..T16Patch.
            std::snprintf(buf, sizeof(buf), "T%02dPatch", i + 1);
            name = buf, label = "", def = 0.0f, interp = false;
        }
        else if (i < 144)
        {
            // Worked example: index 61 gives t = 45 / 8 = 5 and k = 5, so "T06Output";
            // TimbreOfAnIndex below expects timbre 5 for the same index.
            int t = (i - 16) / 8, k = (i - 16) % 8;
            std::snprintf(buf, sizeof(buf), "T%02d%s", t + 1, kTimbreSuffix[k]);
            name = buf, label = kTimbreLabel[k], def = kTimbreDefault[k], interp = k >= 6;
        }
        else if (i == 144)
            name = "Master Volume", label = "%", def = 1.0f, interp = true;
        else
        {
            // Worked example: index 704 gives t = 559 / 35 = 15 and k = 34, "T16BendRange", the
            // last index.
            int t = (i - 145) / 35, k = (i - 145) % 35;
            std::snprintf(buf, sizeof(buf), "T%02d%s", t + 1, kSynth[k].name);
            name = buf, label = kSynth[k].label, def = kSynth[k].value, interp = kSynth[k].interpolated;
        }
        // For these two indexes the expected name is the literal given here, replacing the
        // generated one.
        if (i == 55)
            name = "T05 Pan";
        if (i == 69)
            name = "T0Output";
        pm()->getVSTparameterName(i, s);
        EXPECT_EQ(name, s) << "index " << i;
        pm()->getVSTparameterLabel(i, s);
        EXPECT_EQ(label, s) << "index " << i;
        // Defaults are compared with exact float equality, so a default computed rather than
        // stored must round to the same float.
        EXPECT_EQ(def, param(i)->getDefaultValue()) << "index " << i;
        EXPECT_EQ(interp, param(i)->getInterpolated()) << "index " << i;
    }
    pm()->getVSTparameterName(143, s);
    EXPECT_STREQ("T16Pan", s);
    pm()->getVSTparameterName(145, s);
    EXPECT_STREQ("T01KeyMap", s);
    pm()->getVSTparameterName(704, s);
    EXPECT_STREQ("T16BendRange", s);

    // The bend-range default is checked bit for bit, so the stored value must be this exact float
    // and not merely close to it.
    float fBend = param(704)->getDefaultValue();
    uint32_t nBits;
    std::memcpy(&nBits, &fBend, 4);
    EXPECT_EQ(0x3DF5C28Fu, nBits);
}

// Patch selectors map to their own timbre and timbre parameters to (i - 16) / 8; Master Volume and
// the synth-patch indexes listed here, 145 and 704, map to timbre 0.
TEST(QJ717ParameterMap, TimbreOfAnIndex)
{
    const int cases[][2] = {{0, 0}, {16, 0}, {23, 0}, {144, 0}, {145, 0}, {704, 0},
                            {61, 5}, {15, 15}, {143, 15}, {24, 1}, {5, 5}};
    for (auto& c : cases)
        EXPECT_EQ(c[1], CZorvQJ717Synth::getTimbreFromVSTparameter(c[0])) << c[0];
}

// One past the end and a negative index both trip the same assertion.
TEST(QJ717ParameterMapDeathTest, IndexOutsideTheSpaceStops)
{
    EXPECT_DEATH(CZorvQJ717Synth::getTimbreFromVSTparameter(705), "nVSTparameterIndex>=0");
    EXPECT_DEATH(CZorvQJ717Synth::getTimbreFromVSTparameter(-1), "nVSTparameterIndex>=0");
}

TEST_F(ParameterSpace, FreshMultisPlayTimbreTOnChannelTWithPatchT)
{
    // Multi patches use the same indexes as the host space below 145: selectors, then 8 slots per
    // timbre, then Master Volume at 144.
    CZorvAudioPluginPatchMemory* multis = pm()->getPtrMultiPatchMemory();
    CZorvAudioPluginPatchMemory* patches = pm()->getPtrSynthPatchMemory();
    for (int m = 0; m < 16; m++)
    {
        CZorvAudioPluginPatch* multi = multis->getPtrPatch(m);
        for (int t = 0; t < 16; t++)
        {
            // Selectors store t / 15 and cook to integer t, so every multi m starts with timbre t
            // on patch t.
            EXPECT_EQ((float)t / 15.0f, multi->getPtrParameter(t)->getFloatParameter());
            EXPECT_EQ(t, multi->getPtrParameter(t)->getIntParameter());
            CZorvAudioPluginParameter* ch = multi->getPtrParameter(16 + 8 * t);
            EXPECT_EQ((float)t / 15.0f, ch->getFloatParameter());
            EXPECT_EQ(t, ch->getIntParameter());
            EXPECT_EQ(0.0f, multi->getPtrParameter(17 + 8 * t)->getFloatParameter());
            EXPECT_EQ(1.0f, multi->getPtrParameter(18 + 8 * t)->getFloatParameter());
            EXPECT_EQ(1.0f, multi->getPtrParameter(22 + 8 * t)->getFloatParameter());
            EXPECT_EQ(0.5f, multi->getPtrParameter(23 + 8 * t)->getFloatParameter());
        }
        EXPECT_EQ(1.0f, multi->getPtrParameter(144)->getFloatParameter());
        // Synth patch m's KeyMap starts at m.
        EXPECT_EQ(m, patches->getPtrPatch(m)->getPtrParameter(0)->getIntParameter());
    }
    // After reset the engine follows multi 0.
    for (int t = 0; t < 16; t++)
    {
        // After reset the engine mirrors multi 0: channel t, patch t, key map t and the full
        // 0..127 key range.
        EXPECT_EQ(t, Access::midiChannel(*synth, t));
        EXPECT_EQ(t, synth->getCurrentSynthPatch(t));
        EXPECT_EQ(t, synthParam(t, kSynthKeyMap)->getIntParameter());
        EXPECT_EQ(0, Access::loKey(*synth, t));
        EXPECT_EQ(127, Access::hiKey(*synth, t));
    }
    EXPECT_EQ(1, synth->queryState());
    EXPECT_STREQ("Zv10100B", Access::bankMagic(*synth));
    EXPECT_STREQ("Zv10100R", Access::keyMapMagic(*synth));
}

TEST_F(ParameterSpace, SelectorsAndRangesCookBackExactly)
{
    for (int p = 0; p < 16; p++)
    {
        // Index 16 + 8 x 3 is timbre 3's Channel; p / 15 must cook back to exactly p and display
        // as p + 1.
        setParam(16 + 8 * 3, (float)p / 15.0f);
        EXPECT_EQ(p, Access::midiChannel(*synth, 3)) << p;
        EXPECT_EQ(std::to_string(p + 1), display(16 + 8 * 3));
    }
    for (int n = 0; n < 128; n++)
    {
        // Forced cooking takes each value as stored: no clamping against the partner.
        std::lock_guard<CZorvEngineLock> lock(synth->getEngineMutex());
        // Indexes 17 and 20 are timbre 0's Start Key and End Vel; n / 127 must cook back to n for
        // every n in 0..127.
        pm()->setVSTparameter(17, (float)n / 127.0f, 2);
        pm()->setVSTparameter(20, (float)n / 127.0f, 2);
        synth->cookParameters(true);
        EXPECT_EQ(n, Access::loKey(*synth, 0)) << n;
        EXPECT_EQ(n, Access::hiVel(*synth, 0)) << n;
    }
    // The same values through a program change's refill.
    {
        std::lock_guard<CZorvEngineLock> lock(synth->getEngineMutex());
        // Multi 4 is edited in patch memory under the lock; the engine sees it only when
        // setProgram(4, 0) refills the edit buffer from it.
        CZorvAudioPluginPatch* multi = pm()->getPtrMultiPatchMemory()->getPtrPatch(4);
        for (int t = 0; t < 16; t++)
        {
            // Worked example: t = 3 stores 21 % 16 = 5 over 15, so timbre 3 must land on patch 5.
            multi->getPtrParameter(t)->setFloatParameter((float)((t * 7) % 16) / 15.0f);
            multi->getPtrParameter(17 + 8 * t)->setFloatParameter((float)(t * 5) / 127.0f);
            // loKey rises to at most 75 while hiKey falls only to 112, so no timbre's range
            // crosses.
            multi->getPtrParameter(18 + 8 * t)->setFloatParameter((float)(127 - t) / 127.0f);
        }
    }
    synth->setProgram(4, 0);
    for (int t = 0; t < 16; t++)
    {
        EXPECT_EQ((t * 7) % 16, synth->getCurrentSynthPatch(t));
        EXPECT_EQ(t * 5, Access::loKey(*synth, t));
        EXPECT_EQ(127 - t, Access::hiKey(*synth, t));
    }
}

TEST_F(ParameterSpace, MultiParametersCookToTheirDisplays)
{
    // 0.5 x 15 = 7.5 cooks to patch 7, displayed one-based as "Patch 8".
    setParam(0, 0.5f);
    EXPECT_EQ(7, synth->getCurrentSynthPatch(0));
    EXPECT_EQ("Patch 8", display(0));
    setParam(16, 1.0f);
    EXPECT_EQ(15, Access::midiChannel(*synth, 0));
    EXPECT_EQ("16", display(16));

    // Index 29 is timbre 1's Output; routing 0 is Stereo and 2..5 the Mono outputs, while a stored
    // 1.25 gives an empty display and routing 0.
    struct { float v; const char* text; int routing; } outputs[] = {
        {0.0f, "Stereo", 0}, {0.25f, "Mono 1", 2}, {0.7f, "Mono 2", 3},
        {0.75f, "Mono 3", 4}, {1.0f, "Mono 4", 5}, {1.25f, "", 0}};
    for (auto& o : outputs)
    {
        // Written straight into the edit buffer: the manager's own write
        // clamps to 1, but a value stored before that rule still cooks.
        {
            std::lock_guard<CZorvEngineLock> lock(synth->getEngineMutex());
            param(21 + 8)->setFloatParameter(o.v);
            // Marking the parameter dirty is what makes the non-forced cook pick the new value up.
            param(21 + 8)->setDirty(true);
            synth->cookParameters(false);
        }
        EXPECT_EQ(o.text, display(21 + 8)) << o.v;
        EXPECT_EQ(o.routing, timbre(1)->getOutputRouting()) << o.v;
    }

    setTimbreParam(2, kTimbreVolume, 1.0f);
    // Index 38 is timbre 2's Volume, shown as value x 100 with one decimal.
    EXPECT_EQ("100.0", display(22 + 16));
    // Pan shows (2 v - 1) x 100 with a sign, so the centre reads "+0.0".
    struct { float v; const char* text; } pans[] = {{0.5f, "+0.0"}, {0.0f, "-100.0"}, {1.0f, "+100.0"}};
    for (auto& p : pans)
    {
        setTimbreParam(2, kTimbrePan, p.v);
        EXPECT_EQ(p.text, display(23 + 16));
    }
    setParam(144, 0.5f);
    EXPECT_EQ("50.0", display(144));
}

TEST_F(ParameterSpace, MultiDisplaysReadAsTheirFormatsPrintEveryValue)
{
    // Channels, ranges, volumes and pans read as "%d", "%.1f" and "%+.1f"
    // print them, over a fine grid and at the values whose tenths lie
    // closest to a rounding tie.
    std::vector<float> values;
    // 4097 evenly spaced values covering 0..1, both ends included.
    for (int i = 0; i <= 4096; i++)
        values.push_back((float)i / 4096.0f);
    for (int i = 0; i < 2000; i++)
    {
        // Worked example: i = 1 gives 0.00075, volume x 100 = 0.075, a value whose printed tenth
        // depends on rounding.
        values.push_back(((float)i + 0.5f) / 2000.0f); // volume x 100 at k.5 / 20
        values.push_back(0.5f + ((float)i + 0.25f) / 4000.0f);
        // Values just above i / 1000; for i >= 1000 they exceed 1 and the range check drops them.
        values.push_back(std::nextafter((float)i / 1000.0f, 1.0f));
    }
    char strExpected[64];
    for (float v : values)
    {
        if (!(v >= 0.0f && v <= 1.0f))
            continue;
        const float fv = v;
        setTimbreParam(3, kTimbreVolume, v);
        // Volume and master expectations multiply in float before widening, pan in double, so each
        // display must use the same arithmetic to match every value.
        std::snprintf(strExpected, sizeof(strExpected), "%.1f", (double)(fv * 100.0f));
        ASSERT_EQ(strExpected, display(kTimbreParamBase + 8 * 3 + kTimbreVolume)) << v;
        setTimbreParam(3, kTimbrePan, v);
        std::snprintf(strExpected, sizeof(strExpected), "%+.1f", (2.0 * fv - 1.0) * 100.0);
        ASSERT_EQ(strExpected, display(kTimbreParamBase + 8 * 3 + kTimbrePan)) << v;
        setParam(kMasterVolumeParam, v);
        std::snprintf(strExpected, sizeof(strExpected), "%.1f", (double)(fv * 100.0f));
        ASSERT_EQ(strExpected, display(kMasterVolumeParam)) << v;
        setTimbreParam(3, kTimbreChannel, v);
        // The channel display is checked against the cooked channel plus one, not against a
        // formula of v.
        ASSERT_EQ(std::to_string(Access::midiChannel(*synth, 3) + 1), display(kTimbreParamBase + 8 * 3)) << v;
    }
    for (int n = 0; n < 128; n++)
    {
        setTimbreParam(5, kTimbreEndKey, (float)n / 127.0f);
        // Start key goes back to 0 after each write, so every pass starts from the same lower
        // bound.
        setTimbreParam(5, kTimbreStartKey, 0.0f);
        EXPECT_EQ(std::to_string(n), display(kTimbreParamBase + 8 * 5 + kTimbreEndKey)) << n;
    }
}

TEST_F(ParameterSpace, KeyBoundsCannotCrossWhenEdited)
{
    // End key 60 is set first, then a start key of 0.9, which cooks to 114 and lies above it.
    setTimbreParam(0, kTimbreEndKey, 60.0f / 127.0f);
    setTimbreParam(0, kTimbreStartKey, 0.9f);
    // Editing clamps the start key to the end key and rewrites the stored value to 60 / 127.
    EXPECT_EQ(60, Access::loKey(*synth, 0));
    EXPECT_EQ("60", display(17));
    EXPECT_EQ(60.0f / 127.0f, param(17)->getFloatParameter());

    // Forced cooking keeps stored values as they are.
    {
        std::lock_guard<CZorvEngineLock> lock(synth->getEngineMutex());
        param(17)->setFloatParameter(0.9f);
        synth->cookParameters(true);
    }
    // Forced cooking of the stored 0.9 gives 114 although hiKey is 60, leaving the range crossed.
    EXPECT_EQ(114, Access::loKey(*synth, 0));
    EXPECT_EQ(60, Access::hiKey(*synth, 0));
}

// Synth-patch parameters: cooked values and displays at 44100 Hz.
TEST_F(ParameterSpace, SynthParametersCookToTheirUnits)
{
    // k is the synth parameter, v the written value, n and d the expected int and double cooks,
    // text the exact display including trailing spaces.
    struct Case { int k; float v; int n; double d; const char* text; };
    // Durations cook to frames at 44100 Hz: 1.0 on EG1 Attk is 220500 frames, 5 s; 1.0 on a decay
    // or release is 352800, 8 s; release 0 is 441 frames, 10 ms.
    const Case cases[] = {
        {kSynthEG1Attk, 0.0f, 44, 0.0, "0"},
        {kSynthEG1Attk, 1.0f, 220500, 0.0, "5000"},
        {kSynthEG2Decy, 1.0f, 352800, 0.0, "8000"},
        {kSynthEG1Rels, 1.0f, 352800, 0.0, "8000"},
        {kSynthEG1Rels, 0.0f, 441, 0.0, "10"},
        {kSynthOsc1PMratio, 0.1f, 0, 0.25, "0.25"},
        {kSynthOsc1PMratio, 0.5f, 0, 1.0, "1"},
        {kSynthOsc1PMratio, 0.99f, 0, 4.0, "4"},
        {kSynthOsc1PMratio, 1.0f, 0, 5.0, "5"},
        {kSynthLFOFreq, 0.0f, 0, 0.01, "0.01"},
        {kSynthLFOFreq, 1.0f, 0, 20.0, "20.00"},
        {kSynthVCFType, 0.0f, 0, 0.0, "OFF"},
        {kSynthVCFType, 0.1f, 1, 0.0, "LP12"},
        {kSynthVCFType, 0.95f, 9, 0.0, "LP+BR"},
        {kSynthVCFType, 1.0f, 10, 0.0, "Peak"},
        {kSynthEG1MMS, 0.0f, 0, 0.0, "OFF"},
        {kSynthEG1MMS, 0.34f, 4, 0.0, "VEL"},
        {kSynthEG1MMS, 0.67f, 5, 0.0, "MWL"},
        {kSynthEG1MMS, 1.0f, 6, 0.0, "AFT"},
        {kSynthBendRange, 0.0f, 100, 0.0, "+1"},
        {kSynthBendRange, 1.0f, 1200, 0.0, "+12"},
        {kSynthMaxVoices, 0.0f, 1, 0.0, "1"},
        {kSynthMaxVoices, 1.0f, 32, 0.0, "32"},
        {kSynthOsc1Trn, 1.0f, 1200, 0.0, "+12"},
        {kSynthOsc1Det, 0.0f, -100, 0.0, "-100"},
        {kSynthVCFCut, 0.5f, 242, 0.0, "50.0"},
        {kSynthVCFQ, 1.0f, 128, 0.0, "100.0"},
        {kSynthVCFEG, 0.0f, 0, -1.0, "-100.0"},
        {kSynthLFOWave, 0.25f, 1, 0.0, "SAW      "},
        {kSynthLFOWave, 0.5f, 2, 0.0, "SQU     "},
        {kSynthLFOWave, 0.0f, 0, 0.0, "OFF     "},
    };
    for (const Case& c : cases)
    {
        // Every case writes and reads back the same parameter of timbre 4's patch.
        setSynthParam(4, c.k, c.v);
        CZorvAudioPluginParameter* p = synthParam(4, c.k);
        EXPECT_EQ(c.n, p->getIntParameter()) << c.k << " " << c.v;
        // Only the double cook allows a tolerance; the int and the display must match exactly.
        EXPECT_NEAR(c.d, p->getDoubleParameter(), 1e-12) << c.k << " " << c.v;
        EXPECT_STREQ(c.text, p->getPtrDisplay()) << c.k << " " << c.v;
    }
}

TEST_F(ParameterSpace, MaxVoicesPanicsOnlyWhenTheCountChanges)
{
    int nSample = loadSample(sine(440.0, kRate, 4000));
    addZone(0, nSample);
    midi(0, kNoteOnCommand, 60, 0.0, 100);
    render(64);
    // One sounding voice, with the default maximum of 32.
    ASSERT_EQ(1, timbre(0)->getNumActiveVoices());
    // Writing the count it already has must leave the sounding voice alone.
    setSynthParam(0, kSynthMaxVoices, 1.0f); // 32, as it was
    EXPECT_FALSE(timbre(0)->getActiveList().isEmpty());
    setSynthParam(0, kSynthMaxVoices, 0.0f); // 1 voice: panic
    EXPECT_TRUE(timbre(0)->getActiveList().isEmpty());
    // Dropping to 1 clears the active list and leaves the timbre with exactly one voice.
    EXPECT_EQ(1, timbre(0)->getVoiceCount());
}

// Cooking only the LFO or the bend range leaves the sounding voices alone;
// a voice parameter re-cooks them, and with them the sample's settings: a
// shortened end offset stops the voice at that cook.
TEST_F(ParameterSpace, OnlyVoiceParametersRecookVoices)
{
    int nSample = loadSample(sine(440.0, kRate, 4000));
    addZone(0, nSample);
    midi(0, kNoteOnCommand, 60, 0.0, 100);
    render(64);
    CZorvQJ717Voice* v = timbre(0)->getVoice(0);
    ASSERT_TRUE(v->isActive());
    // Only the sample manager's value changes here; the voice sees it once a cook re-reads the
    // sample.
    sm()->setEndOffset(nSample, 2000);
    setSynthParam(0, kSynthLFOFreq, 0.3f);
    setSynthParam(0, kSynthBendRange, 0.5f);
    // The LFO Freq and BendRange cooks leave the player running despite the new end offset.
    EXPECT_TRUE(v->getPlayer().queryIsPlaying());
    // VCF Cut is a voice parameter: its cook re-cooks the voice, giving cutoff index 121 for 0.25,
    // and applies the end offset, which stops the player.
    setSynthParam(0, kSynthVCFCut, 0.25f);
    EXPECT_EQ(121, v->getCutoffIndex());
    EXPECT_FALSE(v->getPlayer().queryIsPlaying());
    // With the player stopped, a single rendered frame is enough for the timbre to retire the
    // voice.
    render(1);
    EXPECT_FALSE(v->isActive());
    EXPECT_EQ(0, timbre(0)->getNumActiveVoices());
}
