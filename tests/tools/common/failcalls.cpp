// A disk that fails at the very end of a write, a file system without hard
// links, and a tool killed between two steps: preloaded into a tool (or
// linked into a test), it changes these C library calls.
//  - ZORV_FAIL_CALL="fsync:NAME", "rename:NAME" or "unlink:NAME": that call
//    fails with EIO. rename() when its new name's last part is NAME;
//    fsync() when the file's name holds NAME (the temporary written for
//    NAME); unlink() when the last part of the name starts with NAME.
//  - ZORV_KILL_CALL="fsync:NAME", "rename:NAME" or "unlink:NAME": the
//    process is killed (SIGKILL, which nothing can hold back or clean up
//    after) just before that call; the name's last part (for fsync the
//    file's, for rename the new name's) starts with NAME.
//  - ZORV_NO_HARD_LINKS set: link() and linkat() fail with EPERM, as on
//    FAT and exFAT.
//  - ZORV_NO_LOCKS set: flock() fails with ENOLCK, as on a network file
//    system without a lock service; set to "shared", fstatfs() also calls
//    every file system NFS.
//  - ZORV_KILL_CALL may also name a part in the middle: "rename:.ab*.old-"
//    is a name that starts with ".ab" and holds ".old-" after it.
// Every other call goes through to the C library.
#include <dlfcn.h>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/file.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace
{

enum class Match
{
    Exact,
    Holds,
    Starts
};

bool named(const char* strVariable, const char* strCall, const std::string& strPath, Match match)
{
    const char* strSpec = std::getenv(strVariable);
    if (strSpec == nullptr)
        return false;
    const std::string spec = strSpec;
    const std::string prefix = std::string(strCall) + ":";
    if (spec.compare(0, prefix.size(), prefix) != 0)
        return false;
    const std::string name = spec.substr(prefix.size());
    const std::string last = strPath.substr(strPath.find_last_of('/') + 1);
    switch (match)
    {
    case Match::Exact:
        return last == name;
    case Match::Holds:
        return last.find(name) != std::string::npos;
    case Match::Starts:
    {
        const std::string::size_type nStar = name.find('*');
        if (nStar == std::string::npos)
            return last.compare(0, name.size(), name) == 0;
        return last.compare(0, nStar, name, 0, nStar) == 0 &&
               last.find(name.substr(nStar + 1), nStar) != std::string::npos;
    }
    }
    return false;
}

void killIfNamed(const char* strCall, const std::string& strPath)
{
    if (named("ZORV_KILL_CALL", strCall, strPath, Match::Starts))
        kill(getpid(), SIGKILL);
}

std::string pathOf(int nFd)
{
    char link[64];
    std::snprintf(link, sizeof(link), "/proc/self/fd/%d", nFd);
    char path[PATH_MAX];
    const ssize_t n = readlink(link, path, sizeof(path) - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

bool noHardLinks()
{
    if (std::getenv("ZORV_NO_HARD_LINKS") == nullptr)
        return false;
    errno = EPERM;
    return true;
}

} // namespace

extern "C" int rename(const char* strFrom, const char* strTo) noexcept
{
    using Rename = int (*)(const char*, const char*);
    static const Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    killIfNamed("rename", strTo);
    if (named("ZORV_FAIL_CALL", "rename", strTo, Match::Exact))
    {
        errno = EIO;
        return -1;
    }
    return real(strFrom, strTo);
}

extern "C" int fsync(int nFd)
{
    using Fsync = int (*)(int);
    static const Fsync real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
    const std::string path = pathOf(nFd);
    killIfNamed("fsync", path);
    if (named("ZORV_FAIL_CALL", "fsync", path, Match::Holds))
    {
        errno = EIO;
        return -1;
    }
    return real(nFd);
}

extern "C" int unlink(const char* strPath) noexcept
{
    using Unlink = int (*)(const char*);
    static const Unlink real = reinterpret_cast<Unlink>(dlsym(RTLD_NEXT, "unlink"));
    killIfNamed("unlink", strPath);
    if (named("ZORV_FAIL_CALL", "unlink", strPath, Match::Starts))
    {
        errno = EIO;
        return -1;
    }
    return real(strPath);
}

extern "C" int link(const char* strFrom, const char* strTo) noexcept
{
    using Link = int (*)(const char*, const char*);
    static const Link real = reinterpret_cast<Link>(dlsym(RTLD_NEXT, "link"));
    if (noHardLinks())
        return -1;
    return real(strFrom, strTo);
}

extern "C" int linkat(int nFromDir, const char* strFrom, int nToDir, const char* strTo, int nFlags) noexcept
{
    using Linkat = int (*)(int, const char*, int, const char*, int);
    static const Linkat real = reinterpret_cast<Linkat>(dlsym(RTLD_NEXT, "linkat"));
    if (noHardLinks())
        return -1;
    return real(nFromDir, strFrom, nToDir, strTo, nFlags);
}

extern "C" int flock(int nFd, int nOperation) noexcept
{
    using Flock = int (*)(int, int);
    static const Flock real = reinterpret_cast<Flock>(dlsym(RTLD_NEXT, "flock"));
    if (std::getenv("ZORV_NO_LOCKS") != nullptr)
    {
        errno = ENOLCK;
        return -1;
    }
    return real(nFd, nOperation);
}

extern "C" int fstatfs(int nFd, struct statfs* ptrInfo) noexcept
{
    using Fstatfs = int (*)(int, struct statfs*);
    static const Fstatfs real = reinterpret_cast<Fstatfs>(dlsym(RTLD_NEXT, "fstatfs"));
    const int nResult = real(nFd, ptrInfo);
    const char* strNoLocks = std::getenv("ZORV_NO_LOCKS");
    if (nResult == 0 && strNoLocks != nullptr && std::strcmp(strNoLocks, "shared") == 0)
        ptrInfo->f_type = 0x6969;
    return nResult;
}
