// A QJ717 plug-in with its editor open headless, a recording host, scripted
// dialogs, and helpers that press the editor's keys and load samples the way
// a user does.
#pragma once

#include "PluginFramework/PatchManager/zorvpatchmanager.h"
#include "PluginFramework/PatchMemory/zorvparameter.h"
#include "PluginFramework/SampleManager/zorvkeymap.h"
#include "PluginFramework/SampleManager/zorvkeyzone.h"
#include "PluginFramework/SampleManager/zorvsamplemanager.h"
#include "QJ717/qj717plugin.h"
#include "QJ717/qj717editor.h"
#include "QJ717/qj717synth.h"
#include "QJ717/qj717display.h"
#include "gui/guitesting.h"
#include "macos/macservices.h"
#include "tests/QJ717/qj717_testutil.h"
#include "tests/common/scratchfolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qjed
{
using namespace qj717;

struct HostEvent
{
    int nOpcode;
    int nIndex;
    float fValue;
};

// What the host heard: automation and edit brackets, in order.
inline std::vector<HostEvent>& hostLog()
{
    static std::vector<HostEvent> log;
    return log;
}

inline VstIntPtr host(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void* ptr, float opt)
{
    switch (opcode)
    {
    case audioMasterVersion:
        return 2400;
    case audioMasterGetProductString:
        std::strncpy(static_cast<char*>(ptr), "zorvtest", 63);
        return 1;
    case audioMasterAutomate:
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
        hostLog().push_back({opcode, index, opt});
        return 0;
    default:
        return 0;
    }
}

// Window coordinates of the editor's keys.
const CPoint kF1(360, 100), kF2(382, 93), kF3(382, 110), kF4(404, 100), kOK(422, 100);
// The display's top-left corner in the window.
const CPoint kDisplay(43, 20);

struct Rig
{
    CMacScriptedServices services;
    std::unique_ptr<CMacServicesScope> scope;
    ScratchFolder scratch;
    CZorvQJ717* plugin = nullptr;
    CZorvQJ717editor* ed = nullptr;
    std::vector<float> buffers[6];
    float* outs[6];

    explicit Rig(bool bOpen = true)
    {
        hostLog().clear();
        scope = std::make_unique<CMacServicesScope>(services);
        plugin = new CZorvQJ717(host, 1, kQJ717NumParams);
        ed = plugin->getPtrEditor();
        for (int o = 0; o < 6; o++)
        {
            buffers[o].assign(256, 0.0f);
            outs[o] = buffers[o].data();
        }
        if (bOpen)
            open();
    }
    ~Rig()
    {
        if (ed->isOpen())
            ed->close();
        delete plugin;
    }
    void open()
    {
        ASSERT_TRUE(ed->open(nullptr));
        ed->idle();
    }
    CFrame* frame() const { return ed->getFrame(); }
    CZorvInteractiveDisplay* display() const { return ed->getDisplay(); }
    CZorvQJ717Synth* synth() const { return plugin->getPtrSynth(); }
    CZorvAudioPluginSampleManager* sm() const { return synth()->getSampleManager(); }
    CZorvAudioPluginPatchManager* pm() const { return synth()->getPatchManager(); }
    CControl* control(int nTag) const { return ed->getControl(nTag); }
    void click(const CPoint& p, long nButtons = kLButton) { zorvgui::click(frame(), p, nButtons); }
    // A point of the display given in the display's own coordinates.
    static CPoint at(int x, int y) { return CPoint(kDisplay.h + x, kDisplay.v + y); }
    void renderBlock(int n = 256) { plugin->processReplacing(nullptr, outs, n); }
    float param(int i) const { return plugin->getParameter(i); }
    int cooked(int i) const { return pm()->getPtrCurrentVSTparameters()[i]->getIntParameter(); }

    // Writes a WAV and loads it through the LIST page's F1 and the dialog.
    std::string writeWav(const std::string& name, const std::vector<int16_t>& samples, int nChannels = 1,
                         int nRate = 44100)
    {
        return scratch.write(name, qj717test::makeWav(samples, nChannels, nRate));
    }
    // Loads straight into the sample manager (no dialog), as a test fixture.
    int loadDirect(const std::vector<int16_t>& samples, const char* strName, int nChannels = 1)
    {
        std::lock_guard<CZorvEngineLock> lock(synth()->getEngineMutex());
        std::vector<unsigned char> w = qj717test::makeWav(samples, nChannels, 44100);
        int id = -1;
        EXPECT_EQ(0, sm()->load(id, w.data(), w.size(), strName, kAudioFileFormatWAV));
        return id;
    }
    // The page the display shows, reached from MAIN with the keys.
    void toPage(int nPage)
    {
        while (display()->m_nSubMode != -1 || display()->getCurrentPage() != CZorvInteractiveDisplay::kPageMain)
            click(kOK);
        if (nPage == CZorvInteractiveDisplay::kPageList)
            click(kF1);
        else if (nPage == CZorvInteractiveDisplay::kPageEdit)
            click(kF2);
        else if (nPage == CZorvInteractiveDisplay::kPageMap)
            click(kF3);
    }
    void redrawDisplay()
    {
        display()->setDirty(true);
        ed->postUpdate();
        ed->idle();
    }
    // Texts the last draw put on screen (the display draws into an offscreen).
    std::vector<CDrawOp> texts(const CDrawLog& log) const { return log.of(CDrawOp::kText); }
};

inline bool hasText(const CDrawLog& log, const std::string& s)
{
    for (const auto& op : log.ops)
        if (op.kind == CDrawOp::kText && op.text == s)
            return true;
    return false;
}

inline const CDrawOp* findText(const CDrawLog& log, const std::string& s)
{
    for (const auto& op : log.ops)
        if (op.kind == CDrawOp::kText && op.text == s)
            return &op;
    return nullptr;
}

inline bool same(const CColor& c, int r, int g, int b)
{
    return c.red == r && c.green == g && c.blue == b;
}

// The PNGs tests write for people to look at, in the build folder.
inline std::string pngPath(const std::string& name)
{
    return std::string(ZORV_BINARY_DIR) + "/qj717-editor-" + name + ".png";
}

} // namespace qjed
