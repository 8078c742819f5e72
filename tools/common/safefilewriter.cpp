#include "tools/common/safefilewriter.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Linux gives up on a chain of this many links (ELOOP) as well.
const int kMaxLinks = 40;

// The longest name one folder entry may have (every Linux file system we
// write to allows no more, and most exactly this much).
const size_t kNameMax = NAME_MAX;

std::atomic<bool> g_bOverwriteProtected{false};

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

// The temporaries being written, where a signal handler can find them
// without taking a lock or allocating: a slot is claimed (1), filled, then
// published (2); the handler only reads published slots.
const int kTemporarySlots = 16;
struct TemporarySlot
{
    std::atomic<int> state{0};
    char path[PATH_MAX];
};
TemporarySlot g_temporaries[kTemporarySlots];

extern "C" void removeTemporariesAndStop(int nSignal)
{
    for (TemporarySlot& slot : g_temporaries)
        if (slot.state.load() == 2)
            ::unlink(slot.path);
    // SA_RESETHAND has put the default action back and SA_NODEFER leaves
    // the signal unblocked: raised again, it ends the tool as it would have
    // without us (exit status and all).
    ::raise(nSignal);
}

void installSignalHandlers()
{
    static std::atomic<bool> s_bInstalled{false};
    if (s_bInstalled.exchange(true))
        return;
    // A file-size limit then fails write() with EFBIG, which is reported and
    // cleaned up like a full disk, instead of killing the tool mid-file.
    std::signal(SIGXFSZ, SIG_IGN);
    for (int nSignal : {SIGINT, SIGTERM, SIGHUP})
    {
        struct sigaction old;
        // A signal the caller ignores (nohup) or handles itself stays theirs.
        if (::sigaction(nSignal, nullptr, &old) != 0 || old.sa_handler != SIG_DFL)
            continue;
        struct sigaction action;
        std::memset(&action, 0, sizeof(action));
        action.sa_handler = removeTemporariesAndStop;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND | SA_NODEFER;
        ::sigaction(nSignal, &action, nullptr);
    }
}

int registerTemporary(const char* strPath)
{
    if (std::strlen(strPath) >= PATH_MAX)
        return -1;
    for (int i = 0; i < kTemporarySlots; ++i)
    {
        int nFree = 0;
        if (g_temporaries[i].state.compare_exchange_strong(nFree, 1))
        {
            std::strcpy(g_temporaries[i].path, strPath);
            g_temporaries[i].state.store(2);
            return i;
        }
    }
    return -1;
}

void releaseTemporary(int nSlot)
{
    if (nSlot >= 0)
        g_temporaries[nSlot].state.store(0);
}

std::string canonicalFolder(const std::string& strFolder)
{
    char* ptrReal = ::realpath(strFolder.c_str(), nullptr);
    if (ptrReal == nullptr)
        return strFolder;
    const std::string strReal = ptrReal;
    std::free(ptrReal);
    return strReal;
}

// A temporary or backup name for the file called strName: ".NAME" and the
// suffix, NAME shortened (never inside a UTF-8 character) when the whole
// would not fit in a folder entry; the suffix keeps it unique.
std::string siblingName(const std::string& strName, const std::string& strSuffix)
{
    const size_t nRoom = kNameMax - 1 - strSuffix.size();
    size_t nKeep = strName.size();
    if (nKeep > nRoom)
    {
        nKeep = nRoom;
        while (nKeep > 0 && (static_cast<unsigned char>(strName[nKeep]) & 0xC0) == 0x80)
            --nKeep;
    }
    return "." + strName.substr(0, nKeep) + strSuffix;
}

// Write-protected as cp and the shell see it: no write permission for the
// class (owner, group, others) the user falls in. Root may write anything,
// so for root only a file that nobody may write is protected.
bool writeProtected(const struct stat& st)
{
    const uid_t nUser = ::geteuid();
    if (nUser == 0)
        return (st.st_mode & 0222) == 0;
    if (st.st_uid == nUser)
        return (st.st_mode & S_IWUSR) == 0;
    bool bInGroup = st.st_gid == ::getegid();
    if (!bInGroup)
    {
        const int nCount = ::getgroups(0, nullptr);
        std::vector<gid_t> groups(nCount > 0 ? static_cast<size_t>(nCount) : 0);
        const int nGot = nCount > 0 ? ::getgroups(nCount, groups.data()) : 0;
        for (int i = 0; i < nGot && !bInGroup; ++i)
            bInGroup = groups[static_cast<size_t>(i)] == st.st_gid;
    }
    return (st.st_mode & (bInGroup ? S_IWGRP : S_IWOTH)) == 0;
}

