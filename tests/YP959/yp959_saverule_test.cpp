// A value written beside a program change (the host's or a MIDI one), saved
// at once, before any block applied the write: the bank or patch reopened in
// a new instance holds every program's values and displays, and plays the
// probe note, as the instrument does after its next block.
#include "yp959_plugintestutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

using namespace yp959;
using namespace yp959test;

namespace {

std::string display(Plugin& p, int nIndex)
{
    char text[kVstMaxParamStrLen + 1] = {};
    p.plugin->getParameterDisplay(nIndex, text);
    return text;
}

std::vector<unsigned char> save(Plugin& p, bool bPatch)
{
    void* data = nullptr;
    const VstInt32 n = p.plugin->getChunk(&data, bPatch);
    if (n <= 0 || data == nullptr)
        return {};
    return std::vector<unsigned char>((unsigned char*)data, (unsigned char*)data + n);
}

// A step of the host's: a value written, a program selected, or a MIDI
// program change (which the next block runs).
struct Step
{
    enum Kind
    {
        kWrite,
        kProgram,
        kMidiProgram
    } kind;
    int nIndex;
    float fValue;
};

void run(Plugin& p, const Step& s)
{
    if (s.kind == Step::kWrite)
        p.plugin->setParameter(s.nIndex, s.fValue);
    else if (s.kind == Step::kProgram)
        p.plugin->setProgram(s.nIndex);
    else
        p.midi({Plugin::event(0xC0, (unsigned char)s.nIndex, 0)});
}

Step write(int nIndex, float fValue)
{
    return {Step::kWrite, nIndex, fValue};
}
Step program(int n)
{
    return {Step::kProgram, n, 0.0f};
}
Step midiProgram(int n)
{
    return {Step::kMidiProgram, n, 0.0f};
}

} // namespace

TEST(YP959SaveRule, AValueBesideAProgramChangeSavedBeforeTheNextBlockReopensAsTheInstrumentPlaysAfterIt)
{
    struct Case
    {
        const char* strName;
        std::vector<Step> steps;
        bool bPatch;
    };
    const Case cases[] = {
        {"a value then another program", {write(kCutoff, 0.2f), program(5)}, false},
        {"a program then a value", {program(5), write(kCutoff, 0.2f)}, false},
        {"a value, another program, a value", {write(kCutoff, 0.2f), program(5), write(kEnvMod, 0.9f)}, false},
        {"values on two programs, back to the first",
         {write(kResonance, 0.1f), program(5), write(kResonance, 0.7f), program(0)},
         false},
        {"a value then a MIDI program change", {write(kCutoff, 0.2f), midiProgram(6)}, false},
        {"the patch: a value then another program", {write(kCutoff, 0.2f), program(5), write(kDecay, 0.8f)}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.strName);
        Plugin played;
        ASSERT_NE(played.plugin, nullptr);
        played.plugin->resume();
        played.block(64);
        for (const Step& s : c.steps)
            run(played, s);
        const std::vector<unsigned char> saved = save(played, c.bPatch);
        ASSERT_FALSE(saved.empty());
        played.block(64);
        const int nProgram = played.plugin->getProgram();

        Plugin reopened;
        ASSERT_NE(reopened.plugin, nullptr);
        reopened.plugin->resume();
        if (c.bPatch)
            reopened.plugin->setProgram(nProgram);
        ASSERT_EQ(0, reopened.plugin->setChunk(const_cast<unsigned char*>(saved.data()), (VstInt32)saved.size(),
                                               c.bPatch));
        // A patch holds the current program; a bank every one.
        for (int k = 0; k < kNumPrograms; ++k)
        {
            if (c.bPatch && k != nProgram)
                continue;
            played.plugin->setProgram(k);
            reopened.plugin->setProgram(k);
            for (int i = 0; i < kNumParameters; ++i)
            {
                EXPECT_EQ(played.plugin->getParameter(i), reopened.plugin->getParameter(i))
                    << "program " << k << ", parameter " << i;
                EXPECT_EQ(display(played, i), display(reopened, i)) << "program " << k << ", parameter " << i;
            }
        }
        // The probe note on the program the instrument plays: the same
        // samples to within 1e-4 of full scale (the two instances' volume
        // ramps and DC blockers start from their own histories; a value
        // saved wrong moves the note by a hundred times that).
        played.plugin->setProgram(nProgram);
        reopened.plugin->setProgram(nProgram);
        played.midi({Plugin::event(0x90, 40, 100)});
        reopened.midi({Plugin::event(0x90, 40, 100)});
        const std::vector<float> heard = played.render(4096, 64), again = reopened.render(4096, 64);
        for (size_t n = 0; n < heard.size(); ++n)
            ASSERT_NEAR(heard[n], again[n], 1e-4f) << "frame " << n;
    }
}

