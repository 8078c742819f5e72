// The YP646 window: one background with a control per parameter (21 knobs,
// 8 sliders, two oscillator wave selectors, the LFO wave selector and the
// voice-count switch), the shared value read-out and a splash area. Control
// tags are parameter indices.
//
// The editor reaches the plug-in only through the editor seam, and hears
// back as its client. Threads: parameterChanged also arrives on the audio
// thread (MIDI controllers); it only marks the parameter and asks for a
// redraw, and the user-interface thread's idle moves the plug-in's values
// into the controls.
#pragma once

#include "Controls/zorvparameterdisplay.h"
#include "PluginFramework/Shell/zorveditorseam.h"
#include "YP646/yp646parameters.h"
#include "gui/aeffguieditor.h"
#include "gui/vstgui.h"

#include <atomic>
#include <cstdint>

namespace yp646 {

class CZorvYP646;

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

class CZorvYP646Editor : public AEffGUIEditor, public CControlListener, public CZorvEditorClient
{
public:
    // ptrEffect is the plug-in object, which is also its seam.
    CZorvYP646Editor(AudioEffect* ptrEffect, CZorvEditorSeam& seam);
    ~CZorvYP646Editor() override;

    // The editor of a plug-in object, or null when it cannot be made (no
    // memory). In a file of its own (yp646editorcreate.cpp), so that a test
    // binary can link a creation that fails and the bundle carries no switch.
    static CZorvYP646Editor* create(CZorvYP646* ptrPlugin);

    bool open(void* ptrParentWindow) override;
    void close() override;
    void idle() override;
    void setParameter(long nIndex, float fValue) override;
    // Seam client.
    void parameterChanged(int nIndex, float fValue) override { setParameter(nIndex, fValue); }
    void stateChanged() override;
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
    CZorvEditorSeam& m_Seam;
    std::atomic<bool> m_bOpen;
    std::atomic<uint64_t> m_nPendingValues;
};

} // namespace yp646
