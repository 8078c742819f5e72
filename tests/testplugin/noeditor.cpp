// ZorvNoEditor: a silent instrument without an editor, for hosts asked to
// open one.
#include "vst/audioeffectx.h"

#include <cstring>

namespace
{

// Declares one program, no parameters and two outputs, and sets no editor.
class NoEditorSynth : public AudioEffectX
{
public:
    explicit NoEditorSynth(audioMasterCallback master) : AudioEffectX(master, 1, 0)
    {
        setNumInputs(0);
        setNumOutputs(2);
        canProcessReplacing(true);
        isSynth(true);
        setUniqueID(zorvFourCC("ZvT3"));
    }
    void processReplacing(float**, float** outputs, VstInt32 frames) override
    {
        for (int c = 0; c < 2; ++c)
            std::memset(outputs[c], 0, sizeof(float) * static_cast<size_t>(frames));
    }
};

} // namespace

ZORV_VST_MAIN(audioMaster)
{
    // Gives no plug-in when there is no host callback or when the host reports version 0.
    // Otherwise it returns the new object's AEffect record.
    if (audioMaster == nullptr || audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    return (new NoEditorSynth(audioMaster))->getAeffect();
}
