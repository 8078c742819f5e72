#include "tools/common/safefilewriter.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <dirent.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>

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
// published (2); the handler only reads published slots. As many slots as
// files one command may have open at once: an editor script's 100 pictures
// and the window beside them, with room to spare. The handler's loop over
// them is bounded by this count; untouched slots cost no memory.
const int kTemporarySlots = static_cast<int>(SafeFileWriter::kMaxOpen);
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

// The hidden files a write makes next to its target, by what they hold:
// the new file being written, a kept old file, and (on a file system
// without hard links) the copy of the old file being made for keeping.
const char kNewKind[] = "tmp";
const char kOldKind[] = "old";
const char kCopyKind[] = "cpy";
// The unique suffix after a hidden name's kind (mkostemp's XXXXXX).
const size_t kSuffixLength = 6;

// The hidden name of a file of that kind for the target called strName,
// without its unique suffix: ".NAME.KIND-". When that would not fit in a
// folder entry, NAME keeps what fits (never cut inside a UTF-8 character)
// and a hash of the whole name follows it, ".NAM~HASH.KIND-": the next
// write of the same target finds its leftovers by that name, and never
// takes another long name's that only starts the same, whatever the length.
std::string hiddenPrefix(const std::string& strName, const char* strKind)
{
    const std::string strKindPart = std::string(".") + strKind + "-";
    if (1 + strName.size() + strKindPart.size() + kSuffixLength <= kNameMax)
        return "." + strName + strKindPart;
    uint64_t nHash = 14695981039346656037ull;   // FNV-1a
    for (const char c : strName)
        nHash = (nHash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    char strHash[18];
    std::snprintf(strHash, sizeof(strHash), "~%016llx", static_cast<unsigned long long>(nHash));
    size_t nKeep = kNameMax - 1 - (sizeof(strHash) - 1) - strKindPart.size() - kSuffixLength;
    while (nKeep > 0 && (static_cast<unsigned char>(strName[nKeep]) & 0xC0) == 0x80)
        --nKeep;
    return "." + strName.substr(0, nKeep) + strHash + strKindPart;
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

// One line on stderr in the tool's name: what a write found and did beyond
// writing its file.
void say(const char* strKind, const std::string& strText)
{
    std::fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name, strKind, strText.c_str());
}

void closeFd(int& nFd)
{
    if (nFd >= 0)
        ::close(nFd);
    nFd = -1;
}

// A new temporary for strTarget in its folder, created exclusively
// (mkostemp's O_EXCL: never someone's file) and locked for as long as a
// descriptor of it is open, so another run's tidying leaves it alone.
// That tidying removes a temporary only while holding its lock: one it
// removed before we took ours is dropped and another made. Its name says
// what it will hold (strKind). -1 with errno.
int createTemporary(const std::string& strTarget, const char* strKind, std::string& strTemp)
{
    const std::string strTemplate =
        folderOf(strTarget) + "/" + hiddenPrefix(nameOf(strTarget), strKind) + std::string(kSuffixLength, 'X');
    for (int nTry = 0; nTry < 100; ++nTry)
    {
        std::vector<char> name(strTemplate.begin(), strTemplate.end());
        name.push_back('\0');
        const int nFd = ::mkostemp(name.data(), O_CLOEXEC);
        if (nFd < 0)
            return -1;
        struct stat st;
        // A file system without locks: written unlocked, as before.
        if (::flock(nFd, LOCK_EX) != 0 || ::fstat(nFd, &st) != 0 || st.st_nlink > 0)
        {
            strTemp = name.data();
            return nFd;
        }
        ::close(nFd);
    }
    errno = EEXIST;
    return -1;
}

// rename() that takes a free name only: the kept old file's name is unique
// (the group's own suffix), so a check before is enough.
int renameToFreeName(const std::string& strFrom, const std::string& strTo)
{
    struct stat st;
    if (::lstat(strTo.c_str(), &st) == 0)
    {
        errno = EEXIST;
        return -1;
    }
    return ::rename(strFrom.c_str(), strTo.c_str());
}

// The old file's bytes copied to strBackup, for a file system without hard
// links: the old file stays under its name meanwhile. The copy is made
// under a temporary's name and takes strBackup's only when whole and on
// the disk, so a kept old file is always complete; that temporary's name
// says it holds a copy of the old file, so a run after a kill calls it
// that. nLockFd keeps it locked.
bool copyAside(const std::string& strTarget, const std::string& strBackup, int& nLockFd, int& nError)
{
    std::string strTemp;
    int nOut = createTemporary(strTarget, kCopyKind, strTemp);
    if (nOut < 0)
    {
        nError = errno;
        return false;
    }
    int nIn = ::open(strTarget.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    bool bOk = nIn >= 0 && ::fstat(nIn, &st) == 0;
    std::vector<char> buffer(bOk ? 1 << 16 : 0);
    while (bOk)
    {
        const ssize_t n = ::read(nIn, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            bOk = n == 0;
            break;
        }
        for (ssize_t nDone = 0; bOk && nDone < n;)
        {
            const ssize_t w = ::write(nOut, buffer.data() + nDone, static_cast<size_t>(n - nDone));
            if (w < 0 && errno == EINTR)
                continue;
            bOk = w > 0;
            if (w == 0)
                errno = ENOSPC;
            nDone += w > 0 ? w : 0;
        }
    }
    if (bOk)
    {
        // Put back, it is the user's file again: owner (when we may), then
        // permissions, since a change of owner clears set-id bits.
        if (::fchown(nOut, st.st_uid, st.st_gid) != 0)
        {
            // Not ours to give away: it stays the runner's.
        }
        bOk = ::fchmod(nOut, st.st_mode & 07777) == 0 && ::fsync(nOut) == 0 &&
              renameToFreeName(strTemp, strBackup) == 0;
    }
    nError = errno;
    closeFd(nIn);
    if (!bOk)
    {
        ::unlink(strTemp.c_str());
        closeFd(nOut);
        return false;
    }
    nLockFd = nOut;
    return true;
}

// A second name for the old file at strTarget, in its folder, so that it
// can be put back when a later file of its group cannot take its place:
// ".NAME.old-SUFFIX", SUFFIX being that of the group's last temporary. A
// hard link costs nothing; a file system without hard links gets a copy.
// The old file stays under its own name either way, until the new one
// replaces it in one rename.
bool keepAside(const std::string& strTarget, const std::string& strSuffix, std::string& strBackup, int& nLockFd,
               int& nError)
{
    strBackup = folderOf(strTarget) + "/" + hiddenPrefix(nameOf(strTarget), kOldKind) + strSuffix;
    struct stat st;
    if (::lstat(strBackup.c_str(), &st) == 0)
    {
        nError = EEXIST;
        return false;
    }
    if (::link(strTarget.c_str(), strBackup.c_str()) != 0)
    {
        if (errno == EEXIST)
        {
            nError = EEXIST;
            return false;
        }
        return copyAside(strTarget, strBackup, nLockFd, nError);
    }
    // Locked, and still there (another run's tidying may have come between).
    nLockFd = ::open(strBackup.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    struct stat held, named;
    if (nLockFd >= 0 && ::flock(nLockFd, LOCK_EX | LOCK_NB) == 0 && ::fstat(nLockFd, &held) == 0 &&
        (::lstat(strBackup.c_str(), &named) != 0 || held.st_ino != named.st_ino || held.st_dev != named.st_dev))
    {
        closeFd(nLockFd);
        nError = ENOENT;
        return false;
    }
    return true;
}

// What a run killed mid-write left: found by name, judged by its lock.
const char kSuffixChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

enum class Hold
{
    Taken,      // ours to tidy: locked by us now, or (no locks) open nowhere here
    Busy,       // a running writer holds it
    Unknown,    // no locks, and this machine's processes cannot all be looked at
    Shared,     // no locks, on a file system other machines write to
    NotOurs     // not a plain file, or gone
};

// File systems that other machines may write to at the same time: without
// locks, nothing seen from here tells whether a command there runs.
bool sharedFileSystem(int nFd)
{
    struct statfs fs;
    if (::fstatfs(nFd, &fs) != 0)
        return true;
    switch (static_cast<unsigned long>(fs.f_type))
    {
    case 0x6969:        // NFS
    case 0x517B:        // SMB
    case 0xFF534D42:    // CIFS
    case 0xFE534D42:    // SMB2
    case 0x73757245:    // Coda
    case 0x5346414F:    // AFS
    case 0x00C36400:    // Ceph
    case 0x65735546:    // FUSE (sshfs and the like)
    case 0x01021997:    // 9P
    case 0x7461636F:    // OCFS2
    case 0x01161970:    // GFS2
    case 0x0BD00BD0:    // Lustre
    case 0x47504653:    // GPFS
        return true;
    default:
        return false;
    }
}

// Without locks: whether a process on this machine has the file open. A
// writer keeps a descriptor of each of its hidden files open for as long
// as they are its, and it runs as the user who owns what it made, so the
// processes of the file's owner are looked at: Busy when one has it open,
// Taken when none has and all of them could be looked at, else Unknown.
// nOwnFd is the descriptor this look is made through, which does not count.
Hold openOnThisMachine(const struct stat& held, int nOwnFd)
{
    DIR* ptrProc = ::opendir("/proc");
    if (ptrProc == nullptr)
        return Hold::Unknown;
    Hold hold = Hold::Taken;
    const std::string strOwner = std::to_string(held.st_uid);
    const std::string strOwnFd = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(nOwnFd);
    while (const dirent* ptrEntry = ::readdir(ptrProc))
    {
        const std::string strPid = ptrEntry->d_name;
        if (strPid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // "Uid:" real, effective, saved and file-system user.
        FILE* ptrStatus = std::fopen(("/proc/" + strPid + "/status").c_str(), "re");
        if (ptrStatus == nullptr)
            continue;   // ended meanwhile
        bool bOwners = false;
        char line[256];
        while (std::fgets(line, sizeof(line), ptrStatus) != nullptr)
            if (std::strncmp(line, "Uid:", 4) == 0)
            {
                char* ptrAt = line + 4;
                for (int i = 0; i < 4 && !bOwners; ++i)
                {
                    char* ptrEnd = nullptr;
                    const unsigned long nUid = std::strtoul(ptrAt, &ptrEnd, 10);
                    if (ptrEnd == ptrAt)
                        break;
                    bOwners = std::to_string(nUid) == strOwner;
                    ptrAt = ptrEnd;
                }
                break;
            }
        std::fclose(ptrStatus);
        if (!bOwners)
            continue;
        const std::string strFds = "/proc/" + strPid + "/fd";
        DIR* ptrFds = ::opendir(strFds.c_str());
        if (ptrFds == nullptr)
        {
            if (errno != ENOENT)
                hold = Hold::Unknown;
            continue;
        }
        while (const dirent* ptrFd = ::readdir(ptrFds))
        {
            const std::string strFd = strFds + "/" + ptrFd->d_name;
            struct stat open;
            if (ptrFd->d_name[0] != '.' && strFd != strOwnFd && ::stat(strFd.c_str(), &open) == 0 &&
                open.st_dev == held.st_dev && open.st_ino == held.st_ino)
                hold = Hold::Busy;
        }
        ::closedir(ptrFds);
        if (hold == Hold::Busy)
            break;
    }
    ::closedir(ptrProc);
    return hold;
}

// Takes the lock of a leftover when no running writer holds it; the
// descriptor (>= 0) when taken, to be closed after it is dealt with. Where
// the file system has no locks, a leftover open in no process here counts
// as taken, unless other machines write to that file system.
int holdIfIdle(const std::string& strPath, Hold& hold)
{
    hold = Hold::NotOurs;
    const int nFd = ::open(strPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat held, named;
    if (nFd < 0)
        return -1;
    if (::fstat(nFd, &held) != 0 || !S_ISREG(held.st_mode))
    {
        ::close(nFd);
        return -1;
    }
    if (::flock(nFd, LOCK_EX | LOCK_NB) != 0)
    {
        if (errno == EWOULDBLOCK)
            hold = Hold::Busy;
        else if (sharedFileSystem(nFd))
            hold = Hold::Shared;
        else
            hold = openOnThisMachine(held, nFd);
        if (hold != Hold::Taken)
        {
            ::close(nFd);
            return -1;
        }
    }
    // Still the file of that name (not one made again in between).
    if (::lstat(strPath.c_str(), &named) != 0 || named.st_ino != held.st_ino || named.st_dev != held.st_dev)
    {
        hold = Hold::NotOurs;
        ::close(nFd);
        return -1;
    }
    hold = Hold::Taken;
    return nFd;
}

// True when the two files hold the same bytes (or are one file).
bool sameBytes(const std::string& strA, const std::string& strB)
{
    struct stat a, b;
    if (::stat(strA.c_str(), &a) != 0 || ::stat(strB.c_str(), &b) != 0)
        return false;
    if (a.st_dev == b.st_dev && a.st_ino == b.st_ino)
        return true;
    if (a.st_size != b.st_size)
        return false;
    int nA = ::open(strA.c_str(), O_RDONLY | O_CLOEXEC), nB = ::open(strB.c_str(), O_RDONLY | O_CLOEXEC);
    bool bSame = nA >= 0 && nB >= 0;
    std::vector<char> bufA(bSame ? 1 << 16 : 0), bufB(bufA.size());
    for (off_t nAt = 0; bSame && nAt < a.st_size;)
    {
        const ssize_t n = ::pread(nA, bufA.data(), bufA.size(), nAt);
        bSame = n > 0 && ::pread(nB, bufB.data(), static_cast<size_t>(n), nAt) == n &&
                std::memcmp(bufA.data(), bufB.data(), static_cast<size_t>(n)) == 0;
        nAt += n > 0 ? n : 0;
    }
    closeFd(nA);
    closeFd(nB);
    return bSame;
}

// A target whose leftovers are looked for, and its own temporary (skipped).
struct TidyTarget
{
    std::string strTarget;
    std::string strOwnTemp;
};

struct Leftovers
{
    std::string strFolder;
    std::string strTempPrefix;          // ".NAME.tmp-"
    std::string strOldPrefix;           // ".NAME.old-"
    std::string strCopyPrefix;          // ".NAME.cpy-"
    std::vector<std::string> temps;     // suffixes found
    std::vector<std::string> olds;
    std::vector<std::string> copies;
};

// The leftovers of one target in its folder; false when the folder cannot
// be read.
bool findLeftovers(const std::string& strTarget, Leftovers& found)
{
    const std::string strName = nameOf(strTarget);
    found.strFolder = folderOf(strTarget);
    found.strTempPrefix = hiddenPrefix(strName, kNewKind);
    found.strOldPrefix = hiddenPrefix(strName, kOldKind);
    found.strCopyPrefix = hiddenPrefix(strName, kCopyKind);
    DIR* ptrDir = ::opendir(found.strFolder.c_str());
    if (ptrDir == nullptr)
        return false;
    const std::pair<const std::string*, std::vector<std::string>*> kinds[] = {
        {&found.strTempPrefix, &found.temps}, {&found.strOldPrefix, &found.olds}, {&found.strCopyPrefix, &found.copies}};
    while (const dirent* ptrEntry = ::readdir(ptrDir))
    {
        const std::string strEntry = ptrEntry->d_name;
        for (const auto& kind : kinds)
        {
            const std::string& strPrefix = *kind.first;
            if (strEntry.size() == strPrefix.size() + kSuffixLength &&
                strEntry.compare(0, strPrefix.size(), strPrefix) == 0 &&
                strEntry.find_first_not_of(kSuffixChars, strPrefix.size()) == std::string::npos)
                kind.second->push_back(strEntry.substr(strPrefix.size()));
        }
    }
    ::closedir(ptrDir);
    for (const auto& kind : kinds)
        std::sort(kind.second->begin(), kind.second->end());
    return true;
}

// A folder whose file system has no locks, and what was left there because
// of that: one line for it all.
struct Unlocked
{
    bool bShared = false;
    std::vector<std::string> left;     // "PATH (what it holds)"
};

// Before a write replaces its targets, what an earlier run of it left when
// it was killed: every leftover not held by a running writer is dealt with
// and said in one line. Kept old files first: the temporary of a later
// file of the same group (same suffix) still there shows that the group
// was stopped between its replacements, and the old file goes back under
// its name, so the group is its old set again. A kept old file whose name
// is empty also goes back. Any other kept old file is a copy the save no
// longer needed (the same bytes as the file, or the whole save done), and
// is removed. Then the copies of old files a save was still making (the
// old file was still under its name then) and the temporaries, new files a
// stopped write did not put in place: both removed. Where the file system
// has no locks, one line says so and what that means, and names what it
// left.
void tidyLeftovers(const std::vector<TidyTarget>& targets)
{
    std::vector<Leftovers> found(targets.size());
    std::vector<bool> usable(targets.size());
    for (size_t i = 0; i < targets.size(); ++i)
        usable[i] = findLeftovers(targets[i].strTarget, found[i]);
    std::vector<std::pair<std::string, Unlocked>> unlocked;   // by folder, in the order met
    auto noteUnlocked = [&](const std::string& strFolder, Hold hold, const std::string& strWhat) {
        if (hold != Hold::Unknown && hold != Hold::Shared && hold != Hold::Taken)
            return;
        auto it = std::find_if(unlocked.begin(), unlocked.end(),
                               [&](const std::pair<std::string, Unlocked>& u) { return u.first == strFolder; });
        if (it == unlocked.end())
            it = unlocked.insert(unlocked.end(), {strFolder, Unlocked()});
        it->second.bShared = it->second.bShared || hold == Hold::Shared;
        if (!strWhat.empty())
            it->second.left.push_back(strWhat);
    };
    // A leftover judged without a lock: noted for the folder's line.
    auto withoutLock = [&](const std::string& strPath, int nFd, Hold hold, const std::string& strWhat) {
        const bool bNoLocks = hold == Hold::Unknown || hold == Hold::Shared ||
                              (hold == Hold::Taken && ::flock(nFd, LOCK_EX | LOCK_NB) != 0);
        if (bNoLocks)
            noteUnlocked(folderOf(strPath), hold, hold == Hold::Taken ? std::string() : strPath + " (" + strWhat + ")");
    };

    for (size_t i = 0; i < targets.size(); ++i)
        for (const std::string& strSuffix : usable[i] ? found[i].olds : std::vector<std::string>())
        {
            const std::string& strTarget = targets[i].strTarget;
            const std::string strOld = found[i].strFolder + "/" + found[i].strOldPrefix + strSuffix;
            Hold hold;
            int nFd = holdIfIdle(strOld, hold);
            withoutLock(strOld, nFd, hold, "a copy of the old " + strTarget + " kept by a save");
            if (nFd < 0)
                continue;
            std::string strPartner;
            bool bBusy = false, bCannotTell = false;
            for (size_t j = 0; j < targets.size() && strPartner.empty(); ++j)
            {
                if (j == i || !usable[j] ||
                    !std::binary_search(found[j].temps.begin(), found[j].temps.end(), strSuffix))
                    continue;
                Hold partner;
                int nPartnerFd = holdIfIdle(found[j].strFolder + "/" + found[j].strTempPrefix + strSuffix, partner);
                closeFd(nPartnerFd);
                bBusy = bBusy || partner == Hold::Busy;
                bCannotTell = bCannotTell || partner == Hold::Unknown || partner == Hold::Shared;
                if (partner == Hold::Taken)
                    strPartner = targets[j].strTarget;
            }
            struct stat st;
            const bool bNameEmpty = ::lstat(strTarget.c_str(), &st) != 0;
            if (bBusy)
            {
                // A save of the group runs now: it is its copy.
            }
            else if (bCannotTell)
            {
                noteUnlocked(found[i].strFolder, Hold::Unknown,
                             strOld + " (a copy of the old " + strTarget + " kept by a save)");
            }
            else if (bNameEmpty || (!strPartner.empty() && !sameBytes(strTarget, strOld)))
            {
                if (::rename(strOld.c_str(), strTarget.c_str()) != 0)
                    say("warning", "cannot put the old " + strTarget + " back from " + strOld + ": " +
                                       std::strerror(errno));
                else if (bNameEmpty)
                    say("note", "found " + strOld + ", a copy of the old " + strTarget +
                                    " left by a save that was stopped; the old " + strTarget +
                                    " is back under its name");
                else
                    say("note", "found " + strOld + ", a copy of the old " + strTarget + " left by a save of it and " +
                                    strPartner + " that was stopped between the two; the old " + strTarget +
                                    " is back under its name");
            }
            else if (::unlink(strOld.c_str()) != 0)
                say("warning", "cannot remove " + strOld + ", a copy of the old " + strTarget +
                                   " left by a save that was stopped: " + std::strerror(errno));
            else
                say("note", "removed " + strOld + ", a copy of the old " + strTarget +
                                " left by a save that was stopped");
            closeFd(nFd);
        }

    for (size_t i = 0; i < targets.size(); ++i)
        for (const std::string& strSuffix : usable[i] ? found[i].copies : std::vector<std::string>())
        {
            const std::string& strTarget = targets[i].strTarget;
            const std::string strCopy = found[i].strFolder + "/" + found[i].strCopyPrefix + strSuffix;
            Hold hold;
            int nFd = holdIfIdle(strCopy, hold);
            withoutLock(strCopy, nFd, hold, "an unfinished copy of the old " + strTarget);
            if (nFd < 0)
                continue;
            // It was being made before the old file was replaced: that
            // file is still under its name, and the copy is not needed.
            if (::unlink(strCopy.c_str()) != 0)
                say("warning", "cannot remove " + strCopy + ", an unfinished copy of the old " + strTarget +
                                   " that a stopped save was keeping: " + std::strerror(errno));
            else
                say("note", "removed " + strCopy + ", an unfinished copy of the old " + strTarget +
                                " that a stopped save was keeping (the old " + strTarget + " stays under its name)");
            closeFd(nFd);
        }

    for (size_t i = 0; i < targets.size(); ++i)
        for (const std::string& strSuffix : usable[i] ? found[i].temps : std::vector<std::string>())
        {
            const std::string strTemp = found[i].strFolder + "/" + found[i].strTempPrefix + strSuffix;
            if (strTemp == targets[i].strOwnTemp)
                continue;
            Hold hold;
            int nFd = holdIfIdle(strTemp, hold);
            withoutLock(strTemp, nFd, hold, "a new " + targets[i].strTarget + " that a write has not put in place");
            if (nFd < 0)
                continue;
            if (::unlink(strTemp.c_str()) != 0)
                say("warning", "cannot remove " + strTemp + ", a new " + targets[i].strTarget +
                                   " that a stopped write did not put in place: " + std::strerror(errno));
            else
                say("note", "removed " + strTemp + ", a new " + targets[i].strTarget +
                                " that a stopped write did not put in place");
            closeFd(nFd);
        }

    for (const auto& folder : unlocked)
    {
        std::string strLine = folder.first + " does not lock files, so a write there cannot tell a stopped run's " +
                              "leftovers from a running one's by their locks: ";
        if (folder.second.bShared)
            strLine += "other machines write to this file system, so they are never tidied here (remove them "
                       "yourself when no command writes there)";
        else
            strLine += "they are tidied only when no process on this machine has them open";
        if (!folder.second.left.empty())
        {
            strLine += "; left as they are: ";
            for (size_t k = 0; k < folder.second.left.size(); ++k)
                strLine += (k == 0 ? "" : ", ") + folder.second.left[k];
        }
        say("note", strLine);
    }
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
    // The temporary is created and registered with the stopping signals held
    // back, so no signal can come between the two and leave it behind.
    sigset_t stopping, previous;
    sigemptyset(&stopping);
    for (int nSignal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&stopping, nSignal);
    ::pthread_sigmask(SIG_BLOCK, &stopping, &previous);
    std::string strTemp;
    m_nFd = createTemporary(m_strTarget, kNewKind, strTemp);
    const int nCreateError = errno;
    if (m_nFd >= 0)
    {
        m_strTemp = strTemp;
        m_nSlot = registerTemporary(strTemp.c_str());
        // The lock lasts while a descriptor of the file is open: this one
        // outlives m_nFd, which is closed before the rename.
        m_nLockFd = ::fcntl(m_nFd, F_DUPFD_CLOEXEC, 0);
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
    if (!flushAndClose())
        return false;
    if (!m_bDirect)
        tidyLeftovers({{m_strTarget, m_strTemp}});
    return replaceTarget();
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
    closeFd(m_nLockFd);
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

    // The last file replaced completes the group: the others keep their old
    // files aside until then, under names that carry its temporary's
    // suffix, so a run after a kill can tell how far the group got.
    std::vector<TidyTarget> group;
    size_t nLast = writers.size();
    for (size_t i = 0; i < writers.size(); ++i)
        if (!writers[i]->m_bDirect)
        {
            group.push_back({writers[i]->m_strTarget, writers[i]->m_strTemp});
            nLast = i;
        }
    if (group.empty())
        return true;
    tidyLeftovers(group);
    const std::string& strLastTemp = writers[nLast]->m_strTemp;
    const std::string strSuffix = strLastTemp.substr(strLastTemp.size() - kSuffixLength);

    struct Replaced
    {
        std::string strTarget;
        std::string strBackup;   // empty: there was no file before
        int nLockFd;
    };
    std::vector<Replaced> done;
    StopSignalsHeld held;
    bool bOk = true;
    for (size_t i = 0; i <= nLast && bOk; ++i)
    {
        SafeFileWriter& w = *writers[i];
        if (w.m_bDirect)
            continue;
        Replaced r{w.m_strTarget, std::string(), -1};
        struct stat st;
        if (i < nLast && ::lstat(w.m_strTarget.c_str(), &st) == 0)
        {
            int nError = 0;
            if (!keepAside(w.m_strTarget, strSuffix, r.strBackup, r.nLockFd, nError))
            {
                w.m_strError = "cannot write " + w.m_strPath + ": cannot keep the old file to put back: " +
                               std::strerror(nError);
                bOk = false;
                break;
            }
        }
        if (::rename(w.m_strTemp.c_str(), w.m_strTarget.c_str()) != 0)
        {
            w.m_strError = "cannot write " + w.m_strPath + ": " + std::strerror(errno);
            // The old file is still under its name: its copy goes.
            if (!r.strBackup.empty())
                ::unlink(r.strBackup.c_str());
            closeFd(r.nLockFd);
            bOk = false;
            break;
        }
        w.m_strTemp.clear();
        releaseTemporary(w.m_nSlot);
        w.m_nSlot = -1;
        closeFd(w.m_nLockFd);
        done.push_back(r);
    }
    if (!bOk)
    {
        for (SafeFileWriter* w : writers)
            if (!w->m_strError.empty())
            {
                strError = w->m_strError;
                break;
            }
        std::string strNotRestored;
        for (auto it = done.rbegin(); it != done.rend(); ++it)
        {
            const bool bBack = it->strBackup.empty() ? ::unlink(it->strTarget.c_str()) == 0
                                                     : ::rename(it->strBackup.c_str(), it->strTarget.c_str()) == 0;
            if (!bBack)
                strNotRestored += (strNotRestored.empty() ? "" : ", ") + it->strTarget +
                                  (it->strBackup.empty() ? std::string() : " (the old file is " + it->strBackup + ")");
            closeFd(it->nLockFd);
        }
        // The temporaries go last: till the old files are back, the last
        // one tells a run after a kill that the group did not finish.
        for (SafeFileWriter* w : writers)
            w->abandon();
        if (!strNotRestored.empty())
            strError += "; could not put back " + strNotRestored;
        return false;
    }
    // Saved. A copy of an old file that stays is said, and the next write
    // of the file removes it.
    for (Replaced& r : done)
    {
        if (!r.strBackup.empty() && ::unlink(r.strBackup.c_str()) != 0 && errno != ENOENT)
            say("warning", r.strTarget + " is saved, but the copy of its old file, " + r.strBackup +
                               ", could not be removed: " + std::strerror(errno));
        closeFd(r.nLockFd);
    }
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
    closeFd(m_nLockFd);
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
