// Codes shared by the engines and the host bridge: pseudo-controller numbers
// that travel as data1 of a controller command, and the message codes passed
// to CZorvAudioPluginHost::midiMessageReceived.
#pragma once

enum eZorvMessageCode
{
    kNoteOnMessage = 128,
    kNoteOffMessage = 129,
    kAllNotesOffController = 130,
    kPitchBendController = 131,
    kModWheelController = 132,
    kAftertouchController = 133,
    kProgramChangeController = 134,
    kSustainController = 135,
    kMixerChangeMessage = 136,
    kAllSoundOffController = 137 // from CC 120: every voice stops at once
};
