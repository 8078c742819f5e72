// The plug-in against a host's audio thread running at real-time pace: a
// save from another thread while a note sounds. Run under ThreadSanitizer
// too (label "threads").
#include "yp959_plugintestutil.h"

#include "tests/common/busyengine.h"
#include "tests/common/savewhileplaying.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace yp959;
using namespace yp959test;

namespace {

bool allZero(const std::vector<float>& v)
{
    return std::all_of(v.begin(), v.end(), [](float s) { return s == 0.0f; });
}

std::vector<unsigned char> saved(CZorvZub2& plugin, bool bPatch)
{
    void* data = nullptr;
    const VstInt32 n = plugin.getChunk(&data, bPatch);
    if (data == nullptr || n <= 0)
        return {};
    return std::vector<unsigned char>((unsigned char*)data, (unsigned char*)data + n);
}

} // namespace

// A state of the user's own: values off their defaults, a named program,
// a controller bound elsewhere.
static void setUpUserState(Plugin& p)
{
    p.plugin->setProgram(3);
    char name[] = "Autosaved";
    p.plugin->setProgramName(name);
    p.plugin->setParameter(kCutoff, 0.8f);
    p.plugin->setParameter(kResonance, 0.6f);
    p.synth().setFocusParameter(kDecay);
    p.synth().bindParameterToNextCC();
    p.midi({Plugin::event(0xB0, 20, 64)});
    p.block(256);
}

TEST(YP959RealTime, SavingBanksAndPatchesNeverSilencesABlock)
{
    for (const int nPeriod : kAutosavePeriodsMicroseconds)
    {
        // The bytes every save must write are an idle instance's.
        Plugin p, idle;
        ASSERT_NE(p.plugin, nullptr);
        ASSERT_NE(idle.plugin, nullptr);
        setUpUserState(p);
        setUpUserState(idle);
        const std::vector<unsigned char> bank = saved(*idle.plugin, false);
        const std::vector<unsigned char> patch = saved(*idle.plugin, true);
        ASSERT_EQ(bank.size(), kBankChunkSize);
        ASSERT_EQ(patch.size(), kPatchChunkSize);
        p.midi({Plugin::event(0x90, 45, 100)});
        ASSERT_FALSE(allZero(p.block(256)));

        // The host autosaves bank and program over and over while the note
        // plays.
        int nSave = 0;
        const SaveWhilePlaying run = saveWhilePlaying(
            [&] {
                const bool bPatch = (nSave++ & 1) != 0;
                return saved(*p.plugin, bPatch) == (bPatch ? patch : bank);
            },
            [&] { return allZero(p.block(256)); }, 300, 256, 44100, nPeriod);
        EXPECT_EQ(0, run.nSilent) << nPeriod;
        EXPECT_TRUE(run.saverActed()) << "the saver hardly worked while the host played: " << run.nSaves
                                      << " saves, " << run.nDuringSaves << " blocks during one, " << nPeriod;
        EXPECT_EQ(0, run.nDiffering) << "a save while playing wrote other bytes";
        // The note is still sounding on its voice.
        EXPECT_TRUE(p.synth().isVoiceActive());
        EXPECT_EQ(45, p.synth().getCurrentNote());
        EXPECT_FALSE(allZero(p.block(256)));
    }
}

TEST(YP959RealTime, NotesPlayedWhileTheEngineIsBusyLeaveNoneSounding)
{
    Plugin p;
    ASSERT_NE(p.plugin, nullptr);
    p.block(256);
    // A long load holds the engine while 3,000 notes are played and released.
    BusyEngine load(BusyEngine::holding(p.synth().getMutex()));
    EXPECT_EQ(0, playAndReleaseWhileBusy(
                     3000, 24, 60, [&](const std::vector<VstMidiEvent>& events) { p.midi(events); },
                     [&] { return allZero(p.block(256)); }));
    load.release();
    // Two seconds on, no note holds the voice.
    p.render(88200);
    EXPECT_FALSE(p.synth().isVoiceActive());
}

TEST(YP959RealTime, AHostOpeningTheEditorTwiceGetsOneWindowAndNoLeak)
{
    // A second open without a close: the first window is closed, not left
    // behind (the sanitizer build's leak check sees a lost frame).
    Plugin p;
    ASSERT_NE(p.plugin, nullptr);
    EXPECT_EQ(1, p.plugin->dispatcher(effEditOpen, 0, 0, nullptr, 0.0f));
    EXPECT_EQ(1, p.plugin->dispatcher(effEditOpen, 0, 0, nullptr, 0.0f));
    EXPECT_TRUE(p.editor().isOpen());
    p.plugin->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
    p.plugin->dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
    EXPECT_FALSE(p.editor().isOpen());
}
