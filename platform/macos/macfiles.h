// File specifications and whole-file access.
//
// A file specification is a path together with the display name the rest of
// the system shows (a sample slot's name, for instance). Display names are at
// most 63 bytes, the longest name the system's name fields were designed for;
// the path itself is never cut.
//
// Every operation returns an OSErr-style code: 0 (kMacNoErr) for success and a
// negative code otherwise. Callers treat any non-zero value as failure and may
// return it unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Result codes (the values of the classic Mac OS codes of the same meaning).
enum : int
{
    kMacNoErr = 0,
    kMacDirFullErr = -33,     // no space left on the volume
    kMacIoErr = -36,          // read or write failed, or ended early
    kMacBdNamErr = -37,       // name or partial path unusable (too long, not ASCII, separator inside)
    kMacFnfErr = -43,         // file not found
    kMacWPrErr = -44,         // volume is read-only
    kMacParamErr = -50,       // bad argument (empty path, a folder where a file is needed)
    kMacPermErr = -54,        // permission denied
    kMacMemFullErr = -108,    // the buffer could not be allocated
    kMacDirNFErr = -120,      // folder not found
    kMacUserCanceledErr = -128,
};

// Longest display name of a file specification, in bytes.
constexpr size_t kMacMaxSpecName = 63;
// Longest partial path ":" folder ":" name that a specification may be built from.
constexpr size_t kMacMaxPartialPath = 255;

// Four-character codes for file types and creators ("Q717", "????").
constexpr uint32_t macFourCC(const char (&code)[5])
{
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
           (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}
// The four characters of a code as text (for logs and tests).
std::string macFourCCText(uint32_t nCode);

struct MacFileSpec
{
    std::string path;   // full path of the file (or folder)
    std::string name;   // display name: the path's last component, at most kMacMaxSpecName bytes
};

// The file spec of an existing or future file at PATH. The display name is
// the last path component cut to kMacMaxSpecName bytes (never inside a UTF-8
// character). Does not touch the file system.
MacFileSpec macFileSpecFromPath(const std::string& strPath);

// The file spec of the file NAME inside the folder FOLDER (what a save
// dialog's reply resolves to). Refused with kMacBdNamErr when NAME is empty,
// ".", "..", longer than kMacMaxSpecName bytes, holds '/' or ':', or when the
// folder's name or NAME holds a byte that is not printable ASCII, or when
// ":" + folder name + ":" + NAME is longer than kMacMaxPartialPath bytes.
// kMacDirNFErr when FOLDER is not an existing folder. A file that does not
// exist yet is fine (that is what a save creates).
int macMakeFileSpec(const MacFileSpec& folder, const std::string& strName, MacFileSpec& spec);

// Whole-file buffer handed out by macReadWholeFile. Allocated with nothrow new,
// so a huge file is reported as kMacMemFullErr instead of throwing.
using MacFileData = std::unique_ptr<unsigned char[]>;

// Reads the whole file into one new buffer of exactly its length. On success
// data holds the bytes and nLength their count (a zero-length file gives a
// null buffer and 0). On failure data is null, nLength 0, nothing stays open:
// kMacFnfErr, kMacPermErr, kMacParamErr (a folder), kMacMemFullErr, or
// kMacIoErr (a read error or a file that ended early).
int macReadWholeFile(const MacFileSpec& spec, MacFileData& data, uint64_t& nLength);

// Writes the whole image as the file's new content. The bytes go to a
// temporary file in the same folder which is then renamed over the target, so
// the target is either the old file untouched (any failure) or exactly the new
// image (an existing longer file ends up cut to the new length). The file keeps
// an existing file's permissions; a new one gets the usual 0666 less umask.
// When the target is a symbolic link the file it points to is replaced.
// Type, creator and script have no meaning on this system; they are recorded
// by the services provider (see macservices.h) so callers can be checked.
int macWriteWholeFile(const MacFileSpec& spec, const void* pData, uint64_t nLength,
                      uint32_t nFileType, uint32_t nCreator, int16_t nScript);

// True when the path names an existing folder.
bool macIsFolder(const std::string& strPath);
