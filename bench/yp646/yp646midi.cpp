// Writes the YP646's MIDI files: the benchmark piece (sixteen voices held
// throughout: sustained chords and a moving lead, with controller moves that
// set the filter envelope, resonance and the LFO depths) and the demo piece
// (chords and a lead).
//
//     yp646midi bench OUT.mid
//     yp646midi demo OUT.mid
//     yp646midi idle OUT.mid     (ten seconds without a note)
#include "tools/common/midifilewriter.h"
#include "tools/common/safefilewriter.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kBeat = 480;
constexpr uint32_t kBar = 4 * kBeat;

void controller(std::vector<MidiFileEvent>& events, uint32_t tick, int number, int value)
{
    events.push_back(MidiFileEvent{tick, 0xB0, (unsigned char)number, (unsigned char)value});
}

// Four chords of twelve notes, one a bar, over 24 bars; a lead of eighth
// notes that each ring a quarter, so two lead notes overlap and the chord
// plus the lead keep up to fourteen voices sounding, with the releases of
// the previous chord and lead filling the sixteen.
std::vector<MidiFileEvent> benchPiece()
{
    std::vector<MidiFileEvent> events;
    // YP646 controllers: VCF Cut, Res, EG, LFO; EG1 decay and sustain; the
    // oscillators' pitch and pulse-width modulation depths; LFO rate.
    const int setup[][2] = {{83, 80}, {84, 50}, {85, 100}, {86, 90}, {88, 40}, {89, 90},
                            {76, 66}, {78, 100}, {82, 100}, {97, 80}, {7, 90}};
    for (const auto& c : setup)
        controller(events, 0, c[0], c[1]);
    const int chords[4][12] = {{36, 43, 48, 52, 55, 60, 64, 67, 72, 76, 79, 84},
                               {33, 40, 45, 48, 52, 57, 60, 64, 69, 72, 76, 81},
                               {29, 36, 41, 45, 48, 53, 57, 60, 65, 69, 72, 77},
                               {31, 38, 43, 47, 50, 55, 59, 62, 67, 71, 74, 79}};
    const int lead[16] = {72, 74, 76, 79, 81, 79, 76, 74, 72, 76, 79, 84, 83, 79, 76, 74};
    for (int bar = 0; bar < 24; ++bar)
    {
        const uint32_t t = 480 + bar * kBar;
        for (int n : chords[bar % 4])
            addMidiNote(events, 0, t, kBar - 10, n, 70);
        for (int k = 0; k < 8; ++k)
            addMidiNote(events, 0, t + k * kBeat / 2, kBeat, lead[(bar * 8 + k) % 16] + 12, 100);
    }
    return events;
}

// A short piece: a pad of four-note chords under a lead with some long notes,
// over a bass line; the LFO depths rise in the second half.
std::vector<MidiFileEvent> demoPiece()
{
    std::vector<MidiFileEvent> events;
    controller(events, 0, 7, 100);
    const int chords[8][4] = {{57, 60, 64, 67}, {53, 57, 60, 64}, {55, 59, 62, 67}, {52, 55, 59, 64},
                              {57, 60, 64, 69}, {53, 57, 60, 65}, {50, 55, 59, 62}, {52, 56, 59, 64}};
    const int bass[8] = {45, 41, 43, 40, 45, 41, 38, 40};
    struct LeadNote
    {
        int beat8;  // start in eighths within the bar
        int length8;
        int offset; // semitones above the chord's root
    };
    const LeadNote phrase[2][6] = {{{0, 3, 12}, {3, 1, 14}, {4, 2, 15}, {6, 2, 19}, {0, 0, 0}, {0, 0, 0}},
                                   {{0, 2, 19}, {2, 2, 17}, {4, 1, 15}, {5, 1, 14}, {6, 2, 12}, {0, 0, 0}}};
    const uint32_t eighth = kBeat / 2;
    for (int bar = 0; bar < 16; ++bar)
    {
        const uint32_t t = 240 + bar * kBar;
        const int c = bar % 8;
        for (int n : chords[c])
            addMidiNote(events, 0, t, kBar - 30, n, 62);
        addMidiNote(events, 0, t, kBeat + eighth, bass[c] - 12, 96);
        addMidiNote(events, 0, t + 2 * kBeat, kBeat, bass[c] - 12, 84);
        addMidiNote(events, 0, t + 3 * kBeat + eighth, eighth, bass[c], 80);
        if (bar >= 2)
            for (const LeadNote& n : phrase[bar % 2])
                if (n.length8 > 0)
                    addMidiNote(events, 0, t + n.beat8 * eighth, n.length8 * eighth - 20,
                                chords[c][0] + n.offset, 104);
        if (bar == 8)
        {
            controller(events, t, 76, 65);  // VCO1 pitch depth: a gentle vibrato
            controller(events, t, 86, 67);  // VCF LFO: the filter breathes
        }
        // A bend up into the last bar.
        if (bar == 15)
            for (int k = 0; k <= 8; ++k)
                events.push_back(MidiFileEvent{t - 8 * 30 + k * 30, 0xE0, 0, (unsigned char)(64 + k * 8 - (k == 8))});
    }
    for (int k = 0; k <= 4; ++k)
        events.push_back(MidiFileEvent{240 + 16 * kBar + k * 60, 0xE0, 0, (unsigned char)(127 - k * 16 + (k == 4))});
    addMidiNote(events, 0, 240 + 16 * kBar, 2 * kBar, 33, 90);
    addMidiNote(events, 0, 240 + 16 * kBar, 2 * kBar, 57, 70);
    addMidiNote(events, 0, 240 + 16 * kBar, 2 * kBar, 64, 70);
    addMidiNote(events, 0, 240 + 16 * kBar, 2 * kBar, 69, 90);
    return events;
}

