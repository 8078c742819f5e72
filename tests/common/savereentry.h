// A host that saves again from inside a save: its audioMasterUpdateDisplay
// handler asks for a chunk (the bank's or the preset's) while effGetChunk is
// still under way, as hosts that refresh their preset view on that callback
// do. The bytes the outer call hands back must stay readable and be those a
// plain save hands back; an instrument that keeps no chunks answers none.
#pragma once

#include "tests/common/hoststate.h"

#include <gtest/gtest.h>

#include <vector>

namespace savereentry {

using hoststate::dispatch;

// What the host's handler does: the chunk kind it asks for when the
// instrument tells it to update its display, once per outer save.
struct Reentry
{
    bool bArmed = false;
    bool bInnerPreset = false;
    int nInnerSaves = 0;
};

inline Reentry& reentry()
{
    static Reentry s_Reentry;
    return s_Reentry;
}

inline VstIntPtr reenteringHost(AEffect* e, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    Reentry& r = reentry();
    if (opcode == audioMasterUpdateDisplay && r.bArmed && e != nullptr)
    {
        // Once: the inner save tells the host too.
        r.bArmed = false;
        void* data = nullptr;
        dispatch(e, effGetChunk, r.bInnerPreset ? 1 : 0, 0, &data);
        r.nInnerSaves++;
    }
    return opcode == audioMasterVersion ? 2400 : 0;
}

// A chunk's bytes, copied as soon as effGetChunk returned; with bReenter, the
// host's handler saves again (the inner kind) from inside the call.
inline std::vector<unsigned char> saveCopy(AEffect* e, bool bPreset, bool bReenter, bool bInnerPreset,
                                           VstIntPtr& nAnswer)
{
    reentry().bArmed = bReenter;
    reentry().bInnerPreset = bInnerPreset;
    void* data = nullptr;
    nAnswer = dispatch(e, effGetChunk, bPreset ? 1 : 0, 0, &data);
    reentry().bArmed = false;
    if (nAnswer <= 0 || data == nullptr)
        return {};
    const unsigned char* ptrBytes = static_cast<const unsigned char*>(data);
    return std::vector<unsigned char>(ptrBytes, ptrBytes + nAnswer);
}

inline void expectSafeSaveFromUpdateDisplay(const hoststate::Instrument& instrument)
{
    CMacScriptedServices services;
    CMacServicesScope scope(services);
    struct Case
    {
        const char* strName;
        bool bOuterPreset, bInnerPreset;
    };
    const Case cases[] = {
        {"bank saved inside a bank save", false, false},
        {"preset saved inside a preset save", true, true},
        {"preset saved inside a bank save", false, true},
        {"bank saved inside a preset save", true, false},
    };
    // Host states a save meets: never resumed, and resumed after blocks (the
    // saved copy the engine publishes).
    for (const bool bRendered : {false, true})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.strName) + (bRendered ? ", after blocks" : ", never resumed"));
            reentry() = Reentry{};
            AEffect* e = instrument.create(reenteringHost);
            ASSERT_NE(nullptr, e);
            dispatch(e, effSetSampleRate, 0, 0, nullptr, (float)hoststate::kRate);
            if (bRendered)
            {
                dispatch(e, effMainsChanged, 0, 1);
                hoststate::AudioThread audio(e);
                audio.start(128, 1, 4.0, 8);
                audio.join();
            }
            // A write since, so that the save has something of its own to apply.
            e->setParameter(e, instrument.nParameter, instrument.fA);
            VstIntPtr nOuter = 0, nPlain = 0;
            const std::vector<unsigned char> outer = saveCopy(e, c.bOuterPreset, true, c.bInnerPreset, nOuter);
            const std::vector<unsigned char> plain = saveCopy(e, c.bOuterPreset, false, false, nPlain);
            if (instrument.bChunks)
            {
                EXPECT_GT(nOuter, 0);
                EXPECT_EQ(nPlain, nOuter) << "the outer save's length";
                EXPECT_TRUE(outer == plain) << "the outer save handed back other bytes than a plain save";
            }
            else
            {
                // No chunks: the host keeps the values itself, and a save is none.
                EXPECT_EQ(0, e->flags & effFlagsProgramChunks);
                EXPECT_EQ(0, nOuter);
                EXPECT_EQ(0, nPlain);
                EXPECT_FLOAT_EQ(instrument.fA, e->getParameter(e, instrument.nParameter));
            }
            dispatch(e, effMainsChanged, 0, 0);
            dispatch(e, effClose);
        }
}

} // namespace savereentry

#define SAVE_REENTRY_TEST(Suite, instrumentFn)                                                                     \
    TEST(Suite, SaveFromUpdateDisplayLeavesTheOuterBytes)                                                          \
    {                                                                                                              \
        savereentry::expectSafeSaveFromUpdateDisplay(instrumentFn());                                              \
    }
