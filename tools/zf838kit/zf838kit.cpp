// zf838kit: builds a ZF838 kit file (".838") from audio files.
//
//   zf838kit OUT.838 [--pad N=FILE.wav ...] [--param I=V ...]
//   zf838kit --demo-midi OUT.mid
//
// N is the pad number 1 to 16 (note 35 + N); I a parameter index 0 to 419 and
// V its normalised value. The file loads into ZF838 as a kit file or as a
// host's chunk (zorvhost --chunk-in).
#include "ZF838/zf838kitbuilder.h"
#include "ZF838/zf838parameters.h"
#include "macos/macfiles.h"
#include "tools/common/midifilewriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int usage(const char* strWhy)
{
    std::fprintf(stderr, "zf838kit: %s\nusage: zf838kit OUT.838 [--pad N=FILE.wav ...] [--param I=V ...]\n",
                 strWhy);
    return 2;
}

bool splitPair(const char* strArg, std::string& left, std::string& right)
{
    const char* eq = std::strchr(strArg, '=');
    if (eq == nullptr || eq == strArg || eq[1] == '\0')
        return false;
    left.assign(strArg, eq);
    right.assign(eq + 1);
    return true;
}

// The demo's drum part: eight bars at 120 BPM on the first six pads (kick,
// snare, closed hat, open hat, clap, tom), so it lines up with the sampler's
// demo piece.
int writeDemoMidi(const char* strPath)
{
    enum { kKick, kSnare, kClosedHat, kOpenHat, kClap, kTom };
    auto pad = [](int n) { return zf838::kFirstPadNote + n; };
    std::vector<MidiFileEvent> ev;
    for (uint32_t bar = 0; bar < 8; ++bar)
    {
        const uint32_t b = bar * 1920;
        for (uint32_t step = 0; step < 16; ++step)
        {
            const uint32_t t = b + step * 120;
            if (step % 4 == 0 || step == 10)
                addMidiNote(ev, 0, t, 100, pad(kKick), step == 0 ? 120 : 105);
            if (step == 4 || step == 12)
                addMidiNote(ev, 0, t, 100, pad(bar >= 4 ? kClap : kSnare), 110);
            if (step % 2 == 0 && step != 14)
                addMidiNote(ev, 0, t, 60, pad(kClosedHat), step % 4 == 0 ? 90 : 65);
            if (step == 14)
                addMidiNote(ev, 0, t, 200, pad(kOpenHat), 80);
        }
        if (bar % 4 == 3)
            for (uint32_t k = 0; k < 3; ++k)
                addMidiNote(ev, 0, b + 1440 + k * 160, 120, pad(kTom), 90 + 10 * (int)k);
    }
    if (!writeMidiFile(strPath, ev))
    {
        std::fprintf(stderr, "zf838kit: %s could not be written\n", strPath);
        return 1;
    }
    std::printf("%s: drum part written\n", strPath);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--demo-midi") == 0)
        return writeDemoMidi(argv[2]);
    if (argc < 2 || argv[1][0] == '-')
        return usage("no output file");
    const std::string strOut = argv[1];
    std::vector<zf838::KitPad> pads;
    std::vector<zf838::KitParameter> params;
    for (int i = 2; i < argc; ++i)
    {
        std::string a = argv[i], l, r;
        if (i + 1 >= argc || (a != "--pad" && a != "--param") || !splitPair(argv[i + 1], l, r))
            return usage(("cannot read '" + a + "'").c_str());
        char* end = nullptr;
        if (a == "--pad")
        {
            long n = std::strtol(l.c_str(), &end, 10);
            if (*end != '\0' || n < 1 || n > 16)
                return usage("a pad number is 1 to 16");
            pads.push_back({(int)n - 1, r});
        }
        else
        {
            long n = std::strtol(l.c_str(), &end, 10);
            char* end2 = nullptr;
            float v = std::strtof(r.c_str(), &end2);
            if (*end != '\0' || *end2 != '\0')
                return usage("--param wants I=V");
            params.push_back({(int)n, v});
        }
        ++i;
    }
    std::vector<unsigned char> kit;
    std::string error;
    if (!zf838::buildKit(pads, params, kit, error))
    {
        std::fprintf(stderr, "zf838kit: %s\n", error.c_str());
        return 1;
    }
    const int nResult = macWriteWholeFile(macFileSpecFromPath(strOut), kit.data(), kit.size(), macFourCC("Z838"),
                                          macFourCC("????"), 0);
    if (nResult != kMacNoErr)
    {
        std::fprintf(stderr, "zf838kit: %s could not be written (%d)\n", strOut.c_str(), nResult);
        return 1;
    }
    std::printf("%s: %zu bytes\n", strOut.c_str(), kit.size());
    return 0;
}
