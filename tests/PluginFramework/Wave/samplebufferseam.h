// Link-time seam for the wave reader's sample buffers: a test binary that
// links zorv_sample_buffer_seam gets these allocation functions in place of
// the library's. After the given number of further successful allocations
// the next one fails as an exhausted allocator would; -1 switches it off.
#pragma once

void zorvFailSampleBufferForTesting(int nSucceedingAllocations);
