/*
 * Builds the plug-in's editor window from bitmaps, maps each control tag to a plug-in parameter
 * index, and keeps the controls and the engine in step. User gestures reach valueChanged, which
 * writes parameters through the seam or runs engine actions, then redraws what changed and the
 * modified marks on the two menu buttons. Callbacks such as parameterChanged, stateChanged,
 * updatePatch(int) and midiMessage only store into atomics and post an update; idle later drains
 * them through applyPending. The tag-to-parameter table depends on the current edit timbre and is
 * rebuilt by updateLinkedParameters whenever that timbre changes. open refuses to build the window
 * until the engine has started and every picture has loaded.
 */
#include "QJ717/qj717editor.h"

#include "Controls/zorvanimknob.h"
#include "Controls/zorvmenubutton.h"
#include "Controls/zorvmoviebitmap.h"
#include "Controls/zorvnumberspinner.h"
#include "Controls/zorvparameterdisplay.h"
#include "Controls/zorvverticalslider.h"
#include "Controls/zorvzonebuttons.h"
#include "PluginFramework/zorvassert.h"
#include "PluginFramework/zorverrors.h"
#include "QJ717/qj717plugin.h"
#include "QJ717/qj717synth.h"
#include "QJ717/qj717display.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The bundle's pictures (tools/pictures). Naming the registration keeps them
// linked into whatever links the editor; it runs once per process.
void zorvRegisterResources_pict_qj717();