// The stopping signals held back while a group of files changes names, so
// a stop never comes between two replacements or before an undo.
class StopSignalsHeld
{
public:
    StopSignalsHeld()
    {
        sigset_t stopping;
        sigemptyset(&stopping);
        for (int nSignal : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&stopping, nSignal);
        ::pthread_sigmask(SIG_BLOCK, &stopping, &m_previous);
    }
    ~StopSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

private:
    sigset_t m_previous;
};

// A second name for the file at strTarget, in its folder, so that the file
// survives its replacement and can be put back. A hard link costs nothing
// and leaves the target in place; a file system without hard links gets
// the file moved aside instead (the target is then missing until the
// replacement takes its place, a moment in which signals are held).
bool keepAside(const std::string& strTarget, std::string& strBackup, int& nError)
{
    static std::atomic<unsigned> s_nCounter{0};
    const unsigned nSeed = static_cast<unsigned>(::getpid()) * 2654435761u;
    bool bMove = false;
    for (int nTry = 0; nTry < 100; ++nTry)
    {
        char suffix[24];
        std::snprintf(suffix, sizeof(suffix), ".old-%06x", (nSeed + 7919u * s_nCounter++) & 0xFFFFFFu);
        strBackup = folderOf(strTarget) + "/" + siblingName(nameOf(strTarget), suffix);
        if (!bMove && ::link(strTarget.c_str(), strBackup.c_str()) == 0)
            return true;
        if (!bMove && errno != EEXIST)
            bMove = true;
        if (bMove)
        {
            // rename() would replace a file of that name: taken only when
            // nothing is there.
            struct stat st;
            if (::lstat(strBackup.c_str(), &st) == 0)
                continue;
            if (::rename(strTarget.c_str(), strBackup.c_str()) == 0)
                return true;
            nError = errno;
            return false;
        }
    }
    nError = EEXIST;
    return false;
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

    if (bExists && writeProtected(st) && !g_bOverwriteProtected.load())
        return failWith("the file is write-protected (--force replaces it)");

    installSignalHandlers();
    const std::string strTemplate = folderOf(m_strTarget) + "/" + siblingName(nameOf(m_strTarget), ".tmp-XXXXXX");
    std::vector<char> name(strTemplate.begin(), strTemplate.end());
    name.push_back('\0');
    // The temporary is created and registered with the stopping signals held
    // back, so no signal can come between the two and leave it behind.
    sigset_t stopping, previous;
    sigemptyset(&stopping);
    for (int nSignal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&stopping, nSignal);
    ::pthread_sigmask(SIG_BLOCK, &stopping, &previous);
    // mkostemp creates the name exclusively (O_EXCL): never someone's file.
    m_nFd = ::mkostemp(name.data(), O_CLOEXEC);
    const int nCreateError = errno;
    if (m_nFd >= 0)
    {
        m_strTemp = name.data();
        m_nSlot = registerTemporary(name.data());
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (m_nFd < 0)
    {
        errno = nCreateError;
        return failWithErrno();
    }
    if (m_nSlot < 0)
        return failWith(m_strTemp.size() >= PATH_MAX ? std::strerror(ENAMETOOLONG) : "too many files written at once");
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
    return flushAndClose() && replaceTarget();
}

bool SafeFileWriter::flushAndClose()
{
    if (m_nFd < 0)
        return false;
    // The data reach the disk before the name points at them, so a crash
    // leaves either the old file or the whole new one.
    if (!m_bDirect && ::fsync(m_nFd) != 0)
        return failWithErrno();
    const int nClose = ::close(m_nFd);
    m_nFd = -1;
    if (nClose != 0)
        return failWithErrno();
    return true;
}

bool SafeFileWriter::replaceTarget()
{
    if (m_bDirect)
        return true;
    if (m_strTemp.empty())
        return false;
    if (::rename(m_strTemp.c_str(), m_strTarget.c_str()) != 0)
        return failWithErrno();
    m_strTemp.clear();
    releaseTemporary(m_nSlot);
    m_nSlot = -1;
    return true;
}

bool SafeFileWriter::commitTogether(const std::vector<SafeFileWriter*>& writers, std::string& strError)
{
    auto failAll = [&](const SafeFileWriter& failed) {
        strError = failed.error();
        for (SafeFileWriter* w : writers)
            w->abandon();
        return false;
    };
    for (SafeFileWriter* w : writers)
        if (!w->flushAndClose())
            return failAll(*w);

    struct Replaced
    {
        std::string strTarget;
        std::string strBackup;   // empty: there was no file before
    };
    std::vector<Replaced> done;
    StopSignalsHeld held;
    bool bOk = true;
    for (size_t i = 0; i < writers.size() && bOk; ++i)
    {
        SafeFileWriter& w = *writers[i];
        Replaced r{w.m_strTarget, std::string()};
        // The last file needs no way back: nothing after it can fail.
        struct stat st;
        if (!w.m_bDirect && i + 1 < writers.size() && ::lstat(w.m_strTarget.c_str(), &st) == 0)
        {
            int nError = 0;
            if (!keepAside(w.m_strTarget, r.strBackup, nError))
            {
                w.failWith(std::string("cannot keep the old file to put back: ") + std::strerror(nError));
                bOk = false;
                break;
            }
        }
        if (!w.replaceTarget())
        {
            // The second name goes; a file moved aside goes back.
            struct stat left;
            if (!r.strBackup.empty() && ::lstat(r.strTarget.c_str(), &left) == 0)
                ::unlink(r.strBackup.c_str());
            else if (!r.strBackup.empty())
                ::rename(r.strBackup.c_str(), r.strTarget.c_str());
            bOk = false;
            break;
        }
        if (!w.m_bDirect)
            done.push_back(r);
    }
    std::string strNotRestored;
    if (!bOk)
    {
        for (size_t i = 0; i < writers.size(); ++i)
            if (!writers[i]->m_strError.empty())
            {
                strError = writers[i]->m_strError;
                break;
            }
        for (auto it = done.rbegin(); it != done.rend(); ++it)
        {
            const bool bBack = it->strBackup.empty() ? ::unlink(it->strTarget.c_str()) == 0
                                                     : ::rename(it->strBackup.c_str(), it->strTarget.c_str()) == 0;
            if (!bBack)
                strNotRestored += (strNotRestored.empty() ? "" : ", ") + it->strTarget +
                                  (it->strBackup.empty() ? std::string() : " (the old file is " + it->strBackup + ")");
        }
        for (SafeFileWriter* w : writers)
            w->abandon();
        if (!strNotRestored.empty())
            strError += "; could not put back " + strNotRestored;
        return false;
    }
    for (const Replaced& r : done)
        if (!r.strBackup.empty())
            ::unlink(r.strBackup.c_str());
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
    releaseTemporary(m_nSlot);
    m_nSlot = -1;
}

void setOverwriteProtected(bool bOverwrite)
{
    g_bOverwriteProtected.store(bOverwrite);
}

int takeForceOption(int argc, char** argv)
{
    int nKept = argc > 0 ? 1 : 0;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "-f") == 0 || std::strcmp(argv[i], "--force") == 0)
            setOverwriteProtected(true);
        else
            argv[nKept++] = argv[i];
    }
    if (nKept < argc)
        argv[nKept] = nullptr;
    return nKept;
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

