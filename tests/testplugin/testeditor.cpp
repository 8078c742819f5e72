// ZorvTestEditor: a one-knob instrument whose editor is built the way the
// instruments build theirs (AEffGUIEditor, a background, a shared knob), for
// host tests of the editor calls. Its pictures are drawn here so that a test
// can read the knob's position from the window's pixels:
//   background: kBackground everywhere;
//   knob: kKnobFrames frames, frame i a square of grey 25 * i.
// The knob is linear (100 px of vertical drag cover the whole range) and
// edits parameter 0 through setParameterAutomated.
#include "Controls/zorvanimknob.h"
#include "gui/aeffguieditor.h"
#include "gui/vstgui.h"
#include "vst/audioeffectx.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

// The window is 200 by 120 pixels. The constructor copies this size into rect, so a host can ask
// for the window size before open, and open uses the same numbers for the frame and the
// background.
constexpr int kWidth = 200;
constexpr int kHeight = 120;
constexpr int kKnobSize = 32;
// With 11 frames the strip is 32 by 352 px and the last frame is grey 250. Every frame has its own
// grey, so a test can turn a pixel's value back into a frame number.
constexpr int kKnobFrames = 11;
// The knob covers (84,44) to (116,76). It is centred across the window, since (200 - 32) / 2 = 84.
constexpr int kKnobLeft = 84;
constexpr int kKnobTop = 44;
constexpr int kBackground[3] = {30, 60, 90};

// Creates an ARGB32 surface of the given size and lets paint fill it. The surface is then wrapped
// as a CBitmap with the given id, and this function's own cairo handles are released.
CBitmap* codedPicture(int width, int height, long id, void (*paint)(cairo_t*))
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    paint(cr);
    cairo_destroy(cr);
    CBitmap* picture = new CBitmap(surface, id);
    cairo_surface_destroy(surface);
    return picture;
}

void paintBackground(cairo_t* cr)
{
    cairo_set_source_rgb(cr, kBackground[0] / 255.0, kBackground[1] / 255.0, kBackground[2] / 255.0);
    cairo_paint(cr);
}

void paintKnobStrip(cairo_t* cr)
{
    // Frame i fills rows i*32 to i*32+31. For example, i = 4 fills rows 128 to 159 with grey
    // 100/255.
    for (int i = 0; i < kKnobFrames; ++i)
    {
        const double grey = 25.0 * i / 255.0;
        cairo_set_source_rgb(cr, grey, grey, grey);
        cairo_rectangle(cr, 0, i * kKnobSize, kKnobSize, kKnobSize);
        cairo_fill(cr);
    }
}

class KnobEditor : public AEffGUIEditor, public CControlListener
{
public:
    explicit KnobEditor(AudioEffect* effect) : AEffGUIEditor(effect)
    {
        rect.top = 0;
        rect.left = 0;
        rect.bottom = kHeight;
        rect.right = kWidth;
    }

    bool open(void* ptr) override
    {
        // The base class is opened first. After that, the frame is built on the host's window
        // handle with this editor as its owner.
        AEffGUIEditor::open(ptr);
        CBitmap* background = codedPicture(kWidth, kHeight, 1, paintBackground);
        CBitmap* strip = codedPicture(kKnobSize, kKnobSize * kKnobFrames, 2, paintKnobStrip);
        frame = new CFrame(CRect(0, 0, kWidth, kHeight), ptr, this);
        frame->setBackground(background);
        // Tag 0 is the parameter index, because valueChanged passes getTag straight to
        // setParameterAutomated.
        m_knob = new CZorvAnimKnob(CRect(kKnobLeft, kKnobTop, kKnobLeft + kKnobSize, kKnobTop + kKnobSize), this, 0,
                                   kKnobFrames, kKnobSize, strip, CPoint(0, 0), nullptr, true, effect);
        m_knob->knobMode(true);
        m_knob->setDefaultValue(0.5f);
        // Starts the knob at the plug-in's current value, so the window shows the stored level
        // from the moment it opens.
        m_knob->setValue(effect->getParameter(0));
        frame->addView(m_knob);
        // Drops this function's references to the pictures, which the frame and the knob now use.
        background->forget();
        strip->forget();
        return true;
    }

    void close() override
    {
        // Deleting the frame also deletes the knob added to it, so m_knob is only cleared here.
        // While it is null, setParameter ignores updates until the next open.
        delete frame;
        frame = nullptr;
        m_knob = nullptr;
        AEffGUIEditor::close();
    }

    // The synth calls this for every change to parameter 0, including changes that come from the
    // knob itself. postUpdate asks for a redraw.
    void setParameter(long index, float value) override
    {
        if (index == 0 && m_knob != nullptr)
        {
            m_knob->setValue(value);
            postUpdate();
        }
    }

    void valueChanged(CDrawContext*, CControl* control) override
    {
        effect->setParameterAutomated(static_cast<VstInt32>(control->getTag()), control->getValue());
    }

private:
    CZorvAnimKnob* m_knob = nullptr;
};

class TestEditorSynth : public AudioEffectX
{
public:
    // The plug-in has one program and one parameter.
    explicit TestEditorSynth(audioMasterCallback master) : AudioEffectX(master, 1, 1)
    {
        setNumInputs(0);
        setNumOutputs(2);
        canProcessReplacing(true);
        isSynth(true);
        setUniqueID(zorvFourCC("ZvT2"));
        m_editor = new KnobEditor(this);
    }

    void setParameter(VstInt32 index, float value) override
    {
        if (index != 0)
            return;
        // NaN becomes the default 0.25, and anything else is clamped: 1.7 is stored as 1.0 and
        // -0.2 as 0.0. The editor then receives the clamped value, so the knob shows what was
        // stored.
        m_level = std::isnan(value) ? 0.25f : std::fmin(1.0f, std::fmax(0.0f, value));
        m_editor->setParameter(index, m_level);
    }
    float getParameter(VstInt32 index) override { return index == 0 ? m_level : 0.0f; }
    void getParameterName(VstInt32, char* text) override { vst_strncpy(text, "Level", kVstMaxParamStrLen); }
    void getParameterLabel(VstInt32, char* text) override { vst_strncpy(text, "%", kVstMaxParamStrLen); }
    void getParameterDisplay(VstInt32, char* text) override
    {
        // For example, a level of 0.25 is displayed as "25.0".
        std::snprintf(text, kVstMaxParamStrLen, "%.1f", m_level * 100.0f);
    }
    void getProgramName(char* name) override { vst_strncpy(name, "Init", kVstMaxProgNameLen); }
    bool getEffectName(char* text) override
    {
        vst_strncpy(text, "ZorvTestEditor", kVstMaxEffectNameLen);
        return true;
    }

    // The outputs are always silent, because this plug-in only exists to exercise the editor
    // calls.
    void processReplacing(float**, float** outputs, VstInt32 frames) override
    {
        for (int c = 0; c < 2; ++c)
            std::memset(outputs[c], 0, sizeof(float) * static_cast<size_t>(frames));
    }

private:
    KnobEditor* m_editor;   // owned through setEditor
    float m_level = 0.25f;
};

} // namespace

ZORV_VST_MAIN(audioMaster)
{
    // Returns null when there is no host callback or the host reports version 0, so the host sees
    // a refusal.
    if (audioMaster == nullptr || audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    return (new TestEditorSynth(audioMaster))->getAeffect();
}
