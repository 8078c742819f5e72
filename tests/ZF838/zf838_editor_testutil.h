// The drum machine's editor tests' fixture: a plug-in made through the entry
// with a host that records automation and edit brackets, a scripted dialog
// provider that can act while its dialog is open, coded pictures (a pixel's
// red byte is the frame shown) and the editor open headless.
#pragma once

#include "zf838_testutil.h"

#include "Controls/zorvanimknob.h"
#include "Controls/zorvnumberspinner.h"
#include "Controls/zorvparameterdisplay.h"
#include "Controls/zorvtextbox.h"
#include "ZF838/zf838selectors.h"
#include "gui/guitesting.h"
#include "tools/pictures/artwork.h"
#include "tools/pictures/picturetable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace zf838test {

using namespace zf838;
using Editor = CZorvZF838editor;
constexpr int kTagLed = Editor::kTagLed;
constexpr int kTagTrigger = Editor::kTagTrigger;
constexpr int kTagLoad = Editor::kTagLoad;
constexpr int kTagClear = Editor::kTagClear;
constexpr int kTagKitLoad = Editor::kTagKitLoad;
constexpr int kTagKitSave = Editor::kTagKitSave;
constexpr int kTagSplash = Editor::kTagSplash;

// What the host heard: automation and edit brackets, in order.
struct HostEvent
{
    int op;
    int index;
    float value;
};
// Every recorded host event, in the order they arrived. SetUp clears it, and tests read it through
// automations and countOps.
inline std::vector<HostEvent> g_hostEvents;
// Tests can set this to false to stop recording without clearing what was already heard.
inline std::atomic<bool> g_recordHost{true};

// Replies 2400 to the version query whether or not recording is on, and 0 to every other opcode.
inline VstIntPtr recordingHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float opt)
{
    if (opcode == audioMasterVersion)
        return 2400;
    // Only the automate, begin-edit and end-edit opcodes are kept. For automation, opt carries the
    // parameter value.
    if (g_recordHost.load() &&
        (opcode == audioMasterAutomate || opcode == audioMasterBeginEdit || opcode == audioMasterEndEdit))
        g_hostEvents.push_back({opcode, index, opt});
    return 0;
}

// A scripted provider that can act while its dialog is "open".
class ReentrantServices : public CMacScriptedServices
{
public:
    // Runs the queued action once, as if it happened while the dialog was open, then answers as
    // the scripted provider would. The action is cleared before it runs, so a chooseFile call made
    // from inside it does not run it again.
    MacOpenReply chooseFile(const MacOpenDialogOptions& options) override
    {
        if (during)
        {
            auto f = during;
            during = nullptr;
            f();
        }
        return CMacScriptedServices::chooseFile(options);
    }
    std::function<void()> during;
};

// Names a view by the first class in this list that it casts to. A view that matches several
// classes gets the earlier name, so the order of the checks matters.
inline std::string controlClass(CView* v)
{
    if (dynamic_cast<CZorvAnimKnob*>(v))
        return "knob";
    if (dynamic_cast<CZorvNumberSpinner*>(v))
        return "spinner";
    if (dynamic_cast<CZorvChokeGroupButton*>(v))
        return "choke";
    if (dynamic_cast<zf838::CZorvOutputButton*>(v))
        return "output";
    if (dynamic_cast<CHorizontalSwitch*>(v))
        return "hswitch";
    if (dynamic_cast<CVerticalSwitch*>(v))
        return "vswitch";
    if (dynamic_cast<CKickButton*>(v))
        return "kick";
    if (dynamic_cast<CMovieButton*>(v))
        return "movie";
    if (dynamic_cast<CSplashScreen*>(v))
        return "splash";
    if (dynamic_cast<CZorvTextBox*>(v))
        return "text";
    if (dynamic_cast<CMovieBitmap*>(v))
        return "led";
    return "?";
}

// Returns a 16-bit mask with bit p set when pad p's parameter of this kind reads exactly 1 once
// truncated to int. For example, pad 2 at 1.0 sets 0x4, while 0.9 truncates to 0 and sets nothing.
inline uint32_t flagsOf(zf838::CZorvZF838& plugin, int kind)
{
    uint32_t m = 0;
    for (int p = 0; p < 16; ++p)
        if ((int)plugin.getParameter(kParamsPerPad * p + kind) == 1)
            m |= 1u << p;
    return m;
}

