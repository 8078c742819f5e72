// zf838kit: builds a ZF838 kit file (".838") from audio files.
//
//   zf838kit OUT.838 [--pad N=FILE.wav ...] [--param I=V ...]
//
// N is the pad number 1 to 16 (note 35 + N); I a parameter index 0 to 419 and
// V its normalised value. The file loads into ZF838 as a kit file or as a
// host's chunk (zorvhost --chunk-in).
#include "ZF838/zf838kitbuilder.h"
#include "macos/macfiles.h"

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

} // namespace

int main(int argc, char** argv)
{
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
