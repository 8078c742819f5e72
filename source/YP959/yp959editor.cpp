/*
 * Runs the bass synthesizer's window: the constructor loads the bitmaps, open() builds every
 * control from the tables below and the plug-in's current parameters, and close() tears the
 * controls down again. Calls that may come from the audio thread (setParameter, updateSynthPatch,
 * noteOn, noteOff, midiMessageReceived) only set atomic bits and post a redraw. idle() then
 * carries those bits into the controls on the user-interface thread. m_bOpen gates the recorders,
 * so nothing is recorded before open() has built the controls or after close() has begun.
 */
#include "YP959/yp959editor.h"

#include "YP959/yp959plugin.h"

namespace yp959 {

namespace {

// bLarge picks the large knob bitmap and the larger frame size, and fDefault is the value
// setDefaultValue receives.
struct KnobSpec
{
    CRect rect;
    bool bLarge;
    bool bTipOnRight;
    float fDefault;
};

// Entry k is the knob with tag k + 1, which shows parameter k + 1; only the seventh has its tip
// away from the right.
const KnobSpec kKnobs[7] = {
    {CRect(40, 43, 84, 85), false, true, 0.5f},     {CRect(103, 43, 147, 85), false, true, 0.5f},
    {CRect(176, 53, 228, 101), true, true, 0.5f},   {CRect(240, 53, 292, 101), true, true, 0.0f},
    {CRect(307, 53, 359, 101), true, true, 0.5f},   {CRect(371, 53, 423, 101), true, true, 0.5f},
    {CRect(410, 151, 462, 199), true, false, 0.25f},
};

struct KeySpec
{
    CRect rect;
    bool bWhite;
};

// Entry k is the key with tag kFirstKeyTag + k and note kFirstKeyNote + k; for example, entry 0
// has tag 14 and note 36. bWhite picks the bitmap and the frame height (18 or 13).
const KeySpec kKeys[13] = {
    {CRect(178, 192, 189, 210), true},  {CRect(191, 147, 204, 160), false}, {CRect(205, 192, 216, 210), true},
    {CRect(218, 147, 231, 160), false}, {CRect(233, 192, 244, 210), true},  {CRect(260, 192, 271, 210), true},
    {CRect(272, 147, 285, 160), false}, {CRect(288, 192, 299, 210), true},  {CRect(300, 147, 313, 160), false},
    {CRect(315, 192, 326, 210), true},  {CRect(327, 147, 340, 160), false}, {CRect(343, 192, 354, 210), true},
    {CRect(370, 192, 381, 210), true},
};

// The knob whose tool tip covers the knobs to its right: 1 -> 2, ..., 5 -> 6.
const int kOverlap[27] = {-1, 2, 3, 4, 5, 6, -1, -1, -1, -1, -1, -1, -1, -1,
                          -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

} // namespace

// Each bitmap is loaded by its resource number and kept until the destructor forgets it. The
// editor's rect is taken from the background's size.
CZorvYP959Editor::CZorvYP959Editor(CZorvZub2* ptrEffect)
    : AEffGUIEditor(ptrEffect), m_ptrWaveSwitch(nullptr), m_ptrKnobs{}, m_ptrSawLamp(nullptr),
      m_ptrSquareLamp(nullptr), m_ptrRetriggerSwitch(nullptr), m_ptrKeys{}, m_ptrSplash(nullptr),
      m_ptrDisplay(nullptr), m_bToolTips(0), m_fSawLamp(1.0f), m_fSquareLamp(0.0f), m_ptrPlugin(ptrEffect),
      m_bOpen(false), m_nRequestedKnobMode(-1), m_nChangedParameters(0), m_nLitKeys(0), m_bKeysChanged(false)
{
    m_ptrBackground = new CBitmap(110);
    m_ptrLargeKnob = new CBitmap(103);
    m_ptrSmallKnob = new CBitmap(104);
    m_ptrWavePicture = new CBitmap(109);
    m_ptrSawLampPicture = new CBitmap(106);
    m_ptrSquareLampPicture = new CBitmap(108);
    m_ptrRetriggerPicture = new CBitmap(105);
    m_ptrSplashPicture = new CBitmap(107);
    m_ptrWhiteKey = new CBitmap(101);
    m_ptrBlackKey = new CBitmap(102);
    rect.left = rect.top = 0;
    rect.right = (int16_t)m_ptrBackground->getWidth();
    rect.bottom = (int16_t)m_ptrBackground->getHeight();
}

// Only the bitmaps are released here; the controls go with the frame in close().
CZorvYP959Editor::~CZorvYP959Editor()
{
    for (CBitmap* p : {m_ptrBackground, m_ptrLargeKnob, m_ptrSmallKnob, m_ptrWavePicture, m_ptrSawLampPicture,
                       m_ptrSquareLampPicture, m_ptrRetriggerPicture, m_ptrSplashPicture, m_ptrWhiteKey,
                       m_ptrBlackKey})
        p->forget();
}

float CZorvYP959Editor::parameter(int nIndex) const
{
    return m_ptrPlugin != nullptr ? m_ptrPlugin->getParameter(nIndex) : 0.0f;
}

// Tags outside 0..26 give -1; for example, tag 3 gives 4.
int CZorvYP959Editor::overlapOf(int nTag)
{
    return (nTag >= 0 && nTag < kNumTags) ? kOverlap[nTag] : -1;
}

// m_bOpen is stored last, so audio-thread records start only once every control exists. The
// records are cleared just before that, dropping whatever a previous session left behind.
bool CZorvYP959Editor::open(void* ptr)
{
    AEffGUIEditor::open(ptr);
    const CRect size(0, 0, (int32_t)m_ptrBackground->getWidth(), (int32_t)m_ptrBackground->getHeight());
    frame = new CFrame(size, ptr, this);
    frame->setBackground(m_ptrBackground);

    // The display is never added to the frame: the knobs draw through it, and close() deletes it
    // separately.
    m_ptrDisplay = new CZorvParameterDisplay(CRect(0, 0, 1, 1), kNormalFontVerySmall, CColor{182, 255, 5, 0},
                                             m_ptrBackground, CPoint(1, 1), this);

    m_ptrWaveSwitch =
        new CHorizontalSwitch(CRect(78, 204, 105, 221), this, kWaveTag, 2, 17, 2, m_ptrWavePicture, CPoint(0, 0));
    m_ptrWaveSwitch->setValue(parameter(0));
    m_ptrWaveSwitch->setDefaultValue(0.0f);
    frame->addView(m_ptrWaveSwitch);

    // Knob k gets tag k + 1 and its value from parameter k + 1.
    for (int k = 0; k < 7; ++k)
    {
        const KnobSpec& s = kKnobs[k];
        m_ptrKnobs[k] = new CZorvAnimKnob(s.rect, this, k + 1, 48, s.bLarge ? 48 : 42,
                                          s.bLarge ? m_ptrLargeKnob : m_ptrSmallKnob, CPoint(0, 0), m_ptrDisplay,
                                          s.bTipOnRight, m_ptrPlugin);
        m_ptrKnobs[k]->setToolTipSource(k + 1);
        m_ptrKnobs[k]->setDefaultValue(s.fDefault);
        m_ptrKnobs[k]->setValue(parameter(k + 1));
        frame->addView(m_ptrKnobs[k]);
    }

    m_ptrSawLamp =
        new CMovieBitmap(CRect(28, 204, 68, 220), this, kSawLampTag, 2, 16, m_ptrSawLampPicture, CPoint(0, 0));
    frame->addView(m_ptrSawLamp);
    m_ptrSquareLamp =
        new CMovieBitmap(CRect(113, 205, 154, 219), this, kSquareLampTag, 2, 14, m_ptrSquareLampPicture, CPoint(0, 0));
    frame->addView(m_ptrSquareLamp);

    m_ptrRetriggerSwitch = new CHorizontalSwitch(CRect(439, 203, 467, 221), this, kRetriggerTag, 2, 18, 2,
                                                 m_ptrRetriggerPicture, CPoint(0, 0));
    m_ptrRetriggerSwitch->setValue(parameter(8));
    m_ptrRetriggerSwitch->setDefaultValue(0.0f);
    frame->addView(m_ptrRetriggerSwitch);

    m_ptrSplash = new CSplashScreen(CRect(17, 117, 155, 165), this, kSplashTag, m_ptrSplashPicture,
                                    CRect(0, 0, 485, 240), CPoint(0, 0));
    frame->addView(m_ptrSplash);

    for (int k = 0; k < kNumKeys; ++k)
    {
        const KeySpec& s = kKeys[k];
        m_ptrKeys[k] = new CKickButton(s.rect, this, kFirstKeyTag + k, s.bWhite ? 18 : 13,
                                       s.bWhite ? m_ptrWhiteKey : m_ptrBlackKey, CPoint(0, 0));
        // The white keys' pads are drawn over the keyboard in the background.
        if (s.bWhite)
            m_ptrKeys[k]->setTransparency(true);
        frame->addView(m_ptrKeys[k]);
    }
    followWave();

    // A mode a chunk asked for while the window was closed wins over the
    // process-wide one.
    const int nRequested = m_nRequestedKnobMode.exchange(-1);
    if (nRequested >= 0)
        setKnobMode(nRequested);
    else
        setKnobMode(getKnobMode() == kLinearMode ? kLinearMode : kCircularMode);
    // Tool tips are switched on whatever flag a chunk carried.
    m_bToolTips.store(1);
    for (CZorvAnimKnob* k : m_ptrKnobs)
        k->tipMode(true);
    m_nChangedParameters.store(0);
    m_nLitKeys.store(0);
    m_bKeysChanged.store(false);
    m_bOpen.store(true);
    return true;
}

// m_bOpen is cleared first so the recorders stop before the controls are deleted with the frame.
void CZorvYP959Editor::close()
{
    m_bOpen.store(false);
    delete frame;
    frame = nullptr;
    delete m_ptrDisplay;
    m_ptrDisplay = nullptr;
    m_ptrWaveSwitch = m_ptrRetriggerSwitch = nullptr;
    m_ptrSawLamp = m_ptrSquareLamp = nullptr;
    m_ptrSplash = nullptr;
    for (CZorvAnimKnob*& k : m_ptrKnobs)
        k = nullptr;
    for (CKickButton*& k : m_ptrKeys)
        k = nullptr;
    AEffGUIEditor::close();
}

// Tags 9 and 10 have no control and give null, as does any tag while the window is closed.
CControl* CZorvYP959Editor::getControl(int nTag) const
{
    if (frame == nullptr)
        return nullptr;
    if (nTag == kWaveTag)
        return m_ptrWaveSwitch;
    if (nTag >= 1 && nTag <= 7)
        return m_ptrKnobs[nTag - 1];
    if (nTag == kRetriggerTag)
        return m_ptrRetriggerSwitch;
    if (nTag == kSplashTag)
        return m_ptrSplash;
    if (nTag == kSawLampTag)
        return m_ptrSawLamp;
    if (nTag == kSquareLampTag)
        return m_ptrSquareLamp;
    if (nTag >= kFirstKeyTag && nTag <= kLastKeyTag)
        return m_ptrKeys[nTag - kFirstKeyTag];
    return nullptr;
}

// Saw when parameter 0 is 0 or truncates to 0: a value of 0.7 lights the saw lamp, 1.0 the square
// lamp.
void CZorvYP959Editor::followWave()
{
    const bool bSaw = parameter(0) == 0.0f || (int)parameter(0) == 0;
    m_fSawLamp = bSaw ? 1.0f : 0.0f;
    m_fSquareLamp = bSaw ? 0.0f : 1.0f;
    if (m_ptrSawLamp != nullptr)
        m_ptrSawLamp->setValue(m_fSawLamp);
    if (m_ptrSquareLamp != nullptr)
        m_ptrSquareLamp->setValue(m_fSquareLamp);
}

void CZorvYP959Editor::applyRecorded()
{
    if (frame == nullptr)
        return;
    // exchange takes the bits and clears them in one step, so a bit set while this loop runs waits
    // for the next idle.
    const uint32_t nChanged = m_nChangedParameters.exchange(0);
    // Bit i is parameter i, which is also the tag of its control.
    for (int i = 0; i < 9; ++i)
    {
        if (!(nChanged & (1u << i)))
            continue;
        if (CControl* c = getControl(i))
            c->setValue(parameter(i));
        if (i == 0)
            followWave();
    }
    // The flag is cleared before the lit keys are read, so a key change made after the load sets
    // it again.
    if (m_bKeysChanged.exchange(false))
    {
        const uint32_t nLit = m_nLitKeys.load();
        for (int k = 0; k < kNumKeys; ++k)
            m_ptrKeys[k]->setValue((nLit & (1u << k)) ? 1.0f : 0.0f);
    }
}

void CZorvYP959Editor::idle()
{
    applyRecorded();
    AEffGUIEditor::idle();
}

// Any mode other than linear ends up circular.
bool CZorvYP959Editor::setKnobMode(VstInt32 nMode)
{
    AEffGUIEditor::setKnobMode(nMode);
    // Only linear and circular are used.
    if (getKnobMode() != kLinearMode)
        AEffGUIEditor::setKnobMode(kCircularMode);
    return true;
}

// Only parameters 0..8 are recorded, and only while open. The value is ignored because
// applyRecorded reads it again from the plug-in.
void CZorvYP959Editor::setParameter(long nIndex, float)
{
    if (nIndex < 0 || nIndex > 8 || !m_bOpen.load())
        return;
    m_nChangedParameters.fetch_or(1u << nIndex);
    postUpdate();
}

void CZorvYP959Editor::updateSynthPatch(int)
{
    if (!m_bOpen.load())
        return;
    // 0x1FF marks all nine parameters, 0 to 8.
    m_nChangedParameters.fetch_or(0x1FF);
    postUpdate();
}

// Notes 36..48 map to bits 0..12; for example, note 40 lights bit 4. Notes outside that range are
// ignored.
void CZorvYP959Editor::noteOn(int nNote)
{
    if (!m_bOpen.load() || nNote < kFirstKeyNote || nNote >= kFirstKeyNote + kNumKeys)
        return;
    m_nLitKeys.fetch_or(1u << (nNote - kFirstKeyNote));
    m_bKeysChanged.store(true);
    postUpdate();
}

void CZorvYP959Editor::noteOff(int nNote)
{
    if (!m_bOpen.load() || nNote < kFirstKeyNote || nNote >= kFirstKeyNote + kNumKeys)
        return;
    m_nLitKeys.fetch_and(~(1u << (nNote - kFirstKeyNote)));
    m_bKeysChanged.store(true);
    postUpdate();
}

// Code 128 lights a key, 129 unlights it, and 130 unlights all 13; any other code is ignored.
void CZorvYP959Editor::midiMessageReceived(int, int nCode, int nData1, int, double)
{
    switch (nCode)
    {
    case 128:
        noteOn(nData1);
        break;
    case 129:
        noteOff(nData1);
        break;
    case 130:
        for (int k = 0; k < kNumKeys; ++k)
            noteOff(kFirstKeyNote + k);
        break;
    default:
        break;
    }
}

// A control's value is sent to the plug-in only when it differs from the plug-in's own value, so
// redrawing a control with the stored value sends nothing back.
void CZorvYP959Editor::valueChanged(CDrawContext* context, CControl* control)
{
    if (control == nullptr || m_ptrPlugin == nullptr)
        return;
    const long nTag = control->getTag();
    if (nTag >= 0 && nTag <= 8)
    {
        const float v = control->getValue();
        if (v != m_ptrPlugin->getParameter((VstInt32)nTag))
        {
            m_ptrPlugin->editParameter((int)nTag, v);
            control->update(context);
            if (nTag == kWaveTag)
            {
                followWave();
                m_ptrSawLamp->update(context);
                m_ptrSquareLamp->update(context);
            }
        }
    }
    else if (nTag >= kFirstKeyTag && nTag <= kLastKeyTag)
    {
        const int nNote = kFirstKeyNote + (int)(nTag - kFirstKeyTag);
        // A key whose value is 1 sends 64, and any other value sends 0.
        m_ptrPlugin->playNote(nNote, control->getValue() == 1.0f ? 64 : 0);
    }
}

// Redraws at most two knobs starting at overlapOf(nTag), never past knob 6. Tag 1 redraws knobs 2
// and 3; tag 5 redraws knob 6 only. A result below 2 does nothing.
void CZorvYP959Editor::cleanUpObscuredControl(CDrawContext* context, int nTag)
{
    if (frame == nullptr)
        return;
    const int nFirst = overlapOf(nTag);
    if (nFirst < 2)
        return;
    for (int k = nFirst; k <= nFirst + 1 && k <= 6; ++k)
    {
        m_ptrKnobs[k - 1]->setDirty(true);
        m_ptrKnobs[k - 1]->update(context);
    }
}

// A mode requested while closed is reported over the current one, so a save before the window
// opens writes what the last load asked for.
void CZorvYP959Editor::getGuiState(bool& bLinearKnobs, bool& bToolTips)
{
    const int nRequested = m_nRequestedKnobMode.load();
    bLinearKnobs = nRequested >= 0 ? nRequested == kLinearMode : getKnobMode() == kLinearMode;
    bToolTips = m_bToolTips.load() != 0;
}

// While open the mode applies at once; while closed it waits in m_nRequestedKnobMode for open().
// The tool-tip argument is not used.
void CZorvYP959Editor::setGuiState(bool bLinearKnobs, bool)
{
    if (m_bOpen.load())
    {
        setKnobMode(bLinearKnobs ? kLinearMode : kCircularMode);
        // Tool tips are on whenever the window is open.
        m_bToolTips.store(1);
    }
    else
        m_nRequestedKnobMode.store(bLinearKnobs ? kLinearMode : kCircularMode);
}

} // namespace yp959
