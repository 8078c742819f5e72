// The command record: one sample-accurate instruction for an engine part
// (a note, a controller, a pseudo-controller), stamped with the sample offset
// inside the block at which it is due.
#pragma once

enum eCommandType
{
    kControllerCommand = 0,
    kNoteOnCommand = 1,
    kNoteOffCommand = 2,
    kNoCommand = 3
};

// A plain record copied by value. The queue never looks inside it: which
// data1, value and data2 a command carries is the receiving engine's business
// (data2 is a velocity for notes, a controller value or a second controller
// number for engines that need one).
class CZorvAudioPluginCommand
{
public:
    CZorvAudioPluginCommand() = default;
    CZorvAudioPluginCommand(int nType, int nData1, double dValue, int nData2, int nTime)
        : m_nType(nType), m_nData1(nData1), m_dValue(dValue), m_nData2(nData2), m_nTime(nTime)
    {
    }

    int m_nType = kNoCommand;
    int m_nData1 = -1;
    double m_dValue = -1.0;
    int m_nData2 = -1;
    // Sample offset inside the block being rendered; -1 means at once.
    int m_nTime = -1;
};
