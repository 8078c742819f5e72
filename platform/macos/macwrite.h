// The one call through which whole-file writes reach the file system: the
// POSIX write(2). It lives in a file of its own so that a test binary can
// link its own definition in its place (a disk that fills up part-way) and
// the bundles carry no switch for it.
#pragma once

#include <cstddef>
#include <sys/types.h>

ssize_t macWriteBytes(int fd, const void* ptrBytes, size_t nCount);
