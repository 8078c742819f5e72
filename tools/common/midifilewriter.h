// Writes the small single-track MIDI files that the demo and the tools make.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MidiFileEvent
{
    uint32_t tick;                   // 480 ticks a beat
    unsigned char status, d1, d2;
};

// A format-0 file at 480 ticks a beat and the given tempo. Events are sorted
// by tick, note-offs before note-ons at the same tick so a repeated note is
// not cut by its own previous note-off. Written with the safe file writer;
// returns false when it cannot write, with the one-line reason in ptrError.
bool writeMidiFile(const std::string& strPath, std::vector<MidiFileEvent> events, double fBeatsPerMinute = 120.0,
                   std::string* ptrError = nullptr);

// The bytes of that file, for a tool that writes several files together.
std::vector<unsigned char> midiFileBytes(std::vector<MidiFileEvent> events, double fBeatsPerMinute = 120.0);

// Appends a note-on at start and its note-off len ticks later.
void addMidiNote(std::vector<MidiFileEvent>& events, int nChannel, uint32_t nStart, uint32_t nLength, int nNote,
                 int nVelocity);
