/*
 * Gives whole-file reads and writes in terms of file specifications, with every failure translated
 * from errno into an OSErr-style code. A read fills one buffer of exactly the file's size, taken
 * from fstat on the opened descriptor. A write goes to a uniquely named temporary file in the
 * target's folder. That file is written in full, synced, given the old file's permissions and then
 * renamed over the target; on any failure the temporary is removed. The path helpers (last
 * component, folder, UTF-8-safe cut) are shared by specification building and the write. Every
 * write, whether it succeeds or fails, is reported to the current services provider.
 */
#include "macos/macfiles.h"
#include "macos/macwrite.h"
#include "macos/macservices.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace
{


// Any errno not listed here becomes kMacIoErr; EISDIR maps to kMacParamErr, matching "a folder
// where a file is needed".
int errorFromErrno(int nErrno)
{
    switch (nErrno)
    {
    case ENOENT:
    case ENOTDIR:
        return kMacFnfErr;
    case EACCES:
    case EPERM:
        return kMacPermErr;
    case EROFS:
        return kMacWPrErr;
    case ENOSPC:
    case EDQUOT:
        return kMacDirFullErr;
    case ENAMETOOLONG:
        return kMacBdNamErr;
    case EISDIR:
        return kMacParamErr;
    case ENOMEM:
        return kMacMemFullErr;
    default:
        return kMacIoErr;
    }
}

// The last path component, ignoring trailing slashes ("/a/b/" gives "b").
std::string lastComponent(const std::string& strPath)
{
    size_t nEnd = strPath.size();
    // The loop stops at one character, so "///" trims to "/" and gives an empty name; "/a/b//"
    // trims to "/a/b" and gives "b".
    while (nEnd > 1 && strPath[nEnd - 1] == '/')
        --nEnd;
    const std::string strTrimmed = strPath.substr(0, nEnd);
    if (strTrimmed == "/")
        return std::string(); // the root folder has no name of its own
    const size_t nSlash = strTrimmed.rfind('/');
    return nSlash == std::string::npos ? strTrimmed : strTrimmed.substr(nSlash + 1);
}

// Trailing slashes are not trimmed: "/a/" gives "/a", "/x" gives "/", and "name" gives ".".
std::string folderOf(const std::string& strPath)
{
    const size_t nSlash = strPath.rfind('/');
    if (nSlash == std::string::npos)
        return ".";
    if (nSlash == 0)
        return "/";
    return strPath.substr(0, nSlash);
}

// Cut to at most nMax bytes without splitting a UTF-8 character.
std::string cutUtf8(const std::string& str, size_t nMax)
{
    if (str.size() <= nMax)
        return str;
    size_t n = nMax;
    // The loop steps back while the byte at n is a continuation byte (10xxxxxx). For "aé" (61 C3
    // A9) with nMax 2, str[2] is A9, so n becomes 1 and the result is "a".
    while (n > 0 && (static_cast<unsigned char>(str[n]) & 0xC0) == 0x80)
        --n;
    return str.substr(0, n);
}

bool isPrintableAscii(const std::string& str)
{
    // UTF-8 bytes of non-ASCII characters are all at least 0x80, so any such character fails, as
    // do control characters and DEL.
    for (unsigned char c : str)
        if (c < 0x20 || c > 0x7E)
            return false;
    return true;
}

bool writeAll(int fd, const unsigned char* p, uint64_t nLength, int& nError)
{
    uint64_t nDone = 0;
    while (nDone < nLength)
    {
        const uint64_t nLeft = nLength - nDone;
        // Each request is capped at 1 GiB; a short write is simply continued from nDone.
        size_t nChunk = nLeft > (1u << 30) ? (1u << 30) : static_cast<size_t>(nLeft);
        const ssize_t n = macWriteBytes(fd, p + nDone, nChunk);
        if (n < 0)
        {
            // Interrupted calls are retried with nDone unchanged.
            if (errno == EINTR)
                continue;
            nError = errorFromErrno(errno);
            return false;
        }
        // A write of zero bytes counts as a failure, so the loop cannot spin forever.
        if (n == 0)
        {
            nError = kMacIoErr;
            return false;
        }
        nDone += static_cast<uint64_t>(n);
    }
    return true;
}

// A temporary file next to the target: ".name.tmpNNNNNN", created exclusively
// so an existing file is never touched. open() applies the umask itself.
int createTemporary(const std::string& strFolder, const std::string& strBase, std::string& strTemp, int& nError)
{
    // The atomic counter gives concurrent callers in one process different suffixes; the seed
    // mixes in the process id and the clock so that other processes differ too.
    static std::atomic<unsigned> s_nCounter{0};
    const unsigned nSeed = static_cast<unsigned>(::getpid()) * 2654435761u ^
                           static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    // Only EEXIST moves on to the next name; after 100 collisions the result is kMacIoErr.
    for (int nTry = 0; nTry < 100; ++nTry)
    {
        char suffix[32];
        std::snprintf(suffix, sizeof(suffix), ".tmp%08x", nSeed + 7919u * (s_nCounter++));
        // The base is cut to 200 bytes to bound the name. For example, "bank.717" in "/d" gives
        // "/d/.bank.717.tmp" followed by eight hex digits.
        strTemp = strFolder + "/." + cutUtf8(strBase, 200) + suffix;
        const int fd = ::open(strTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
        {
            nError = errorFromErrno(errno);
            return -1;
        }
    }
    nError = kMacIoErr;
    return -1;
}

int writeWholeFile(const std::string& strTargetIn, const void* pData, uint64_t nLength)
{
    // A zero length with null data is allowed and writes an empty file.
    if (strTargetIn.empty() || (nLength > 0 && !pData))
        return kMacParamErr;

    std::string strTarget = strTargetIn;
    struct stat st;
    bool bExists = false;
    // If realpath fails (a dangling link), the path stays the link itself. stat then reports
    // ENOENT, and the rename replaces the link with a regular file.
    if (::lstat(strTarget.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    {
        // Replace the file the link points to, not the link.
        char resolved[PATH_MAX];
        if (::realpath(strTarget.c_str(), resolved))
            strTarget = resolved;
    }
    if (::stat(strTarget.c_str(), &st) == 0)
    {
        // A folder, device or other non-regular target is refused before anything is created.
        if (!S_ISREG(st.st_mode))
            return kMacParamErr;
        bExists = true;
    }
    else if (errno != ENOENT)
        return errorFromErrno(errno);

    // The temporary file lives in the resolved target's folder, so the rename stays within one
    // file system.
    const std::string strFolder = folderOf(strTarget);
    if (!macIsFolder(strFolder))
        return kMacDirNFErr;

    std::string strTemp;
    int nError = kMacNoErr;
    const int fd = createTemporary(strFolder, lastComponent(strTarget), strTemp, nError);
    if (fd < 0)
        return nError;

    bool bOk = writeAll(fd, static_cast<const unsigned char*>(pData), nLength, nError);
    // Only an existing file's mode bits (07777) are copied; a new file keeps the mode open gave
    // it.
    if (bOk && bExists && ::fchmod(fd, st.st_mode & 07777) != 0)
    {
        nError = errorFromErrno(errno);
        bOk = false;
    }
    // The data must be on disk before the rename makes it the file, or a crash
    // could leave an empty file where the old one was.
    if (bOk && ::fsync(fd) != 0)
    {
        nError = errorFromErrno(errno);
        bOk = false;
    }
    // close always runs, but its error counts only when nothing failed before, so the first error
    // is the one returned.
    if (::close(fd) != 0 && bOk)
    {
        nError = errorFromErrno(errno);
        bOk = false;
    }
    if (bOk && ::rename(strTemp.c_str(), strTarget.c_str()) != 0)
    {
        nError = errorFromErrno(errno);
        bOk = false;
    }
    // On failure only the temporary file is removed; the target has not been touched.
    if (!bOk)
    {
        ::unlink(strTemp.c_str());
        return nError;
    }
    return kMacNoErr;
}

} // namespace

std::string macFourCCText(uint32_t nCode)
{
    // The top byte comes first, which reverses macFourCC: macFourCC("Q717") gives back "Q717".
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>((nCode >> (24 - 8 * i)) & 0xFF);
    return s;
}

MacFileSpec macFileSpecFromPath(const std::string& strPath)
{
    MacFileSpec spec;
    spec.path = strPath;
    // For example, "/x/y/" gives the name "y", and "/" gives an empty name.
    spec.name = cutUtf8(lastComponent(strPath), kMacMaxSpecName);
    return spec;
}

bool macIsFolder(const std::string& strPath)
{
    struct stat st;
    return !strPath.empty() && ::stat(strPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int macMakeFileSpec(const MacFileSpec& folder, const std::string& strName, MacFileSpec& spec)
{
    if (!macIsFolder(folder.path))
        return kMacDirNFErr;
    // The folder's own name is checked as well, because it is part of the partial path.
    const std::string strFolderName = lastComponent(folder.path);
    if (strName.empty() || strName == "." || strName == ".." || strName.size() > kMacMaxSpecName ||
        strName.find('/') != std::string::npos || strName.find(':') != std::string::npos)
        return kMacBdNamErr;
    // Names must convert to plain ASCII; anything else is refused rather than
    // mangled into a different name.
    if (!isPrintableAscii(strName) || !isPrintableAscii(strFolderName))
        return kMacBdNamErr;
    // For example, folder "Banks" and name "bank.717" give 1+5+1+8 = 15 bytes, well under 255.
    if (1 + strFolderName.size() + 1 + strName.size() > kMacMaxPartialPath)
        return kMacBdNamErr;
    spec.path = folder.path;
    // This avoids a double slash; a folder of "/" gives "/name".
    if (spec.path.back() != '/')
        spec.path += '/';
    spec.path += strName;
    spec.name = strName;
    return kMacNoErr;
}

int macReadWholeFile(const MacFileSpec& spec, MacFileData& data, uint64_t& nLength)
{
    // The outputs are reset first, so every early return leaves a null buffer and a length of 0.
    data.reset();
    nLength = 0;
    if (spec.path.empty())
        return kMacParamErr;
    // O_NONBLOCK so that a named pipe cannot hang the caller; it changes
    // nothing for regular files, the only kind read.
    const int fd = ::open(spec.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errorFromErrno(errno);
    struct stat st;
    if (::fstat(fd, &st) != 0)
    {
        const int nError = errorFromErrno(errno);
        ::close(fd);
        return nError;
    }
    // The type is checked on the opened descriptor, so it belongs to the very file that will be
    // read.
    if (!S_ISREG(st.st_mode))
    {
        ::close(fd);
        return kMacParamErr;
    }
    const uint64_t nSize = static_cast<uint64_t>(st.st_size);
    // An empty file returns success with no buffer allocated.
    if (nSize == 0)
    {
        ::close(fd);
        return kMacNoErr;
    }
    // A size too large for one array is refused as a memory error before any allocation is tried.
    if (nSize > static_cast<uint64_t>(PTRDIFF_MAX))
    {
        ::close(fd);
        return kMacMemFullErr;
    }
    // nothrow new yields null instead of throwing, which is checked just below.
    MacFileData buffer(new (std::nothrow) unsigned char[static_cast<size_t>(nSize)]);
    if (!buffer)
    {
        ::close(fd);
        return kMacMemFullErr;
    }
    uint64_t nDone = 0;
    while (nDone < nSize)
    {
        const uint64_t nLeft = nSize - nDone;
        const size_t nChunk = nLeft > (1u << 30) ? (1u << 30) : static_cast<size_t>(nLeft);
        const ssize_t n = ::read(fd, buffer.get() + nDone, nChunk);
        if (n < 0 && errno == EINTR)
            continue;
        // A return of zero means end of file before nSize bytes were read. A file that grows after
        // fstat is only read up to its earlier size.
        if (n <= 0)
        {
            // An error, or the file got shorter than its length said.
            ::close(fd);
            return kMacIoErr;
        }
        nDone += static_cast<uint64_t>(n);
    }
    ::close(fd);
    // The buffer is handed out only after every byte has been read.
    data = std::move(buffer);
    nLength = nSize;
    return kMacNoErr;
}

int macWriteWholeFile(const MacFileSpec& spec, const void* pData, uint64_t nLength,
                      uint32_t nFileType, uint32_t nCreator, int16_t nScript)
{
    const int nResult = writeWholeFile(spec.path, pData, nLength);
    // The provider gets the result even on failure; the code is then returned unchanged.
    macServices().fileWritten(spec.path, nFileType, nCreator, nScript, nResult);
    return nResult;
}

