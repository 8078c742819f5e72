// The drum machine's editor: one fixed panel of 174 controls over picture
// 102 (a global strip, an edit section that shows the current pad, two rows
// of eight pad strips and the splash), the 16 pad-name buffers the engine's
// sample loader and kit reader write, the pad selection (parameter 417), pad
// previews, sample loads and clears and kit import and export. The Mute and
// Solo interlock is the engine's: the buttons show what it made of a click.
//
// The editor reaches the plug-in only through the editor seam: values,
// edits with their brackets, quiet derived changes, pad previews and the
// file actions (sample loads and clears included). It hears back as the
// seam's client, attached for the plug-in's whole life: the trigger lamps
// follow MIDI with the window closed too.
// The engine's kit reader and the pad file actions write the pad names
// (setFilename) and ask for the update calls.
//
// Threads. The host's writes, MIDI controllers (audio thread), MIDI notes
// (audio thread) and the kit reader (whatever thread the host loads a chunk
// on) reach parameterChanged, midiMessage, stateChanged, setFilename and the
// update calls: those only record what changed (atomic marks) and request a
// redraw.
// The user-interface thread applies the marks to the controls in idle (and
// right after its own edits) and draws. No control is touched off that
// thread, so a close never races a late notification.
#pragma once

#include "PluginFramework/Shell/zorveditorseam.h"
#include "gui/aeffguieditor.h"
#include "gui/vstgui.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class CZorvAnimKnob;
class CZorvNumberSpinner;
class CZorvParameterDisplay;
class CZorvTextBox;

namespace zf838 {

class CZorvChokeGroupButton;
class CZorvOutputButton;

class CZorvZF838editor : public AEffGUIEditor, public CControlListener, public CZorvEditorClient
{
public:
    enum
    {
        kNameBufferSize = 256, // one pad name buffer: at most 255 characters and a zero
        kNumPadsShown = 16,
        kNumTags = 504,
        kNumEditKinds = 22, // k 0..21 show in the edit section
        kNumEditKnobs = 17,
        kNumPictures = 18,
        kFirstPicture = 101,
        kWidth = 750, // picture 102
        kHeight = 550,
        kPadsPerRow = 8,
        kSecondRowDrop = 136,

        // Tag space (p = pad 0..15).
        kTagLevel = 22,  // + 26p
        kTagPan = 23,    // + 26p
        kTagMute = 24,   // + 26p
        kTagSolo = 25,   // + 26p
        kTagMaxVoices = 416,
        kTagSelector = 417,
        kTagMasterVol = 418,
        kTagGlobal = 419,
        kTagKitLoad = 421,
        kTagKitSave = 422,
        kTagSplash = 423,
        kTagLed = 424,     // + p
        kTagTrigger = 440, // + p
        kTagLoad = 472,    // + p
        kTagClear = 488,   // + p
        kPreviewVelocity = 64
    };

    explicit CZorvZF838editor(AudioEffect* ptrEffect);
    ~CZorvZF838editor() override;
    CZorvZF838editor(const CZorvZF838editor&) = delete;
    CZorvZF838editor& operator=(const CZorvZF838editor&) = delete;

    // Creates the editor for a plug-in object; null when it cannot be made
    // (no memory). In a file of its own (zf838editorcreate.cpp), so that a
    // test binary can link a creation that fails in its place.
    static CZorvZF838editor* create(AudioEffect* ptrEffect);

    // Window. open refuses (false, no window) when a picture is missing.
    bool open(void* ptrParentWindow) override;
    void close() override;
    bool isOpen() override { return m_bOpen.load(std::memory_order_acquire); }
    void idle() override;

    // Notifications (any thread; only recorded, applied at idle): the seam's
    // client calls, then the kit reader's.
    void parameterChanged(int nIndex, float fValue) override;
    void stateChanged() override;
    void midiMessage(int nChannel, int nCode, int nData1, int nData2, double fValue) override;
    virtual void updateTimbre(int nPad);
    virtual void updatePads();
    virtual void updateGlobals();

    // Control reports (user-interface thread).
    void valueChanged(CDrawContext* context, CControl* control) override;
    long tagToParameter(long nTag) override;
    // Edit brackets reach the host through the plug-in, as the shown pad's
    // parameter.
    void beginEdit(long nTag) override;
    void endEdit(long nTag) override;
    void cleanUpObscuredControl(CDrawContext* context, int nTag) override;

    // The pad the edit section shows.
    int getCurrentEditTimbre() const { return m_nCurrentEditTimbre.load(); }
    void setCurrentEditTimbre(int nPad);
    static int scalePad(float fValue) { return (int)((double)fValue * 15.0); }

