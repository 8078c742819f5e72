// The sampler's editor window: the multi, edit-timbre and patch selectors,
// the bank and patch file buttons with their modified-menus, 16 MIDI lamps,
// the interactive display (or the 16-timbre mixer in its place) with its
// F1 to F4, OK and Alpha Dial controls, the patch section of the edit timbre
// and the master volume.
//
// The editor object lives as long as the plug-in; the window (frame and
// controls) exists between open and close. The edit timbre, the display page
// and the busy flag outlive the window.
//
// The editor hears the plug-in as the seam's client, attached for the
// plug-in's whole life (the window may be shut): parameterChanged,
// stateChanged (a chunk, program or file import replaced the state) and
// midiMessage (the lamps); the engine's patch reports reach updatePatch(int).
//
// Threads. Those four come from any thread, the audio thread included: they
// only record what changed (atomics) and request a redraw.
// The user-interface thread applies the records to the controls at idle and
// draws them. Everything else runs on the user-interface thread and reaches
// the engine only through the plug-in: parameters, notes, file and engine
// actions through the editor seam, and what it shows beyond parameters
// (patch status, samples, key maps) through the plug-in's reads, copies
// made under the engine lock.
#pragma once

#include "PluginFramework/Shell/zorveditorseam.h"
#include "gui/aeffguieditor.h"

#include <atomic>

class CZorvParameterDisplay;
class COptionMenu;

namespace qj717 {

class CZorvQJ717;
class CZorvInteractiveDisplay;

class CZorvQJ717editor : public AEffGUIEditor, public CControlListener, public CZorvEditorClient
{
public:
    // Width and height of the window (the background picture's size).
    static constexpr int kWidth = 720;
    static constexpr int kHeight = 405;
    static constexpr int kNumTags = 137;
    static constexpr int kNumPictures = 26;
    static constexpr int kFirstPicture = 101;

    // Control tags.
    enum
    {
        kTagMultiNumber = 0,
        kTagMultiName = 1,
        kTagEditTimbre = 2,
        kTagDisplay = 3,
        kTagF1 = 4,
        kTagF2 = 5,
        kTagF3 = 6,
        kTagF4 = 7,
        kTagOK = 8,
        kTagAlphaDial = 9,
        kTagLoadBank = 10,
        kTagSaveBank = 11,
        kTagLoadPatch = 12,
        kTagSavePatch = 13,
        kTagMultiMenuButton = 14,
        kTagPatchMenuButton = 15,
        kTagMultiMenu = 16,
        kTagPatchMenu = 17,
        kTagSplash = 18,
        kTagMixerChannel = 19,
        kTagMixerVolume = 35,
        kTagMixerPan = 51,
        kTagMixerOutput = 67,
        kTagPatchNumber = 83,
        kTagPatchName = 84,
        kTagKeyMap = 91,
        kTagMaxVoices = 92,
        kTagMasterVolume = 120,
        kTagFirstLamp = 121
    };

    // Create it after the plug-in's engine.
    explicit CZorvQJ717editor(AudioEffect* ptrEffect);
    ~CZorvQJ717editor() override;
    CZorvQJ717editor(const CZorvQJ717editor&) = delete;
    CZorvQJ717editor& operator=(const CZorvQJ717editor&) = delete;

    // False, with nothing left open, when a picture is missing.
    bool open(void* ptr) override;
    void close() override;
    bool isOpen() override { return m_bWindowOpen.load(); }
    // Applies what other threads recorded, then draws what is dirty.
    void idle() override;

    // Control reports.
    void valueChanged(CDrawContext* context, CControl* control) override;
    void updateLinkedParameters();
    void showContextMenu(CDrawContext* context, CPoint& point, int nWhich);
    void hideContextMenu(CDrawContext* context, CPoint& point);
    void showMixer();
    void hideMixer();
    void loadBank();
    void saveBank();
    void loadPatch();
    void savePatch();
    void loadSample();
    int getCurrentEditTimbre() const { return m_nCurrentEditTimbre.load(); }

    // Refresh from the host and the engine (any thread: recorded, applied at
    // idle): the seam's client calls, then the engine's patch report.
    void parameterChanged(int nIndex, float fValue) override;
    void stateChanged() override;
    // 128 lights the channel's lamp, 129 puts it out, 130 puts all out.
    void midiMessage(int nChannel, int nCode, int nData1, int nData2, double dValue) override;
    void updatePatch(int nPatch);
    // User-interface thread: draw through the context at once.
    void updateMulti(CDrawContext* context, int nProgram);
    void updatePatch(CDrawContext* context, int nPatch);
    void cleanUpObscuredControl(CDrawContext* context, int nTag) override;
    void updateSample(int nSample);
    void setAlphaDialPosition(float fValue);

    // Edit brackets reach the host as the parameter the control edits.
    long tagToParameter(long nTag) override;
    void beginEdit(long nTag) override;
    void endEdit(long nTag) override;

    // The on-screen keyboard: notes on the edit timbre's channel.
    void keyboardNoteOn(int nNote, int nVelocity);
    void keyboardNoteOff(int nNote);