namespace {

// The instrument with what the shell calls to publish a save's copy in reach.
class Published : public CZorvZub2
{
public:
    using CZorvZub2::CZorvZub2;
    using CZorvZub2::captureSavedChanges;
    using CZorvZub2::captureSavedState;
    using CZorvZub2::savedStateSize;
};

class BytesWriter final : public CZorvSavedStateWriter
{
public:
    explicit BytesWriter(std::vector<unsigned char>& bytes) : m_Bytes(bytes) {}
    void write(size_t nOffset, const void* ptrSource, size_t nBytes) override
    {
        ASSERT_LE(nOffset + nBytes, m_Bytes.size());
        std::memcpy(m_Bytes.data() + nOffset, ptrSource, nBytes);
    }

private:
    std::vector<unsigned char>& m_Bytes;
};

} // namespace

// A block's values written into the last copy at their own words make the
// copy a whole capture makes; a controller map changed since is refused,
// for the whole capture to follow. (A program selected tells the shell,
// which captures the whole copy itself.)
TEST(YP959SaveRule, TheChangedWordsOfABlockMakeTheWholeCopyOrAreRefused)
{
    const struct
    {
        const char* strName;
        std::function<void(Published&)> step;
        bool bWritable;
    } cases[] = {
        {"a host's value", [](Published& p) { p.setParameter(kCutoff, 0.3f); }, true},
        {"a MIDI controller's value",
         [](Published& p) {
             VstMidiEvent m = Plugin::event(0xB0, 78, 20);
             VstEvents ev{};
             ev.numEvents = 1;
             vstEventList(ev)[0] = reinterpret_cast<VstEvent*>(&m);
             p.processEvents(&ev);
         },
         true},
        {"a controller learnt",
         [](Published& p) {
             std::lock_guard<CZorvEngineLock> lock(p.getPtrSynth()->getMutex());
             p.getPtrSynth()->setFocusParameter(kDecay);
             p.getPtrSynth()->bindParameterToDefaultCC();
         },
         false},
    };
    CMacScriptedServices services;
    CMacServicesScope scope(services);
    std::vector<int32_t> all;
    for (int i = 0; i < kNumParameters; ++i)
        all.push_back(i);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.strName);
        Published p(recordingHost);
        p.resume();
        std::vector<float> l(64), r(64);
        float* outs[2] = {l.data(), r.data()};
        p.processReplacing(nullptr, outs, 64);
        std::vector<unsigned char> copy(p.savedStateSize()), whole(p.savedStateSize());
        p.captureSavedState(copy.data());
        const std::vector<unsigned char> stale = copy;
        c.step(p);
        p.processReplacing(nullptr, outs, 64);
        BytesWriter writer(copy);
        std::lock_guard<CZorvEngineLock> lock(p.getPtrSynth()->getMutex());
        ASSERT_EQ(c.bWritable, p.captureSavedChanges(writer, all.data(), (int)all.size()));
        if (!c.bWritable)
            continue;
        p.captureSavedState(whole.data());
        EXPECT_TRUE(whole != stale) << "the step changed nothing";
        EXPECT_TRUE(copy == whole);
    }
}
