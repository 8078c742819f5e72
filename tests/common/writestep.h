// A host's write that has returned is in every save that starts after it,
// however its steps (the value, its stamp, the pending mark) met the blocks:
// the writer is held between its stamp and its pending mark
// (CZorvPluginShell::s_fnWriteStepSeam) while it writes another parameter (its
// value unchanged) and the audio thread renders two blocks, which apply that
// one and publish the saved state without the held write; the write then
// returns and the host saves at once, the audio thread still rendering (a
// block may apply the held write while the save runs).
#pragma once

#include "PluginFramework/Shell/zorvpluginshell.h"
#include "tests/common/hoststate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace writestep {

using hoststate::dispatch;

struct Hold
{
    std::atomic<hoststate::AudioThread*> ptrAudio{nullptr};
    AEffect* e = nullptr;
    VstInt32 nOther = -1; // the other parameter written while held (-1: none)
    std::atomic<int> nHeld{0}; // writes held while blocks passed
};

inline Hold& hold()
{
    static Hold s_Hold;
    return s_Hold;
}

// Only the host's writer is held (never a write the audio thread makes).
inline bool& isWriter()
{
    thread_local bool tls_bWriter = false;
    return tls_bWriter;
}

// The seam: the armed write waits for two blocks (the audio thread never
// stops while armed), then goes on.
inline void holdWrite()
{
    if (!isWriter())
        return;
    hoststate::AudioThread* ptrAudio = hold().ptrAudio.exchange(nullptr);
    if (ptrAudio == nullptr)
        return;
    AEffect* e = hold().e;
    if (hold().nOther >= 0)
        e->setParameter(e, hold().nOther, e->getParameter(e, hold().nOther));
    ptrAudio->waitBlocks(2);
    hold().nHeld++;
}

inline void expectWriteInTheNextSave(const hoststate::Instrument& instrument)
{
    CMacScriptedServices services;
    CMacServicesScope scope(services);
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    const int nWrites = 40;
#else
    const int nWrites = 300;
#endif
    AEffect* e = instrument.create(hoststate::quietHost);
    ASSERT_NE(nullptr, e);
    // The chunks are read back by an instance of their own.
    AEffect* reader = instrument.bChunks ? instrument.create(hoststate::quietHost) : nullptr;
    dispatch(e, effSetSampleRate, 0, 0, nullptr, (float)hoststate::kRate);
    dispatch(e, effMainsChanged, 0, 1);
    isWriter() = true;
    CZorvPluginShell::s_fnWriteStepSeam = holdWrite;
    hold().nHeld = 0;
    hold().e = e;
    hold().nOther = instrument.nControllerParameter;
    int nMissed = 0;
    // In rounds, each with an audio thread of its own: a round whose two
    // threads share a processor seldom has a block begin inside a save.
    constexpr int kRounds = 6;
    for (int nRound = 0; nRound < kRounds; nRound++)
    {
        hoststate::AudioThread audio(e);
        // Blocks of 32 back to back (a thousand times real time): one may
        // begin at any moment of a save.
        audio.start(32, 1, 1000.0);
        audio.waitBlocks(20);
        for (int k = nRound * nWrites / kRounds; k < (nRound + 1) * nWrites / kRounds; k++)
        {
            const float fWritten = (k & 1) ? instrument.fA : instrument.fB;
            hold().ptrAudio = &audio;
            e->setParameter(e, instrument.nParameter, fWritten);
            hold().ptrAudio = nullptr;
            float fSaved = -1.0f;
            if (instrument.bChunks)
            {
                void* data = nullptr;
                const VstIntPtr n = dispatch(e, effGetChunk, 0, 0, &data);
                if (n > 0 && data != nullptr)
                {
                    // A copy: the host keeps the bytes while it loads them.
                    const std::vector<unsigned char> chunk(static_cast<unsigned char*>(data),
                                                           static_cast<unsigned char*>(data) + n);
                    dispatch(reader, effSetChunk, 0, n, const_cast<unsigned char*>(chunk.data()));
                    fSaved = reader->getParameter(reader, instrument.nParameter);
                }
            }
            else
            {
                // The host stores the values it reads.
                fSaved = e->getParameter(e, instrument.nParameter);
            }
            nMissed += std::fabs(fSaved - fWritten) > 1e-4f;
        }
        audio.stop();
    }
    CZorvPluginShell::s_fnWriteStepSeam = nullptr;
    isWriter() = false;
    std::printf("writes held between their steps: %d of %d, missing from the save after them: %d\n",
                hold().nHeld.load(), nWrites, nMissed);
    // The positive control: the seam held the writes while blocks passed.
    EXPECT_EQ(nWrites, hold().nHeld.load()) << "the writes were not held between their steps";
    EXPECT_EQ(0, nMissed) << "saves that started after a write returned without it";
    dispatch(e, effMainsChanged, 0, 0);
    dispatch(e, effClose);
    if (reader != nullptr)
        dispatch(reader, effClose);
}

} // namespace writestep

#define WRITE_STEP_TEST(Suite, instrumentFn)                                                                       \
    TEST(Suite, ReturnedWriteIsInTheNextSave) { writestep::expectWriteInTheNextSave(instrumentFn()); }
