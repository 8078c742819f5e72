/*
 * Tests the parameter, patch and patch-memory classes. A parameter holds an id, a name, a label
 * and display text, a default and a current float, and double and int values, plus dirty and
 * interpolated flags. A patch memory builds a fixed number of patches, each with its own copies of
 * one template array of parameters, and returns them by index. Copies and re-initialisation take
 * descriptions and defaults, not current values. The fast display formatters are checked character
 * by character against snprintf over large value sets, and death tests pin the assertion messages
 * on bad indices and arguments.
 */
#include "PluginFramework/PatchMemory/zorvpatchmemory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// A small template set the way an engine builds one.
class Templates
{
public:
    // Parameter i gets id 100+i, the label "%" when i is odd and "Ms" otherwise, the default
    // 0.25+0.05i, and is interpolated when i is a multiple of 3. For example, i=2 gives id 102,
    // "Ms", default 0.35 and not interpolated.
    explicit Templates(int nCount)
    {
        for (int i = 0; i < nCount; ++i) {
            std::string strName = "Param " + std::to_string(i);
            owned.emplace_back(new CZorvAudioPluginParameter(100 + i, strName.c_str(), i % 2 ? "%" : "Ms",
                                                             0.25f + 0.05f * i, i % 3 == 0));
            // owned keeps each parameter alive, while pointers forms the contiguous pointer array
            // that the patch memory constructor and copyParametersFromTemplate take.
            pointers.push_back(owned.back().get());
        }
    }
    // The array is valid only while this object lives and no parameter is added, since adding one
    // can move the vector's storage.
    CZorvAudioPluginParameter** get() { return pointers.data(); }
    CZorvAudioPluginParameter* operator[](int i) { return pointers[i]; }

private:
    std::vector<std::unique_ptr<CZorvAudioPluginParameter>> owned;
    std::vector<CZorvAudioPluginParameter*> pointers;
};

std::string nameOf(const CZorvAudioPluginPatch* ptrPatch)
{
    // Names in these tests are at most 256 characters, and the zero fits in a buffer of
    // kTextBufferSize.
    char str[CZorvAudioPluginParameter::kTextBufferSize];
    ptrPatch->getPatchName(str);
    return str;
}

} // namespace

TEST(Parameter, ConstructionSetsValueToDefaultAndDirty)
{
    CZorvAudioPluginParameter parameter(7, "VCF Cut", "Hz", 0.4f, true);
    EXPECT_EQ(parameter.getID(), 7);
    EXPECT_FLOAT_EQ(parameter.getFloatParameter(), 0.4f);
    EXPECT_FLOAT_EQ(parameter.getDefaultValue(), 0.4f);
    EXPECT_TRUE(parameter.getDirty());
    EXPECT_TRUE(parameter.getInterpolated());
    // The double and int values start at 0, independent of the float default.
    EXPECT_EQ(parameter.getDoubleParameter(), 0.0);
    EXPECT_EQ(parameter.getIntParameter(), 0);
    char str[CZorvAudioPluginParameter::kTextBufferSize];
    parameter.getParameterName(str);
    EXPECT_STREQ(str, "VCF Cut");
    parameter.getParameterLabel(str);
    EXPECT_STREQ(str, "Hz");
    parameter.getParameterDisplay(str);
    EXPECT_STREQ(str, "");

    CZorvAudioPluginParameter bare;
    // A default-built parameter has id -1, is not dirty and has an empty name.
    EXPECT_EQ(bare.getID(), -1);
    EXPECT_FALSE(bare.getDirty());
    EXPECT_STREQ(bare.getPtrName(), "");
}

TEST(Parameter, InitForgetsTheCookedStateButKeepsTheDescription)
{
    CZorvAudioPluginParameter parameter(3, "Volume", "dB", 0.8f, false);
    parameter.setFloatParameter(0.1f);
    parameter.setDoubleParameter(-12.5);
    parameter.setIntParameter(9);
    parameter.setParameterDisplay("-12.5");
    parameter.setDirty(false);
    // init puts the float back to the default, zeros the double and int, empties the display and
    // sets dirty. The id, name, label and default stay as they are.
    parameter.init();
    EXPECT_FLOAT_EQ(parameter.getFloatParameter(), 0.8f);
    EXPECT_EQ(parameter.getDoubleParameter(), 0.0);
    EXPECT_EQ(parameter.getIntParameter(), 0);
    EXPECT_STREQ(parameter.getPtrDisplay(), "");
    EXPECT_TRUE(parameter.getDirty());
    EXPECT_STREQ(parameter.getPtrName(), "Volume");
    EXPECT_STREQ(parameter.getPtrLabel(), "dB");
    EXPECT_FLOAT_EQ(parameter.getDefaultValue(), 0.8f);
}

