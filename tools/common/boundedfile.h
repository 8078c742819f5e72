// Reading a whole input file without letting it take what it likes: a file
// larger than its kind may hold is refused from its size, before a byte is
// read (a sparse file costs nothing); a stream that has no size (a FIFO,
// /dev/zero) is read until it passes the limit; running out of memory on
// the way is a refusal too, never an exception.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What each kind of input may hold. A WAV or AIFF file keeps its sizes in 32
// bits, and the instruments count sample bytes in 31; a VST chunk's size is
// a 32-bit signed count; a MIDI file or an editor script far below these is
// already more than any piece or session needs.
const uint64_t kMaxSampleFileBytes = uint64_t(1) << 31;   // 2 GiB
const uint64_t kMaxChunkFileBytes = (uint64_t(1) << 31) - 1;
const uint64_t kMaxMidiFileBytes = uint64_t(64) << 20;    // 64 MiB
const uint64_t kMaxScriptFileBytes = uint64_t(64) << 20;

// "2 GiB", "64 MiB", "512 KiB" or "100 bytes": a size for a message.
std::string byteSizeText(uint64_t nBytes);

// The whole file, at most nLimit bytes. False with the reason, one clause
// without the file's name ("it is a folder", "it holds 3 GiB, more than the
// 2 GiB a sample file may hold"); strKind names the kind for that clause.
bool readBoundedFile(const std::string& strPath, uint64_t nLimit, const char* strKind, std::vector<uint8_t>& bytes,
                     std::string& strReason);
