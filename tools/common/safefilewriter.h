// Writing a file the way every tool here must, so that a failed write never
// costs the user the file that was there before and never turns a device or
// a link into a plain file:
//  - a regular file (or a name that does not exist yet) is written to a new,
//    uniquely named temporary file created exclusively in the same folder,
//    flushed to the disk, and renamed over the target only when every byte
//    is there; the replacement keeps the old file's permissions;
//  - a symbolic link is followed (also a chain of them, also one whose target
//    does not exist yet) and the file it names is replaced in its own folder;
//    the link stays a link;
//  - a special file (FIFO, character or block device, socket) is opened and
//    written directly, never replaced;
//  - on every failure, and when the writer is dropped before commit(), the
//    temporary file is removed; so it is when the tool is stopped by SIGINT,
//    SIGTERM or SIGHUP (the handler removes every open temporary, of up to
//    128 files open at once, and lets the signal end the tool as it would
//    have); SIGXFSZ is ignored from the
//    first open on, so a file-size limit fails the write like a full disk
//    and is reported as such;
//  - an existing regular file that is write-protected (no write permission
//    for the user; for root, none for anyone) is refused, as cp and a shell
//    redirect refuse it, unless the tool was asked to overwrite such files
//    (setOverwriteProtected, its -f/--force);
//  - the temporary's name is the target's name with a dot before and a
//    unique suffix after (".NAME.tmp-XXXXXX"); when that would not fit in
//    the file system's 255 bytes, NAME keeps what fits and a hash of the
//    whole name follows it (".NAM~HASH.tmp-XXXXXX"), so a target whose name
//    is as long as the file system allows still gets one, its own;
//  - a target never loses its name, whatever ends the tool (SIGKILL, out of
//    memory, power loss): the new file takes the name in one rename, and a
//    group's old file is kept for undoing under a second name (a hard link,
//    or where the file system has none a copy, made as ".NAME.cpy-XXXXXX"
//    and named only when whole) while the old file stays under its own;
//  - what a tool killed mid-write leaves (its temporaries ".NAME.tmp-XXXXXX",
//    kept old files ".NAME.old-XXXXXX" and unfinished copies of old files
//    ".NAME.cpy-XXXXXX", long names shortened as above) is tidied by the
//    next write of the same target, one line on stderr for each, saying
//    what it held: a temporary or an unfinished copy is removed, a group
//    stopped between its replacements gets its old files back (so the
//    files are a consistent set again), a kept old file no longer needed is
//    removed. Only names of exactly that pattern, for exactly that target,
//    and not held by a running writer (each holds a lock on its own) are
//    touched. Where the file system has no locks, one line says so: on a
//    file system other machines write to nothing is touched (a command
//    there may be writing), on one of this machine's own only a leftover
//    that no process here has open is.
// Messages are one line: "cannot write PATH: reason"; the tidying's notes
// and a kept old file that cannot be removed after a good save are one line
// each on stderr, "TOOL: note: ..." and "TOOL: warning: ...".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class SafeFileWriter
{
public:
    // How many writers one process may have open at once (the stop signals'
    // handler finds each temporary in a slot of its own).
    static constexpr size_t kMaxOpen = 128;

    SafeFileWriter() = default;
    // Abandons an uncommitted write.
    ~SafeFileWriter();

    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // Resolves the target and opens what will be written. False with the
    // reason in error(); nothing is left behind then.
    bool open(const std::string& strPath);
    // Appends bytes (a short write is retried; EINTR is retried).
    bool write(const void* ptrData, size_t nLength);
    // Flushes and puts the file in place. After a false return the old file
    // is as it was and no temporary file is left.
    bool commit();
    // Several files that belong together (a render and its chunk, a bank and
    // its MIDI file) put in place all or none: each is flushed and closed
    // before any replaces its old file; the replacements then follow one
    // another, and when one fails those already made are undone (each old
    // file back under its name, a file that was not there removed again).
    // False with the failing file's reason in strError; no temporary is left
    // either way. After a good save, a kept old file that cannot be removed
    // is said on stderr and the save still counts. A special file among them has received its bytes as they
    // were written: only regular files can be taken back.
    static bool commitTogether(const std::vector<SafeFileWriter*>& writers, std::string& strError);
    // Drops the write: the temporary file goes, the old file stays.
    void abandon();

    const std::string& error() const { return m_strError; }
    // The file that is replaced or written through (links resolved).
    const std::string& target() const { return m_strTarget; }
    // The temporary file while a regular file is being written, else empty.
    const std::string& temporaryPath() const { return m_strTemp; }
    // True when the target is a special file, written directly.
    bool direct() const { return m_bDirect; }

private:
    bool failWith(const std::string& strReason);
    bool failWithErrno();
    // commit() in its two steps: the bytes on the disk and the file closed,
    // then the new file under the target's name.
    bool flushAndClose();
    bool replaceTarget();

    std::string m_strPath;      // as the caller named it, for messages
    std::string m_strTarget;
    std::string m_strTemp;
    std::string m_strError;
    int m_nFd = -1;
    int m_nLockFd = -1;         // holds the temporary's lock after m_nFd is closed
    bool m_bDirect = false;
    int m_nSlot = -1;           // where a signal handler finds m_strTemp
};

// Whether write-protected files are replaced (a tool's -f/--force); false
// until a tool says otherwise, for every writer in the process.
void setOverwriteProtected(bool bOverwrite);

// A tool's -f and --force, wherever they stand: taken out of argv (argc
// shrinks to match) and, when present, setOverwriteProtected(true).
int takeForceOption(int argc, char** argv);

// The whole file in one call. False with the one-line reason in strError.
bool writeFileSafely(const std::string& strPath, const void* ptrData, size_t nLength, std::string& strError);
bool writeFileSafely(const std::string& strPath, const std::vector<uint8_t>& bytes, std::string& strError);

// Several files that belong together (a bank and its MIDI file): none is
// written unless all can be. Two names for one file are refused, every
// target is opened before any is written, and the files are put in place
// together (SafeFileWriter::commitTogether) only when every byte of each is
// written. False with the one-line reason in strError; the old files are
// then as they were.
struct OutputFile
{
    std::string strPath;
    const void* ptrData;
    size_t nLength;
};
bool writeFilesSafely(const std::vector<OutputFile>& files, std::string& strError);

// The file a path names once symbolic links are followed, the last one
// possibly not existing yet; false (reason in strError) for a loop of links
// or a name that cannot be read.
bool resolveLinks(const std::string& strPath, std::string& strTarget, std::string& strError);

// True when two output names would land in one file: the same name, the
// same name reached another way (./X, a folder link), links to one file, or
// hard links of one file. Used to refuse two outputs of one command that
// would overwrite each other.
bool sameOutputFile(const std::string& strFirst, const std::string& strSecond);

// Refusing to write over one of the command's own inputs: the first of
// inputs that is the same regular file as strOutput (same device and inode,
// links followed), or null when the output exists as none of them. Empty
// names are skipped.
const std::string* sameFileAs(const std::string& strOutput, const std::vector<std::string>& inputs);
