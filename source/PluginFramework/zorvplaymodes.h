// How a sample plays and which loop its file declares: settings stored with
// every sample slot (sample manager, bank and key-map images) and carried out
// by the sample player. They live here, below both, so that the sample store
// does not reach up into the DSP blocks for two enums.
#pragma once

// How a sample plays while its note is held and at note-off. Stored per
// sample slot; the editor shows playModeText().
enum ePlayMode : int
{
    kPlayModeOneShotCut = 0,   // no loop; stops at note-off
    kPlayModeOneShotEnd = 1,   // no loop; plays on to the end
    kPlayModeLoopCut = 2,      // loops; stops at note-off
    kPlayModeLoopEnd = 3,      // loops; at note-off leaves the loop and plays to the end
    kPlayModeLoopCont = 4,     // loops; keeps looping after note-off
};
constexpr int kNumPlayModes = 5;

// The loop a sample file declares. Carried with the sample and shown; the
// player always plays a forward loop in the loop modes.
enum eLoopType : int
{
    kLoopTypeNone = 0,
    kLoopTypeForward = 1,
    kLoopTypeBackward = 2,
    kLoopTypeAlternating = 3,
};
constexpr int kNumLoopTypes = 4;

// "Mode: One Shot/Cut" ... "Mode: Loop/Cont"; an empty text for other values.
inline const char* playModeText(int nPlayMode)
{
    static const char* const texts[kNumPlayModes] = {
        "Mode: One Shot/Cut", "Mode: One Shot/End", "Mode: Loop/Cut", "Mode: Loop/End", "Mode: Loop/Cont",
    };
    return nPlayMode >= 0 && nPlayMode < kNumPlayModes ? texts[nPlayMode] : "";
}
