#include "tools/common/boundedfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

std::string byteSizeText(uint64_t nBytes)
{
    static const char* const kUnits[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
    int nUnit = 0;
    uint64_t nWhole = nBytes;
    while (nUnit < 4 && nWhole >= 1024 && nWhole % 1024 == 0)
    {
        nWhole /= 1024;
        ++nUnit;
    }
    if (nWhole < 10240 || nUnit == 4)
        return std::to_string(nWhole) + " " + kUnits[nUnit];
    // Not a round figure: one decimal of the largest unit that fits.
    double f = double(nBytes);
    nUnit = 0;
    while (nUnit < 4 && f >= 1024.0)
    {
        f /= 1024.0;
        ++nUnit;
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f %s", f, kUnits[nUnit]);
    // 2147483647 bytes is "2 GiB" to a reader, not "2.0 GiB".
    const size_t nLength = std::strlen(text);
    if (nLength > 6 && std::strncmp(text + nLength - 6, ".0 ", 3) == 0)
        std::memmove(text + nLength - 6, text + nLength - 4, 5);
    return text;
}

std::string exactSizeText(uint64_t nBytes)
{
    auto round = [](uint64_t n) {
        for (int nShift = 40; nShift >= 10; nShift -= 10)
            if (n >= (uint64_t(1) << nShift) && n % (uint64_t(1) << nShift) == 0)
                return true;
        return false;
    };
    if (nBytes < 1024 || round(nBytes))
        return byteSizeText(nBytes);
    if (round(nBytes + 1))
        return byteSizeText(nBytes + 1) + " less one byte";
    return std::to_string(nBytes) + " bytes";
}

namespace
{

// nHeld is 0 for a stream, which has no size to tell. A size that rounds to
// the limit's own figure is given in bytes, both of them: "2 GiB, more than
// the 2 GiB" would say nothing.
std::string tooLarge(uint64_t nHeld, uint64_t nLimit, const char* strKind)
{
    std::string strHeld = nHeld > 0 ? byteSizeText(nHeld) : std::string();
    std::string strLimit = exactSizeText(nLimit);
    if (nHeld > 0 && strLimit.compare(0, strHeld.size(), strHeld) == 0)
    {
        strHeld = std::to_string(nHeld) + " bytes";
        strLimit += " (" + std::to_string(nLimit) + " bytes)";
    }
    return std::string("it holds ") + (nHeld > 0 ? strHeld + ", " : std::string()) + "more than the " + strLimit +
           " " + strKind + " may hold";
}

} // namespace

bool readBoundedFile(const std::string& strPath, uint64_t nLimit, const char* strKind, std::vector<uint8_t>& bytes,
                     std::string& strReason)
{
    bytes.clear();
    const int fd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
    {
        strReason = std::strerror(errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0)
    {
        strReason = std::strerror(errno);
        ::close(fd);
        return false;
    }
    if (S_ISDIR(st.st_mode))
    {
        strReason = "it is a folder";
        ::close(fd);
        return false;
    }
    const bool bSized = S_ISREG(st.st_mode);
    if (bSized && uint64_t(st.st_size) > nLimit)
    {
        strReason = tooLarge(uint64_t(st.st_size), nLimit, strKind);
        ::close(fd);
        return false;
    }
    bool bDone = false;
    try
    {
        // A regular file is taken in one allocation of its size (one byte more
        // sees the end, so it is never grown, and copied, for that); a
        // stream, or a file that grows meanwhile, grows by half again at
        // each step.
        if (bSized)
            bytes.resize(size_t(st.st_size) + 1);
        size_t nHeld = 0;
        for (;;)
        {
            if (nHeld == bytes.size())
            {
                const uint64_t nWanted = std::min<uint64_t>(nLimit + 1, std::max<uint64_t>(bytes.size() * 3 / 2, nHeld + 65536));
                if (nWanted <= nHeld)
                {
                    strReason = tooLarge(0, nLimit, strKind);
                    break;
                }
                bytes.resize(size_t(nWanted));
            }
            const ssize_t n = ::read(fd, bytes.data() + nHeld, bytes.size() - nHeld);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
            {
                strReason = std::strerror(errno);
                break;
            }
            if (n == 0)
            {
                bytes.resize(nHeld);
                bDone = true;
                break;
            }
            nHeld += size_t(n);
            if (nHeld > nLimit)
            {
                strReason = tooLarge(0, nLimit, strKind);
                break;
            }
        }
    }
    catch (const std::bad_alloc&)
    {
        strReason = (bSized ? "not enough memory to read its " + byteSizeText(uint64_t(st.st_size)) + " ("
                            : "not enough memory to read it (" + byteSizeText(bytes.size()) + " read so far; ") +
                    strKind + " may hold up to " + exactSizeText(nLimit) + ")";
    }
    ::close(fd);
    if (!bDone)
        std::vector<uint8_t>().swap(bytes);
    return bDone;
}
