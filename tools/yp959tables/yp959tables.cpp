// yp959tables SAW.zorv SQUARE.zorv
// Writes the bass synthesizer's two wave tables (ten band-limited cycles of
// 4096 big-endian floats each) as the images of resources 'ZORV' 110 and 111.
#include "YP959/yp959wavetables.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kUsage =
    "usage:\n"
    "  yp959tables SAW.zorv SQUARE.zorv\n"
    "Writes YP959's saw and square wave tables, the images of its resources 'ZORV' 110 and 111.\n";

// False with errno telling why.
bool writeTable(int nWaveform, const std::string& strPath)
{
    std::vector<float> table(yp959::kWaveTableLength);
    yp959::generateWaveTable(nWaveform, table.data());
    std::vector<unsigned char> bytes(yp959::kWaveTableBytes);
    yp959::encodeWaveTable(table.data(), bytes.data());
    const std::string strTemp = strPath + ".tmp";
    FILE* f = std::fopen(strTemp.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool bWritten = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const int nWriteError = errno;
    if (std::fclose(f) != 0 || !bWritten)
    {
        const int nError = bWritten ? errno : nWriteError;
        std::remove(strTemp.c_str());
        errno = nError;
        return false;
    }
    if (std::rename(strTemp.c_str(), strPath.c_str()) != 0)
    {
        const int nError = errno;
        std::remove(strTemp.c_str());
        errno = nError;
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
        {
            std::fputs(kUsage, stdout);
            return 0;
        }
    if (argc != 3)
    {
        std::fprintf(stderr, "yp959tables: error: give the two table files to write, SAW.zorv SQUARE.zorv; "
                             "see yp959tables --help\n");
        return 2;
    }
    for (int t = 0; t < 2; ++t)
    {
        errno = 0;
        if (!writeTable(t, argv[1 + t]))
        {
            std::fprintf(stderr, "yp959tables: error: cannot write %s: %s\n", argv[1 + t],
                         errno != 0 ? std::strerror(errno) : "write failed");
            return 1;
        }
    }
    return 0;
}
