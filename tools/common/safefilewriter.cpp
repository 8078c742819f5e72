#include "tools/common/safefilewriter.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Linux gives up on a chain of this many links (ELOOP) as well.
const int kMaxLinks = 40;

std::string folderOf(const std::string& strPath)
{
    const std::string::size_type nSlash = strPath.find_last_of('/');
    if (nSlash == std::string::npos)
        return ".";
    if (nSlash == 0)
        return "/";
    return strPath.substr(0, nSlash);
}

std::string nameOf(const std::string& strPath)
{
    const std::string::size_type nSlash = strPath.find_last_of('/');
    return nSlash == std::string::npos ? strPath : strPath.substr(nSlash + 1);
}

// The mode a plain create would give a new file.
mode_t createMode()
{
    const mode_t nMask = ::umask(0);
    ::umask(nMask);
    return 0666 & ~nMask;
}

} // namespace

bool resolveLinks(const std::string& strPath, std::string& strTarget, std::string& strError)
{
    std::string strCurrent = strPath;
    for (int nHop = 0; nHop <= kMaxLinks; ++nHop)
    {
        struct stat st;
        if (::lstat(strCurrent.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        {
            // Not a link, or nothing there yet (the file will be created), or
            // a name open() will refuse with its own reason.
            strTarget = strCurrent;
            return true;
        }
        std::vector<char> buffer(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(strCurrent.c_str(), buffer.data(), buffer.size());
        if (n < 0)
        {
            strError = "cannot write " + strPath + ": " + std::strerror(errno);
            return false;
        }
        const std::string strLink(buffer.data(), static_cast<size_t>(n));
        // A relative link names a file relative to the link's own folder.
        strCurrent = (!strLink.empty() && strLink[0] == '/') ? strLink : folderOf(strCurrent) + "/" + strLink;
    }
    strError = "cannot write " + strPath + ": " + std::strerror(ELOOP);
    return false;
}

SafeFileWriter::~SafeFileWriter()
{
    abandon();
}

bool SafeFileWriter::failWith(const std::string& strReason)
{
    m_strError = "cannot write " + m_strPath + ": " + strReason;
    abandon();
    return false;
}

bool SafeFileWriter::failWithErrno()
{
    return failWith(std::strerror(errno));
}

bool SafeFileWriter::open(const std::string& strPath)
{
    abandon();
    m_strPath = strPath;
    m_strError.clear();
    m_bDirect = false;
    if (strPath.empty())
        return failWith("no file name");
    if (!resolveLinks(strPath, m_strTarget, m_strError))
        return false;

    struct stat st;
    const bool bExists = ::stat(m_strTarget.c_str(), &st) == 0;
    if (bExists && S_ISDIR(st.st_mode))
        return failWith("it is a folder");
    if (bExists && !S_ISREG(st.st_mode))
    {
        // A FIFO, device or socket: what is written goes to it. Opening a
        // FIFO waits for its reader, as any writer to it does.
        m_bDirect = true;
        m_nFd = ::open(m_strTarget.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (m_nFd < 0)
            return failWithErrno();
        return true;
    }

    const std::string strTemplate = folderOf(m_strTarget) + "/." + nameOf(m_strTarget) + ".tmp-XXXXXX";
    std::vector<char> name(strTemplate.begin(), strTemplate.end());
    name.push_back('\0');
    // mkostemp creates the name exclusively (O_EXCL): never someone's file.
    m_nFd = ::mkostemp(name.data(), O_CLOEXEC);
    if (m_nFd < 0)
        return failWithErrno();
    m_strTemp = name.data();
    // mkostemp makes the file private; the result gets the old file's
    // permissions, or those a plain create would give.
    if (::fchmod(m_nFd, bExists ? (st.st_mode & 07777) : createMode()) != 0)
        return failWithErrno();
    return true;
}

bool SafeFileWriter::write(const void* ptrData, size_t nLength)
{
    if (m_nFd < 0)
        return false;
    const char* p = static_cast<const char*>(ptrData);
    size_t nDone = 0;
    while (nDone < nLength)
    {
        const ssize_t n = ::write(m_nFd, p + nDone, nLength - nDone);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failWithErrno();
        if (n == 0)
            return failWith(std::strerror(ENOSPC));
        nDone += static_cast<size_t>(n);
    }
    return true;
}

bool SafeFileWriter::commit()
{
    if (m_nFd < 0)
        return false;
    if (m_bDirect)
    {
        const int nResult = ::close(m_nFd);
        m_nFd = -1;
        if (nResult != 0)
            return failWithErrno();
        return true;
    }
    // The data reach the disk before the name points at them, so a crash
    // leaves either the old file or the whole new one.
    if (::fsync(m_nFd) != 0)
        return failWithErrno();
    const int nClose = ::close(m_nFd);
    m_nFd = -1;
    if (nClose != 0)
        return failWithErrno();
    if (::rename(m_strTemp.c_str(), m_strTarget.c_str()) != 0)
        return failWithErrno();
    m_strTemp.clear();
    return true;
}

void SafeFileWriter::abandon()
{
    if (m_nFd >= 0)
    {
        ::close(m_nFd);
        m_nFd = -1;
    }
    if (!m_strTemp.empty())
    {
        ::unlink(m_strTemp.c_str());
        m_strTemp.clear();
    }
}

bool writeFileSafely(const std::string& strPath, const void* ptrData, size_t nLength, std::string& strError)
{
    SafeFileWriter writer;
    if (!writer.open(strPath) || !writer.write(ptrData, nLength) || !writer.commit())
    {
        strError = writer.error();
        return false;
    }
    return true;
}

bool writeFileSafely(const std::string& strPath, const std::vector<uint8_t>& bytes, std::string& strError)
{
    return writeFileSafely(strPath, bytes.data(), bytes.size(), strError);
}

const std::string* sameFileAs(const std::string& strOutput, const std::vector<std::string>& inputs)
{
    struct stat out;
    if (strOutput.empty() || ::stat(strOutput.c_str(), &out) != 0 || !S_ISREG(out.st_mode))
        return nullptr;
    for (const std::string& strInput : inputs)
    {
        struct stat in;
        if (!strInput.empty() && ::stat(strInput.c_str(), &in) == 0 && in.st_dev == out.st_dev &&
            in.st_ino == out.st_ino)
            return &strInput;
    }
    return nullptr;
}
