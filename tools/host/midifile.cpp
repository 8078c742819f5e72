/*
 * Parses a Standard MIDI file image (types 0 and 1) into one tick-ordered list of channel messages
 * and a sorted tempo map, then turns ticks into seconds and quarter notes. Reader does
 * bounds-checked big-endian and variable-length reads over a byte span. parseMidiFile checks the
 * header chunk, hands each track chunk to parseTrack as its own Reader, and then merges the tracks
 * and tempo changes by tick. MidiTimeline is built from the resulting MidiFile and precomputes one
 * segment per tempo change, so a lookup by tick or by seconds needs only the segment that starts
 * at or before it.
 */
#include "tools/host/midifile.h"
#include "tools/common/boundedfile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace zorvhost
{

namespace
{

// Cursor over a borrowed byte span: it never owns or copies the data, so the span must outlive it.
// Each read checks the bound first and returns false instead of reading past the end.
class Reader
{
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool atEnd() const { return m_pos >= m_size; }
    size_t remaining() const { return m_size - m_pos; }
    size_t pos() const { return m_pos; }

    // On failure the position does not move. The multi-byte reads below may consume some bytes
    // before they fail, and callers then give up on the whole span.
    bool byte(uint8_t& value)
    {
        if (m_pos >= m_size)
            return false;
        value = m_data[m_pos++];
        return true;
    }
    bool peek(uint8_t& value) const
    {
        if (m_pos >= m_size)
            return false;
        value = m_data[m_pos];
        return true;
    }
    // Example: bytes 0x01 0x02 give 0x0102 (258).
    bool be16(uint32_t& value)
    {
        uint8_t a, b;
        if (!byte(a) || !byte(b))
            return false;
        value = (uint32_t(a) << 8) | b;
        return true;
    }
    bool be32(uint32_t& value)
    {
        uint32_t hi, lo;
        if (!be16(hi) || !be16(lo))
            return false;
        value = (hi << 16) | lo;
        return true;
    }
    // Variable-length quantity: at most four bytes, seven bits each.
    bool varLen(uint32_t& value)
    {
        // Each byte carries seven payload bits, most significant group first, and a set top bit
        // means more bytes follow. Example: 0x81 0x00 gives 128, and 0xFF 0xFF 0xFF 0x7F gives
        // 0x0FFFFFFF, the largest value. A fourth byte with its top bit set fails.
        value = 0;
        for (int i = 0; i < 4; ++i)
        {
            uint8_t b;
            if (!byte(b))
                return false;
            value = (value << 7) | (b & 0x7F);
            if ((b & 0x80) == 0)
                return true;
        }
        return false;
    }
    // Fails without moving when fewer than count bytes remain, so a skip never runs past the end.
    bool skip(uint64_t count)
    {
        if (count > remaining())
            return false;
        m_pos += static_cast<size_t>(count);
        return true;
    }
    // Pointer to the next unread byte; reading through it is bounded by remaining().
    const uint8_t* here() const { return m_data + m_pos; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Data bytes that follow a channel status byte.
int dataBytesFor(uint8_t status)
{
    // Status 0xC_ and 0xD_ carry one data byte, and every other channel status carries two.
    // Example: 0x93 gives 2 and 0xC5 gives 1. Callers only pass statuses from 0x80 to 0xEF.
    switch (status & 0xF0)
    {
    case 0xC0:
    case 0xD0:
        return 1;
    default:
        return 2;
    }
}

// Reads one track chunk, taken by value so its cursor is private. Channel messages go to messages
// with their absolute tick, tempo changes go to tempi, and all other meta and system exclusive
// events are skipped. endTick is set only on success.
bool parseTrack(Reader track, uint16_t trackIndex, std::vector<MidiMessage>& messages,
                std::vector<TempoChange>& tempi, uint64_t& endTick, std::string& error)
{
    uint64_t tick = 0;
    uint8_t runningStatus = 0;
    char where[64];
    // Reading stops at the end of the chunk or at a meta event of type 0x2F, whichever comes
    // first; any bytes after that event are ignored.
    while (!track.atEnd())
    {
        // The position recorded here is the start of the event's delta time, so every error below
        // points at the event's first byte.
        std::snprintf(where, sizeof(where), "track %u at byte %zu", unsigned(trackIndex), track.pos());
        uint32_t delta;
        if (!track.varLen(delta))
        {
            error = std::string("bad delta time in ") + where;
            return false;
        }
        // Delta times accumulate into an absolute tick: deltas 0, 96 and 96 put events at ticks 0,
        // 96 and 192.
        tick += delta;
        uint8_t first;
        if (!track.byte(first))
        {
            error = std::string("event missing after delta time in ") + where;
            return false;
        }
        if (first == 0xFF)
        {
            uint8_t type;
            uint32_t length;
            // Because length is checked against what remains, the skip below cannot fail and the
            // three tempo bytes can be read through here() directly.
            if (!track.byte(type) || !track.varLen(length) || length > track.remaining())
            {
                error = std::string("truncated meta event in ") + where;
                return false;
            }
            if (type == 0x51)
            {
                if (length != 3)
                {
                    error = std::string("tempo event of wrong length in ") + where;
                    return false;
                }
                const uint8_t* p = track.here();
                // Example: 0x07 0xA1 0x20 gives 500000 microseconds per quarter, which is 120 BPM.
                uint32_t micros = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
                if (micros == 0)
                {
                    error = std::string("tempo of zero in ") + where;
                    return false;
                }
                // Changes are kept in file order here; the merge in parseMidiFile sorts them
                // stably by tick.
                tempi.push_back({tick, micros});
            }
            track.skip(length);
            if (type == 0x2F)
                break;
            continue;
        }
        if (first == 0xF0 || first == 0xF7)
        {
            uint32_t length;
            // System exclusive data is skipped in full and leaves running status as it was.
            if (!track.varLen(length) || !track.skip(length))
            {
                error = std::string("truncated system exclusive event in ") + where;
                return false;
            }
            continue;
        }
        uint8_t status;
        MidiMessage message;
        message.tick = tick;
        message.track = trackIndex;
        int have = 0;
        // A status byte sets running status for later events. A data byte in its place reuses the
        // last status and already counts as the first data byte.
        if (first & 0x80)
        {
            if (first >= 0xF0)
            {
                // System common or real-time bytes have no place in a file.
                error = std::string("unexpected system message in ") + where;
                return false;
            }
            status = first;
            runningStatus = first;
        }
        else
        {
            if (runningStatus == 0)
            {
                error = std::string("data byte without a status (running status) in ") + where;
                return false;
            }
            status = runningStatus;
            message.data[1] = first;
            have = 1;
        }
        message.data[0] = status;
        int need = dataBytesFor(status);
        // Reads the remaining data bytes, each of which must have its top bit clear. Example: with
        // running status 0x90, the bytes 0x3C 0x40 make the three-byte message 0x90 0x3C 0x40.
        for (int i = have; i < need; ++i)
        {
            uint8_t b;
            if (!track.byte(b) || (b & 0x80))
            {
                error = std::string("truncated channel message in ") + where;
                return false;
            }
            message.data[1 + i] = b;
        }
        if (have == 1 && (message.data[1] & 0x80))
        {
            error = std::string("bad data byte in ") + where;
            return false;
        }
        message.size = static_cast<uint8_t>(1 + need);
        messages.push_back(message);
    }
    endTick = tick;
    return true;
}

} // namespace

bool parseMidiFile(const uint8_t* data, size_t size, MidiFile& out, std::string& error)
{
    Reader reader(data, size);
    uint32_t tag, length, format, trackCount, division;
    if (!reader.be32(tag) || tag != 0x4D546864 /* MThd */)
    {
        error = "not a MIDI file (no MThd header)";
        return false;
    }
    // The header must hold at least the six bytes read below. A longer header is accepted, and its
    // extra bytes are skipped along with it.
    if (!reader.be32(length) || length < 6 || length > reader.remaining())
    {
        error = "bad MIDI header length";
        return false;
    }
    // The header gets its own Reader bounded by its length. Since that length is at least six, the
    // three be16 reads below cannot fail.
    Reader header(reader.here(), length);
    reader.skip(length);
    header.be16(format);
    header.be16(trackCount);
    header.be16(division);
    if (format > 1)
    {
        error = "MIDI file type " + std::to_string(format) + " is not supported (only 0 and 1)";
        return false;
    }
    // A type 0 file must hold exactly one track; a type 1 file may hold any nonzero number of
    // tracks up to 65535.
    if (trackCount == 0 || (format == 0 && trackCount != 1))
    {
        error = "bad track count " + std::to_string(trackCount) + " for MIDI file type " + std::to_string(format);
        return false;
    }

    MidiFile file;
    file.format = static_cast<int>(format);
    if (division & 0x8000)
    {
        // A set top bit selects SMPTE time: the high byte is a negative frame rate in two's
        // complement, and the low byte is ticks per frame. Example: 0xE728 gives 0xE7, which as
        // int8_t is -25, so 25 frames a second at 40 ticks per frame, or 1000 ticks per second.
        int framesPerSecond = -static_cast<int8_t>(static_cast<uint8_t>(division >> 8));
        int ticksPerFrame = division & 0xFF;
        if ((framesPerSecond != 24 && framesPerSecond != 25 && framesPerSecond != 29 && framesPerSecond != 30) ||
            ticksPerFrame == 0)
        {
            error = "bad SMPTE time division";
            return false;
        }
        file.smpte = true;
        // 29 stands for 30 frames dropped to 29.97 per second.
        file.ticksPerSecond = (framesPerSecond == 29 ? 29.97 : framesPerSecond) * ticksPerFrame;
    }
    else
    {
        if (division == 0)
        {
            error = "time division of zero ticks per quarter note";
            return false;
        }
        file.ticksPerQuarter = division;
    }

    std::vector<MidiMessage> messages;
    std::vector<TempoChange> tempi;
    uint32_t tracksRead = 0;
    // Chunks that are not MTrk are skipped without being counted. Reading stops once the declared
    // count is reached, so bytes after the last track are never looked at.
    while (tracksRead < trackCount && !reader.atEnd())
    {
        if (!reader.be32(tag) || !reader.be32(length))
        {
            error = "truncated chunk header";
            return false;
        }
        if (length > reader.remaining())
        {
            error = "chunk runs past the end of the file";
            return false;
        }
        Reader chunk(reader.here(), length);
        reader.skip(length);
        if (tag != 0x4D54726B /* MTrk */)
            continue;   // unknown chunks are skipped, as the format asks
        uint64_t endTick = 0;
        // The track index fits in 16 bits because trackCount itself came from a 16-bit field.
        if (!parseTrack(chunk, static_cast<uint16_t>(tracksRead), messages, tempi, endTick, error))
            return false;
        file.lastTick = std::max(file.lastTick, endTick);
        ++tracksRead;
    }
    if (tracksRead != trackCount)
    {
        error = "MIDI file holds " + std::to_string(tracksRead) + " of its " + std::to_string(trackCount) +
                " tracks";
        return false;
    }

    // Merge the tracks: by tick, and within a tick in track then file order.
    std::stable_sort(messages.begin(), messages.end(), [](const MidiMessage& a, const MidiMessage& b) {
        // Tracks are parsed in order, and ticks within a track never decrease. After this stable
        // sort, messages at one tick therefore stay in track order and, within a track, in file
        // order.
        return a.tick != b.tick ? a.tick < b.tick : a.track < b.track;
    });
    // The sort is stable, so tempo changes at the same tick keep file order, and MidiTimeline lets
    // the later one win.
    std::stable_sort(tempi.begin(), tempi.end(),
                     [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
    // Without a tempo at tick 0, the file plays at the default 500000 microseconds per quarter
    // (120 BPM) until its first change.
    if (tempi.empty() || tempi.front().tick != 0)
        tempi.insert(tempi.begin(), TempoChange{0, 500000});
    file.messages = std::move(messages);
    file.tempoMap = std::move(tempi);
    out = std::move(file);
    return true;
}

// Read failures are reported with "cannot read MIDI file" and the path, while parse failures are
// prefixed with the path alone.
bool readMidiFile(const std::string& path, MidiFile& out, std::string& error)
{
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!readBoundedFile(path, kMaxMidiFileBytes, "a MIDI file", bytes, reason))
    {
        error = "cannot read MIDI file " + path + ": " + reason;
        return false;
    }
    if (!parseMidiFile(bytes.data(), bytes.size(), out, reason))
    {
        error = path + ": " + reason;
        return false;
    }
    return true;
}

// Builds segments with a constant number of seconds per tick. SMPTE files and a fixed BPM get one
// segment from tick 0; otherwise there is one segment per tempo change, each holding the time at
// which it starts. Lookups need a first segment at tick 0, which holds when the tempo map starts
// at tick 0, as parseMidiFile makes it.
MidiTimeline::MidiTimeline(const MidiFile& file, double fixedBpm)
    : m_ticksPerQuarter(file.ticksPerQuarter), m_smpte(file.smpte)
{
    if (file.smpte)
    {
        // SMPTE ticks are already in seconds; the BPM only sets the tempo reported and the count
        // of quarter notes.
        double bpm = fixedBpm > 0.0 ? fixedBpm : 120.0;
        m_segments.push_back({0, 0.0, 1.0 / file.ticksPerSecond, bpm});
        return;
    }
    if (fixedBpm > 0.0)
    {
        m_segments.push_back({0, 0.0, 60.0 / (fixedBpm * file.ticksPerQuarter), fixedBpm});
        return;
    }
    double seconds = 0.0;
    for (size_t i = 0; i < file.tempoMap.size(); ++i)
    {
        const TempoChange& change = file.tempoMap[i];
        if (!m_segments.empty())
        {
            const Segment& last = m_segments.back();
            // Example at 480 ticks per quarter: a change of 500000 at tick 0 gives 0.5 / 480
            // seconds per tick, so a change at tick 960 starts at 960 x 0.5 / 480 = 1.0 seconds.
            seconds = last.seconds + double(change.tick - last.tick) * last.secondsPerTick;
            // When the ticks are equal, the time just computed equals the dropped segment's time,
            // so replacing it leaves no gap.
            if (change.tick == last.tick)
                m_segments.pop_back();   // the later change at one tick wins
        }
        double secondsPerTick = change.microsPerQuarter * 1e-6 / file.ticksPerQuarter;
        // The BPM is 60 000 000 microseconds a minute divided by microseconds per quarter: 250000
        // gives 240.
        m_segments.push_back({change.tick, seconds, secondsPerTick, 6e7 / change.microsPerQuarter});
    }
}

double MidiTimeline::secondsAtTick(uint64_t tick) const
{
    // Last segment starting at or before the tick.
    auto it = std::upper_bound(m_segments.begin(), m_segments.end(), tick,
                               [](uint64_t t, const Segment& s) { return t < s.tick; });
    // upper_bound finds the first segment that starts after the tick, so the one before it covers
    // the tick. Example: tick 1440, in a segment starting at tick 960 and 1.0 seconds with 0.25 /
    // 480 seconds per tick, gives 1.0 + 480 x 0.25 / 480 = 1.25 seconds.
    const Segment& s = *(it - 1);
    return s.seconds + double(tick - s.tick) * s.secondsPerTick;
}

size_t MidiTimeline::segmentAtSeconds(double seconds) const
{
    size_t i = 0;
    // Scans linearly from the first segment. A time at or before the second segment's start gives
    // segment 0, and a time exactly at a segment's start picks that segment.
    while (i + 1 < m_segments.size() && m_segments[i + 1].seconds <= seconds)
        ++i;
    return i;
}

double MidiTimeline::tempoAtSeconds(double seconds) const
{
    return m_segments[segmentAtSeconds(seconds)].bpm;
}

double MidiTimeline::quartersAtSeconds(double seconds) const
{
    // SMPTE files have no quarter notes of their own, so quarters are counted from the single
    // segment's BPM: 3 seconds at 120 BPM is 6 quarters.
    if (m_smpte)
        return seconds * m_segments[0].bpm / 60.0;
    const Segment& s = m_segments[segmentAtSeconds(seconds)];
    // Inverts the segment's tick-to-seconds line. Example: 1.25 seconds in the segment starting at
    // tick 960 and 1.0 seconds gives 960 + 0.25 / (0.25 / 480) = 1440 ticks, which is 3 quarters
    // at 480 ticks per quarter.
    double ticks = double(s.tick) + (seconds - s.seconds) / s.secondsPerTick;
    return ticks / m_ticksPerQuarter;
}

} // namespace zorvhost
