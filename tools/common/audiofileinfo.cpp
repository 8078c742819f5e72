#include "tools/common/audiofileinfo.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

uint32_t le32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t le16(const unsigned char* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t be32(const unsigned char* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

uint16_t be16(const unsigned char* p)
{
    return uint16_t(p[0] << 8 | p[1]);
}

// The chunk walk ended without the format header: cut short when a chunk
// ran past the end or the end fell inside a chunk's own 8-byte header.
bool endedInsideAChunk(uint64_t at, size_t n)
{
    return at != n && at != n + 1;   // n + 1: the last chunk's pad byte left out
}

void readWav(const unsigned char* p, size_t n, AudioFileInfo& info)
{
    // Chunks follow the 12-byte RIFF header, each padded to an even size.
    uint64_t at = 12;
    for (; at + 8 <= n;)
    {
        const uint64_t size = le32(p + at + 4);
        if (std::memcmp(p + at, "fmt ", 4) == 0 && size >= 16 && at + 8 + 16 > n)
            break;
        if (std::memcmp(p + at, "fmt ", 4) == 0 && size >= 16 && at + 8 + 16 <= n)
        {
            const unsigned char* f = p + at + 8;
            uint16_t tag = le16(f);
            info.bHeader = true;
            info.nChannels = le16(f + 2);
            info.nBits = le16(f + 14);
            // The extensible format names its real format in a GUID whose
            // first two bytes are the format code.
            if (tag == 0xFFFE && size >= 40 && at + 8 + 40 <= n)
                tag = le16(f + 24);
            info.bFloat = tag == 3;
            info.bCompressed = tag != 1 && tag != 3 && tag != 0xFFFE;
            return;
        }
        at += 8 + size + (size & 1);
    }
    info.bTruncated = endedInsideAChunk(at, n);
}

void readAiff(const unsigned char* p, size_t n, bool bCompressedForm, AudioFileInfo& info)
{
    uint64_t at = 12;
    for (; at + 8 <= n;)
    {
        const uint64_t size = be32(p + at + 4);
        if (std::memcmp(p + at, "COMM", 4) == 0 && size >= 18 && at + 8 + 18 > n)
            break;
        if (std::memcmp(p + at, "COMM", 4) == 0 && size >= 18 && at + 8 + 18 <= n)
        {
            const unsigned char* c = p + at + 8;
            info.bHeader = true;
            info.nChannels = be16(c);
            info.nBits = be16(c + 6);
            if (bCompressedForm && size >= 22 && at + 8 + 22 <= n)
            {
                const unsigned char* type = c + 18;
                info.bFloat = std::memcmp(type, "fl32", 4) == 0 || std::memcmp(type, "FL32", 4) == 0 ||
                              std::memcmp(type, "fl64", 4) == 0 || std::memcmp(type, "FL64", 4) == 0;
                info.bCompressed = !info.bFloat && std::memcmp(type, "NONE", 4) != 0 &&
                                   std::memcmp(type, "twos", 4) != 0 && std::memcmp(type, "sowt", 4) != 0;
            }
            return;
        }
        at += 8 + size + (size & 1);
    }
    info.bTruncated = endedInsideAChunk(at, n);
}

} // namespace

AudioFileInfo readAudioFileInfo(const unsigned char* ptrData, size_t nLength)
{
    AudioFileInfo info;
    if (ptrData == nullptr)
        return info;
    if (nLength < 12)
    {
        // The container's first tag, cut before its form type.
        if (nLength >= 4 && (std::memcmp(ptrData, "RIFF", 4) == 0 || std::memcmp(ptrData, "FORM", 4) == 0))
        {
            info.strContainer = ptrData[0] == 'R' ? "WAV" : "AIFF";
            info.bTruncated = true;
        }
        return info;
    }
    if (std::memcmp(ptrData, "RIFF", 4) == 0 && std::memcmp(ptrData + 8, "WAVE", 4) == 0)
    {
        info.strContainer = "WAV";
        readWav(ptrData, nLength, info);
    }
    else if (std::memcmp(ptrData, "FORM", 4) == 0 &&
             (std::memcmp(ptrData + 8, "AIFF", 4) == 0 || std::memcmp(ptrData + 8, "AIFC", 4) == 0))
    {
        info.strContainer = "AIFF";
        readAiff(ptrData, nLength, std::memcmp(ptrData + 8, "AIFC", 4) == 0, info);
    }
    return info;
}

std::string describeAudioFile(const AudioFileInfo& info)
{
    if (info.strContainer.empty())
        return "not a WAV or AIFF file";
    if (info.bTruncated)
        return std::string(info.strContainer == "AIFF" ? "an" : "a") + " " + info.strContainer +
               " file cut short inside its header (truncated)";
    std::string s = "a";
    if (info.bCompressed)
        s += " compressed";
    else if (info.nBits > 0)
        s += " " + std::to_string(info.nBits) + "-bit" + (info.bFloat ? " float" : "");
    if (info.nChannels == 1)
        s += " mono";
    else if (info.nChannels == 2)
        s += " stereo";
    else if (info.nChannels > 2 || info.bHeader)
        s += " " + std::to_string(info.nChannels) + "-channel";
    // "an" before a vowel sound: "an 8-bit", "an 18-bit", "an AIFF" ("a WAV").
    if ((s == "a" && info.strContainer == "AIFF") || s.compare(0, 3, "a 8") == 0 || s.compare(0, 4, "a 11") == 0 ||
        s.compare(0, 4, "a 18") == 0)
        s.insert(1, "n");
    return s + " " + info.strContainer + " file";
}

uint64_t declaredSampleDataBytes(const std::string& strPath)
{
    // A stream (a FIFO, a pipe, a device) is left to its reader whole: bytes
    // taken from it here would be missing there, and opening a FIFO waits
    // for its writer. It counts 0; its reader bounds what it takes.
    struct stat st;
    if (::stat(strPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    const int fd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return 0;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        ::close(fd);
        return 0;
    }
    const uint64_t nFileSize = uint64_t(st.st_size);
    std::vector<unsigned char> head(64 * 1024);
    size_t n = 0;
    while (n < head.size())
    {
        const ssize_t nRead = ::read(fd, head.data() + n, head.size() - n);
        if (nRead < 0 && errno == EINTR)
            continue;
        if (nRead <= 0)
            break;
        n += size_t(nRead);
    }
    ::close(fd);
    const unsigned char* p = head.data();
    const bool bWav = n >= 12 && std::memcmp(p, "RIFF", 4) == 0 && std::memcmp(p + 8, "WAVE", 4) == 0;
    const bool bAiff = n >= 12 && std::memcmp(p, "FORM", 4) == 0 &&
                       (std::memcmp(p + 8, "AIFF", 4) == 0 || std::memcmp(p + 8, "AIFC", 4) == 0);
    for (uint64_t at = 12; (bWav || bAiff) && at + 8 <= n;)
    {
        const uint64_t size = bWav ? le32(p + at + 4) : be32(p + at + 4);
        // A header may claim more than the file holds (a damaged file, or a
        // stream's "unknown length" 0xFFFFFFFF): what is not there takes no
        // room in a bank, and the file's reader calls it what it is.
        const uint64_t held = std::min(size, nFileSize > at + 8 ? nFileSize - (at + 8) : 0);
        if (bWav && std::memcmp(p + at, "data", 4) == 0)
            return held;
        if (bAiff && std::memcmp(p + at, "SSND", 4) == 0)
            return held >= 8 ? held - 8 : 0;
        at += 8 + size + (size & 1);
    }
    return nFileSize;
}
