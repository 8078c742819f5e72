/*
 * Builds and runs the plug-in's editor window: a global strip, one strip per shown pad, and an
 * edit section that shows the selected pad's parameters. Controls reach the plug-in through the
 * seam (plugGet, plugSet, plugAutomate, fileAction, playNote), and each control is filed by tag in
 * m_ptrByTag. Notifications from any thread (parameterChanged, midiMessage, setFilename and the
 * update calls) only record what changed in atomic masks and flags, then request a redraw.
 * applyPending runs from idle and around each control report, and it moves those records onto the
 * controls on the user-interface thread. open must load every picture before anything is recorded;
 * close stops the recording and drops the controls, while pictures and pad names last until
 * destruction.
 */
#include "ZF838/zf838editor.h"

#include "ZF838/zf838plugin.h"

#include "Controls/zorvanimknob.h"
#include "Controls/zorvnumberspinner.h"
#include "Controls/zorvparameterdisplay.h"
#include "Controls/zorvtextbox.h"
#include "PluginFramework/zorvassert.h"
#include "PluginFramework/zorvmessages.h"
#include "ZF838/zf838parameters.h"
#include "ZF838/zf838selectors.h"
#include "vst/audioeffect.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace zf838 {

namespace {

// Colours shared by every name box; kNameBack also serves as the frame colour, so a box's frame
// matches its background.
constexpr CColor kNameBack = {0, 0, 0, 0};
constexpr CColor kNameText = {255, 0, 0, 0};

// Pad strips: left edges by column; the second row is 136 px lower.
struct PadColumns
{
    // The left x of each kind of control within one pad column. The top and bottom edges are fixed
    // per kind in buildPadStrip.
    int led, name, level, pan, trigger, load, clear, mute, solo;
};
// Indexed by p % kPadsPerRow, so both rows use the same columns.
constexpr PadColumns kColumns[8] = {
    {65, 70, 69, 100, 65, 66, 83, 100, 117},       {143, 148, 147, 178, 143, 144, 161, 178, 196},
    {222, 227, 226, 257, 222, 222, 240, 257, 274}, {300, 305, 304, 335, 300, 301, 318, 335, 352},
    {378, 383, 381, 412, 378, 378, 395, 413, 430}, {456, 461, 459, 490, 456, 457, 474, 491, 508},
    {535, 539, 538, 570, 535, 535, 552, 569, 587}, {613, 619, 617, 648, 612, 613, 630, 648, 665},
};

// The 17 edit knobs in member order: k, rectangle, default.
struct EditKnob
{
    // The parameter kind the knob edits. It is also the knob's tag, and tagToParameter offsets it
    // by the shown pad.
    int k;
    CRect rect;
    // Passed to setDefaultValue on the knob.
    float fDefault;
};
// Entry i becomes m_ptrEditKnobs[i] and m_ptrEditByKind[k]; applyTimbre relies on the same order
// to retarget each knob's tool tip.
const EditKnob kEditKnobs[CZorvZF838editor::kNumEditKnobs] = {
    {4, CRect(87, 197, 128, 238), 1.0f},    {5, CRect(135, 197, 176, 238), 0.5f},
    {6, CRect(183, 197, 224, 238), 0.5f},   {7, CRect(272, 141, 313, 182), 0.0f},
    {8, CRect(320, 141, 361, 182), 1.0f},   {10, CRect(272, 197, 313, 238), 0.5f},
    {9, CRect(320, 197, 361, 238), 0.0f},   {12, CRect(434, 141, 475, 182), 1.0f},
    {13, CRect(434, 197, 475, 238), 0.0f},  {14, CRect(483, 141, 524, 182), 0.0f},
    {15, CRect(531, 141, 572, 182), 1.0f},  {17, CRect(483, 197, 524, 238), 0.5f},
    {16, CRect(531, 197, 572, 238), 0.0f},  {18, CRect(598, 141, 639, 182), 0.0f},
    {19, CRect(646, 141, 687, 182), 1.0f},  {20, CRect(646, 197, 687, 238), 0.0f},
    {21, CRect(598, 197, 639, 238), 0.0f},
};

// The knobs to the right of each edit knob that its tool tip lies over.
constexpr int kEditObscured[][2] = {
    {4, 5}, {5, 6}, {6, 10}, {7, 8}, {8, 11}, {10, 9}, {12, 14},
    {13, 17}, {14, 15}, {15, 18}, {16, 21}, {17, 16}, {18, 19}, {21, 20},
};

// A pad parameter's index is pad × kParamsPerPad + kind; these two split it back apart.
int padOf(int nTag) { return nTag / kParamsPerPad; }
int kindOf(int nTag) { return nTag % kParamsPerPad; }

} // namespace