class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        zorvpictures::installCodedPictures("zf838");
        g_hostEvents.clear();
        // The plug-in is built through the entry with the recording host, so its automation and
        // edit brackets land in g_hostEvents.
        AEffect* e = createEffectInstance(recordingHost);
        ASSERT_NE(e, nullptr);
        // The object pointer is cast back through AudioEffect, the type it was stored as, before
        // the cast down to the plug-in.
        plugin = static_cast<zf838::CZorvZF838*>(static_cast<AudioEffect*>(e->object));
        ASSERT_TRUE(editor().open(nullptr));
        editor().idle();
        // Cleared again so that anything the host heard while the editor opened and first idled is
        // not counted by tests.
        g_hostEvents.clear();
    }
    void TearDown() override
    {
        delete plugin;
        zorvpictures::uninstallPictures();
    }

    Editor& editor() { return *plugin->getPtrEditor(); }
    CFrame* frame() { return editor().getFrame(); }
    CControl* control(int tag) { return editor().getControl(tag); }
    CPoint centre(int tag)
    {
        const CRect& r = control(tag)->getSize();
        return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    void click(int tag) { zorvgui::click(frame(), centre(tag)); }
    // Clicks dx pixels right of the control's left edge and 5 pixels below its top.
    void clickAt(int tag, int dx)
    {
        const CRect& r = control(tag)->getSize();
        zorvgui::click(frame(), CPoint(r.left + dx, r.top + 5));
    }
    std::vector<HostEvent> automations(int op = audioMasterAutomate) const
    {
        std::vector<HostEvent> r;
        for (const HostEvent& e : g_hostEvents)
            if (e.op == op)
                r.push_back(e);
        return r;
    }
    int countOps(int op) const { return (int)automations(op).size(); }

    void loadPad(int pad, const std::string& name, size_t frames = 100)
    {
        // Queues the path of a new WAV of constant value 12000, so the provider returns it when
        // loadPad opens its file dialog.
        services.pushPath(dir.file(name, makeWav(constantSamples(frames, 12000))));
        editor().loadPad(pad);
    }
    void midi(std::vector<VstMidiEvent> events)
    {
        // Room for the VstEvents header plus one pointer per event. The pointers refer into the
        // events vector, which stays alive until processEvents returns.
        std::vector<char> buf(sizeof(VstEvents) + events.size() * sizeof(VstEvent*));
        VstEvents* ev = reinterpret_cast<VstEvents*>(buf.data());
        ev->numEvents = (VstInt32)events.size();
        for (size_t i = 0; i < events.size(); ++i)
            vstEventList(*ev)[i] = reinterpret_cast<VstEvent*>(&events[i]);
        plugin->processEvents(ev);
    }
    // The host's idle call: it tells the editor what blocks changed, then
    // idles the editor.
    void hostIdle() { plugin->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f); }
    std::vector<std::vector<float>> render(int frames)
    {
        // Six zeroed output buffers and no inputs. Tests read outputs 0 and 1 as the main pair.
        std::vector<std::vector<float>> out(6, std::vector<float>(frames, 0.0f));
        float* ptrs[6];
        for (int k = 0; k < 6; ++k)
            ptrs[k] = out[k].data();
        plugin->processReplacing(nullptr, ptrs, frames);
        return out;
    }
    // The pads that sound when each is struck alone.
    uint32_t soundingPads()
    {
        uint32_t m = 0;
        for (int p = 0; p < 16; ++p)
        {
            // Pad p is struck with note 36 + p at full velocity, so pad 3 is note 39. The pad
            // counts as sounding if either of the first two outputs carries any signal.
            midi({midiEvent(0x90, 36 + p, 127)});
            auto out = render(256);
            if (!allZero(out[0]) || !allZero(out[1]))
                m |= 1u << p;
            render(1024); // the 100-frame sample ends
        }
        return m;
    }
    int voicesOnPad(int pad)
    {
        int n = 0;
        for (int v = 0; v < kNumVoices; ++v)
            if (plugin->getPtrSynth()->getVoicePad(v) == pad)
                ++n;
        return n;
    }

    ReentrantServices services;
    // Members are built in declaration order, so the scope is made after services and torn down
    // before it.
    CMacServicesScope scope{services};
    TempDir dir;
    zf838::CZorvZF838* plugin = nullptr;
};

} // namespace zf838test
