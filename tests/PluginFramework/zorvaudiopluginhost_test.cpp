/*
 * Checks the plug-in host bridge's base class through a base pointer. Without overrides, every
 * notification, MIDI and lock call leaves the changed flag at 0, and the edit timbre reads -1. A
 * derived plug-in's overrides are what the same pointer reaches.
 */
#include "PluginFramework/zorvaudiopluginhost.h"

#include <gtest/gtest.h>

TEST(HostBridge, BridgeWithoutOverridesIgnoresEveryCall)
{
    CZorvAudioPluginHost bridge;
    EXPECT_EQ(bridge.m_ptrPatchManager, nullptr);
    EXPECT_EQ(bridge.m_ptrSampleManager, nullptr);
    EXPECT_EQ(bridge.m_bParametersChanged, 0);
    CZorvAudioPluginHost* ptrHost = &bridge;
    ptrHost->programChanged(3);
    ptrHost->patchChanged(5);
    ptrHost->parameterChanged();
    ptrHost->processParameterChanges();
    // Sends each integer code from kNoteOnMessage through kMixerChangeMessage, with the same
    // channel, note, velocity and time each time.
    for (int nCode = kNoteOnMessage; nCode <= kMixerChangeMessage; ++nCode)
        ptrHost->midiMessageReceived(0, nCode, 60, 100, 0.5);
    ptrHost->getLock();
    ptrHost->releaseLock();
    EXPECT_EQ(ptrHost->getCurrentEditTimbre(), -1);
    EXPECT_EQ(bridge.m_bParametersChanged, 0);
}

TEST(HostBridge, OverridesReachThePlugIn)
{
    struct PlugIn : CZorvAudioPluginHost
    {
        void parameterChanged() override { m_bParametersChanged = 1; }
        int getCurrentEditTimbre() override { return 4; }
    } plugIn;
    CZorvAudioPluginHost* ptrHost = &plugIn;
    ptrHost->parameterChanged();
    EXPECT_EQ(plugIn.m_bParametersChanged, 1);
    EXPECT_EQ(ptrHost->getCurrentEditTimbre(), 4);
}