// If the effect is not a CZorvEditorSeam, m_ptrSeam is null: plugGet then reads 0 for every
// parameter, and every write, edit, file action and preview does nothing.
CZorvZF838editor::CZorvZF838editor(AudioEffect* ptrEffect)
    : AEffGUIEditor(ptrEffect), m_ptrSeam(dynamic_cast<CZorvEditorSeam*>(ptrEffect)), m_ptrPolyMode(nullptr), m_ptrNoteOffMode(nullptr), m_ptrVcfType(nullptr),
      m_ptrGlobal(nullptr), m_ptrSelector(nullptr), m_ptrEditNameBox(nullptr), m_ptrEditKnobs{},
      m_ptrMasterVol(nullptr), m_ptrChokeGroup(nullptr), m_ptrOutput(nullptr), m_ptrMaxVoices(nullptr),
      m_ptrLeds{}, m_ptrLevels{}, m_ptrPans{}, m_ptrTriggers{}, m_ptrLoads{}, m_ptrClears{}, m_ptrMutes{},
      m_ptrSolos{}, m_ptrNameBoxes{}, m_ptrFilenames(nullptr), m_ptrSplash(nullptr), m_ptrReadOut(nullptr),
      m_ptrKitLoad(nullptr), m_ptrKitSave(nullptr), m_ptrPictures{}, m_nObscuredControl{},
      m_nCurrentEditTimbre(0), m_bFileOperation(0), m_ptrEditByKind{}, m_ptrByTag{}, m_bOpen(false),
      m_nPendingParameters{}, m_nPendingTimbre(-1), m_bPendingPads(false), m_bPendingGlobals(false),
      m_nPendingNames(0), m_nPendingTriggers(0), m_nMidiTriggers{}
{
    // One name buffer per shown pad. It is owned here and freed only in the destructor, so names
    // set while the window is closed are still shown at the next open.
    m_ptrFilenames = new char*[kNumPadsShown];
    for (int i = 0; i < kNumPadsShown; ++i)
    {
        m_ptrFilenames[i] = new char[kNameBufferSize];
        std::memset(m_ptrFilenames[i], 0, kNameBufferSize);
        // An unnamed pad holds a single space followed by zeros, so every buffer is terminated
        // from the start.
        m_ptrFilenames[i][0] = ' ';
    }

    // The window is picture 102's size; the pictures themselves are decoded
    // when the window first opens, so an instance that is never shown does
    // not pay for them.
    rect.top = 0;
    // A provisional size for the host before open. open replaces it with the background picture's
    // real size.
    rect.left = 0;
    rect.bottom = kHeight;
    rect.right = kWidth;

    // The -1 default means the tool tip of that tag covers nothing; cleanUpObscuredControl returns
    // early for it.
    for (int t = 0; t < kNumTags; ++t)
        m_nObscuredControl[t] = -1;
    for (const auto& e : kEditObscured)
        m_nObscuredControl[e[0]] = e[1];
    for (int p = 0; p < kNumPadsShown; ++p)
    {
        // Each pad's Level tip covers its own Pan. Each Pan tip covers the next pad's Level, e.g.
        // pad 0's Pan maps to kTagLevel + kParamsPerPad.
        const int nLevel = kTagLevel + kParamsPerPad * p;
        const int nPan = kTagPan + kParamsPerPad * p;
        m_nObscuredControl[nLevel] = nPan;
        // The last pad of each row has nothing to its right.
        m_nObscuredControl[nPan] = (p % kPadsPerRow == kPadsPerRow - 1) ? -1 : kTagLevel + kParamsPerPad * (p + 1);
    }
}

