// Builds Standard MIDI File images for tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace zorvtest
{

// Accumulates the body of one track chunk; bytes go in as given, so running status, meta lengths
// and the end-of-track event are the caller's.
class MidiTrack
{
public:
    // Raw event bytes after a delta time (running status is the caller's).
    MidiTrack& event(uint32_t delta, std::initializer_list<uint8_t> bytes)
    {
        varLen(delta);
        m_bytes.insert(m_bytes.end(), bytes);
        return *this;
    }
    MidiTrack& tempo(uint32_t delta, uint32_t microsPerQuarter)
    {
        // The tempo's low 24 bits go out most significant byte first; higher bits are dropped.
        return event(delta, {0xFF, 0x51, 0x03, uint8_t(microsPerQuarter >> 16), uint8_t(microsPerQuarter >> 8),
                             uint8_t(microsPerQuarter)});
    }
    MidiTrack& end(uint32_t delta = 0) { return event(delta, {0xFF, 0x2F, 0x00}); }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }

    // Variable-length quantity: seven bits a byte, most significant group first, the top bit set
    // on every byte but the last. Example: 200 is 1 * 128 + 72, written 0x81 0x48.
    void varLen(uint32_t v)
    {
        uint8_t tmp[5];
        int n = 0;
        tmp[n++] = v & 0x7F;
        while (v >>= 7)
            tmp[n++] = 0x80 | (v & 0x7F);
        while (n > 0)
            m_bytes.push_back(tmp[--n]);
    }

private:
    std::vector<uint8_t> m_bytes;
};

inline void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(uint8_t(v >> s));
}

// The header's format, track count and division are big-endian 16-bit fields, with format cut to
// its low byte; each track follows as an MTrk chunk with a 32-bit big-endian length.
inline std::vector<uint8_t> midiFile(int format, uint16_t division, const std::vector<MidiTrack>& tracks)
{
    std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    out.push_back(0);
    out.push_back(uint8_t(format));
    out.push_back(uint8_t(tracks.size() >> 8));
    out.push_back(uint8_t(tracks.size()));
    out.push_back(uint8_t(division >> 8));
    out.push_back(uint8_t(division));
    for (const MidiTrack& t : tracks)
    {
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        put32(out, uint32_t(t.bytes().size()));
        out.insert(out.end(), t.bytes().begin(), t.bytes().end());
    }
    return out;
}

} // namespace zorvtest
