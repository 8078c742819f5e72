// Link-time seam for whole-file writes: a test binary that links
// zorv_write_failure_seam gets its own macWriteBytes in place of the
// library's. While failing is set, a write puts half of its bytes on disk and
// then fails as a full disk would (kMacIoErr to the caller); the target file
// must stay as it was.
#pragma once

void macSetWriteFailureForTesting(bool bFail);