TEST(Parameter, DefaultsMoveIndependentlyOfTheValue)
{
    CZorvAudioPluginParameter parameter(1, "Pan", "", 0.5f, false);
    parameter.setFloatParameter(0.9f);
    parameter.setDirty(false);
    // setNewDefaultValue moves only the default. setDefaultValue then copies it into the value,
    // and the dirty flag stays false.
    parameter.setNewDefaultValue(0.3f);
    EXPECT_FLOAT_EQ(parameter.getFloatParameter(), 0.9f);
    parameter.setDefaultValue();
    EXPECT_FLOAT_EQ(parameter.getFloatParameter(), 0.3f);
    EXPECT_FALSE(parameter.getDirty());
}

TEST(Parameter, NormalisedValuesAreHeldToTheUnitRangeAndNaNGivesTheDefault)
{
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kInf = std::numeric_limits<float>::infinity();
    const struct
    {
        float fIn, fExpected;
    } cases[] = {{0.25f, 0.25f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {-0.5f, 0.0f}, {1.5f, 1.0f},
                 {-kInf, 0.0f},  {kInf, 1.0f}, {kNaN, 0.3f}, {-kNaN, 0.3f}};
    // Each case starts from 0.9, so a result of 0.3 (the default) can only come from the NaN
    // branch. The other values are clamped to 0 or 1, infinities included. EXPECT_EQ compares the
    // floats exactly.
    for (const auto& c : cases) {
        CZorvAudioPluginParameter parameter(1, "Pan", "", 0.3f, false);
        parameter.setFloatParameter(0.9f);
        parameter.setNormalisedParameter(c.fIn);
        EXPECT_EQ(parameter.getFloatParameter(), c.fExpected) << c.fIn;
    }
}

TEST(Parameter, TextsAreReplacedWholeAndBounded)
{
    CZorvAudioPluginParameter parameter(1, "A long parameter name", "Semitones", 0.0f, false);
    // A shorter text written after a longer one must replace it whole, leaving no tail of the old
    // text.
    parameter.setParameterDisplay("a rather long display text");
    parameter.setParameterDisplay("short");
    EXPECT_STREQ(parameter.getPtrDisplay(), "short");
    parameter.setParameterName("Cut");
    EXPECT_STREQ(parameter.getPtrName(), "Cut");

    const std::string str256(256, 'n');
    const std::string str300(300, 'x');
    // The 16 extra bytes filled with '#' past the buffer size reveal any write beyond the text and
    // its zero.
    char out[CZorvAudioPluginParameter::kTextBufferSize + 16];
    std::memset(out, '#', sizeof(out));
    // A 256-character name fits exactly: 256 characters plus the zero.
    parameter.setParameterName(str256.c_str());
    parameter.getParameterName(out);
    EXPECT_EQ(std::string(out), str256);
    EXPECT_EQ(out[257], '#'); // nothing written past the 257-byte buffer

    // Both are given 300 characters. The label is cut to 256 like the name, but the display is cut
    // shorter.
    parameter.setParameterLabel(str300.c_str());
    parameter.setParameterDisplay(str300.c_str());
    EXPECT_EQ(std::string(parameter.getPtrLabel()), str300.substr(0, 256));
    // The display is a host's parameter text: 63 characters and the zero.
    EXPECT_EQ(std::string(parameter.getPtrDisplay()), str300.substr(0, 63));

    // The constructor cuts an over-long name to 256 characters as setParameterName does.
    CZorvAudioPluginParameter longNamed(2, str300.c_str(), str300.c_str(), 0.0f, false);
    EXPECT_EQ(std::strlen(longNamed.getPtrName()), 256u);
}

TEST(Parameter, BoundedCopyHelper)
{
    char buffer[8];
    // With an 8-byte buffer, seven characters and the zero fit. A null source gives an empty
    // string.
    zorvCopyText(buffer, "abcdefghij", sizeof(buffer));
    EXPECT_STREQ(buffer, "abcdefg");
    zorvCopyText(buffer, nullptr, sizeof(buffer));
    EXPECT_STREQ(buffer, "");
}

TEST(Parameter, DisplayFormattersPrintWhatPrintfPrints)
{
    char strFast[64], strPrintf[64];
    // INT_MAX and INT_MIN cover the longest digit strings and the extreme that has no positive
    // counterpart. The steps of 7 from -1000 to 1000 cover both signs and one to four digits.
    std::vector<int> whole = {0, 1, -1, 9, 10, 127, -100, 1200, std::numeric_limits<int>::max(),
                              std::numeric_limits<int>::min()};
    for (int n = -1000; n <= 1000; n += 7)
        whole.push_back(n);
    for (int n : whole)
        for (bool bSign : {false, true})
        {
            // With bSign set, a plus must appear before non-negative values, "+0" included, just
            // as %+d prints it.
            zorvFormatWhole(strFast, n, bSign);
            std::snprintf(strPrintf, sizeof(strPrintf), bSign ? "%+d" : "%d", n);
            EXPECT_STREQ(strPrintf, strFast) << n;
        }

    // Tenths and hundredths: exact ties and the binary values beside them
    // (0.05, 0.25, 0.125, 2.5 / 10 ...), small negatives that print "-0.0",
    // grids, pseudo-random values, and what the fast digits do not cover.
    std::vector<double> values = {0.0, -0.0, 0.05, 0.15, 0.25, 0.35, 0.45, -0.05, -0.25, 100.0, -100.0, 99.95,
                                  -0.01, 1e-300, 12.25, 0.125, 0.375, -0.005, 0.995, 9.995, 1e9, -3e12, std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    // k/40 steps by 0.025 and hits tenths ties such as 0.05. k/400 steps by 0.0025 and hits
    // hundredths ties such as 0.005. The nextafter neighbours sit just off each tie, and the last
    // value arrives through float arithmetic.
    for (int k = -4000; k <= 4000; k++)
    {
        values.push_back(k / 40.0);
        values.push_back(std::nextafter(k / 40.0, 1e9));
        values.push_back(std::nextafter(k / 40.0, -1e9));
        values.push_back(k / 400.0);
        values.push_back(std::nextafter(k / 400.0, 1e9));
        values.push_back(std::nextafter(k / 400.0, -1e9));
        values.push_back((double)((float)k / 4000.0f * 100.0f));
    }
    // A fixed seed and shift-xor steps give the same pseudo-random values on every run, so any
    // failure can be repeated.
    uint64_t nState = 88172645463325252ull;
    for (int i = 0; i < 20000; i++)
    {
        nState ^= nState << 13;
        nState ^= nState >> 7;
        nState ^= nState << 17;
        values.push_back(((double)(nState >> 11) / 9007199254740992.0 - 0.5) * 2000.0);
    }
    for (double x : values)
        for (bool bSign : {false, true})
        {
            // The fast formatter and snprintf both write into 64-byte buffers, so any difference
            // lies in the digits, the sign or the rounding, not in the length.
            zorvFormatTenths(strFast, sizeof(strFast), x, bSign);
            std::snprintf(strPrintf, sizeof(strPrintf), bSign ? "%+.1f" : "%.1f", x);
            EXPECT_STREQ(strPrintf, strFast) << x;
        }
    for (double x : values)
    {
        zorvFormatHundredths(strFast, sizeof(strFast), x);
        std::snprintf(strPrintf, sizeof(strPrintf), "%.2f", x);
        EXPECT_STREQ(strPrintf, strFast) << x;
    }
    // A buffer too small for the digits is cut as printf cuts it.
    zorvFormatTenths(strFast, 5, 1234.5678);
    EXPECT_STREQ("1234", strFast);
    zorvFormatHundredths(strFast, 5, 1234.5678);
    EXPECT_STREQ("1234", strFast);
}

TEST(PatchMemory, PatchesAreNamedAndHoldTheDefaults)
{
    Templates templates(5);
    templates[2]->setFloatParameter(0.7f); // a changed template value is not copied
    CZorvAudioPluginPatchMemory memory(16, 5, "Multi", templates.get());
    EXPECT_EQ(memory.getNumPatches(), 16);
    EXPECT_EQ(memory.getNumParameters(), 5);
    for (int i = 0; i < 16; ++i) {
        CZorvAudioPluginPatch* ptrPatch = memory.getPtrPatch(i);
        // Each name is the given prefix, a space and the 1-based patch number, so patch 0 is
        // "Multi 1".
        EXPECT_EQ(nameOf(ptrPatch), "Multi " + std::to_string(i + 1));
        EXPECT_FALSE(ptrPatch->getEditStatus());
        for (int k = 0; k < 5; ++k) {
            CZorvAudioPluginParameter* p = ptrPatch->getPtrParameter(k);
            EXPECT_EQ(p->getID(), 100 + k);
            EXPECT_FLOAT_EQ(p->getFloatParameter(), templates[k]->getDefaultValue());
            EXPECT_FLOAT_EQ(p->getDefaultValue(), templates[k]->getDefaultValue());
            EXPECT_TRUE(p->getDirty());
            EXPECT_EQ(p->getInterpolated(), templates[k]->getInterpolated());
            EXPECT_STREQ(p->getPtrName(), templates[k]->getPtrName());
            EXPECT_STREQ(p->getPtrLabel(), templates[k]->getPtrLabel());
            // Each patch parameter is a separate object, so editing a patch leaves the templates
            // and other patches alone.
            EXPECT_NE(p, templates[k]);
        }
    }
    EXPECT_FLOAT_EQ(memory.getPtrPatch(3)->getPtrParameter(2)->getFloatParameter(), 0.35f);
    // getPtrParameters(i) returns the same array that patch i hands out.
    EXPECT_EQ(memory.getPtrParameters(3), memory.getPtrPatch(3)->getPtrParametersAll());
}

TEST(PatchMemory, OnlyPatchesWithDisplaysKeepThem)
{
    // Patches that are never shown keep no display: it reads empty and a
    // write to it is dropped; the description, values and copies are the same.
    Templates templates(3);
    for (bool bDisplays : {true, false}) {
        // bDisplays chooses whether the patches keep display text. It is passed explicitly here
        // for both settings.
        CZorvAudioPluginPatchMemory memory(2, 3, "Multi", templates.get(), bDisplays);
        memory.copyPatch(0, 1);
        for (int p = 0; p < 2; ++p) {
            for (int k = 0; k < 3; ++k) {
                CZorvAudioPluginParameter* ptrParameter = memory.getPtrPatch(p)->getPtrParameter(k);
                EXPECT_EQ(ptrParameter->getID(), 100 + k);
                EXPECT_STREQ(ptrParameter->getPtrName(), templates[k]->getPtrName());
                EXPECT_EQ(ptrParameter->getDefaultValue(), templates[k]->getDefaultValue());
                ptrParameter->setParameterDisplay("12.5 dB");
                char strOut[CZorvAudioPluginParameter::kTextBufferSize];
                ptrParameter->getParameterDisplay(strOut);
                // With displays off, the write is dropped and the read gives an empty string.
                EXPECT_STREQ(strOut, bDisplays ? "12.5 dB" : "") << bDisplays;
                ptrParameter->init();
                EXPECT_STREQ(ptrParameter->getPtrDisplay(), "");
            }
        }
    }
}

TEST(PatchMemory, LongInitialNameIsCutNotOverflowed)
{
    Templates templates(1);
    const std::string strLong(300, 'L');
    CZorvAudioPluginPatchMemory memory(2, 1, strLong.c_str(), templates.get());
    // The prefix and the number together are cut to 256 characters, so with a 300-character prefix
    // no number is left.
    EXPECT_EQ(nameOf(memory.getPtrPatch(1)), strLong.substr(0, 256));
}

TEST(PatchMemory, CopyPatchTakesNameAndDefaultsNotValues)
{
    Templates templates(4);
    CZorvAudioPluginPatchMemory memory(8, 4, "Patch", templates.get());
    CZorvAudioPluginPatch* ptrSource = memory.getPtrPatch(2);
    ptrSource->setPatchName("Bright Lead");
    ptrSource->getPtrParameter(1)->setFloatParameter(0.9f);
    ptrSource->getPtrParameter(1)->setIntParameter(5);
    ptrSource->getPtrParameter(1)->setDirty(false);
    ptrSource->setEditStatus(true);
    memory.getPtrPatch(5)->setEditStatus(true);

    // The destination takes the source's name but gets template defaults, int 0, dirty set and a
    // cleared edit status. The source's 0.9 and 5 are not carried over.
    memory.copyPatch(2, 5);
    CZorvAudioPluginPatch* ptrCopy = memory.getPtrPatch(5);
    EXPECT_EQ(nameOf(ptrCopy), "Bright Lead");
    EXPECT_FALSE(ptrCopy->getEditStatus());
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(ptrCopy->getPtrParameter(k)->getFloatParameter(), templates[k]->getDefaultValue());
        EXPECT_EQ(ptrCopy->getPtrParameter(k)->getIntParameter(), 0);
        EXPECT_TRUE(ptrCopy->getPtrParameter(k)->getDirty());
        EXPECT_EQ(ptrCopy->getPtrParameter(k)->getID(), 100 + k);
    }
    // The source is unchanged.
    EXPECT_EQ(memory.getPtrPatch(2), ptrSource);
    EXPECT_EQ(nameOf(ptrSource), "Bright Lead");
    EXPECT_FLOAT_EQ(ptrSource->getPtrParameter(1)->getFloatParameter(), 0.9f);
    EXPECT_EQ(ptrSource->getPtrParameter(1)->getIntParameter(), 5);
    EXPECT_TRUE(ptrSource->getEditStatus());
}

TEST(PatchMemory, CopyOntoItselfChangesNothing)
{
    Templates templates(2);
    CZorvAudioPluginPatchMemory memory(1, 2, "Program", templates.get());
    CZorvAudioPluginPatch* ptrBefore = memory.getPtrPatch(0);
    ptrBefore->getPtrParameter(0)->setFloatParameter(0.66f);
    // Copying onto itself must not re-initialise the patch, so the value 0.66 survives.
    memory.copyPatch(0, 0);
    EXPECT_EQ(memory.getPtrPatch(0), ptrBefore);
    EXPECT_FLOAT_EQ(memory.getPtrPatch(0)->getPtrParameter(0)->getFloatParameter(), 0.66f);
}

TEST(PatchMemory, InitPatchKeepsTheNameAndClearsTheEditStatus)
{
    Templates templates(3);
    CZorvAudioPluginPatchMemory memory(2, 3, "Patch", templates.get());
    CZorvAudioPluginPatch* ptrPatch = memory.getPtrPatch(1);
    ptrPatch->setPatchName("Keep me");
    ptrPatch->setEditStatus(true);
    ptrPatch->getPtrParameter(0)->setFloatParameter(0.99f);
    ptrPatch->getPtrParameter(0)->setDirty(false);
    // initPatch resets the values to the defaults and clears the edit status, but keeps the name
    // that was set.
    ptrPatch->initPatch();
    EXPECT_EQ(nameOf(ptrPatch), "Keep me");
    EXPECT_FALSE(ptrPatch->getEditStatus());
    EXPECT_FLOAT_EQ(ptrPatch->getPtrParameter(0)->getFloatParameter(), templates[0]->getDefaultValue());
    EXPECT_TRUE(ptrPatch->getPtrParameter(0)->getDirty());
}

TEST(PatchMemory, LockIsATestAndSet)
{
    Templates templates(1);
    CZorvAudioPluginPatchMemory memory(1, 1, "P", templates.get());
    // tryLock succeeds only when the lock is free, and then holds it, so a second try fails.
    EXPECT_TRUE(memory.tryLock());
    EXPECT_FALSE(memory.tryLock());
    memory.releaseLock();
    // Releasing a lock that is already free changes nothing, and the lock can be taken again.
    memory.releaseLock();
    EXPECT_TRUE(memory.tryLock());
}

TEST(PatchMemoryDeathTest, IndicesOutOfRangeStop)
{
    Templates templates(3);
    CZorvAudioPluginPatchMemory memory(8, 3, "Patch", templates.get());
    CZorvAudioPluginPatch* ptrPatch = memory.getPtrPatch(0);
    // The message names the source file and line of the failed check, so the pattern matches any
    // line.
    EXPECT_DEATH(ptrPatch->getPtrParameter(-1), "zorvpatch.cpp:[0-9]+: failed assertion `nParameter>=0 && nParameter<m_nParameters'");
    EXPECT_DEATH(ptrPatch->getPtrParameter(3), "failed assertion `nParameter>=0 && nParameter<m_nParameters'");
    EXPECT_DEATH(memory.getPtrPatch(8), "zorvpatchmemory.cpp:[0-9]+: failed assertion `nPatch>=0 && nPatch<m_nPatches'");
    EXPECT_DEATH(memory.copyPatch(2, 8), "failed assertion `nSource>=0 && nDestination>=0");
    // A memory with zero patches stops at construction.
    EXPECT_DEATH(CZorvAudioPluginPatchMemory(0, 3, "x", templates.get()), "failed assertion `nPatches>0'");
    EXPECT_DEATH(CZorvAudioPluginParameter(1, "n", nullptr, 0.0f, false), "failed assertion `strLabel!=NULL'");
    // A patch that already has its parameters refuses a second copy from the templates, so each
    // patch's parameters are copied once.
    EXPECT_DEATH(ptrPatch->copyParametersFromTemplate(3, templates.get()), "failed assertion `m_ptrParameters==NULL'");
}
