/*
 * Builds a format-0, single-track standard MIDI file in memory and writes it with the safe file
 * writer. midiFileBytes sorts the events and emits a tempo meta event, then each channel message
 * with its delta time, then end-of-track. It wraps that track in an MThd header and an MTrk
 * length. writeMidiFile passes those bytes to writeFileSafely, and addMidiNote appends note pairs
 * for a caller to collect first.
 */
#include "tools/common/midifilewriter.h"
#include "tools/common/safefilewriter.h"

#include <algorithm>
#include <cmath>

namespace {

// Seven bits a byte, most significant group first, with 0x80 set on all but the last byte; 480
// (0x1E0) fills buf with 0x60, 0x83 and is pushed as 0x83 0x60.
void putVariableLength(std::vector<unsigned char>& track, uint32_t v)
{
    unsigned char buf[5];
    int n = 0;
    buf[n++] = v & 0x7F;
    while ((v >>= 7) != 0)
        buf[n++] = (unsigned char)(0x80 | (v & 0x7F));
    while (n > 0)
        track.push_back(buf[--n]);
}

void putBigEndian32(std::vector<unsigned char>& bytes, uint32_t v)
{
    bytes.insert(bytes.end(), {(unsigned char)(v >> 24), (unsigned char)(v >> 16), (unsigned char)(v >> 8),
                               (unsigned char)v});
}

} // namespace

std::vector<unsigned char> midiFileBytes(std::vector<MidiFileEvent> events, double fBeatsPerMinute)
{
    // Stable, so events of one tick and kind keep the order they were added in.
    std::stable_sort(events.begin(), events.end(), [](const MidiFileEvent& a, const MidiFileEvent& b) {
        if (a.tick != b.tick)
            return a.tick < b.tick;
        return (a.status & 0xF0) == 0x80 && (b.status & 0xF0) != 0x80;
    });
    std::vector<unsigned char> track;
    // Tempo meta event: microseconds per beat in three bytes.
    const uint32_t nMicros = (uint32_t)std::lround(60000000.0 / std::max(fBeatsPerMinute, 4.0));
    putVariableLength(track, 0);
    track.insert(track.end(), {0xFF, 0x51, 0x03, (unsigned char)(nMicros >> 16), (unsigned char)(nMicros >> 8),
                               (unsigned char)nMicros});
    uint32_t nLast = 0;
    for (const MidiFileEvent& e : events)
    {
        // The events are sorted by now, so the delta never goes below zero.
        putVariableLength(track, e.tick - nLast);
        nLast = e.tick;
        track.push_back(e.status);
        track.push_back(e.d1);
        // Program change and channel pressure carry one data byte.
        if ((e.status & 0xF0) != 0xC0 && (e.status & 0xF0) != 0xD0)
            track.push_back(e.d2);
    }
    putVariableLength(track, 0);
    track.insert(track.end(), {0xFF, 0x2F, 0x00});

    // Header length 6, format 0, one track, division 0x01E0 = 480 ticks a beat.
    std::vector<unsigned char> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
    putBigEndian32(file, (uint32_t)track.size());
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

bool writeMidiFile(const std::string& strPath, std::vector<MidiFileEvent> events, double fBeatsPerMinute,
                   std::string* ptrError)
{
    const std::vector<unsigned char> file = midiFileBytes(std::move(events), fBeatsPerMinute);
    std::string strError;
    if (writeFileSafely(strPath, file.data(), file.size(), strError))
        return true;
    if (ptrError != nullptr)
        *ptrError = strError;
    return false;
}

void addMidiNote(std::vector<MidiFileEvent>& events, int nChannel, uint32_t nStart, uint32_t nLength, int nNote,
                 int nVelocity)
{
    events.push_back({nStart, (unsigned char)(0x90 | (nChannel & 0x0F)), (unsigned char)(nNote & 0x7F),
                      (unsigned char)(nVelocity & 0x7F)});
    // The note-off carries velocity 0; channel, note and velocity are masked to their 4 and 7
    // bits.
    events.push_back({nStart + nLength, (unsigned char)(0x80 | (nChannel & 0x0F)), (unsigned char)(nNote & 0x7F), 0});
}
