// A disk that fails at the very end of a write: preloaded into a tool (or
// linked into a test), it makes fsync() or rename() fail with EIO for the
// file named by ZORV_FAIL_CALL, "fsync:NAME" or "rename:NAME". rename()
// fails when its new name's last part is NAME; fsync() when the file's
// name holds NAME (the temporary written for NAME). Every other call goes
// through to the C library.
#include <dlfcn.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{

bool failing(const char* strCall, const std::string& strPath, bool bExact)
{
    const char* strSpec = std::getenv("ZORV_FAIL_CALL");
    if (strSpec == nullptr)
        return false;
    const std::string spec = strSpec;
    const std::string prefix = std::string(strCall) + ":";
    if (spec.compare(0, prefix.size(), prefix) != 0)
        return false;
    const std::string name = spec.substr(prefix.size());
    const std::string last = strPath.substr(strPath.find_last_of('/') + 1);
    return bExact ? last == name : last.find(name) != std::string::npos;
}

} // namespace

extern "C" int rename(const char* strFrom, const char* strTo) noexcept
{
    using Rename = int (*)(const char*, const char*);
    static const Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    if (failing("rename", strTo, true))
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
    char link[64];
    std::snprintf(link, sizeof(link), "/proc/self/fd/%d", nFd);
    char path[PATH_MAX];
    const ssize_t n = readlink(link, path, sizeof(path) - 1);
    if (n > 0 && failing("fsync", std::string(path, static_cast<size_t>(n)), false))
    {
        errno = EIO;
        return -1;
    }
    return real(nFd);
}
