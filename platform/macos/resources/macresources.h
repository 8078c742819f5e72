// Resource Manager calls over the bundle's resource registry. A handle points
// at a pointer to the resource's bytes, which stay valid and unchanged for the
// life of the process: treat them as read-only.
#pragma once

#include <cstdint>

#include "macos/resources/zorvresources.h"

typedef uint32_t ResType;
#ifndef ZORV_MAC_HANDLE_DEFINED
#define ZORV_MAC_HANDLE_DEFINED
typedef char** Handle;
#endif

// The same handle for every call with the same type and number; null when
// the resource does not exist (ResError then answers -192, resNotFound).
Handle GetResource(ResType type, short id);
void ReleaseResource(Handle h);
void HLock(Handle h);
void HUnlock(Handle h);
// Size in bytes of the resource behind h; 0 for null.
long GetHandleSize(Handle h);
short ResError();
