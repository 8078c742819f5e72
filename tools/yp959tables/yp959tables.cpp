// yp959tables SAW.zorv SQUARE.zorv
// Writes the bass synthesizer's two wave tables (ten band-limited cycles of
// 4096 big-endian floats each) as the images of resources 'ZORV' 110 and 111.
#include "YP959/yp959wavetables.h"
#include "tools/common/safefilewriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kUsage =
    "usage:\n"
    "  yp959tables SAW.zorv SQUARE.zorv\n"
    "Writes YP959's saw and square wave tables, the images of its resources 'ZORV' 110 and 111.\n"
    "-f or --force replaces output files that are write-protected.\n";

[[noreturn]] void usageError(const std::string& strMessage)
{
    std::fprintf(stderr, "yp959tables: error: %s; see yp959tables --help\n", strMessage.c_str());
    std::exit(2);
}

std::vector<unsigned char> tableImage(int nWaveform)
{
    std::vector<float> table(yp959::kWaveTableLength);
    yp959::generateWaveTable(nWaveform, table.data());
    std::vector<unsigned char> bytes(yp959::kWaveTableBytes);
    yp959::encodeWaveTable(table.data(), bytes.data());
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    argc = takeForceOption(argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
        {
            std::fputs(kUsage, stdout);
            return 0;
        }
    // "-" alone could be a file's name; anything else starting with a dash
    // was meant as an option, and there are none.
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] == '-' && argv[i][1] != '\0')
            usageError(std::string("unknown option '") + argv[i] + "'");
    if (argc != 3)
        usageError("give the two table files to write, SAW.zorv SQUARE.zorv");
    const std::vector<unsigned char> saw = tableImage(0), square = tableImage(1);
    // Both tables or neither, each through the safe writer: a device or a
    // link named as a table stays what it is.
    std::string strError;
    if (!writeFilesSafely({{argv[1], saw.data(), saw.size()}, {argv[2], square.data(), square.size()}}, strError))
    {
        std::fprintf(stderr, "yp959tables: error: %s\n", strError.c_str());
        return 1;
    }
    return 0;
}