CZorvZF838editor::~CZorvZF838editor()
{
    // close runs first so the frame and read-out are gone before the name buffers and pictures
    // they may draw from are freed.
    close();
    for (int i = 0; i < kNumPadsShown; ++i)
        delete[] m_ptrFilenames[i];
    delete[] m_ptrFilenames;
    m_ptrFilenames = nullptr;
    // Pictures outlive close and are released only here, so reopening the window does not decode
    // them again.
    for (CBitmap*& ptrPicture : m_ptrPictures)
    {
        if (ptrPicture != nullptr)
            ptrPicture->forget();
        ptrPicture = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Window

bool CZorvZF838editor::loadPictures()
{
    // Pictures already loaded by an earlier open are kept. Only missing or failed ones are built
    // again.
    bool bAll = true;
    for (int i = 0; i < kNumPictures; ++i)
    {
        if (m_ptrPictures[i] == nullptr)
            m_ptrPictures[i] = new CBitmap(kFirstPicture + i);
        if (!m_ptrPictures[i]->isLoaded())
        {
            // Try again at the next open rather than keep a placeholder.
            m_ptrPictures[i]->forget();
            // Leaving a null slot makes the next loadPictures call build this picture afresh.
            m_ptrPictures[i] = nullptr;
            bAll = false;
        }
    }
    return bAll;
}

CBitmap* CZorvZF838editor::getPicture(int nId) const
{
    // Maps a resource id to its slot, e.g. id kFirstPicture + 2 gives slot 2. Ids outside the
    // range give null.
    const int i = nId - kFirstPicture;
    return (i >= 0 && i < kNumPictures) ? m_ptrPictures[i] : nullptr;
}

void CZorvZF838editor::addControl(CControl* ptrControl)
{
    frame->addView(ptrControl);
}

CZorvAnimKnob* CZorvZF838editor::makeKnob(const CRect& r, int nTag, int nPicture, int nFrames, int nHeight,
                                          float fDefault, bool bTip)
{
    // m_ptrReadOut must already exist, which is why open creates it before building the strips.
    CZorvAnimKnob* ptrKnob = new CZorvAnimKnob(r, this, nTag, nFrames, nHeight, getPicture(nPicture), CPoint(0, 0),
                                               m_ptrReadOut, true, effect);
    ptrKnob->knobMode(true);
    if (bTip)
    {
        ptrKnob->tipMode(true);
        ptrKnob->setToolTipSource(nTag);
    }
    // The knob starts at the plug-in's current value. The later apply calls in open correct any
    // that belong to another pad.
    ptrKnob->setValue(plugGet(nTag));
    ptrKnob->setDefaultValue(fDefault);
    // Registering by tag lets getControl and cleanUpObscuredControl find the knob.
    m_ptrByTag[nTag] = ptrKnob;
    addControl(ptrKnob);
    return ptrKnob;
}

void CZorvZF838editor::buildGlobalStrip()
{
    const CPoint origin(0, 0);

    // The Selector has no tool tip, so it never needs an obscured-control clean-up.
    m_ptrSelector = makeKnob(CRect(385, 22, 455, 94), kTagSelector, 101, 16, 72, 0.0f, false);

    m_ptrEditNameBox = new CZorvTextBox(CRect(463, 55, 522, 69), nullptr, 0);
    m_ptrEditNameBox->setBackColor(kNameBack);
    m_ptrEditNameBox->setFontColor(kNameText);
    m_ptrEditNameBox->setFont(kNormalFontVerySmall);
    m_ptrEditNameBox->setHoriAlign(kLeftText);
    m_ptrEditNameBox->setFrameColor(kNameBack);
    m_ptrEditNameBox->setText("");
    m_ptrEditNameBox->setListener(this);
    addControl(m_ptrEditNameBox);

    CBitmap* ptrDigits[2] = {getPicture(117), getPicture(118)};
    // Its value is the plug-in's normalised kTagMaxVoices, read like every other control.
    m_ptrMaxVoices = new CZorvNumberSpinner(CRect(601, 57, 633, 87), this, kTagMaxVoices, 2, 1, 64, 30, 16, ptrDigits);
    m_ptrMaxVoices->setValue(plugGet(kTagMaxVoices));
    m_ptrMaxVoices->setDefaultValue(1.0f);
    m_ptrByTag[kTagMaxVoices] = m_ptrMaxVoices;
    addControl(m_ptrMaxVoices);

    m_ptrMasterVol = makeKnob(CRect(646, 51, 687, 92), kTagMasterVol, 105, 53, 41, 0.5f, true);

    // The Global switch is filed only by tag. applyParameter and applyGlobals reach it through
    // m_ptrGlobal.
    m_ptrGlobal = new CHorizontalSwitch(CRect(498, 77, 530, 96), this, kTagGlobal, 2, 19, 2, getPicture(114), origin);
    m_ptrGlobal->setValue(plugGet(kTagGlobal));
    m_ptrGlobal->setDefaultValue(0.0f);
    m_ptrByTag[kTagGlobal] = m_ptrGlobal;
    addControl(m_ptrGlobal);

    // Kit buttons have no parameter behind them. valueChanged acts on them only when their value
    // is 1.
    m_ptrKitLoad = new CKickButton(CRect(531, 56, 553, 70), this, kTagKitLoad, 14, getPicture(116), origin);
    m_ptrByTag[kTagKitLoad] = m_ptrKitLoad;
    addControl(m_ptrKitLoad);
    m_ptrKitSave = new CKickButton(CRect(553, 56, 575, 70), this, kTagKitSave, 14, getPicture(116), origin);
    m_ptrByTag[kTagKitSave] = m_ptrKitSave;
    addControl(m_ptrKitSave);

    // The edit section starts on pad 1's parameters (its tags are pad 1's
    // indices); open then shows the current pad.
    auto makeSwitch = [&](const CRect& r, int nKind) {
        // The tag is the bare kind, so valueChanged and tagToParameter add the shown pad's offset
        // to it.
        CVerticalSwitch* ptrSwitch = new CVerticalSwitch(r, this, nKind, 2, 30, 2, getPicture(113), origin);
        ptrSwitch->setValue(plugGet(nKind));
        ptrSwitch->setDefaultValue(0.0f);
        m_ptrByTag[nKind] = ptrSwitch;
        m_ptrEditByKind[nKind] = ptrSwitch;
        addControl(ptrSwitch);
        return ptrSwitch;
    };
    m_ptrPolyMode = makeSwitch(CRect(86, 128, 103, 158), kPolyMode);
    m_ptrNoteOffMode = makeSwitch(CRect(86, 158, 103, 188), kNoteOffMode);
    m_ptrVcfType = makeSwitch(CRect(402, 161, 418, 191), kVCFType);

    // It is filed both by tag and by kind, like the switches, so applyTimbre sets it from each
    // newly selected pad.
    m_ptrChokeGroup = new CZorvChokeGroupButton(CRect(140, 144, 248, 157), this, kChokeGroup, 6, 13, getPicture(103),
                                                origin);
    m_ptrChokeGroup->setValue(plugGet(kChokeGroup));
    m_ptrChokeGroup->setDefaultValue(0.0f);
    m_ptrByTag[kChokeGroup] = m_ptrChokeGroup;
    m_ptrEditByKind[kChokeGroup] = m_ptrChokeGroup;
    addControl(m_ptrChokeGroup);

    m_ptrOutput = new CZorvOutputButton(CRect(140, 157, 248, 170), this, kOutput, 5, 13, getPicture(110), origin);
    m_ptrOutput->setValue(plugGet(kOutput));
    m_ptrOutput->setDefaultValue(0.0f);
    m_ptrByTag[kOutput] = m_ptrOutput;
    m_ptrEditByKind[kOutput] = m_ptrOutput;
    addControl(m_ptrOutput);

    // Each edit knob is reachable by kind for applyTimbre and applyParameter, and by index for
    // retargeting its tool tip.
    for (int i = 0; i < kNumEditKnobs; ++i)
    {
        const EditKnob& e = kEditKnobs[i];
        m_ptrEditKnobs[i] = makeKnob(e.rect, e.k, 105, 53, 41, e.fDefault, true);
        m_ptrEditByKind[e.k] = m_ptrEditKnobs[i];
    }
}

void CZorvZF838editor::buildPadStrip(int p)
{
    // Pad p takes its column from p % kPadsPerRow and its row offset from p / kPadsPerRow.
    const PadColumns& c = kColumns[p % kPadsPerRow];
    const int dy = (p / kPadsPerRow) * kSecondRowDrop;
    const CPoint origin(0, 0);
    // The width is added to left, while top and bottom are absolute and both shifted by dy. For
    // example, at(70, 319, 59, 333) in the first row gives CRect(70, 319, 129, 333).
    auto at = [dy](int left, int top, int width, int bottom) { return CRect(left, top + dy, left + width, bottom + dy); };

    CZorvTextBox* ptrName = new CZorvTextBox(at(c.name, 319, 59, 333), nullptr, 0);
    ptrName->setBackColor(kNameBack);
    ptrName->setFontColor(kNameText);
    ptrName->setFont(kNormalFontVerySmall);
    ptrName->setFrameColor(kNameBack);
    ptrName->setText("");
    ptrName->setListener(this);
    m_ptrNameBoxes[p] = ptrName;
    addControl(ptrName);

    // The LED has no parameter behind it; applyTimbre lights the selected pad's LED alone.
    m_ptrLeds[p] = new CMovieBitmap(at(c.led, 268, 11, 280), this, kTagLed + p, 2, 12, getPicture(107), origin);
    m_ptrLeds[p]->setValue(0.0f);
    m_ptrByTag[kTagLed + p] = m_ptrLeds[p];
    addControl(m_ptrLeds[p]);

    const int nBase = kParamsPerPad * p;
    // Level and Pan take the pad's own parameter indices as tags, so their reports need no offset.
    m_ptrLevels[p] = makeKnob(at(c.level, 282, 30, 312), nBase + kTagLevel, 106, 49, 30, 1.0f, true);
    m_ptrPans[p] = makeKnob(at(c.pan, 282, 30, 312), nBase + kTagPan, 106, 49, 30, 0.5f, true);

    auto kick = [&](int left, int width, int nTag, int nPicture, int top, int bottom, int nHeight) {
        CKickButton* ptrButton = new CKickButton(at(left, top, width, bottom), this, nTag, nHeight,
                                                 getPicture(nPicture), origin);
        m_ptrByTag[nTag] = ptrButton;
        addControl(ptrButton);
        return ptrButton;
    };
    // Trigger, Load and Clear tags are kTagTrigger, kTagLoad or kTagClear plus the pad number, and
    // valueChanged recovers p by subtraction.
    m_ptrTriggers[p] = kick(c.trigger, 69, kTagTrigger + p, 111, 338, 370, 32);
    m_ptrLoads[p] = kick(c.load, 16, kTagLoad + p, 108, 371, 393, 22);
    m_ptrClears[p] = kick(c.clear, 16, kTagClear + p, 104, 371, 393, 22);

    auto twoState = [&](int left, int nTag, int nPicture) {
        CMovieButton* ptrButton = new CMovieButton(at(left, 371, 16, 393), this, nTag, 22, getPicture(nPicture),
                                                   origin);
        ptrButton->setValue(0.0f);
        m_ptrByTag[nTag] = ptrButton;
        addControl(ptrButton);
        return ptrButton;
    };
    // Mute and Solo start at 0. applyPads then shows the plug-in's values once open finishes.
    m_ptrMutes[p] = twoState(c.mute, nBase + kTagMute, 109);
    m_ptrSolos[p] = twoState(c.solo, nBase + kTagSolo, 112);
}

bool CZorvZF838editor::open(void* ptrParentWindow)
{
    // A second open while the frame exists keeps the current window.
    if (frame != nullptr)
        return true;
    // A window with placeholder pictures would be unusable: refuse it, so
    // the host shows no editor rather than a broken one.
    if (!loadPictures())
    {
        std::fprintf(stderr, "ZF838: the editor's pictures are missing; no window\n");
        return false;
    }
    // The size comes from the background picture, which loadPictures has just ensured is loaded.
    AEffGUIEditor::open(ptrParentWindow);
    CBitmap* ptrBackground = getPicture(102);
    rect.bottom = (VstInt16)ptrBackground->getHeight();
    rect.right = (VstInt16)ptrBackground->getWidth();
    frame = new CFrame(CRect(0, 0, ptrBackground->getWidth(), ptrBackground->getHeight()), ptrParentWindow, this);
    frame->setBackground(ptrBackground);

    // The shared read-out is not added to the frame. close deletes it separately.
    m_ptrReadOut = new CZorvParameterDisplay(CRect(0, 0, 1, 1), kNormalFontVerySmall, CColor{255, 0, 0, 0},
                                             ptrBackground, CPoint(1, 1), this);

    buildGlobalStrip();
    for (int p = 0; p < kNumPadsShown; ++p)
        buildPadStrip(p);

    m_ptrSplash = new CSplashScreen(CRect(51, 16, 361, 99), this, kTagSplash, getPicture(115), CRect(0, 0, 750, 550),
                                    CPoint(0, 0));
    m_ptrByTag[kTagSplash] = m_ptrSplash;
    addControl(m_ptrSplash);

    // Anything recorded before this point is dropped. The full reads below cover it.
    clearPending();
    m_nCurrentEditTimbre.store(scalePad(plugGet(kSelector)));
    // The open flag is published before the full reads. A change arriving after it is recorded and
    // applied at the next idle, and a change arriving before it is caught by the reads, so none is
    // lost.
    m_bOpen.store(true, std::memory_order_release);

    applyTimbre(m_nCurrentEditTimbre.load());
    applyPads();
    applyGlobals();
    // All bits set, so every shown pad's trigger shows the MIDI state midiMessage stored while the
    // window was closed.
    applyTriggers(0xFFFFu);
    postUpdate();
    return true;
}

void CZorvZF838editor::close()
{
    // Cleared first so notifications from other threads stop recording before the controls go
    // away.
    m_bOpen.store(false, std::memory_order_release);
    if (frame != nullptr)
    {
        delete frame;
        frame = nullptr;
    }
    // The read-out is not a view of the frame, so it needs its own delete.
    delete m_ptrReadOut;
    m_ptrReadOut = nullptr;

    // Every control pointer is nulled with the frame. getControl then returns null, and the apply
    // methods return early once frame is null.
    m_ptrPolyMode = m_ptrNoteOffMode = m_ptrVcfType = nullptr;
    m_ptrGlobal = nullptr;
    m_ptrSelector = m_ptrMasterVol = nullptr;
    m_ptrEditNameBox = nullptr;
    m_ptrChokeGroup = nullptr;
    m_ptrOutput = nullptr;
    m_ptrMaxVoices = nullptr;
    m_ptrSplash = nullptr;
    m_ptrKitLoad = m_ptrKitSave = nullptr;
    for (auto& k : m_ptrEditKnobs)
        k = nullptr;
    for (int p = 0; p < kNumPadsShown; ++p)
    {
        m_ptrLeds[p] = nullptr;
        m_ptrLevels[p] = m_ptrPans[p] = nullptr;
        m_ptrTriggers[p] = m_ptrLoads[p] = m_ptrClears[p] = nullptr;
        m_ptrMutes[p] = m_ptrSolos[p] = nullptr;
        m_ptrNameBoxes[p] = nullptr;
    }
    for (auto& c : m_ptrEditByKind)
        c = nullptr;
    for (auto& c : m_ptrByTag)
        c = nullptr;
    AEffGUIEditor::close();
}

void CZorvZF838editor::idle()
{
    // Records are applied only while a window exists. Otherwise they simply wait for open to clear
    // them.
    if (frame != nullptr)
        applyPending();
    AEffGUIEditor::idle();
}

CControl* CZorvZF838editor::getControl(int nTag) const
{
    return (nTag >= 0 && nTag < kNumTags) ? m_ptrByTag[nTag] : nullptr;
}

CZorvTextBox* CZorvZF838editor::getNameBox(int nPad) const
{
    return (nPad >= 0 && nPad < kNumPadsShown) ? m_ptrNameBoxes[nPad] : nullptr;
}

int CZorvZF838editor::getObscuredControl(int nTag) const
{
    return (nTag >= 0 && nTag < kNumTags) ? m_nObscuredControl[nTag] : -1;
}

// ---------------------------------------------------------------------------
// The plug-in

float CZorvZF838editor::plugGet(int nIndex) const
{
    // Reads return 0 when there is no seam.
    return m_ptrSeam != nullptr ? m_ptrSeam->getParameterValue(nIndex) : 0.0f;
}

void CZorvZF838editor::plugSet(int nIndex, float fValue)
{
    if (m_ptrSeam != nullptr)
        m_ptrSeam->setParameterQuietly(nIndex, fValue);
}

void CZorvZF838editor::plugAutomate(int nIndex, float fValue)
{
    if (m_ptrSeam != nullptr)
        m_ptrSeam->editParameter(nIndex, fValue);
}

void CZorvZF838editor::beginEdit(long nTag)
{
    // Edit-section tags are translated so the host brackets the shown pad's parameter, not pad
    // 0's.
    if (m_ptrSeam != nullptr)
        m_ptrSeam->beginParameterEdit((int)tagToParameter(nTag));
}

void CZorvZF838editor::endEdit(long nTag)
{
    if (m_ptrSeam != nullptr)
        m_ptrSeam->endParameterEdit((int)tagToParameter(nTag));
}

int CZorvZF838editor::fileAction(int nAction, int nPad)
{
    return m_ptrSeam != nullptr ? m_ptrSeam->runFileAction(nAction, nPad) : 0;
}

// The quiet write comes back as parameterChanged, which moves the Selector
// and shows the pad; the host hears nothing of it.
void CZorvZF838editor::selectPad(int nPad)
{
    // The Selector's normalised value is nPad / 15, e.g. pad 3 writes 0.2.
    plugSet(kSelector, (float)nPad / 15.0f);
}

// ---------------------------------------------------------------------------
// Notifications: record, request a redraw

void CZorvZF838editor::parameterChanged(int nIndex, float)
{
    if (nIndex < 0 || nIndex >= kNumParameters)
        return;
    // A closed editor records nothing, since open reads every parameter afresh.
    if (!isOpen())
        return;
    if (nIndex == kSelector)
    {
        const int nPad = scalePad(plugGet(kSelector));
        // The shown pad is updated at once, clamped to 0..15. A control report that arrives before
        // applyPending already edits the new pad.
        m_nCurrentEditTimbre.store(nPad < 0 ? 0 : (nPad > 15 ? 15 : nPad));
    }
    // One bit per parameter, 32 per word: index 40 sets bit 8 of word 1. fetch_or lets several
    // threads record without losing bits.
    m_nPendingParameters[nIndex / 32].fetch_or(1u << (nIndex % 32));
    postUpdate();
}

void CZorvZF838editor::midiMessage(int, int nCode, int nData1, int, double)
{
    if (nCode == kNoteOnMessage || nCode == kNoteOffMessage)
    {
        // Only notes from kFirstPadNote up to kNumPadsShown notes above it map to pads; others are
        // ignored.
        const int nPad = nData1 - kFirstPadNote;
        if (nPad < 0 || nPad >= kNumPadsShown)
            return;
        // The state is stored even while closed, so open can show it; a redraw is requested only
        // when open.
        m_nMidiTriggers[nPad].store(nCode == kNoteOnMessage ? 1 : 0);
        m_nPendingTriggers.fetch_or(1u << nPad);
    }
    else if (nCode == kAllNotesOffController)
    {
        for (int i = 0; i < kNumPadsShown; ++i)
            m_nMidiTriggers[i].store(0);
        // Every pad is marked, so each trigger is redrawn released.
        m_nPendingTriggers.fetch_or(0xFFFFu);
    }
    if (isOpen())
        postUpdate();
}

// A kit loaded or stored: every control is read again.
void CZorvZF838editor::stateChanged()
{
    // Each of these calls returns at once while the window is closed.
    updateTimbre(m_nCurrentEditTimbre.load());
    updatePads();
    updateGlobals();
}

void CZorvZF838editor::updateTimbre(int nPad)
{
    if (!isOpen() || nPad < 0 || nPad >= kNumPadsShown)
        return;
    // Only the latest pad is kept. Several requests between idles apply once, for the last pad.
    m_nPendingTimbre.store(nPad);
    postUpdate();
}

void CZorvZF838editor::updatePads()
{
    if (!isOpen())
        return;
    m_bPendingPads.store(true);
    postUpdate();
}

void CZorvZF838editor::updateGlobals()
{
    if (!isOpen())
        return;
    m_bPendingGlobals.store(true);
    postUpdate();
}

int CZorvZF838editor::getTrigger(int nPad) const
{
    if (nPad < 0 || nPad >= kNumPadsShown)
        return 0;
    // This returns 1 after a pad's note on and 0 after its note off or all notes off.
    return m_nMidiTriggers[nPad].load();
}

void CZorvZF838editor::setCurrentEditTimbre(int nPad)
{
    // Out-of-range pads are clamped into 0..kNumPadsShown-1 rather than rejected.
    if (nPad < 0)
        nPad = 0;
    if (nPad >= kNumPadsShown)
        nPad = kNumPadsShown - 1;
    m_nCurrentEditTimbre.store(nPad);
}

const char* CZorvZF838editor::getFilename(int nPad) const
{
    // An out-of-range pad gets an empty string rather than null.
    if (nPad < 0 || nPad >= kNumPadsShown)
        return "";
    return m_ptrFilenames[nPad];
}

void CZorvZF838editor::copyFilename(int nPad, char* strOut) const
{
    if (strOut == nullptr)
        return;
    // strOut must hold kNameBufferSize bytes. It is left empty for a bad pad.
    strOut[0] = '\0';
    if (nPad < 0 || nPad >= kNumPadsShown)
        return;
    std::lock_guard<std::mutex> lock(m_NamesLock);
    std::memcpy(strOut, m_ptrFilenames[nPad], kNameBufferSize);
    // The copy is terminated here whatever the buffer holds.
    strOut[kNameBufferSize - 1] = '\0';
}

void CZorvZF838editor::setFilename(int nPad, const char* strText)
{
    if (nPad < 0 || nPad >= kNumPadsShown || strText == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(m_NamesLock);
        char* strBuffer = m_ptrFilenames[nPad];
        size_t n = 0;
        // At most kNameBufferSize-1 characters are copied, so a longer name is cut short.
        while (n < kNameBufferSize - 1 && strText[n] != '\0')
        {
            strBuffer[n] = strText[n];
            ++n;
        }
        // Zeroing the rest leaves the buffer terminated and clears any tail of a longer earlier
        // name.
        std::memset(strBuffer + n, 0, kNameBufferSize - n);
    }
    if (isOpen())
    {
        // The name is stored even while closed, but it is marked for redraw only when open, since
        // open reads every name anyway.
        m_nPendingNames.fetch_or(1u << nPad);
        postUpdate();
    }
}

// ---------------------------------------------------------------------------
// User-interface thread: applying the records

void CZorvZF838editor::clearPending()
{
    for (auto& w : m_nPendingParameters)
        w.store(0);
    m_nPendingTimbre.store(-1);
    m_bPendingPads.store(false);
    m_bPendingGlobals.store(false);
    m_nPendingNames.store(0);
    m_nPendingTriggers.store(0);
}

void CZorvZF838editor::applyPending()
{
    if (frame == nullptr)
        return;
    for (int w = 0; w < kNumParameterWords; ++w)
    {
        // exchange takes the bits and empties the word in one step. A bit set during this pass
        // survives for the next one.
        uint32_t nBits = m_nPendingParameters[w].exchange(0);
        while (nBits != 0)
        {
            // The lowest set bit is taken, then cleared with n & (n - 1): 0b10100 yields bits 2
            // and then 4, and bit 2 of word 1 is index 34.
            const int b = __builtin_ctz(nBits);
            nBits &= nBits - 1;
            applyParameter(w * 32 + b);
        }
    }
    // The timbre is applied after single parameters, so a pad switch re-reads the whole edit
    // section over them.
    const int nTimbre = m_nPendingTimbre.exchange(-1);
    if (nTimbre >= 0)
        applyTimbre(nTimbre);
    if (m_bPendingPads.exchange(false))
        applyPads();
    if (m_bPendingGlobals.exchange(false))
        applyGlobals();
    uint32_t nNames = m_nPendingNames.exchange(0);
    while (nNames != 0)
    {
        applyName(__builtin_ctz(nNames));
        nNames &= nNames - 1;
    }
    // With an empty mask, applyTriggers changes nothing.
    applyTriggers(m_nPendingTriggers.exchange(0));
}

void CZorvZF838editor::applyParameter(int nIndex)
{
    const float v = plugGet(nIndex);
    const int nCurrent = m_nCurrentEditTimbre.load();
    int nPad = nCurrent;
    int k = nIndex;
    // Only pad parameters are split into pad and kind. A global index keeps the shown pad and its
    // own index as k.
    if (nIndex < kNumPads * kParamsPerPad)
    {
        nPad = padOf(nIndex);
        k = kindOf(nIndex);
    }
    // A kind edited in the edit section of the shown pad goes to that section's control. The same
    // kind of another pad has no control of its own.
    if (nPad == nCurrent && k < kNumEditKinds)
    {
        m_ptrEditByKind[k]->setValue(v);
        return;
    }
    switch (nIndex)
    {
    case kTagMaxVoices:
        m_ptrMaxVoices->setValue(v);
        return;
    case kTagMasterVol:
        m_ptrMasterVol->setValue(v);
        return;
    case kTagGlobal:
        m_ptrGlobal->setValue(v);
        return;
    case kTagSelector:
        m_ptrSelector->setValue(v);
        // Only the upper end is clamped here, before the edit section is re-read for the new pad.
        m_nCurrentEditTimbre.store(scalePad(v) > 15 ? 15 : scalePad(v));
        applyTimbre(m_nCurrentEditTimbre.load());
        return;
    default:
        break;
    }
    // Globals other than the four above have no control.
    if (nIndex >= kNumPads * kParamsPerPad)
        return;
    switch (k)
    {
    case kTagLevel:
        m_ptrLevels[nPad]->setValue(v);
        break;
    case kTagPan:
        m_ptrPans[nPad]->setValue(v);
        break;
    case kTagMute:
        m_ptrMutes[nPad]->setValue(v);
        break;
    case kTagSolo:
        m_ptrSolos[nPad]->setValue(v);
        break;
    default:
        break; // k 0..21 of a pad not shown
    }
}

void CZorvZF838editor::applyName(int nPad)
{
    // The name is copied under the lock, and the text box is set after the lock is released.
    char strName[kNameBufferSize];
    {
        std::lock_guard<std::mutex> lock(m_NamesLock);
        std::memcpy(strName, m_ptrFilenames[nPad], kNameBufferSize);
    }
    strName[kNameBufferSize - 1] = '\0';
    m_ptrNameBoxes[nPad]->setText(strName);
    // The edit section's name box mirrors the shown pad's strip name.
    if (nPad == m_nCurrentEditTimbre.load())
        m_ptrEditNameBox->setText(strName);
}

void CZorvZF838editor::applyTimbre(int nPad)
{
    if (frame == nullptr || nPad < 0 || nPad >= kNumPadsShown)
        return;
    // Only the selected pad's LED is lit; every other LED is set to 0.
    for (int i = 0; i < kNumPadsShown; ++i)
        m_ptrLeds[i]->setValue(i == nPad ? 1.0f : 0.0f);
    char strName[kNameBufferSize];
    {
        std::lock_guard<std::mutex> lock(m_NamesLock);
        std::memcpy(strName, m_ptrFilenames[nPad], kNameBufferSize);
    }
    strName[kNameBufferSize - 1] = '\0';
    m_ptrEditNameBox->setText(strName);
    m_ptrNameBoxes[nPad]->setText(strName);
    // Every edit control is set from the new pad's parameter indices, kParamsPerPad × nPad + kind.
    for (int k = 0; k < kNumEditKinds; ++k)
        m_ptrEditByKind[k]->setValue(plugGet(kParamsPerPad * nPad + k));
    for (int i = 0; i < kNumEditKnobs; ++i)
        m_ptrEditKnobs[i]->setToolTipSource(kParamsPerPad * nPad + kEditKnobs[i].k);
}

void CZorvZF838editor::applyPads()
{
    if (frame == nullptr)
        return;
    for (int i = 0; i < kNumPadsShown; ++i)
    {
        applyName(i);
        const int nBase = kParamsPerPad * i;
        CControl* ptrControls[4] = {m_ptrMutes[i], m_ptrSolos[i], m_ptrLevels[i], m_ptrPans[i]};
        const int nKinds[4] = {kTagMute, kTagSolo, kTagLevel, kTagPan};
        for (int j = 0; j < 4; ++j)
        {
            ptrControls[j]->setValue(plugGet(nBase + nKinds[j]));
            // setDirty forces a redraw even when the value is unchanged, since a kit load may have
            // changed what lies behind it.
            ptrControls[j]->setDirty(true);
        }
    }
}

void CZorvZF838editor::applyGlobals()
{
    if (frame == nullptr)
        return;
    // The order must follow the tags from kTagMaxVoices to kTagMaxVoices + 3, because control j
    // reads parameter kTagMaxVoices + j.
    CControl* ptrControls[4] = {m_ptrMaxVoices, m_ptrSelector, m_ptrMasterVol, m_ptrGlobal};
    for (int j = 0; j < 4; ++j)
    {
        ptrControls[j]->setValue(plugGet(kTagMaxVoices + j));
        ptrControls[j]->setDirty(true);
    }
}

void CZorvZF838editor::applyTriggers(uint32_t nMask)
{
    if (frame == nullptr)
        return;
    // Bit i of the mask selects pad i, and the trigger shows the MIDI state stored for that pad.
    for (int i = 0; i < kNumPadsShown; ++i)
        if ((nMask >> i) & 1u)
            m_ptrTriggers[i]->setValue((float)m_nMidiTriggers[i].load());
}

// ---------------------------------------------------------------------------
// Control reports

long CZorvZF838editor::tagToParameter(long nTag)
{
    // The edit section edits the shown pad's parameters.
    if (nTag >= 0 && nTag < kNumEditKinds)
        return nTag + kParamsPerPad * m_nCurrentEditTimbre.load();
    // All other tags are already parameter indices or have no parameter, and pass through
    // unchanged.
    return nTag;
}

void CZorvZF838editor::valueChanged(CDrawContext* context, CControl* ptrControl)
{
    if (ptrControl == nullptr)
        return;
    // Whatever arrived from other threads is shown before the edit is read
    // against it.
    applyPending();
    const int nTag = (int)ptrControl->getTag();
    const float v = ptrControl->getValue();
    auto redraw = [&]() { ptrControl->update(context); };
    auto automateIfChanged = [&](int nIndex) {
        // The comparison is with the plug-in's value, so a click that changes nothing sends the
        // host no edit. The return value tells the caller whether a write happened.
        if (plugGet(nIndex) == v)
            return false;
        plugAutomate(nIndex, v);
        redraw();
        return true;
    };

    if (nTag >= 0 && nTag < kNumEditKinds)
    {
        // Edit-section tags are bare kinds, so the shown pad's offset picks the parameter written.
        automateIfChanged(nTag + kParamsPerPad * m_nCurrentEditTimbre.load());
    }
    else if (nTag >= kNumEditKinds && nTag < kNumPads * kParamsPerPad)
    {
        const int p = padOf(nTag);
        switch (kindOf(nTag))
        {
        case kTagLevel:
        case kTagPan:
            automateIfChanged(nTag);
            break;
        // The engine carries Solo out through the Mute parameters and
        // reports what it changed, whoever wrote the value.
        case kTagMute:
            automateIfChanged(nTag);
            // Touching Mute always selects its pad, even when the value did not change.
            selectPad(p);
            break;
        case kTagSolo:
            // Solo selects its pad only when the click actually changed Solo.
            if (automateIfChanged(nTag))
                selectPad(p);
            break;
        default:
            break;
        }
    }
    else if (nTag >= kTagMaxVoices && nTag <= kTagGlobal)
    {
        // This range includes the Selector, so turning it goes out as a host edit, and
        // parameterChanged then shows the new pad.
        automateIfChanged(nTag);
    }
    else if (nTag >= kTagTrigger && nTag < kTagTrigger + kNumPadsShown)
    {
        const int p = nTag - kTagTrigger;
        // A value of 1 is the press; any other value releases the preview note.
        if (v == 1.0f)
        {
            pressPad(p);
            selectPad(p);
        }
        else
        {
            releasePad(p);
        }
        redraw();
    }
    else if (nTag >= kTagLoad && nTag < kTagLoad + kNumPadsShown)
    {
        const int p = nTag - kTagLoad;
        redraw();
        // m_bFileOperation stays 1 for the whole call, so a Load or kit click delivered during it
        // starts no second file action.
        if (v == 1.0f && m_bFileOperation == 0)
        {
            m_bFileOperation = 1;
            fileAction(CZorvZF838::kLoadPad, p);
            m_bFileOperation = 0;
            // The new name is shown at once, without waiting for the record setFilename leaves.
            applyName(p);
            selectPad(p);
        }
    }
    else if (nTag >= kTagClear && nTag < kTagClear + kNumPadsShown)
    {
        const int p = nTag - kTagClear;
        redraw();
        if (v == 1.0f)
        {
            fileAction(CZorvZF838::kClearPad, p);
            applyName(p);
            selectPad(p);
        }
    }
    else if ((nTag == kTagKitLoad || nTag == kTagKitSave) && v == 1.0f && m_bFileOperation == 0)
    {
        redraw();
        m_bFileOperation = 1;
        fileAction(nTag == kTagKitLoad ? CZorvZF838::kImportKit : CZorvZF838::kExportKit, 0);
        m_bFileOperation = 0;
    }
    // This second pass shows at once what the writes above caused, such as the Selector change
    // from selectPad or the Mute and Solo changes the engine reports.
    applyPending();
}

void CZorvZF838editor::cleanUpObscuredControl(CDrawContext* context, int nTag)
{
    if (!isOpen() || frame == nullptr || nTag < 0 || nTag >= kNumTags)
        return;
    // o is the control under this tag's tool tip; -1 means there is nothing to redraw.
    const int o = m_nObscuredControl[nTag];
    int nSet[2] = {-1, -1};
    switch (o)
    {
    case -1:
        return;
    // For these three obscured tags the tip also covers a second, fixed neighbour.
    case 5:
        nSet[0] = 5;
        nSet[1] = 6;
        break;
    case 14:
        nSet[0] = 14;
        nSet[1] = 15;
        break;
    case 17:
        nSet[0] = 17;
        nSet[1] = 16;
        break;
    default:
        nSet[0] = o;
        // Under a pad's Level or Pan, the tip also reaches the control after that one. For pad 0's
        // Level, that is pad 0's Pan and then pad 1's Level.
        if (o >= kNumEditKinds && o < kNumPads * kParamsPerPad &&
            (kindOf(o) == kTagLevel || kindOf(o) == kTagPan))
            nSet[1] = m_nObscuredControl[o];
        break;
    }
    for (int nRedraw : nSet)
    {
        // A -1 in nSet, or a tag with no control, gives null and is skipped.
        CControl* ptrControl = getControl(nRedraw);
        if (ptrControl == nullptr)
            continue;
        ptrControl->setDirty(true);
        ptrControl->update(context);
    }
}

// ---------------------------------------------------------------------------
// Pad actions

void CZorvZF838editor::loadPad(int nPad)
{
    // Unlike the Load button, this neither refreshes the name nor selects the pad.
    fileAction(CZorvZF838::kLoadPad, nPad);
}

void CZorvZF838editor::clearPad(int nPad)
{
    fileAction(CZorvZF838::kClearPad, nPad);
}

// Previews go through the plug-in's note hand-off: the voice lists are only
// touched on the audio thread.
void CZorvZF838editor::pressPad(int nPad)
{
    if (m_ptrSeam != nullptr && nPad >= 0 && nPad < kNumPadsShown)
        m_ptrSeam->playNote(kFirstPadNote + nPad, kPreviewVelocity);
}

void CZorvZF838editor::releasePad(int nPad)
{
    if (m_ptrSeam != nullptr && nPad >= 0 && nPad < kNumPadsShown)
        m_ptrSeam->playNote(kFirstPadNote + nPad, 0);
}

} // namespace zf838
