// Reading a whole input file without letting it take what it likes: a file
// larger than its kind may hold is refused from its size, before a byte is
// read (a sparse file costs nothing); a stream that has no size (a FIFO,
// /dev/zero) is read until it passes the limit; running out of memory on
// the way is a refusal too, never an exception.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What each kind of input may hold. A sample goes into a bank or kit, which
// travels as one VST chunk, a 32-bit signed count: a sample file must leave
// room for the rest of it, and the tools hold it about three times over on
// the way (the file, the instrument's copy, the chunk), so 1 GiB of sample
// takes about 3 GiB of memory. A MIDI file or an editor script far below
// these is already more than any piece or session needs.
const uint64_t kMaxSampleFileBytes = uint64_t(1) << 30;   // 1 GiB
const uint64_t kMaxChunkFileBytes = (uint64_t(1) << 31) - 1;
const uint64_t kMaxMidiFileBytes = uint64_t(64) << 20;    // 64 MiB
const uint64_t kMaxScriptFileBytes = uint64_t(64) << 20;

// "2 GiB", "64 MiB", "512 KiB" or "100 bytes": a size for a message.
std::string byteSizeText(uint64_t nBytes);

// A limit as it is: "1 GiB", "2 GiB less one byte", or the bytes.
std::string exactSizeText(uint64_t nBytes);

// The whole file, at most nLimit bytes. False with the reason, one clause
// without the file's name ("it is a folder", "it holds 3 GiB, more than the
// 2 GiB a sample file may hold"); strKind names the kind for that clause.
bool readBoundedFile(const std::string& strPath, uint64_t nLimit, const char* strKind, std::vector<uint8_t>& bytes,
                     std::string& strReason);
