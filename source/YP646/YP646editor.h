// The YP646 window: one background with a control per parameter (21 knobs,
// 8 sliders, two oscillator wave selectors, the LFO wave selector and the
// voice-count switch), the shared value read-out and a splash area. Control
// tags are parameter indices.
//
// Threads: setParameter also arrives on the audio thread (MIDI controllers).
// It only marks the parameter and asks for a redraw; the user-interface
// thread's idle moves the plug-in's values into the controls.
#pragma once

#include "Controls/zorvparameterdisplay.h"
#include "YP646/yp646parameters.h"
#include "gui/aeffguieditor.h"
#include "gui/vstgui.h"

#include <atomic>
#include <cstdint>

namespace yp646 {

enum
{
    kSplashTag = 35,
    kNumPictures = 8
};

// Where a control sits and what it is.
enum eControlKind
{
    kKnobControl,
    kSliderControl,
    kOscWaveControl,
    kLfoWaveControl,
    kVoiceCountControl
};

struct ControlLayout
{
    int tag;
    eControlKind kind;
    CRect rect;
};

// The 33 controls in the order the window creates them.
const ControlLayout* controlLayout();

class CZorvYP646Editor : public AEffGUIEditor, public CControlListener
{
public:
    explicit CZorvYP646Editor(AudioEffect* ptrEffect);
    ~CZorvYP646Editor() override;

    // The editor of a plug-in object, or null when it cannot be made (no
    // memory). Tests make the next creation fail with failNextCreationForTesting.
    static CZorvYP646Editor* create(AudioEffect* ptrEffect);
    static void failNextCreationForTesting();

    bool open(void* ptrParentWindow) override;
    void close() override;
    void idle() override;
    void setParameter(long nIndex, float fValue) override;
    void valueChanged(CDrawContext* context, CControl* control) override;
    void cleanUpObscuredControl(CDrawContext* context, int nTag) override;

    // Read-outs for tests.
    CControl* getControl(int nTag) const { return (nTag >= 0 && nTag < kNumParameters) ? m_ptrControls[nTag] : nullptr; }
    CSplashScreen* getSplash() const { return m_ptrSplash; }
    CZorvParameterDisplay* getReadOut() const { return m_ptrReadOut; }
    int getObscuredControl(int nTag) const { return (nTag >= 0 && nTag < kNumParameters) ? m_nObscured[nTag] : -1; }
    CBitmap* getPicture(long nId) const;

private:
    void redraw(CDrawContext* context, int nTag);
    void applyPendingValues();

    int m_nObscured[kNumParameters];
    CControl* m_ptrControls[kNumParameters];
    CZorvParameterDisplay* m_ptrReadOut;
    CSplashScreen* m_ptrSplash;
    CBitmap* m_ptrPictures[kNumPictures];
    std::atomic<bool> m_bOpen;
    std::atomic<uint64_t> m_nPendingValues;
};

} // namespace yp646
