/*
 * Stands in for macWriteBytes. When the atomic flag is off, it calls write directly; when it is
 * on, it writes nCount/2 bytes, then returns -1 with errno set to EIO.
 */
#include "tests/platform/macos/writefailureseam.h"

#include "macos/macwrite.h"

#include <atomic>
#include <cerrno>
#include <unistd.h>

namespace {
std::atomic<bool> g_bFail{false};
}

void macSetWriteFailureForTesting(bool bFail)
{
    g_bFail.store(bFail);
}

ssize_t macWriteBytes(int fd, const void* ptrBytes, size_t nCount)
{
    if (!g_bFail.load())
        return ::write(fd, ptrBytes, nCount);
    if (nCount / 2 > 0)
        (void)::write(fd, ptrBytes, nCount / 2);
    errno = EIO;
    return -1;
}