// Nothing sounds: one controller at the start and one ten seconds later
// give the file its length.
std::vector<MidiFileEvent> idlePiece()
{
    std::vector<MidiFileEvent> events;
    controller(events, 0, 7, 100);
    controller(events, 20 * kBeat, 7, 100);
    return events;
}

} // namespace

int main(int argc, char** argv)
{
    argc = takeForceOption(argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
        {
            std::fputs("usage:\n"
                       "  yp646midi bench OUT.mid\n"
                       "  yp646midi demo OUT.mid\n"
                       "  yp646midi idle OUT.mid\n"
                       "Writes YP646's benchmark piece (sixteen voices held throughout), its demo piece,\n"
                       "or the idle piece (the benchmark's length with no note).\n"
                       "-f or --force replaces an output file that is write-protected.\n",
                       stdout);
            return 0;
        }
    const char* strProblem = nullptr;
    if (argc < 2)
        strProblem = "no piece given (bench, demo or idle)";
    else if (std::strcmp(argv[1], "bench") != 0 && std::strcmp(argv[1], "demo") != 0 &&
             std::strcmp(argv[1], "idle") != 0)
        strProblem = "the piece is bench, demo or idle";
    else if (argc != 3)
        strProblem = "give one output file after the piece";
    if (strProblem != nullptr)
    {
        std::fprintf(stderr, "yp646midi: error: %s; see yp646midi --help\n", strProblem);
        return 2;
    }
    const bool bBench = std::strcmp(argv[1], "bench") == 0 || std::strcmp(argv[1], "idle") == 0;
    const std::vector<MidiFileEvent> events =
        std::strcmp(argv[1], "bench") == 0 ? benchPiece() : (bBench ? idlePiece() : demoPiece());
    std::string strError;
    if (!writeMidiFile(argv[2], events, bBench ? 120.0 : 100.0, &strError))
    {
        std::fprintf(stderr, "yp646midi: error: %s\n", strError.c_str());
        return 1;
    }
    // Held notes summed over the ticks from the first note to the last
    // note-off, for the cost per voice-sample.
    long long nHeldTicks = 0;
    uint32_t nFirst = UINT32_MAX, nLast = 0;
    for (const MidiFileEvent& e : events)
    {
        if ((e.status & 0xF0) == 0x90 && e.d2 > 0)
        {
            nHeldTicks -= e.tick;
            nFirst = std::min(nFirst, e.tick);
        }
        else if ((e.status & 0xF0) == 0x80)
        {
            nHeldTicks += e.tick;
            nLast = std::max(nLast, e.tick);
        }
    }
    if (nLast > nFirst)
        std::printf("held notes on average: %.2f over %.3f s\n", (double)nHeldTicks / (nLast - nFirst),
                    (nLast - nFirst) / 480.0 * 60.0 / (bBench ? 120.0 : 100.0));
    return 0;
}