    // The plug-in: its reads (what the engine published; samples and key
    // maps copied under the save exclusion) for what the editor shows
    // beyond parameters.
    CZorvQJ717* getPlugin() const { return m_ptrPlugin; }
    // Where the editor and its display reach the plug-in: parameters, notes,
    // file and engine actions.
    CZorvEditorSeam& seam() const;
    // A change of stored patches made by the user (saves and recalls, names,
    // the edit timbre's switch): one engine call of the plug-in (a gesture
    // makes one), which first applies the parameter writes made before it;
    // the menu buttons then follow the engine's modified marks. Its result.
    int engineAction(const CZorvEngineAction& action);
    // A file action of the plug-in with its dialog, one at a time: what it
    // returns (a sample load: the slot filled), or -1 while another runs.
    int runFileAction(int nAction);
    // A parameter's normalised value and its cooked integer, from what the
    // plug-in published (no wait for a block).
    float parameterValue(int nIndex);
    int parameterCooked(int nIndex);
    int cookedValue(int nIndex, float fValue) const;
    // A synth patch of the timbre (0..15).
    int currentSynthPatch(int nTimbre);

    // Read-back for tests and headless hosts.
    CControl* getControl(int nTag) const { return (nTag >= 0 && nTag < kNumTags) ? m_ptrControl[nTag] : nullptr; }
    CZorvInteractiveDisplay* getDisplay() const { return m_ptrDisplay; }
    CZorvParameterDisplay* getToolTip() const { return m_ptrToolTip; }
    COptionMenu* getOptionMenu() const { return m_ptrOptionMenu; }
    CBitmap* getPicture(int nId) const;
    int getLinkedParameter(int nTag) const;
    int getObscuredControl(int nTag) const;
    int getMultiRedraws() const { return m_nMultiRedraws.load(); }
    int getPatchRedraws() const { return m_nPatchRedraws.load(); }
    int getLastPatchShown() const { return m_nLastPatchShown.load(); }
    float getMIDILamp(int nChannel) const;
    long getLastParameterIndex() const { return m_nLastParameterIndex.load(); }
    float getLastParameterValue() const { return m_fLastParameterValue.load(); }

    // The timbre, 0 to 15, that the editor shows and edits.
    std::atomic<int> m_nCurrentEditTimbre;
    // Set while an import, export or sample load runs: one dialog at a time.
    int m_bFileOperation;
    // 0 MAIN, 1 LIST, 2 EDIT, 3 MAP, 4 mixer; -1: the next open takes the display's page.
    int m_nDisplayPage;

private:
    void loadPictures();
    bool picturesComplete() const;
    // A number spinner and the name box beside it (the multi's, the patch's).
    void createNumberAndName(int nNumberTag, const CRect& number, int nNameTag, const CRect& name);
    void createHeader();
    void createLamps();
    void createMixer();
    void createPatchSection();
    void addControl(CControl* ptrControl, bool bOnFrame);
    void styleText(CControl* ptrControl, int nTag);
    void fileAction(int nTag);
    void changeEditTimbre(CDrawContext* context, CControl* ptrControl);
    void multiMenu(int nIndex, int m);
    void patchMenu(CDrawContext* context, int nIndex, int p);
    void takeMenuDown(CDrawContext* context, CPoint& point);
    void showModified(CDrawContext* context);
    void drawAtOnce(CDrawContext* context, CControl* ptrControl);
    void setMixerControls();
    void setMultiControls();
    void setPatchControls();
    void applyParameter(long nIndex, float fValue);
    void applyPending();
    void updateMultiNow();
    void updatePatchNow();
    void writeParameter(int nIndex, float fValue);
    // Whether the edit timbre's patch and the multi show as modified.
    void modifiedState(bool& bPatch, bool& bMulti);
    void refreshModified();
    void deleteWindow();

    CZorvQJ717* m_ptrPlugin;
    CZorvParameterDisplay* m_ptrToolTip;
    COptionMenu* m_ptrOptionMenu;
    CZorvInteractiveDisplay* m_ptrDisplay;
    CControl* m_ptrControl[kNumTags];
    CBitmap* m_ptrPictures[kNumPictures];
    int m_ptrLinkedParameter[kNumTags];
    int m_nObscuredControl[kNumTags];

    // Records from other threads, applied at idle.
    std::atomic<float> m_fPendingValue[705];
    std::atomic<bool> m_bPendingParameter[705];
    std::atomic<bool> m_bAnyPendingParameter{false};
    std::atomic<bool> m_bPendingMulti{false};
    std::atomic<bool> m_bPendingPatch{false};
    std::atomic<float> m_fLamps[16];
    std::atomic<bool> m_bLampsChanged{false};
    std::atomic<bool> m_bWindowOpen{false};
    // A user's edit that the engine has not applied yet marks its patch or
    // multi modified for the menu buttons (user-interface thread).
    bool m_bPatchEdited = false;
    bool m_bMultiEdited = false;

    std::atomic<int> m_nMultiRedraws{0};
    std::atomic<int> m_nPatchRedraws{0};
    std::atomic<int> m_nLastPatchShown{-1};
    std::atomic<long> m_nLastParameterIndex{-1};
    std::atomic<float> m_fLastParameterValue{0.0f};
};

} // namespace qj717
