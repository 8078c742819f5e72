// yp959tables SAW.zorv SQUARE.zorv
// Writes the bass synthesizer's two wave tables (ten band-limited cycles of
// 4096 big-endian floats each) as the images of resources 'ZORV' 110 and 111.
#include "YP959/yp959wavetables.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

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
    if (std::fclose(f) != 0 || !bWritten)
    {
        std::remove(strTemp.c_str());
        return false;
    }
    return std::rename(strTemp.c_str(), strPath.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: yp959tables SAW.zorv SQUARE.zorv\n");
        return 2;
    }
    for (int t = 0; t < 2; ++t)
        if (!writeTable(t, argv[1 + t]))
        {
            std::fprintf(stderr, "yp959tables: cannot write %s\n", argv[1 + t]);
            return 1;
        }
    return 0;
}