namespace qj717 {

namespace
{
// Panel colours; the first three values of each are red, green and blue.
const CColor kPanelBack = {7, 8, 16, 0};
const CColor kPanelText = {13, 118, 238, 0};
const CColor kHighlight = {251, 254, 5, 0};
const CColor kZone = {27, 116, 168, 0};
const CColor kSelectedZone = {165, 167, 0, 0};

// The order in which the pictures are loaded.
const int kPictureOrder[CZorvQJ717editor::kNumPictures] = {102, 103, 104, 105, 106, 115, 101, 113, 117,
                                                            110, 109, 116, 108, 118, 119, 114, 111, 112,
                                                            121, 107, 122, 123, 124, 125, 120, 126};

// The patch section's knobs: tag, rectangle, default.
struct KnobSpec
{
    int nTag;
    CRect rect;
    float fDefault;
};

// What a hiding tool tip uncovered: m_nObscuredControl entries by tag, and
// the controls drawn again for each entry.
struct ObscuredEntry
{
    // The control tag whose tool tip hid part of the window.
    int nTag;
    // The key that cleanUpObscuredControl looks up in kRedrawSets.
    int nEntry;
};
// open copies these pairs into m_nObscuredControl. For example, tag 107 maps to entry 114, whose
// redraw set is tags 114, 115, 116 and 117.
const ObscuredEntry kObscured[] = {{85, 86},   {86, 87},   {87, 91},   {88, 90},   {89, 88},   {94, 95},
                                   {95, 96},   {96, 108},  {97, 99},   {98, 100},  {99, 108},  {103, 105},
                                   {105, 107}, {107, 114}, {108, 109}, {109, 110}, {110, 111}, {111, 113},
                                   {114, 115}, {115, 116}, {116, 117}, {117, 119}, {120, 101}};
struct RedrawSet
{
    // Matched against m_nObscuredControl's stored entry.
    int nEntry;
    // Holds up to four tags; only the first nCount are used.
    int nTags[4];
    int nCount;
};
// Searched linearly by cleanUpObscuredControl, and the first entry that matches is used. An entry
// that is absent here redraws nothing.
const RedrawSet kRedrawSets[] = {
    {86, {86, 87}, 2},       {87, {87, 91}, 2},           {91, {91}, 1},
    {90, {90}, 1},           {88, {88, 90}, 2},           {95, {95, 96}, 2},
    {96, {96, 108}, 2},      {108, {108, 109, 110}, 3},   {99, {99, 108}, 2},
    {100, {100, 108}, 2},    {105, {105, 107}, 2},        {107, {107, 114}, 2},
    {114, {114, 115, 116, 117}, 4}, {109, {109, 110, 111, 113}, 4}, {110, {110, 111, 113}, 3},
    {111, {111, 113}, 2},    {113, {113}, 1},             {115, {115, 116, 117, 119}, 4},
    {116, {116, 117, 119}, 3}, {117, {117, 119}, 2},      {119, {119}, 1},
    {101, {101}, 1}};

// The synth-patch parameter k that each patch-section tag edits (-1: none).
int patchSectionParameter(int nTag)
{
    // Tags 85 to 100 each have their own slot; ranges follow below. The result is an offset inside
    // one timbre's synth-patch block, not a full parameter index.
    switch (nTag)
    {
    case 85: return 1;
    case 86: return 2;
    case 87: return 3;
    case 88: return 5;
    case 89: return 4;
    case 90: return 34;
    case 91: return 0;
    case 92: return 33;
    case 93: return 6;
    case 94: return 7;
    case 95: return 8;
    case 96: return 11;
    case 97: return 9;
    case 98: return 10;
    case 99: return 12;
    case 100: return 13;
    default: break;
    }
    // Tags 101 to 107 take slots 26 to 32; for example, tag 103 gives 26 + 2 = 28.
    if (nTag >= 101 && nTag <= 107)
        return 26 + (nTag - 101);
    // Tags 108 to 119 take slots 14 to 25; for example, tag 110 gives 14 + 2 = 16. Every tag from
    // 85 to 119 therefore has a slot, and any other tag gives -1.
    if (nTag >= 108 && nTag <= 119)
        return 14 + (nTag - 108);
    return -1;
}

// Tags whose tool tip shows the edit timbre's values.
const int kToolTipTags[] = {85, 86, 87, 88, 89, 90, 94, 95, 96, 97, 98, 99, 100, 103, 105, 107, 113, 119, 120,
                            108, 109, 110, 111, 114, 115, 116, 117};

// Selector values travel as index/15 and are read back truncated.
int selectorIndex(float fValue)
{
    // Truncates toward zero and then clamps to 0..15. For example, 0.4 gives 6.0 and so 6, 1.0
    // gives 15, and anything negative gives 0.
    int n = (int)(fValue * 15.0f);
    return n < 0 ? 0 : (n > 15 ? 15 : n);
}
} // namespace

// ---------------------------------------------------------------------------
// Construction

CZorvQJ717editor::CZorvQJ717editor(AudioEffect* ptrEffect)
    : AEffGUIEditor(ptrEffect), m_nCurrentEditTimbre(0), m_bFileOperation(0), m_nDisplayPage(0),
      m_ptrPlugin(static_cast<CZorvQJ717*>(ptrEffect)), m_ptrToolTip(nullptr), m_ptrOptionMenu(nullptr),
      m_ptrDisplay(nullptr)
{
    // -1 marks "no parameter" in the link table and "no entry" in the obscured table; open and
    // updateLinkedParameters fill both.
    for (int i = 0; i < kNumTags; i++)
    {
        m_ptrControl[i] = nullptr;
        m_ptrLinkedParameter[i] = -1;
        m_nObscuredControl[i] = -1;
    }
    for (auto& p : m_ptrPictures)
        p = nullptr;
    for (int i = 0; i < kQJ717NumParams; i++)
    {
        // Nothing is pending until parameterChanged records a value.
        m_fPendingValue[i].store(0.0f);
        m_bPendingParameter[i].store(false);
    }
    for (auto& lamp : m_fLamps)
        lamp.store(0.0f);
    // The initializer of a function-local static runs once per process, so several editor
    // instances register the resources only once.
    static const bool bRegistered = (zorvRegisterResources_pict_qj717(), true);
    (void)bRegistered;
    // The pictures are loaded here already so that the window size below can come from the
    // background picture.
    loadPictures();
    CBitmap* ptrBackground = getPicture(102);
    rect.top = 0;
    rect.left = 0;
    // If the background failed to load, the size falls back to kWidth by kHeight.
    rect.bottom = (VstInt16)(ptrBackground != nullptr && ptrBackground->isLoaded() ? ptrBackground->getHeight() : kHeight);
    rect.right = (VstInt16)(ptrBackground != nullptr && ptrBackground->isLoaded() ? ptrBackground->getWidth() : kWidth);
}

CZorvQJ717editor::~CZorvQJ717editor()
{
    // A window still open is torn down first, since its controls use the pictures released below.
    if (frame != nullptr)
        close();
    for (auto& p : m_ptrPictures)
    {
        if (p != nullptr)
            p->forget();
        p = nullptr;
    }
}

void CZorvQJ717editor::loadPictures()
{
    // Slots are indexed by ID minus kFirstPicture. Pictures already loaded are kept, while failed
    // ones are released and created again, so open's second call retries only what is missing.
    for (int nId : kPictureOrder)
    {
        CBitmap*& p = m_ptrPictures[nId - kFirstPicture];
        if (p != nullptr && p->isLoaded())
            continue;
        if (p != nullptr)
            p->forget();
        p = new CBitmap(nId);
    }
}

bool CZorvQJ717editor::picturesComplete() const
{
    // Returns false if any slot is empty or holds a picture that failed to load.
    for (const CBitmap* p : m_ptrPictures)
        if (p == nullptr || !p->isLoaded())
            return false;
    return true;
}

CBitmap* CZorvQJ717editor::getPicture(int nId) const
{
    int i = nId - kFirstPicture;
    // An ID outside the picture range gives nullptr instead of reading past the array.
    return (i >= 0 && i < kNumPictures) ? m_ptrPictures[i] : nullptr;
}

int CZorvQJ717editor::getLinkedParameter(int nTag) const
{
    // An out-of-range tag gives -1, the same value as an unlinked tag.
    return (nTag >= 0 && nTag < kNumTags) ? m_ptrLinkedParameter[nTag] : -1;
}

int CZorvQJ717editor::getObscuredControl(int nTag) const
{
    // An out-of-range tag gives -1, which matches no entry in kRedrawSets.
    return (nTag >= 0 && nTag < kNumTags) ? m_nObscuredControl[nTag] : -1;
}

// ---------------------------------------------------------------------------
// Reaching the plug-in

CZorvEditorSeam& CZorvQJ717editor::seam() const
{
    // The plug-in seen through its seam interface; m_ptrPlugin must not be null here.
    return *m_ptrPlugin;
}

float CZorvQJ717editor::parameterValue(int nIndex)
{
    return seam().getParameterValue(nIndex);
}

int CZorvQJ717editor::engineAction(const CZorvEngineAction& action)
{
    // The plug-in applies what the editor and the host wrote before, so the
    // action starts from the state the user sees, and publishes after.
    int nResult = seam().runEngineAction(action);
    // The editor's own edit marks are cleared once the engine has acted. From then on,
    // modifiedState relies on the engine's PatchView flags.
    m_bPatchEdited = false;
    m_bMultiEdited = false;
    return nResult;
}

int CZorvQJ717editor::parameterCooked(int nIndex)
{
    // An index outside the parameter range cooks to 0 without reading.
    if (nIndex < 0 || nIndex >= kQJ717NumParams)
        return 0;
    float fValue = 0.0f;
    m_ptrPlugin->readParameters(nIndex, 1, &fValue);
    return cookedValue(nIndex, fValue);
}

int CZorvQJ717editor::cookedValue(int nIndex, float fValue) const
{
    // The engine's own scaling for the entries the editor shows as numbers
    // (a key map, a voice count), a selector's for the rest.
    if (nIndex >= kFirstSynthParam)
    {
        // k is the slot inside the owning timbre's block. The key-map and max-voices slots are
        // therefore cooked by the engine for every timbre, and all other parameters go through
        // selectorIndex.
        const int k = (nIndex - kFirstSynthParam) % kNumSynthParams;
        if (k == patchSectionParameter(kTagKeyMap))
            return m_ptrPlugin->keyMapForValue(fValue);
        if (k == patchSectionParameter(kTagMaxVoices))
            return m_ptrPlugin->voicesForValue(fValue);
    }
    return selectorIndex(fValue);
}

int CZorvQJ717editor::currentSynthPatch(int nTimbre)
{
    // Asks the plug-in which stored synth patch the timbre currently uses.
    return m_ptrPlugin->readSynthPatch(nTimbre);
}

void CZorvQJ717editor::writeParameter(int nIndex, float fValue)
{
    // Recorded by the plug-in and automated to the host; the audio thread
    // applies it at its next block. The engine marks the stored multi or
    // synth patch that owns it modified then; the menu buttons show it now.
    seam().editParameter(nIndex, fValue);
    // Indices below kNumSynths, such as the patch selection linked to kTagPatchNumber, set neither
    // mark.
    if (nIndex >= kFirstSynthParam)
        m_bPatchEdited = true;
    else if (nIndex >= kNumSynths)
        m_bMultiEdited = true;
}

// ---------------------------------------------------------------------------
// open and close

void CZorvQJ717editor::addControl(CControl* ptrControl, bool bOnFrame)
{
    // The tag must lie inside 0..kNumTags. Controls kept off the frame, like the mixer's, are
    // added to it only by showMixer.
    m_ptrControl[ptrControl->getTag()] = ptrControl;
    if (bOnFrame)
        frame->addView(ptrControl);
}

void CZorvQJ717editor::styleText(CControl* ptrControl, int nTag)
{
    // The multi's number and name use the big font; only the 16 mixer channel spinners are
    // centred.
    CFont font = (nTag == kTagMultiNumber || nTag == kTagMultiName) ? kNormalFontBig : kNormalFont;
    CHoriTxtAlign align = (nTag >= kTagMixerChannel && nTag < kTagMixerChannel + 16) ? kCenterText : kLeftText;
    // Controls that are neither a text spinner nor a text edit are left as they are.
    if (auto* s = dynamic_cast<CZorvTextNumberSpinner*>(ptrControl))
    {
        s->setBackColor(kPanelBack);
        s->setFontColor(kPanelText);
        s->setFont(font);
        s->setHoriAlign(align);
        s->setFrameColor(kPanelBack);
        if (nTag == kTagMultiNumber)
            s->setTxtFace(kBoldFace);
    }
    else if (auto* t = dynamic_cast<CTextEdit*>(ptrControl))
    {
        t->setBackColor(kPanelBack);
        t->setFontColor(kPanelText);
        t->setFont(font);
        t->setHoriAlign(align);
        t->setFrameColor(kPanelBack);
        if (nTag == kTagMultiName)
            t->setTxtFace(kBoldFace);
    }
}

bool CZorvQJ717editor::open(void* ptr)
{
    // A window that is already open is left as it is and reported as success.
    if (frame != nullptr)
        return true;
    // Without a running engine there is nothing to read the controls from, so the host is told the
    // window could not open.
    if (m_ptrPlugin == nullptr || !m_ptrPlugin->engineStarted())
        return false;
    // A picture that could not be had keeps the window shut rather than
    // drawing controls from a placeholder.
    loadPictures();
    if (!picturesComplete())
        return false;
    // The base class must open before the frame is created on the host's window.
    AEffGUIEditor::open(ptr);

    CBitmap* ptrBackground = getPicture(102);
    CRect whole(0, 0, ptrBackground->getWidth(), ptrBackground->getHeight());
    frame = new CFrame(whole, ptr, this);
    frame->setBackground(ptrBackground);

    // The tool tip spans the whole window and is never added to the frame; deleteWindow deletes it
    // separately.
    m_ptrToolTip = new CZorvParameterDisplay(whole, kNormalFontVerySmall, kPanelText, ptrBackground, CPoint(0, 0),
                                             this);
    CColor fill = kPanelBack, text = kPanelText, highlight = kHighlight, zone = kZone, selected = kSelectedZone;
    m_ptrDisplay = new CZorvInteractiveDisplay(CRect(43, 20, 305, 266), this, kTagDisplay, ptrBackground,
                                               getPicture(126), fill, text, highlight, zone, selected, this);
    // The display is recorded by tag but put on the frame later, only when the mixer is not the
    // remembered page.
    m_ptrControl[kTagDisplay] = m_ptrDisplay;

    createHeader();
    createLamps();
    CSplashScreen* ptrSplash = new CSplashScreen(CRect(499, 15, 681, 108), this, kTagSplash, getPicture(120),
                                                 CRect(0, 0, 720, 405), CPoint(0, 0));
    addControl(ptrSplash, true);
    createMixer();
    createPatchSection();

    // Filled after the controls exist, so that cleanUpObscuredControl has something to redraw.
    for (const ObscuredEntry& e : kObscured)
        m_nObscuredControl[e.nTag] = e.nEntry;
    // Now that frame is set, this also points each tool tip at its parameter.
    updateLinkedParameters();

    // Whatever other threads recorded while the window was shut is in the
    // engine already; the refresh below shows it.
    m_bAnyPendingParameter.store(false);
    for (auto& b : m_bPendingParameter)
        b.store(false);
    m_bPendingMulti.store(false);
    m_bPendingPatch.store(false);

    CZorvInteractiveDisplay* d = m_ptrDisplay;
    // The mixer page replaces the display with the mixer controls, so the display's own state is
    // reset without adding it to the frame.
    if (m_nDisplayPage == CZorvInteractiveDisplay::kPageMixer)
    {
        d->m_nCurrentPage = CZorvInteractiveDisplay::kPageMixer;
        d->m_nSubMode = -1;
        d->m_nPreviousPage = 0;
        d->m_nAlphaDialTarget = -1;
        d->m_nCurrentSample = 0;
        d->m_nListRow = 0;
        d->m_fZoom = 1.0;
        d->m_fPosition = 0.5;
        showMixer();
    }
    else
    {
        frame->addView(d);
        // m_nDisplayPage is -1 when no page is remembered; the editor then adopts the page the
        // display starts on.
        if (m_nDisplayPage != -1)
        {
            d->m_nCurrentPage = m_nDisplayPage;
            d->m_nSubMode = -1;
            d->m_nPreviousPage = 0;
            d->m_nCurrentSample = 0;
            d->m_nListRow = 0;
            d->m_fZoom = 1.0;
            d->m_fPosition = 0.5;
            // Only the list page gives the alpha dial a target, and it syncs the dial to the
            // display.
            if (m_nDisplayPage == CZorvInteractiveDisplay::kPageList)
            {
                d->m_nAlphaDialTarget = 0;
                d->setAlphaDial();
            }
            else
                d->m_nAlphaDialTarget = -1;
        }
        else
            m_nDisplayPage = d->m_nCurrentPage;
    }
    // Lamp states recorded while the window was shut are shown at once.
    for (int c = 0; c < 16; c++)
        m_ptrControl[kTagFirstLamp + c]->setValue(m_fLamps[c].load());
    // Set only after every control exists, so that callbacks checking isOpen find a complete
    // window.
    m_bWindowOpen.store(true);
    updateMultiNow();
    postUpdate();
    return true;
}

void CZorvQJ717editor::createNumberAndName(int nNumberTag, const CRect& number, int nNameTag, const CRect& name)
{
    // Range 1 to 16; valueChanged reads the value back with selectorIndex, so it moves in steps of
    // 1/15.
    auto* ptrNumber = new CZorvTextNumberSpinner(number, this, nNumberTag, 1, 16, nullptr, 0);
    styleText(ptrNumber, nNumberTag);
    addControl(ptrNumber, true);
    auto* ptrName = new CTextEdit(name, this, nNameTag, "Init", nullptr, 0);
    styleText(ptrName, nNameTag);
    addControl(ptrName, true);
}

void CZorvQJ717editor::createHeader()
{
    createNumberAndName(kTagMultiNumber, CRect(340, 28, 362, 43), kTagMultiName, CRect(363, 28, 449, 43));
    auto* ptrTimbre = new CZorvTextNumberSpinner(CRect(340, 46, 357, 59), this, kTagEditTimbre, 1, 16, nullptr, 0);
    styleText(ptrTimbre, kTagEditTimbre);
    addControl(ptrTimbre, true);

    struct Key
    {
        int nTag;
        CRect rect;
        int nPicture;
        int nHeight;
    };
    // nHeight equals the height of each button's rectangle (for example 118 - 86 = 32), given to
    // CKickButton as the height of one image.
    const Key keys[] = {{kTagF1, CRect(354, 86, 368, 118), 103, 32}, {kTagF2, CRect(369, 86, 397, 101), 104, 16},
                        {kTagF3, CRect(369, 102, 397, 118), 105, 16}, {kTagF4, CRect(398, 86, 412, 118), 106, 32},
                        {kTagOK, CRect(413, 86, 432, 118), 115, 32}};
    for (const Key& k : keys)
        addControl(new CKickButton(k.rect, this, k.nTag, k.nHeight, getPicture(k.nPicture), CPoint(0, 0)), true);

    auto* ptrDial = new CZorvAnimKnob(CRect(438, 87, 470, 119), this, kTagAlphaDial, 49, 32, getPicture(101),
                                      CPoint(0, 0), m_ptrToolTip, true, m_ptrPlugin);
    ptrDial->knobMode(true);
    ptrDial->tipMode(false);
    // -1 links the dial to no parameter, matching updateLinkedParameters, which never links
    // kTagAlphaDial.
    ptrDial->setToolTipSource(-1);
    ptrDial->setDefaultValue(0.0f);
    addControl(ptrDial, true);

    const Key files[] = {{kTagLoadBank, CRect(459, 30, 472, 42), 113, 12},
                         {kTagSaveBank, CRect(473, 30, 486, 42), 117, 12},
                         {kTagLoadPatch, CRect(459, 46, 472, 58), 113, 12},
                         {kTagSavePatch, CRect(473, 46, 486, 58), 117, 12}};
    for (const Key& k : files)
        addControl(new CKickButton(k.rect, this, k.nTag, k.nHeight, getPicture(k.nPicture), CPoint(0, 0)), true);

    auto* ptrMultiMenu = new CZorvMenuButton(CRect(451, 30, 458, 42), this, kTagMultiMenuButton, getPicture(121),
                                             getPicture(102));
    // Both menu buttons start disabled. From here on their enabled state shows whether the multi
    // or the patch has been modified (see showModified).
    ptrMultiMenu->setEnabled(false);
    ptrMultiMenu->setDirty(true);
    addControl(ptrMultiMenu, true);
    auto* ptrPatchMenu = new CZorvMenuButton(CRect(451, 46, 458, 58), this, kTagPatchMenuButton, getPicture(121),
                                             getPicture(102));
    ptrPatchMenu->setEnabled(false);
    ptrPatchMenu->setDirty(true);
    addControl(ptrPatchMenu, true);
}

void CZorvQJ717editor::createLamps()
{
    // Sixteen lamps, one for each MIDI channel, 7 pixels wide and 9 apart; for example, c = 15
    // gives left 341 + 135 = 476.
    for (int c = 0; c < 16; c++)
    {
        // The second and third arguments are the movie bitmap's frame count and frame height; they
        // are not checked here.
        auto* ptrLamp = new CMovieBitmap(CRect(341 + 9 * c, 67, 348 + 9 * c, 74), this, kTagFirstLamp + c, 2, 7,
                                         getPicture(110), CPoint(0, 0));
        ptrLamp->setValue(0.0f);
        addControl(ptrLamp, true);
    }
}

void CZorvQJ717editor::createMixer()
{
    for (int i = 0; i < 16; i++)
    {
        // Two rows of eight strips, the second row 122 pixels lower and shifted 2 pixels left. For
        // example, i = 9 gives r = 1, dx = 33 - 2 = 31 and dy = 122, so the channel spinner sits
        // at (77, 142, 94, 159).
        int r = i / 8;
        int dx = 33 * (i % 8) - 2 * r;
        int dy = 122 * r;
        auto* ptrChannel = new CZorvTextNumberSpinner(CRect(46, 20, 63, 37).offset(dx, dy), this,
                                                      kTagMixerChannel + i, 1, 16, nullptr, 0);
        styleText(ptrChannel, kTagMixerChannel + i);
        // Mixer controls are kept off the frame until showMixer, because they share the display's
        // area.
        addControl(ptrChannel, false);
        // The slider travel (38 + dy to 113 + dy) follows the row offset like the rectangle does.
        auto* ptrVolume = new CZorvVerticalSlider(CRect(46, 38, 63, 121).offset(dx, dy), this, kTagMixerVolume + i,
                                                  38 + dy, 113 + dy, getPicture(123), getPicture(122), CPoint(0, 0),
                                                  kBottom, m_ptrToolTip, m_ptrPlugin);
        ptrVolume->tipMode(false);
        ptrVolume->setDefaultValue(1.0f);
        addControl(ptrVolume, false);
        auto* ptrPan = new CZorvAnimKnob(CRect(46, 123, 63, 139).offset(dx, dy), this, kTagMixerPan + i, 29, 16,
                                         getPicture(124), CPoint(0, 0), m_ptrToolTip, true, m_ptrPlugin);
        ptrPan->knobMode(true);
        ptrPan->tipMode(false);
        ptrPan->setDefaultValue(0.5f);
        addControl(ptrPan, false);
        auto* ptrOutput = new CZorvOutputButton(CRect(66, 97, 73, 140).offset(dx, dy), this, kTagMixerOutput + i, 5,
                                                43, getPicture(125), CPoint(0, 0));
        ptrOutput->setDefaultValue(0.0f);
        addControl(ptrOutput, false);
    }
}

void CZorvQJ717editor::createPatchSection()
{
    createNumberAndName(kTagPatchNumber, CRect(358, 46, 376, 59), kTagPatchName, CRect(377, 45, 449, 60));

    // Patch knobs, unlike the header dial and mixer pans, show their tool tip (tipMode true).
    auto knob = [this](int nTag, const CRect& r, float fDefault) {
        auto* k = new CZorvAnimKnob(r, this, nTag, 49, 32, getPicture(108), CPoint(0, 0), m_ptrToolTip, true,
                                    m_ptrPlugin);
        k->knobMode(true);
        k->tipMode(true);
        k->setDefaultValue(fDefault);
        addControl(k, true);
    };
    auto slider = [this](int nTag, const CRect& r, int nMin, int nMax, float fDefault) {
        auto* s = new CZorvVerticalSlider(r, this, nTag, nMin, nMax, getPicture(119), getPicture(118), CPoint(0, 0),
                                          kBottom, m_ptrToolTip, m_ptrPlugin);
        s->tipMode(true);
        s->setDrawTransparentHandle(false);
        s->setDefaultValue(fDefault);
        addControl(s, true);
    };
    auto fourWay = [this](int nTag, const CRect& r) {
        auto* m = new CZorvMovieBitmap(r, this, nTag, 4, 9, getPicture(114), CPoint(0, 0));
        m->setDefaultValue(0.0f);
        addControl(m, true);
    };
    // The two digit pictures shared by the key-map and voices spinners.
    CBitmap* ptrDigits[2] = {getPicture(109), getPicture(116)};

    knob(85, CRect(50, 314, 82, 346), 0.5f);
    knob(86, CRect(101, 314, 133, 346), 0.5f);
    knob(87, CRect(148, 314, 180, 346), 0.5f);
    knob(89, CRect(50, 357, 82, 389), 0.5f);
    knob(88, CRect(101, 357, 133, 389), 0.5f);
    knob(90, CRect(148, 357, 180, 389), 0.12f);
    // Range 1 to 16. valueChanged snaps its value to the engine's key map divided by 15.
    auto* ptrKeyMap = new CZorvNumberSpinner(CRect(193, 318, 233, 338), this, kTagKeyMap, 2, 1, 16, 20, 20, ptrDigits);
    ptrKeyMap->setDefaultValue(0.0f);
    addControl(ptrKeyMap, true);
    addControl(new CZorvFilterButton(CRect(341, 137, 387, 296), this, 93, 10, 9, getPicture(107), CPoint(0, 0)), true);
    knob(94, CRect(398, 164, 430, 196), 1.0f);
    knob(95, CRect(446, 164, 478, 196), 0.0f);
    knob(96, CRect(493, 164, 525, 196), 0.5f);
    knob(97, CRect(398, 208, 430, 240), 0.5f);
    knob(99, CRect(446, 208, 478, 240), 0.5f);
    knob(98, CRect(398, 251, 430, 283), 0.5f);
    knob(100, CRect(446, 251, 478, 283), 0.5f);
    auto* ptrWave = new CZorvLFOwaveButton(CRect(340, 324, 388, 390), this, 101, 5, 66, getPicture(111), CPoint(0, 0));
    ptrWave->setDefaultValue(0.0f);
    addControl(ptrWave, true);
    addControl(new COnOffButton(CRect(392, 329, 432, 338), this, 102, getPicture(112)), true);
    knob(103, CRect(398, 357, 430, 389), 0.0f);
    fourWay(104, CRect(441, 329, 481, 338));
    knob(105, CRect(446, 357, 478, 389), 0.0f);
    fourWay(106, CRect(488, 329, 528, 338));
    knob(107, CRect(493, 357, 525, 389), 0.0f);
    // The two envelopes, alike, the second 133 pixels below the first: four
    // sliders, a four-way switch and a knob each.
    for (int e = 0; e < 2; e++)
    {
        // Envelope e uses tags 108 + 6e to 113 + 6e. For example, e = 1, i = 2 gives tag 116 at
        // (587, 302, 604, 385) with travel 302 to 377.
        const int nTag = 108 + 6 * e, dy = 133 * e;
        const int nLeft[4] = {543, 565, 587, 608};
        const float fDefaults[4] = {0.0f, 0.0f, 1.0f, 0.0f};
        for (int i = 0; i < 4; i++)
            slider(nTag + i, CRect(nLeft[i], 169 + dy, nLeft[i] + 17, 252 + dy), 169 + dy, 244 + dy, fDefaults[i]);
        fourWay(nTag + 4, CRect(628, 170 + dy, 668, 179 + dy));
        knob(nTag + 5, CRect(633, 210 + dy, 665, 242 + dy), 0.0f);
    }
    // Range 1 to 32. Its value is the engine's voice count times 1/32, unlike the /15 of the
    // selectors.
    auto* ptrVoices = new CZorvNumberSpinner(CRect(257, 318, 297, 338), this, kTagMaxVoices, 2, 1, 32, 20, 20,
                                             ptrDigits);
    ptrVoices->setDefaultValue(1.0f);
    addControl(ptrVoices, true);
    knob(kTagMasterVolume, CRect(261, 357, 293, 389), 1.0f);
}

void CZorvQJ717editor::deleteWindow()
{
    if (frame == nullptr)
        return;
    // The pop-up menu is removed and released before the frame goes.
    if (m_ptrOptionMenu != nullptr)
    {
        frame->removeView(m_ptrOptionMenu, true);
        m_ptrOptionMenu = nullptr;
    }
    // Whatever open made and the frame does not hold now goes with it.
    if (m_ptrDisplay != nullptr && !frame->isChild(m_ptrDisplay))
        m_ptrDisplay->forget();
    // Mixer controls are off the frame while the display is shown, so the frame does not release
    // them; they are released here instead.
    for (int i = kTagMixerChannel; i < kTagPatchNumber; i++)
        if (m_ptrControl[i] != nullptr && !frame->isChild(m_ptrControl[i]))
            m_ptrControl[i]->forget();
    delete frame;
    frame = nullptr;
    // The tool tip was never on the frame, so it is deleted on its own.
    delete m_ptrToolTip;
    m_ptrToolTip = nullptr;
    m_ptrDisplay = nullptr;
    // The table is emptied so that no later lookup reaches a deleted control.
    for (auto& c : m_ptrControl)
        c = nullptr;
}

void CZorvQJ717editor::close()
{
    // Cleared before teardown, so that isOpen-guarded callbacks stop posting updates to a window
    // that is going away.
    m_bWindowOpen.store(false);
    deleteWindow();
    AEffGUIEditor::close();
}

// ---------------------------------------------------------------------------
// Linked parameters and edit brackets

void CZorvQJ717editor::updateLinkedParameters()
{
    // An edit timbre of -1 is taken as timbre 0. b is the first parameter of that timbre's
    // synth-patch block.
    if (m_nCurrentEditTimbre.load() == -1)
        m_nCurrentEditTimbre.store(0);
    int t = m_nCurrentEditTimbre.load();
    int b = kFirstSynthParam + kNumSynthParams * t;
    // Every tag is unlinked first; tags not set below, such as the header keys and the lamps, stay
    // -1.
    for (int i = 0; i < kNumTags; i++)
        m_ptrLinkedParameter[i] = -1;
    for (int i = 0; i < 16; i++)
    {
        // Each timbre has 8 consecutive parameters from kTimbreParamBase. For example, i = 2 links
        // its volume slider to kTimbreParamBase + 16 + kTimbreVolume.
        m_ptrLinkedParameter[kTagMixerChannel + i] = kTimbreParamBase + 8 * i + kTimbreChannel;
        m_ptrLinkedParameter[kTagMixerVolume + i] = kTimbreParamBase + 8 * i + kTimbreVolume;
        m_ptrLinkedParameter[kTagMixerPan + i] = kTimbreParamBase + 8 * i + kTimbrePan;
        m_ptrLinkedParameter[kTagMixerOutput + i] = kTimbreParamBase + 8 * i + kTimbreOutput;
    }
    // The patch-number spinner edits parameter t, the edit timbre's patch selection.
    m_ptrLinkedParameter[kTagPatchNumber] = t;
    // Every tag from 85 to 119 has a slot, so all of them are linked into the edit timbre's block.
    for (int nTag = 85; nTag <= 119; nTag++)
        m_ptrLinkedParameter[nTag] = b + patchSectionParameter(nTag);
    m_ptrLinkedParameter[kTagMasterVolume] = kMasterVolumeParam;
    // Without a window only the table is rebuilt; the tool tips are updated when open calls this
    // again.
    if (frame == nullptr)
        return;
    for (int nTag : kToolTipTags)
    {
        // Only knobs and sliders carry a tool tip source; other tags in kToolTipTags are skipped.
        if (auto* k = dynamic_cast<CZorvAnimKnob*>(m_ptrControl[nTag]))
            k->setToolTipSource(m_ptrLinkedParameter[nTag]);
        else if (auto* s = dynamic_cast<CZorvVerticalSlider*>(m_ptrControl[nTag]))
            s->setToolTipSource(m_ptrLinkedParameter[nTag]);
    }
}

long CZorvQJ717editor::tagToParameter(long nTag)
{
    return getLinkedParameter((int)nTag);
}

void CZorvQJ717editor::beginEdit(long nTag)
{
    // Host edit brackets are sent only for tags linked to a parameter.
    long n = tagToParameter(nTag);
    if (n >= 0)
        seam().beginParameterEdit((int)n);
}

void CZorvQJ717editor::endEdit(long nTag)
{
    long n = tagToParameter(nTag);
    if (n >= 0)
        seam().endParameterEdit((int)n);
}

// ---------------------------------------------------------------------------
// Control reports

void CZorvQJ717editor::drawAtOnce(CDrawContext* context, CControl* ptrControl)
{
    // Views that are not on the frame, such as hidden mixer controls or the display while the
    // mixer shows, are not drawn.
    if (ptrControl == nullptr || frame == nullptr || !frame->isChild(ptrControl))
        return;
    ptrControl->setDirty(true);
    ptrControl->update(context);
}

static void refresh(CDrawContext* context, CView* ptrView)
{
    // Draws only views attached to a frame, so the same call is harmless for controls that are
    // hidden.
    if (ptrView != nullptr && ptrView->getFrame() != nullptr)
        ptrView->update(context);
}

void CZorvQJ717editor::valueChanged(CDrawContext* context, CControl* control)
{
    if (frame == nullptr || control == nullptr)
        return;
    // Callers may pass no context; the frame's own context is used instead.
    if (context == nullptr)
        context = frame->getContext();
    // The current multi, edit timbre and its patch are read once, before any case changes them.
    int m = m_ptrPlugin->getProgram();
    int nTag = (int)control->getTag();
    int t = m_nCurrentEditTimbre.load();
    int p = currentSynthPatch(t);
    float fValue = control->getValue();
    CZorvInteractiveDisplay* d = m_ptrDisplay;

    switch (nTag)
    {
    case kTagMultiNumber:
    {
        int n = selectorIndex(fValue);
        if (n != m)
        {
            m_ptrPlugin->setProgram(n);
            updateMulti(context, n);
        }
        break;
    }
    case kTagMultiName:
    {
        // A bounded copy: the box holds at most 255 characters.
        char strName[257];
        zorvCopyText(strName, static_cast<CTextEdit*>(control)->getText(), sizeof(strName));
        m_ptrPlugin->setProgramName(strName);
        refresh(context, control);
        break;
    }
    case kTagEditTimbre:
        changeEditTimbre(context, control);
        break;
    case kTagF1:
    case kTagF2:
    case kTagF3:
    case kTagF4:
        // The function keys act only on press (value 1) and only while the display is shown; the
        // release just redraws the key.
        if (fValue == 1.0f && m_nDisplayPage != CZorvInteractiveDisplay::kPageMixer)
        {
            if (nTag == kTagF1)
                d->button1clicked();
            else if (nTag == kTagF2)
                d->button2clicked();
            else if (nTag == kTagF3)
                d->button3clicked();
            else
                d->button4clicked();
            drawAtOnce(context, d);
            // The page is remembered so that reopening the window restores it.
            m_nDisplayPage = d->getCurrentPage();
        }
        refresh(context, control);
        break;
    case kTagOK:
        if (fValue == 1.0f)
        {
            d->okclicked();
            drawAtOnce(context, d);
            m_nDisplayPage = d->getCurrentPage();
        }
        refresh(context, control);
        break;
    case kTagAlphaDial:
        if (m_nDisplayPage != CZorvInteractiveDisplay::kPageMixer)
        {
            d->valueChanged(fValue);
            drawAtOnce(context, d);
        }
        refresh(context, control);
        break;
    case kTagLoadBank:
    case kTagSaveBank:
    case kTagLoadPatch:
    case kTagSavePatch:
        if (fValue == 1.0f)
        {
            fileAction(nTag);
            // The multi is read again even when the file action ran nothing, such as while another
            // file action was running.
            updateMulti(context, m_ptrPlugin->getProgram());
        }
        break;
    case kTagMultiMenuButton:
    case kTagPatchMenuButton:
    {
        // The menu opens at the bottom-right corner of the pressed button's rectangle.
        CPoint point(458, nTag == kTagMultiMenuButton ? 42 : 58);
        showContextMenu(context, point, nTag);
        // The pop-up has already delivered its choice through valueChanged with kTagMultiMenu or
        // kTagPatchMenu, so it can be removed now.
        takeMenuDown(context, point);
        break;
    }
    case kTagMultiMenu:
        multiMenu((int)static_cast<COptionMenu*>(control)->getCurrent(), m);
        break;
    case kTagPatchMenu:
        patchMenu(context, (int)static_cast<COptionMenu*>(control)->getCurrent(), p);
        break;
    case kTagSplash:
        // Returns without showModified, since the splash edits nothing.
        return;
    case kTagPatchNumber:
    {
        ZORV_ASSERT(m_nCurrentEditTimbre>-1);
        ZORV_ASSERT(m_ptrLinkedParameter[nTag]>-1);
        // Only a different patch number writes anything, so reselecting the same patch does
        // nothing.
        int n = selectorIndex(fValue);
        if (n != p)
        {
            // The switch applied (the patch recalled into the timbre), so
            // that what is shown next is the new patch: the gesture's one
            // engine call.
            writeParameter(t, fValue);
            engineAction(CZorvQJ717::makeAction(CZorvQJ717::kApplyWrites));
            updateMulti(context, m);
        }
        break;
    }
    case kTagPatchName:
    {
        char strName[257];
        zorvCopyText(strName, static_cast<CTextEdit*>(control)->getText(), sizeof(strName));
        // The name goes to the engine as text on an action for timbre t rather than as a
        // parameter.
        CZorvEngineAction rename = CZorvQJ717::makeAction(CZorvQJ717::kRenamePatch, {t});
        rename.strText = strName;
        engineAction(rename);
        updatePatch(context, p);
        break;
    }
    case kTagKeyMap:
    {
        writeParameter(m_ptrLinkedParameter[nTag], fValue);
        // The key map the engine takes for this value (its own scaling).
        int nKeyMap = m_ptrPlugin->keyMapForValue(fValue);
        // The spinner snaps to the key map the engine will use, so it never shows a value the
        // engine rounds away.
        control->setValue((float)nKeyMap / 15.0f);
        refresh(context, control);
        d->setCurrentKeyMap(nKeyMap);
        if (m_nDisplayPage != CZorvInteractiveDisplay::kPageMixer)
            drawAtOnce(context, d);
        break;
    }
    case kTagMaxVoices:
        writeParameter(m_ptrLinkedParameter[nTag], fValue);
        // Shows the engine's voice count in steps of 1/32; for example, 16 voices gives 0.5.
        control->setValue((float)m_ptrPlugin->voicesForValue(fValue) * (1.0f / 32.0f));
        refresh(context, control);
        break;
    default:
        // Lamps and unknown tags are ignored, and showModified is skipped for them.
        if (nTag >= kTagFirstLamp || nTag < 0 || nTag >= kNumTags)
            return;
        ZORV_ASSERT(m_ptrLinkedParameter[nTag]>-1);
        writeParameter(m_ptrLinkedParameter[nTag], fValue);
        if (nTag >= kTagMixerChannel && nTag < kTagMixerChannel + 16)
            control->setValue((float)selectorIndex(fValue) / 15.0f); // the channel the engine takes
        refresh(context, control);
        break;
    }
    showModified(context);
}

void CZorvQJ717editor::modifiedState(bool& bPatch, bool& bMulti)
{
    // The editor's own marks are set at once on a write, and the engine's flags a block later;
    // either one counts.
    CZorvQJ717::PatchView view;
    m_ptrPlugin->readPatchView(m_nCurrentEditTimbre.load(), view);
    bPatch = m_bPatchEdited || view.bPatchEdited;
    bMulti = m_bMultiEdited || view.bMultiEdited;
}

void CZorvQJ717editor::showModified(CDrawContext* context)
{
    if (frame == nullptr)
        return;
    bool bPatch, bMulti;
    modifiedState(bPatch, bMulti);
    // Unlike refreshModified, this redraws both buttons at once whether or not their state
    // changed.
    auto* ptrPatchButton = static_cast<CZorvMenuButton*>(m_ptrControl[kTagPatchMenuButton]);
    auto* ptrMultiButton = static_cast<CZorvMenuButton*>(m_ptrControl[kTagMultiMenuButton]);
    ptrPatchButton->setEnabled(bPatch);
    drawAtOnce(context, ptrPatchButton);
    ptrMultiButton->setEnabled(bMulti);
    drawAtOnce(context, ptrMultiButton);
}

void CZorvQJ717editor::changeEditTimbre(CDrawContext* context, CControl* ptrControl)
{
    int n = selectorIndex(ptrControl->getValue());
    int t = m_nCurrentEditTimbre.load();
    // Choosing the timbre already in edit does nothing.
    if (n == t)
        return;
    // The timbre left keeps its edits as its stored patch (memory
    // unprotected) or has them undone.
    engineAction(CZorvQJ717::makeAction(CZorvQJ717::kLeaveEditTimbre, {t}));
    // Stored before updatePatch, so that setPatchControls rebinds the tags to the new timbre's
    // block.
    m_nCurrentEditTimbre.store(n);
    int nNewPatch = currentSynthPatch(n);
    // The spinner snaps to the whole timbre index it selected.
    ptrControl->setValue((float)n / 15.0f);
    refresh(context, ptrControl);
    updatePatch(context, nNewPatch);
}

int CZorvQJ717editor::runFileAction(int nAction)
{
    // Re-entry during a running file action returns -1 without calling the seam.
    if (m_bFileOperation != 0)
        return -1;
    m_bFileOperation = 1;
    int nResult = seam().runFileAction(nAction, 0);
    m_bFileOperation = 0;
    return nResult;
}

void CZorvQJ717editor::fileAction(int nTag)
{
    // Results are dropped; the caller reads the whole multi again afterwards.
    switch (nTag)
    {
    case kTagLoadBank: runFileAction(CZorvQJ717::kImportBank); break;
    case kTagSaveBank: runFileAction(CZorvQJ717::kExportBank); break;
    case kTagLoadPatch: runFileAction(CZorvQJ717::kImportPatch); break;
    case kTagSavePatch: runFileAction(CZorvQJ717::kExportPatch); break;
    default: break;
    }
}

void CZorvQJ717editor::loadBank() { fileAction(kTagLoadBank); }
void CZorvQJ717editor::saveBank() { fileAction(kTagSaveBank); }
void CZorvQJ717editor::loadPatch() { fileAction(kTagLoadPatch); }
void CZorvQJ717editor::savePatch() { fileAction(kTagSavePatch); }

void CZorvQJ717editor::loadSample()
{
    int r = runFileAction(CZorvQJ717::kLoadSample);
    // A negative result means no sample was loaded; otherwise the result is the sample shown.
    if (r >= 0)
        updateSample(r);
}

// ---------------------------------------------------------------------------
// Context menus

void CZorvQJ717editor::takeMenuDown(CDrawContext* context, CPoint& point)
{
    if (m_ptrOptionMenu == nullptr || frame == nullptr)
        return;
    // The pop-up has already returned (it runs inside its mouse call), so
    // there is nothing left on screen to close: only the view goes.
    (void)point;
    // The menu is cleared of focus and dirt before removal, so that nothing redraws it afterwards.
    m_ptrOptionMenu->setDirty(false);
    m_ptrOptionMenu->looseFocus(context);
    frame->removeView(m_ptrOptionMenu, true);
    m_ptrOptionMenu = nullptr;
    postUpdate();
}

void CZorvQJ717editor::showContextMenu(CDrawContext* context, CPoint& point, int nWhich)
{
    if (frame == nullptr)
        return;
    // Any previous menu goes first; a tag other than the two menu buttons only removes it.
    takeMenuDown(context, point);
    if (nWhich != kTagMultiMenuButton && nWhich != kTagPatchMenuButton)
        return;
    bool bMulti = nWhich == kTagMultiMenuButton;
    // A zero-size rectangle at the click point, since only the pop-up it opens is seen.
    m_ptrOptionMenu = new COptionMenu(CRect(point.h, point.v, point.h, point.v), this,
                                      bMulti ? kTagMultiMenu : kTagPatchMenu, nullptr, nullptr, 0x1000);
    m_ptrOptionMenu->addEntry(bMulti ? "Save Multi" : "Save Patch");
    m_ptrOptionMenu->addEntry("Undo Changes");
    m_ptrOptionMenu->addEntry("-");
    CZorvQJ717::PatchView view;
    m_ptrPlugin->readPatchView(m_nCurrentEditTimbre.load(), view);
    // The label offers the opposite of the edit timbre's current protection state.
    m_ptrOptionMenu->addEntry(view.bMemoryProtected ? "Memory Protect Off" : "Memory Protect On");
    frame->addView(m_ptrOptionMenu);
    // Opens the pop-up; the chosen entry comes back through valueChanged before this call returns.
    m_ptrOptionMenu->mouse(context, point);
}

void CZorvQJ717editor::hideContextMenu(CDrawContext* context, CPoint& point)
{
    takeMenuDown(context, point);
}

void CZorvQJ717editor::multiMenu(int nIndex, int m)
{
    // m is the multi the action applies to.
    static const int kActions[3] = {CZorvQJ717::kStoreMulti, CZorvQJ717::kUndoMulti,
                                    CZorvQJ717::kToggleMemoryProtection};
    // Any other entry (the separator) still applies the writes made before.
    engineAction(CZorvQJ717::makeAction(nIndex >= 0 && nIndex < 3 ? kActions[nIndex] : CZorvQJ717::kApplyWrites, {m}));
}

void CZorvQJ717editor::patchMenu(CDrawContext* context, int nIndex, int p)
{
    int t = m_nCurrentEditTimbre.load();
    switch (nIndex)
    {
    case 0:
        // Stores timbre t's edits as patch p; the patch section is then read again to show the
        // stored name and the cleared mark.
        engineAction(CZorvQJ717::makeAction(CZorvQJ717::kStorePatch, {t, p, 1}));
        updatePatch(context, p);
        break;
    case 1:
        // Recalls the stored patch p into timbre t, dropping its edits.
        engineAction(CZorvQJ717::makeAction(CZorvQJ717::kRecallPatch, {t, p}));
        break;
    case 2:
        engineAction(CZorvQJ717::makeAction(CZorvQJ717::kToggleMemoryProtection));
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Mixer

void CZorvQJ717editor::setMixerControls()
{
    // All timbres' mixer parameters are read in one call, 8 per timbre from kTimbreParamBase.
    const int kCount = 8 * kNumSynths;
    float fValues[kCount];
    m_ptrPlugin->readParameters(kTimbreParamBase, kCount, fValues);
    for (int i = 0; i < 16; i++)
    {
        int nBase = 8 * i;
        // The channel is cooked and then shown as index/15, like valueChanged's snap; the other
        // three values are shown raw.
        const int nChannel = cookedValue(kTimbreParamBase + nBase + kTimbreChannel, fValues[nBase + kTimbreChannel]);
        m_ptrControl[kTagMixerChannel + i]->setValue((float)nChannel / 15.0f);
        m_ptrControl[kTagMixerVolume + i]->setValue(fValues[nBase + kTimbreVolume]);
        m_ptrControl[kTagMixerPan + i]->setValue(fValues[nBase + kTimbrePan]);
        m_ptrControl[kTagMixerOutput + i]->setValue(fValues[nBase + kTimbreOutput]);
    }
}

void CZorvQJ717editor::showMixer()
{
    if (frame == nullptr)
        return;
    // Removed without being released, so that hideMixer can add it back.
    frame->removeView(m_ptrDisplay, false);
    for (int i = 0; i < 16; i++)
    {
        frame->addView(m_ptrControl[kTagMixerChannel + i]);
        frame->addView(m_ptrControl[kTagMixerVolume + i]);
        frame->addView(m_ptrControl[kTagMixerPan + i]);
        frame->addView(m_ptrControl[kTagMixerOutput + i]);
    }
    setMixerControls();
    // Every mixer control is marked dirty, so it is drawn even where its value did not change.
    for (int i = kTagMixerChannel; i < kTagPatchNumber; i++)
        m_ptrControl[i]->setDirty(true);
    // The mixer leaves gaps between its controls: the panel shows there,
    // not what the display last drew.
    frame->drawRect(frame->getContext(), m_ptrDisplay->getSize());
    postUpdate();
}

void CZorvQJ717editor::hideMixer()
{
    if (frame == nullptr)
        return;
    for (int i = 0; i < 16; i++)
    {
        // Removed without being released; deleteWindow releases them when the window closes while
        // they are off the frame.
        frame->removeView(m_ptrControl[kTagMixerChannel + i], false);
        frame->removeView(m_ptrControl[kTagMixerVolume + i], false);
        frame->removeView(m_ptrControl[kTagMixerPan + i], false);
        frame->removeView(m_ptrControl[kTagMixerOutput + i], false);
    }
    frame->addView(m_ptrDisplay);
    m_ptrDisplay->setDirty(true);
    postUpdate();
}

// ---------------------------------------------------------------------------
// Refresh

void CZorvQJ717editor::parameterChanged(int nIndex, float fValue)
{
    // Indices outside the parameter range are dropped.
    if (nIndex < 0 || nIndex >= kQJ717NumParams)
        return;
    m_nLastParameterIndex.store(nIndex);
    m_fLastParameterValue.store(fValue);
    // Several changes to one index before the next idle leave only the latest value.
    m_fPendingValue[nIndex].store(fValue);
    m_bPendingParameter[nIndex].store(true);
    m_bAnyPendingParameter.store(true);
    postUpdate();
}

// A chunk loaded or saved, a program changed or a file imported: the multi
// and the edit timbre's patch are read again.
void CZorvQJ717editor::stateChanged()
{
    // Ignored while the window is shut; open reads the whole multi anyway.
    if (!isOpen())
        return;
    m_nMultiRedraws++;
    m_bPendingMulti.store(true);
    postUpdate();
}

// The engine calls this under its lock (cooking, program and patch changes).
void CZorvQJ717editor::updatePatch(int nPatch)
{
    if (!isOpen())
        return;
    int t = m_nCurrentEditTimbre.load();
    // Patches other than the one the edit timbre shows are not redrawn.
    if (t < 0 || t >= kNumSynths || nPatch != currentSynthPatch(t))
        return;
    m_nPatchRedraws++;
    m_nLastPatchShown = nPatch;
    m_bPendingPatch.store(true);
    postUpdate();
}

void CZorvQJ717editor::midiMessage(int nChannel, int nCode, int, int, double)
{
    // Note on and off light and clear one lamp; channels outside 0..15 and other codes return
    // without posting an update.
    if (nCode == kNoteOnMessage && nChannel >= 0 && nChannel < 16)
        m_fLamps[nChannel] = 1.0f;
    else if (nCode == kNoteOffMessage && nChannel >= 0 && nChannel < 16)
        m_fLamps[nChannel] = 0.0f;
    else if (nCode == kAllNotesOffController)
    {
        for (auto& lamp : m_fLamps)
            lamp.store(0.0f);
    }
    else
        return;
    m_bLampsChanged.store(true);
    postUpdate();
}

float CZorvQJ717editor::getMIDILamp(int nChannel) const
{
    // Out-of-range channels read as unlit.
    return (nChannel >= 0 && nChannel < 16) ? m_fLamps[nChannel].load() : 0.0f;
}

void CZorvQJ717editor::applyParameter(long nIndex, float fValue)
{
    int t = m_nCurrentEditTimbre.load();
    // Below the mixer block only the edit timbre's patch selection matters, and it redraws the
    // whole patch section.
    if (nIndex < kTimbreParamBase)
    {
        if (nIndex == t)
            updatePatchNow();
        return;
    }
    if (nIndex < kMasterVolumeParam)
    {
        // i is the timbre and the remainder its slot; for example, kTimbreParamBase + 19 gives
        // timbre 2, slot 3.
        int i = (int)(nIndex - kTimbreParamBase) / 8;
        switch ((nIndex - kTimbreParamBase) % 8)
        {
        // The pending value is shown raw, without the channel cooking that setMixerControls
        // applies.
        case kTimbreChannel: m_ptrControl[kTagMixerChannel + i]->setValue(fValue); break;
        case kTimbreOutput: m_ptrControl[kTagMixerOutput + i]->setValue(fValue); break;
        case kTimbreVolume: m_ptrControl[kTagMixerVolume + i]->setValue(fValue); break;
        case kTimbrePan: m_ptrControl[kTagMixerPan + i]->setValue(fValue); break;
        default: break;
        }
        return;
    }
    if (nIndex == kMasterVolumeParam)
    {
        m_ptrControl[kTagMasterVolume]->setValue(fValue);
        return;
    }
    // k is the slot inside the edit timbre's block; parameters of other timbres are ignored.
    int k = (int)nIndex - (kFirstSynthParam + kNumSynthParams * t);
    if (k < 0 || k >= kNumSynthParams)
        return;
    // Every patch-section tag whose slot equals k takes the value.
    for (int nTag = kTagPatchNumber + 2; nTag < kTagMasterVolume; nTag++)
        if (patchSectionParameter(nTag) == k)
            m_ptrControl[nTag]->setValue(fValue);
}

void CZorvQJ717editor::applyPending()
{
    if (frame == nullptr)
        return;
    // exchange reads and clears each flag in one step, so a flag set during the drain is handled
    // at the next idle.
    if (m_bAnyPendingParameter.exchange(false))
        for (int i = 0; i < kQJ717NumParams; i++)
            if (m_bPendingParameter[i].exchange(false))
                applyParameter(i, m_fPendingValue[i].load());
    if (m_bPendingMulti.exchange(false))
    {
        // A multi refresh also rereads the patch, so a pending patch refresh would only repeat it.
        m_bPendingPatch.store(false);
        updateMultiNow();
    }
    if (m_bPendingPatch.exchange(false))
        updatePatchNow();
    if (m_bLampsChanged.exchange(false))
        for (int c = 0; c < 16; c++)
            m_ptrControl[kTagFirstLamp + c]->setValue(m_fLamps[c].load());
    // The engine marks patches and multis modified when it applies a write
    // (on the audio thread, a block after the user's edit): follow it here.
    refreshModified();
}

void CZorvQJ717editor::refreshModified()
{
    bool bPatch, bMulti;
    modifiedState(bPatch, bMulti);
    auto* ptrPatchButton = static_cast<CZorvMenuButton*>(m_ptrControl[kTagPatchMenuButton]);
    auto* ptrMultiButton = static_cast<CZorvMenuButton*>(m_ptrControl[kTagMultiMenuButton]);
    if (ptrPatchButton->isEnabled() != bPatch)
    {
        ptrPatchButton->setEnabled(bPatch);
        ptrPatchButton->setDirty(true);
        postUpdate();
    }
    if (ptrMultiButton->isEnabled() != bMulti)
    {
        ptrMultiButton->setEnabled(bMulti);
        ptrMultiButton->setDirty(true);
        postUpdate();
    }
}

void CZorvQJ717editor::idle()
{
    // Pending work is applied before the base class's idle.
    applyPending();
    AEffGUIEditor::idle();
}

void CZorvQJ717editor::updateMultiNow()
{
    if (frame == nullptr)
        return;
    // The multi was replaced, so the editor's own edit marks no longer apply.
    m_bPatchEdited = false;
    m_bMultiEdited = false;
    setMultiControls();
    // Values are set and marked dirty here rather than drawn, since this runs without a draw
    // context.
    if (m_nDisplayPage == CZorvInteractiveDisplay::kPageMixer)
        setMixerControls();
    else
    {
        // The first parameter of the edit timbre's block, cooked, is handed to the display as its
        // key map.
        int b = kFirstSynthParam + kNumSynthParams * m_nCurrentEditTimbre.load();
        m_ptrDisplay->setCurrentKeyMap(parameterCooked(b));
        m_ptrDisplay->setDirty(true);
    }
    updatePatchNow();
    postUpdate();
}

void CZorvQJ717editor::setMultiControls()
{
    CZorvQJ717::PatchView view;
    m_ptrPlugin->readPatchView(m_nCurrentEditTimbre.load(), view);
    float fMasterVolume = 0.0f;
    m_ptrPlugin->readParameters(kMasterVolumeParam, 1, &fMasterVolume);
    m_ptrControl[kTagMultiNumber]->setValue((float)view.nMulti / 15.0f);
    static_cast<CTextEdit*>(m_ptrControl[kTagMultiName])->setText(view.strMultiName);
    auto* ptrButton = static_cast<CZorvMenuButton*>(m_ptrControl[kTagMultiMenuButton]);
    // The multi button follows the engine's flag only; the editor's own mark is cleared by the
    // callers.
    ptrButton->setEnabled(view.bMultiEdited);
    ptrButton->setDirty(true);
    m_ptrControl[kTagEditTimbre]->setValue((float)m_nCurrentEditTimbre.load() / 15.0f);
    m_ptrControl[kTagMasterVolume]->setValue(fMasterVolume);
}

void CZorvQJ717editor::setPatchControls()
{
    int t = m_nCurrentEditTimbre.load();
    CZorvQJ717::PatchView view;
    m_ptrPlugin->readPatchView(t, view);
    // The edit timbre's synth-patch parameters, first to last.
    const int b = kFirstSynthParam + kNumSynthParams * t;
    float fValues[kNumSynthParams];
    // The whole block is read in one call before the tags are rebound to it.
    m_ptrPlugin->readParameters(b, kNumSynthParams, fValues);
    updateLinkedParameters();
    m_ptrControl[kTagPatchNumber]->setValue((float)view.nSynthPatch / 15.0f);
    static_cast<CTextEdit*>(m_ptrControl[kTagPatchName])->setText(view.strPatchName);
    auto* ptrButton = static_cast<CZorvMenuButton*>(m_ptrControl[kTagPatchMenuButton]);
    ptrButton->setEnabled(view.bPatchEdited);
    ptrButton->setDirty(true);
    // The tags index fValues relative to b; for example, tag 110 links to b + 16 and so reads
    // fValues[16].
    int nKeyMap = cookedValue(m_ptrLinkedParameter[kTagKeyMap], fValues[m_ptrLinkedParameter[kTagKeyMap] - b]);
    m_ptrControl[kTagKeyMap]->setValue((float)nKeyMap / 15.0f);
    m_ptrDisplay->setCurrentKeyMap(nKeyMap);
    if (m_nDisplayPage != CZorvInteractiveDisplay::kPageMixer)
        m_ptrDisplay->setDirty(true);
    const int nVoices = cookedValue(m_ptrLinkedParameter[kTagMaxVoices], fValues[m_ptrLinkedParameter[kTagMaxVoices] - b]);
    m_ptrControl[kTagMaxVoices]->setValue((float)nVoices * (1.0f / 32.0f));
    // The two spinners were cooked above; every other tag takes its raw value.
    for (int nTag = 85; nTag <= 119; nTag++)
        if (nTag != kTagKeyMap && nTag != kTagMaxVoices)
            m_ptrControl[nTag]->setValue(fValues[m_ptrLinkedParameter[nTag] - b]);
}

void CZorvQJ717editor::updatePatchNow()
{
    if (frame == nullptr)
        return;
    setPatchControls();
    postUpdate();
}

// Unlike updateMultiNow, this draws at once with the caller's context.
void CZorvQJ717editor::updateMulti(CDrawContext* context, int)
{
    if (frame == nullptr)
        return;
    // The whole state was replaced (a program, a file): the editor's own
    // marks of edits made before it are void.
    m_bPatchEdited = false;
    m_bMultiEdited = false;
    if (m_nCurrentEditTimbre.load() == -1)
        m_nCurrentEditTimbre.store(0);
    setMultiControls();
    if (m_nDisplayPage == CZorvInteractiveDisplay::kPageMixer)
    {
        setMixerControls();
        for (int i = kTagMixerChannel; i < kTagPatchNumber; i++)
            refresh(context, m_ptrControl[i]);
    }
    else
    {
        int nKeyMap = parameterCooked(kFirstSynthParam + kNumSynthParams * m_nCurrentEditTimbre.load());
        m_ptrDisplay->setCurrentKeyMap(nKeyMap);
        drawAtOnce(context, m_ptrDisplay);
    }
    refresh(context, m_ptrControl[kTagMultiName]);
    refresh(context, m_ptrControl[kTagMultiNumber]);
    refresh(context, m_ptrControl[kTagMultiMenuButton]);
    refresh(context, m_ptrControl[kTagEditTimbre]);
    refresh(context, m_ptrControl[kTagMasterVolume]);
    // Ends with the patch section, whose tags setPatchControls rebinds to the edit timbre.
    updatePatch(context, currentSynthPatch(m_nCurrentEditTimbre.load()));
}

void CZorvQJ717editor::updatePatch(CDrawContext* context, int)
{
    // Draws with the caller's context, unlike updatePatchNow, which waits for idle.
    if (frame == nullptr)
        return;
    setPatchControls();
    if (m_nDisplayPage != CZorvInteractiveDisplay::kPageMixer)
        drawAtOnce(context, m_ptrDisplay);
    refresh(context, m_ptrControl[kTagPatchNumber]);
    refresh(context, m_ptrControl[kTagPatchName]);
    refresh(context, m_ptrControl[kTagPatchMenuButton]);
    refresh(context, m_ptrControl[kTagKeyMap]);
    refresh(context, m_ptrControl[kTagMaxVoices]);
    for (int nTag = 85; nTag <= 119; nTag++)
        if (nTag != kTagKeyMap && nTag != kTagMaxVoices)
            refresh(context, m_ptrControl[nTag]);
}

void CZorvQJ717editor::cleanUpObscuredControl(CDrawContext* context, int nTag)
{
    if (frame == nullptr || nTag < 0 || nTag >= kNumTags)
        return;
    // An entry of -1, or one that is absent from kRedrawSets, redraws nothing. For example, tag 96
    // gives entry 108, which redraws 108, 109 and 110.
    int nEntry = m_nObscuredControl[nTag];
    for (const RedrawSet& s : kRedrawSets)
    {
        if (s.nEntry != nEntry)
            continue;
        for (int i = 0; i < s.nCount; i++)
            drawAtOnce(context, m_ptrControl[s.nTags[i]]);
        return;
    }
}

void CZorvQJ717editor::updateSample(int nSample)
{
    // The sample is shown only while the display is on the list page.
    if (frame == nullptr || m_nDisplayPage != CZorvInteractiveDisplay::kPageList)
        return;
    m_ptrDisplay->setCurrentSample(nSample);
    postUpdate();
}

void CZorvQJ717editor::setAlphaDialPosition(float fValue)
{
    if (frame == nullptr)
        return;
    // Sets the value without telling the listener, so the display does not react to its own
    // change.
    m_ptrControl[kTagAlphaDial]->setValue(fValue);
    m_ptrControl[kTagAlphaDial]->setDirty(true);
    postUpdate();
}

// ---------------------------------------------------------------------------
// On-screen keyboard

void CZorvQJ717editor::keyboardNoteOn(int nNote, int nVelocity)
{
    // A velocity of 0 is ignored here; keyboardNoteOff sends 0 itself to release the note.
    if (nVelocity > 0)
        seam().playNote(nNote, nVelocity);
}

void CZorvQJ717editor::keyboardNoteOff(int nNote)
{
    seam().playNote(nNote, 0);
}

} // namespace qj717
