// Standard MIDI files (types 0 and 1) read into one time-ordered list of
// channel messages, with the tempo map needed to place them on samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zorvhost
{

struct MidiMessage
{
    uint64_t tick = 0;      // absolute time in file ticks
    uint8_t data[3] = {0, 0, 0};
    uint8_t size = 0;       // 2 or 3 bytes
    uint16_t track = 0;
};

struct TempoChange
{
    uint64_t tick = 0;
    uint32_t microsPerQuarter = 500000;   // 120 BPM
};

struct MidiFile
{
    int format = 0;                 // 0 or 1
    // Ticks per quarter note, or, for SMPTE time (smpte true), ticks per
    // second (frames per second x ticks per frame).
    double ticksPerQuarter = 480.0;
    bool smpte = false;
    double ticksPerSecond = 0.0;
    std::vector<MidiMessage> messages;   // channel messages, by tick then file order
    std::vector<TempoChange> tempoMap;   // sorted by tick, always starts at tick 0
    uint64_t lastTick = 0;               // end of the longest track
};

// Parses a whole file image. On failure returns false with a one-line reason
// and leaves `out` untouched.
bool parseMidiFile(const uint8_t* data, size_t size, MidiFile& out, std::string& error);
bool readMidiFile(const std::string& path, MidiFile& out, std::string& error);

// Turns ticks into seconds and quarter notes through the tempo map, or at one
// fixed tempo when fixedBpm > 0 (the file's tempo changes are then ignored).
class MidiTimeline
{
public:
    MidiTimeline(const MidiFile& file, double fixedBpm);

    double secondsAtTick(uint64_t tick) const;
    // Tempo (BPM) and position in quarter notes at a time in seconds.
    double tempoAtSeconds(double seconds) const;
    double quartersAtSeconds(double seconds) const;

private:
    struct Segment
    {
        uint64_t tick;
        double seconds;           // time at the segment's start
        double secondsPerTick;
        double bpm;
    };
    size_t segmentAtSeconds(double seconds) const;

    std::vector<Segment> m_segments;
    double m_ticksPerQuarter;
    bool m_smpte;
};

} // namespace zorvhost
