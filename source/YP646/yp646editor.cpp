/*
 * Builds and runs the YP646 editor window from a fixed layout table. The constructor loads the
 * pictures and builds the table of which control a dragged control's read-out covers. open creates
 * the frame, the shared read-out, one control per layout entry seeded from the seam, and the
 * splash; close tears these down. A parameter change from any thread only sets a bit in an atomic
 * mask, and idle drains that mask into the controls on the user-interface thread. User edits go
 * back to the plug-in through valueChanged.
 */
#include "YP646/yp646editor.h"

#include "Controls/zorvverticalslider.h"
#include "YP646/yp646controls.h"
#include "vst/audioeffect.h"

namespace yp646 {

namespace {

// Loaded in this order; the first is the background and sets the window size.
const long kPictureIds[kNumPictures] = {107, 102, 105, 106, 104, 103, 101, 108};

// There is one entry per parameter, with the rectangle in window pixels. The tag is both the
// parameter index and the slot in m_ptrControls, so slots are filled by tag, not by position in
// this table.
const ControlLayout kLayout[kNumParameters] = {
    {1, kOscWaveControl, CRect(62, 281, 181, 305)},  {0, kKnobControl, CRect(62, 96, 113, 144)},
    {4, kKnobControl, CRect(130, 96, 181, 144)},     {2, kKnobControl, CRect(62, 158, 113, 206)},
    {3, kKnobControl, CRect(130, 158, 181, 206)},    {5, kKnobControl, CRect(62, 220, 113, 268)},
    {6, kKnobControl, CRect(130, 220, 181, 268)},    {8, kOscWaveControl, CRect(209, 281, 328, 305)},
    {7, kKnobControl, CRect(210, 96, 261, 144)},     {11, kKnobControl, CRect(278, 96, 329, 144)},
    {9, kKnobControl, CRect(210, 158, 261, 206)},    {10, kKnobControl, CRect(278, 158, 329, 206)},
    {12, kKnobControl, CRect(210, 220, 261, 268)},   {13, kKnobControl, CRect(278, 220, 329, 268)},
    {31, kKnobControl, CRect(356, 96, 407, 144)},    {32, kKnobControl, CRect(356, 158, 407, 206)},
    {30, kVoiceCountControl, CRect(356, 219, 407, 267)}, {18, kSliderControl, CRect(434, 98, 453, 178)},
    {19, kSliderControl, CRect(466, 98, 485, 178)},  {20, kSliderControl, CRect(498, 98, 517, 178)},
    {21, kSliderControl, CRect(530, 98, 549, 178)},  {22, kKnobControl, CRect(502, 21, 553, 69)},
    {28, kLfoWaveControl, CRect(437, 249, 488, 297)}, {29, kKnobControl, CRect(504, 248, 555, 296)},
    {23, kSliderControl, CRect(583, 98, 602, 178)},  {24, kSliderControl, CRect(615, 98, 634, 178)},
    {25, kSliderControl, CRect(647, 98, 666, 178)},  {26, kSliderControl, CRect(679, 98, 698, 178)},
    {27, kKnobControl, CRect(651, 21, 702, 69)},     {14, kKnobControl, CRect(585, 186, 636, 234)},
    {15, kKnobControl, CRect(653, 186, 704, 234)},   {16, kKnobControl, CRect(585, 248, 636, 296)},
    {17, kKnobControl, CRect(653, 248, 704, 296)},
};

// The control to the right of a dragged control that its 64-pixel read-out
// lies over.
const int kObscuredPairs[][2] = {{0, 4},   {2, 3},   {3, 9},   {4, 7},   {5, 6},   {6, 12},  {7, 11},
                                 {9, 10},  {10, 32}, {11, 31}, {12, 13}, {13, 30}, {14, 15}, {16, 17},
                                 {18, 19}, {19, 20}, {20, 21}, {21, 23}, {23, 24}, {24, 25}, {25, 26},
                                 {29, 16}, {31, 18}, {32, 18}};

// Tag 22, between the two slider groups, is a knob, so the slider tags run 18..21 and 23..26.
bool isSlider(int nTag) { return (nTag >= 18 && nTag <= 21) || (nTag >= 23 && nTag <= 26); }

// The slider column to the right of a slider (-1 for the last one): the
// read-out covers two 32-pixel columns.
int nextSlider(int nTag)
{
    // For example, 21 is followed by 23 because tag 22 is not a slider. Tag 26 and every
    // non-slider give -1.
    switch (nTag)
    {
    case 18: return 19;
    case 19: return 20;
    case 20: return 21;
    case 21: return 23;
    case 23: return 24;
    case 24: return 25;
    case 25: return 26;
    default: return -1;
    }
}

constexpr long kBottomStyle = 64;

} // namespace


const ControlLayout* controlLayout() { return kLayout; }

CZorvYP646Editor::CZorvYP646Editor(AudioEffect* ptrEffect, CZorvEditorSeam& seam)
    : AEffGUIEditor(ptrEffect), m_nObscured{}, m_ptrControls{}, m_ptrReadOut(nullptr), m_ptrSplash(nullptr),
      m_ptrPictures{}, m_Seam(seam), m_bOpen(false), m_nPendingValues(0)
{
    // Each picture is made once here and lives until the destructor, across any number of open and
    // close cycles.
    for (int k = 0; k < kNumPictures; ++k)
        m_ptrPictures[k] = new CBitmap(kPictureIds[k]);
    rect.top = 0;
    rect.left = 0;
    // The editor's size is taken from the first picture, the background.
    rect.bottom = (short)m_ptrPictures[0]->getHeight();
    rect.right = (short)m_ptrPictures[0]->getWidth();
    // -1 marks a control whose read-out covers nothing. The pairs table then fills in the rest;
    // for example, m_nObscured[31] becomes 18.
    for (int& n : m_nObscured)
        n = -1;
    for (const auto& pair : kObscuredPairs)
        m_nObscured[pair[0]] = pair[1];
}

CZorvYP646Editor::~CZorvYP646Editor()
{
    // Closing first frees the frame and the read-out while the pictures they draw with still
    // exist.
    if (frame != nullptr)
        close();
    for (CBitmap*& p : m_ptrPictures)
    {
        if (p != nullptr)
            p->forget();
        p = nullptr;
    }
}

// Linear search of the loaded ids; an id that was not loaded gives null.
CBitmap* CZorvYP646Editor::getPicture(long nId) const
{
    for (int k = 0; k < kNumPictures; ++k)
        if (kPictureIds[k] == nId)
            return m_ptrPictures[k];
    return nullptr;
}

bool CZorvYP646Editor::open(void* ptrParentWindow)
{
    AEffGUIEditor::open(ptrParentWindow);
    CBitmap* ptrBackground = getPicture(107);
    const CRect window(0, 0, ptrBackground->getWidth(), ptrBackground->getHeight());
    frame = new CFrame(window, ptrParentWindow, this);
    frame->setBackground(ptrBackground);

    // The read-out is handed to the knobs and sliders but is not added to the frame, so close
    // deletes it separately.
    m_ptrReadOut = new CZorvParameterDisplay(CRect(0, 0, 1, 1), kNormalFontVerySmall, CColor{255, 255, 0, 0},
                                             ptrBackground, CPoint(0, 0), this);
    // Marks left from an earlier session are dropped, since the controls are about to be seeded
    // from the seam directly.
    m_nPendingValues.store(0);
    const CPoint origin(0, 0);
    for (const ControlLayout& c : kLayout)
    {
        const int nTag = c.tag;
        CControl* ptrControl = nullptr;
        switch (c.kind)
        {
        case kKnobControl:
        {
            // Knobs and sliders get the shared read-out and show their own tag's tool tip.
            CZorvAnimKnob* ptrKnob = new CZorvAnimKnob(c.rect, this, nTag, 51, 48, getPicture(102), origin,
                                                       m_ptrReadOut, true, effect);
            ptrKnob->setToolTipSource(nTag);
            ptrKnob->tipMode(true);
            ptrKnob->knobMode(true);
            ptrControl = ptrKnob;
            break;
        }
        case kSliderControl:
        {
            CZorvVerticalSlider* ptrSlider = new CZorvVerticalSlider(
                c.rect, this, nTag, 98, 163, getPicture(106), getPicture(105), origin, kBottomStyle, m_ptrReadOut,
                effect);
            ptrSlider->setToolTipSource(nTag);
            ptrSlider->tipMode(true);
            ptrControl = ptrSlider;
            break;
        }
        case kOscWaveControl:
            ptrControl = new CZorvOscWaveButton(c.rect, this, nTag, 4, 24, getPicture(104), origin);
            break;
        case kLfoWaveControl:
            ptrControl = new CZorvLFOwaveButton(c.rect, this, nTag, 5, 48, getPicture(103), origin);
            break;
        case kVoiceCountControl:
            ptrControl = new CZorvMovieBitmap(c.rect, this, nTag, 16, 48, getPicture(101), origin);
            break;
        }
        // Each control starts at the plug-in's stored value and gets its parameter's default.
        ptrControl->setValue(m_Seam.getParameterValue(nTag));
        ptrControl->setDefaultValue(parameterInfo(nTag).defaultValue);
        frame->addView(ptrControl);
        // The array is indexed by tag, so getControl(n) finds parameter n's control.
        m_ptrControls[nTag] = ptrControl;
    }
    // The splash is added after the controls. Its tag, 35, lies outside the parameter range, so
    // valueChanged ignores it.
    m_ptrSplash = new CSplashScreen(CRect(42, 14, 412, 68), this, kSplashTag, getPicture(108),
                                    CRect(0, 0, 750, 324), origin);
    frame->addView(m_ptrSplash);
    // This flag is set last, so a setParameter that arrives during open marks nothing until every
    // control exists.
    m_bOpen.store(true);
    return true;
}

void CZorvYP646Editor::close()
{
    // The flag is cleared first, so setParameter and stateChanged stop marking while the views are
    // torn down.
    m_bOpen.store(false);
    // These pointers are cleared before the frame is deleted, since the frame owns the views added
    // to it and getControl must not hand out a released one.
    for (CControl*& p : m_ptrControls)
        p = nullptr;
    m_ptrSplash = nullptr;
    delete frame;
    frame = nullptr;
    delete m_ptrReadOut;
    m_ptrReadOut = nullptr;
    AEffGUIEditor::close();
}

void CZorvYP646Editor::setParameter(long nIndex, float)
{
    if (!m_bOpen.load())
        return;
    // Each parameter is one bit of the 64-bit mask; index 5, for example, sets 0x20. fetch_or
    // merges marks from the audio and user-interface threads without a lock. The value itself is
    // not kept, because idle rereads it from the seam. An out-of-range index still asks for an
    // update.
    if (nIndex >= 0 && nIndex < kNumParameters)
        m_nPendingValues.fetch_or(uint64_t(1) << nIndex);
    postUpdate();
}

void CZorvYP646Editor::stateChanged()
{
    if (!m_bOpen.load())
        return;
    // All kNumParameters low bits are set; with 33 parameters that is 2^33 - 1, so every control
    // is refreshed at the next idle.
    m_nPendingValues.store((uint64_t(1) << kNumParameters) - 1);
    postUpdate();
}

void CZorvYP646Editor::applyPendingValues()
{
    // exchange takes and clears the mask in one step, so a mark set afterwards survives for the
    // next idle.
    const uint64_t nPending = m_nPendingValues.exchange(0);
    if (nPending == 0 || frame == nullptr)
        return;
    // The controls show what the plug-in stored, whatever value came with
    // the call.
    for (int i = 0; i < kNumParameters; ++i)
        if ((nPending & (uint64_t(1) << i)) && m_ptrControls[i] != nullptr)
            m_ptrControls[i]->setValue(m_Seam.getParameterValue(i));
}

void CZorvYP646Editor::idle()
{
    applyPendingValues();
    AEffGUIEditor::idle();
}

void CZorvYP646Editor::valueChanged(CDrawContext*, CControl* control)
{
    if (control == nullptr)
        return;
    const long nTag = control->getTag();
    // The splash (tag 35) and anything else that is not a parameter.
    if (nTag < 0 || nTag >= kNumParameters)
        return;
    const float fValue = control->getValue();
    // Equal values are skipped, so reporting a value the plug-in already holds sends no edit.
    if (m_Seam.getParameterValue((int)nTag) != fValue)
        m_Seam.editParameter((int)nTag, fValue);
}

void CZorvYP646Editor::redraw(CDrawContext* context, int nTag)
{
    CControl* ptrControl = getControl(nTag);
    if (ptrControl == nullptr)
        return;
    // Marking the control dirty makes update repaint it even when its value did not change,
    // drawing it back over the read-out.
    ptrControl->setDirty(true);
    ptrControl->update(context);
}

void CZorvYP646Editor::cleanUpObscuredControl(CDrawContext* context, int nTag)
{
    const int nCovered = getObscuredControl(nTag);
    if (nCovered < 0)
        return;
    redraw(context, nCovered);
    // A slider's read-out spans two 32-pixel columns. Dragging 31, for example, uncovers slider
    // 18, so 18 and then 19 are redrawn.
    if (isSlider(nCovered))
    {
        const int nNext = nextSlider(nCovered);
        if (nNext >= 0)
            redraw(context, nNext);
    }
}

} // namespace yp646
