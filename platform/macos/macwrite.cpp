/*
 * Forwards whole-file writes to POSIX write(2) through one replaceable function.
 */
#include "macos/macwrite.h"

#include <unistd.h>

ssize_t macWriteBytes(int fd, const void* ptrBytes, size_t nCount)
{
    // Returns the byte count written, which may be fewer than nCount, or -1 with errno set.
    return ::write(fd, ptrBytes, nCount);
}