    // Pad names: 16 buffers of 256 bytes that the sample loader and the kit
    // reader write; a fresh editor holds " " for every pad.
    char** getFilenames() { return m_ptrFilenames; }
    const char* getFilename(int nPad) const;
    // The name as one whole copy (256 bytes, zero-terminated), for readers on
    // other threads such as the kit writer of a host's save.
    void copyFilename(int nPad, char* strOut) const;
    // A plain bounded copy (at most 255 characters, zero-terminated), never
    // formatted, so texts with '%' stay as they are.
    void setFilename(int nPad, const char* strText);

    // The trigger lamps that MIDI notes hold (1 lit).
    int getTrigger(int nPad) const;

    // The pad file actions (through the plug-in): load a pad's sample (file
    // dialog) or clear it, the result in its name buffer. And the pad
    // previews at velocity 64, through the plug-in.
    void loadPad(int nPad);
    void clearPad(int nPad);
    void pressPad(int nPad);
    void releasePad(int nPad);
    bool isFileOperation() const { return m_bFileOperation != 0; }

    // What the window holds (tests, the host's scripted sessions).
    CControl* getControl(int nTag) const;
    CZorvTextBox* getNameBox(int nPad) const;
    CZorvTextBox* getEditNameBox() const { return m_ptrEditNameBox; }
    CZorvParameterDisplay* getReadOut() const { return m_ptrReadOut; }
    CBitmap* getPicture(int nId) const;
    int getObscuredControl(int nTag) const;

private:
    enum
    {
        kNumParameterWords = (420 + 31) / 32
    };

    bool loadPictures();
    void buildGlobalStrip();
    void buildPadStrip(int nPad);
    CZorvAnimKnob* makeKnob(const CRect& r, int nTag, int nPicture, int nFrames, int nHeight, float fDefault,
                            bool bTip);
    void addControl(CControl* ptrControl);

    // The plug-in as the editor reaches it.
    float plugGet(int nIndex) const;
    void plugSet(int nIndex, float fValue);
    void plugAutomate(int nIndex, float fValue);
    int fileAction(int nAction, int nPad);
    void selectPad(int nPad);

    // User-interface thread: what the records ask for.
    void applyPending();
    void applyParameter(int nIndex);
    void applyTimbre(int nPad);
    void applyPads();
    void applyGlobals();
    void applyName(int nPad);
    void applyTriggers(uint32_t nMask);
    void clearPending();

    // The plug-in as editors reach it (null for an editor made without one).
    CZorvEditorSeam* m_ptrSeam;

    // Window controls (null while closed).
    CVerticalSwitch* m_ptrPolyMode;
    CVerticalSwitch* m_ptrNoteOffMode;
    CVerticalSwitch* m_ptrVcfType;
    CHorizontalSwitch* m_ptrGlobal;
    CZorvAnimKnob* m_ptrSelector;
    CZorvTextBox* m_ptrEditNameBox;
    CZorvAnimKnob* m_ptrEditKnobs[kNumEditKnobs];
    CZorvAnimKnob* m_ptrMasterVol;
    CZorvChokeGroupButton* m_ptrChokeGroup;
    CZorvOutputButton* m_ptrOutput;
    CZorvNumberSpinner* m_ptrMaxVoices;
    CMovieBitmap* m_ptrLeds[kNumPadsShown];
    CZorvAnimKnob* m_ptrLevels[kNumPadsShown];
    CZorvAnimKnob* m_ptrPans[kNumPadsShown];
    CKickButton* m_ptrTriggers[kNumPadsShown];
    CKickButton* m_ptrLoads[kNumPadsShown];
    CKickButton* m_ptrClears[kNumPadsShown];
    CMovieButton* m_ptrMutes[kNumPadsShown];
    CMovieButton* m_ptrSolos[kNumPadsShown];
    CZorvTextBox* m_ptrNameBoxes[kNumPadsShown];
    char** m_ptrFilenames;
    CSplashScreen* m_ptrSplash;
    CZorvParameterDisplay* m_ptrReadOut;
    CKickButton* m_ptrKitLoad;
    CKickButton* m_ptrKitSave;
    CBitmap* m_ptrPictures[kNumPictures];
    int32_t m_nObscuredControl[kNumTags];
    std::atomic<int> m_nCurrentEditTimbre;
    int m_bFileOperation;

    // The edit-section control of each k, and every tagged control by tag.
    CControl* m_ptrEditByKind[kNumEditKinds];
    CControl* m_ptrByTag[kNumTags];

    std::atomic<bool> m_bOpen;
    // Records of what changed since the user-interface thread last looked.
    std::atomic<uint32_t> m_nPendingParameters[kNumParameterWords];
    std::atomic<int> m_nPendingTimbre; // pad to show, -1 none
    std::atomic<bool> m_bPendingPads;
    std::atomic<bool> m_bPendingGlobals;
    std::atomic<uint32_t> m_nPendingNames;
    std::atomic<uint32_t> m_nPendingTriggers;
    std::atomic<int> m_nMidiTriggers[kNumPadsShown];
    // The name buffers are written by the kit reader on the host's thread.
    mutable std::mutex m_NamesLock;
};

} // namespace zf838
