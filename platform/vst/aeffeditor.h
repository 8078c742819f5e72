// The editor object a plug-in hands to the host: the host asks for its window
// rectangle, opens it inside a parent window, gives it idle time and closes
// it. Editors built from views derive from AEffGUIEditor (platform/gui), which
// derives from this class.
#pragma once

#include "vst/aeffectx.h"

class AudioEffect;

// Knob modes the host may set (effSetEditKnobMode).
enum VstKnobMode
{
    kCircularMode = 0,
    kRelativCircularMode = 1,
    kLinearMode = 2,
};

class AEffEditor
{
public:
    explicit AEffEditor(AudioEffect* ptrEffect = nullptr) : effect(ptrEffect) {}
    virtual ~AEffEditor() = default;

    AEffEditor(const AEffEditor&) = delete;
    AEffEditor& operator=(const AEffEditor&) = delete;

    // The window rectangle; *rect points into the editor (it stays owned by
    // it). False when there is none.
    virtual bool getRect(ERect** rect)
    {
        if (rect != nullptr)
            *rect = nullptr;
        return false;
    }
    // Opens the editor inside the host's parent window (an X11 window id on
    // Linux, passed as a pointer-sized value).
    virtual bool open(void* ptr)
    {
        systemWindow = ptr;
        return true;
    }
    virtual void close() { systemWindow = nullptr; }
    virtual bool isOpen() { return systemWindow != nullptr; }
    // Called by the host on its user-interface thread, often.
    virtual void idle() {}

    // Keys and knob mode from the host; true when used.
    virtual bool onKeyDown(VstKeyCode& /*keyCode*/) { return false; }
    virtual bool onKeyUp(VstKeyCode& /*keyCode*/) { return false; }
    virtual bool setKnobMode(VstInt32 /*mode*/) { return false; }
    // The mouse wheel, which hosts deliver through their vendor-specific
    // message (the plug-in's vendorSpecific passes it on); true when used.
    virtual bool onWheel(float /*distance*/) { return false; }

    AudioEffect* getEffect() { return effect; }
    void* getSystemWindow() { return systemWindow; }

protected:
    AudioEffect* effect;            // the plug-in object; not owned
    void* systemWindow = nullptr;   // the host's parent window while open
};