bool writeFilesSafely(const std::vector<OutputFile>& files, std::string& strError)
{
    for (size_t i = 0; i < files.size(); ++i)
        for (size_t k = 0; k < i; ++k)
            if (sameOutputFile(files[k].strPath, files[i].strPath))
            {
                strError = "cannot write " + files[i].strPath + ": it is the same file as " + files[k].strPath;
                return false;
            }
    std::vector<SafeFileWriter> writers(files.size());
    for (size_t i = 0; i < files.size(); ++i)
        if (!writers[i].open(files[i].strPath))
        {
            strError = writers[i].error();
            return false;
        }
    for (size_t i = 0; i < files.size(); ++i)
        if (!writers[i].write(files[i].ptrData, files[i].nLength))
        {
            strError = writers[i].error();
            return false;
        }
    std::vector<SafeFileWriter*> group;
    for (SafeFileWriter& w : writers)
        group.push_back(&w);
    return SafeFileWriter::commitTogether(group, strError);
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

bool sameOutputFile(const std::string& strFirst, const std::string& strSecond)
{
    std::string strA, strB, strError;
    if (!resolveLinks(strFirst, strA, strError) || !resolveLinks(strSecond, strB, strError))
        return false;
    struct stat a, b;
    if (::stat(strA.c_str(), &a) == 0 && ::stat(strB.c_str(), &b) == 0)
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    // Not there yet: one file if the names meet in one folder.
    return nameOf(strA) == nameOf(strB) && canonicalFolder(folderOf(strA)) == canonicalFolder(folderOf(strB));
}
