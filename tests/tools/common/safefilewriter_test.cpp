// The safe file writer on every kind of target a user can name: the old file
// survives every failure, no temporary file is left behind, links stay links
// and special files stay special.
#include "tests/common/scratchfolder.h"
#include "tools/common/safefilewriter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace
{

std::string slurpFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> listFolder(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* d = opendir(folder.c_str());
    if (d == nullptr)
        return names;
    while (dirent* e = readdir(d))
    {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

bool isLink(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool isFifo(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

mode_t modeOf(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Root writes into read-only folders; the case runs with that power dropped
// from the effective set (it stays permitted, so it comes back after).
class WithoutOverride
{
public:
    WithoutOverride()
    {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_changed = syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~WithoutOverride()
    {
        if (m_changed)
            syscall(SYS_capset, &m_header, m_saved);
    }

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_changed = false;
};

// A disk that fills after `bytes`: the file size limit makes the kernel
// refuse a write past it, as a full disk does (EFBIG instead of ENOSPC).
class DiskFullAfter
{
public:
    explicit DiskFullAfter(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~DiskFullAfter()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_previousHandler);
    }

private:
    rlimit m_saved{};
    void (*m_previousHandler)(int) = nullptr;
};

const std::string kOld = "the old content";
const std::string kNew(20000, 'n');   // more than one write of the full disk's limit

struct Case
{
    const char* name;
    // Makes the target in the folder and returns the path to hand the writer.
    std::function<std::string(const ScratchFolder&)> make;
    bool succeeds;
    // Where the written (or kept) bytes are read back.
    const char* readBack;
    // The bytes expected there afterwards.
    std::string expected;
    // The path that must still be a link after the write (empty: none).
    const char* staysLink;
};

TEST(SafeFileWriter, EveryKindOfTarget)
{
    const Case cases[] = {
        {"new file",
         [](const ScratchFolder& s) { return s.file("out.bin"); },
         true, "out.bin", kNew, ""},
        {"regular file replaced",
         [](const ScratchFolder& s) { return s.write("out.bin", kOld); },
         true, "out.bin", kNew, ""},
        {"link followed, the file it names replaced",
         [](const ScratchFolder& s) {
             s.write("real.bin", kOld);
             symlink("real.bin", s.file("link.bin").c_str());
             return s.file("link.bin");
         },
         true, "real.bin", kNew, "link.bin"},
        {"chain of links into another folder",
         [](const ScratchFolder& s) {
             mkdir(s.file("sub").c_str(), 0755);
             s.write("sub/real.bin", kOld);
             symlink("sub/real.bin", s.file("first.bin").c_str());
             symlink("first.bin", s.file("second.bin").c_str());
             return s.file("second.bin");
         },
         true, "sub/real.bin", kNew, "second.bin"},
        {"dangling link: the file it names is created",
         [](const ScratchFolder& s) {
             symlink("later.bin", s.file("link.bin").c_str());
             return s.file("link.bin");
         },
         true, "later.bin", kNew, "link.bin"},
        {"loop of links refused",
         [](const ScratchFolder& s) {
             symlink("b.bin", s.file("a.bin").c_str());
             symlink("a.bin", s.file("b.bin").c_str());
             return s.file("a.bin");
         },
         false, "", "", "a.bin"},
        {"folder refused",
         [](const ScratchFolder& s) {
             mkdir(s.file("out.bin").c_str(), 0755);
             return s.file("out.bin");
         },
         false, "", "", ""},
        {"missing folder refused",
         [](const ScratchFolder& s) { return s.file("nowhere/out.bin"); },
         false, "", "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        const std::string target = c.make(scratch);
        const std::vector<std::string> before = listFolder(scratch.path());
        std::string error;
        const bool ok = writeFileSafely(target, kNew.data(), kNew.size(), error);
        EXPECT_EQ(ok, c.succeeds) << error;
        if (!c.succeeds)
        {
            EXPECT_EQ(error.rfind("cannot write " + target + ": ", 0), 0u) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos);
        }
        if (*c.readBack)
        {
            EXPECT_EQ(slurpFile(scratch.file(c.readBack)), c.expected);
        }
        if (*c.staysLink)
        {
            EXPECT_TRUE(isLink(scratch.file(c.staysLink)));
        }
        // Nothing but what the case made and the file it wrote.
        std::vector<std::string> after = listFolder(scratch.path());
        std::vector<std::string> expectedNames = before;
        if (ok && std::find(before.begin(), before.end(), c.readBack) == before.end() &&
            std::string(c.readBack).find('/') == std::string::npos)
        {
            expectedNames.push_back(c.readBack);
            std::sort(expectedNames.begin(), expectedNames.end());
        }
        EXPECT_EQ(after, expectedNames);
    }
}

TEST(SafeFileWriter, FailuresKeepTheOldFileAndLeaveNoTemporaryFile)
{
    const struct
    {
        const char* name;
        std::function<bool(const std::string& target, std::string& error)> write;
    } cases[] = {
        {"read-only folder",
         [](const std::string& target, std::string& error) {
             const std::string folder = target.substr(0, target.find_last_of('/'));
             chmod(folder.c_str(), 0555);
             bool ok;
             {
                 WithoutOverride lessPower;
                 if (faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0)
                 {
                     chmod(folder.c_str(), 0755);
                     error = "skip";
                     return false;
                 }
                 ok = writeFileSafely(target, kNew.data(), kNew.size(), error);
             }
             chmod(folder.c_str(), 0755);
             return ok;
         }},
        {"disk full part way",
         [](const std::string& target, std::string& error) {
             DiskFullAfter full(4096);
             return writeFileSafely(target, kNew.data(), kNew.size(), error);
         }},
        {"writer dropped before commit",
         [](const std::string& target, std::string& error) {
             SafeFileWriter writer;
             if (!writer.open(target) || !writer.write(kNew.data(), kNew.size()))
                 return true;
             EXPECT_FALSE(writer.temporaryPath().empty());
             error = "cannot write " + target + ": dropped";
             return false;
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        const std::string target = scratch.write("out.bin", kOld);
        chmod(target.c_str(), 0640);
        std::string error;
        const bool ok = c.write(target, error);
        if (error == "skip")
        {
            ADD_FAILURE() << "cannot make a folder read-only here";
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(error.rfind("cannot write " + target + ": ", 0), 0u) << error;
        EXPECT_EQ(slurpFile(target), kOld);
        EXPECT_EQ(modeOf(target), 0640u);
        EXPECT_EQ(listFolder(scratch.path()), std::vector<std::string>{"out.bin"});
    }
}

TEST(SafeFileWriter, AFifoIsWrittenThroughAndStaysAFifo)
{
    ScratchFolder scratch;
    const std::string fifo = scratch.file("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string received = scratch.file("received.bin");
    // The reader is another process: what it reads from the FIFO it keeps in
    // a file.
    const pid_t reader = fork();
    ASSERT_GE(reader, 0);
    if (reader == 0)
    {
        const int in = open(fifo.c_str(), O_RDONLY);
        const int out = open(received.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        char buffer[4096];
        ssize_t n;
        while ((n = read(in, buffer, sizeof(buffer))) > 0)
            if (write(out, buffer, static_cast<size_t>(n)) != n)
                _exit(1);
        _exit(in >= 0 && out >= 0 && n == 0 ? 0 : 1);
    }
    SafeFileWriter writer;
    ASSERT_TRUE(writer.open(fifo)) << writer.error();
    EXPECT_TRUE(writer.direct());
    EXPECT_TRUE(writer.temporaryPath().empty());
    EXPECT_TRUE(writer.write(kNew.data(), kNew.size()));
    EXPECT_TRUE(writer.commit()) << writer.error();
    int status = 0;
    ASSERT_EQ(waitpid(reader, &status, 0), reader);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(slurpFile(received), kNew);
    EXPECT_TRUE(isFifo(fifo));
    EXPECT_EQ(listFolder(scratch.path()), (std::vector<std::string>{"pipe", "received.bin"}));
}

TEST(SafeFileWriter, TemporaryNamesAreUniqueAndNeverSomeonesFile)
{
    ScratchFolder scratch;
    const std::string target = scratch.write("out.bin", kOld);
    // Files a fixed temporary name would have overwritten.
    scratch.write("out.bin.tmp", "user's file");
    scratch.write(".out.bin.tmp", "user's file");
    SafeFileWriter first, second;
    ASSERT_TRUE(first.open(target));
    ASSERT_TRUE(second.open(target));
    EXPECT_NE(first.temporaryPath(), second.temporaryPath());
    EXPECT_EQ(first.temporaryPath().rfind(scratch.path() + "/", 0), 0u) << "next to its target";
    EXPECT_TRUE(first.write("1", 1) && second.write("2", 1));
    EXPECT_TRUE(first.commit());
    EXPECT_TRUE(second.commit());
    EXPECT_EQ(slurpFile(target), "2");
    EXPECT_EQ(slurpFile(scratch.file("out.bin.tmp")), "user's file");
    EXPECT_EQ(slurpFile(scratch.file(".out.bin.tmp")), "user's file");
    EXPECT_EQ(listFolder(scratch.path()), (std::vector<std::string>{".out.bin.tmp", "out.bin", "out.bin.tmp"}));
}

TEST(SafeFileWriter, ANewFileGetsTheUsualPermissionsAndAReplacedOneKeepsItsOwn)
{
    ScratchFolder scratch;
    const mode_t mask = umask(022);
    std::string error;
    ASSERT_TRUE(writeFileSafely(scratch.file("new.bin"), "x", 1, error)) << error;
    EXPECT_EQ(modeOf(scratch.file("new.bin")), 0644u);
    const std::string kept = scratch.write("kept.bin", kOld);
    chmod(kept.c_str(), 0600);
    ASSERT_TRUE(writeFileSafely(kept, "x", 1, error)) << error;
    EXPECT_EQ(modeOf(kept), 0600u);
    umask(mask);
}

// A group of files put in place together: a failure at the last step of
// any of them (its flush, or the rename that replaces the old file) leaves
// every old file as it was, removes a file that was not there before, and
// leaves no temporary or kept-aside file behind.
TEST(SafeFileWriter, AGroupIsPutInPlaceWholeOrNotAtAll)
{
    const struct
    {
        const char* failure;     // ZORV_FAIL_CALL
        bool firstExists;
    } cases[] = {
        {"fsync:second.bin", true},
        {"rename:second.bin", true},
        {"rename:second.bin", false},
        {"rename:third.bin", true},
        {"fsync:first.bin", true},
        {"rename:first.bin", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.failure) + (c.firstExists ? ", first file there" : ", first file new"));
        ScratchFolder scratch;
        if (c.firstExists)
            scratch.write("first.bin", "old first");
        scratch.write("second.bin", "old second");
        scratch.write("third.bin", "old third");
        const std::vector<std::string> before = listFolder(scratch.path());
        const std::string first = scratch.file("first.bin"), second = scratch.file("second.bin"),
                          third = scratch.file("third.bin");
        std::string error;
        setenv("ZORV_FAIL_CALL", c.failure, 1);
        const bool ok = writeFilesSafely(
            {{first, kNew.data(), kNew.size()}, {second, "new second", 10}, {third, "new third", 9}}, error);
        unsetenv("ZORV_FAIL_CALL");
        EXPECT_FALSE(ok);
        const std::string failed = scratch.file(std::strchr(c.failure, ':') + 1);
        EXPECT_EQ(error, "cannot write " + failed + ": " + std::strerror(EIO));
        EXPECT_EQ(slurpFile(first), c.firstExists ? "old first" : "");
        EXPECT_EQ(slurpFile(second), "old second");
        EXPECT_EQ(slurpFile(third), "old third");
        EXPECT_EQ(listFolder(scratch.path()), before);

        // Without the failure all three are replaced, and nothing else is left.
        ASSERT_TRUE(writeFilesSafely(
            {{first, kNew.data(), kNew.size()}, {second, "new second", 10}, {third, "new third", 9}}, error))
            << error;
        EXPECT_EQ(slurpFile(first), kNew);
        EXPECT_EQ(slurpFile(second), "new second");
        EXPECT_EQ(slurpFile(third), "new third");
        EXPECT_EQ(listFolder(scratch.path()), (std::vector<std::string>{"first.bin", "second.bin", "third.bin"}));
    }
}

// Every name the file system takes can be written, alone or in a group
// (whose old files are kept aside under names of their own while it is put
// in place).
TEST(SafeFileWriter, NamesAsLongAsTheFileSystemAllowsAreWritten)
{
    for (size_t length : {240u, 243u, 244u, 250u, 255u})
    {
        SCOPED_TRACE(length);
        ScratchFolder scratch;
        const std::string name(length, 'a');
        const std::string other = std::string(length - 2, 'b') + "\xc3\xa9";   // ends in a two-byte character
        std::string error;
        EXPECT_TRUE(writeFileSafely(scratch.file(name), "new", 3, error)) << error;
        EXPECT_EQ(slurpFile(scratch.file(name)), "new");
        scratch.write(other, "old");
        EXPECT_TRUE(writeFilesSafely(
            {{scratch.file(other), "one", 3}, {scratch.file(name), "two", 3}}, error))
            << error;
        EXPECT_EQ(slurpFile(scratch.file(other)), "one");
        EXPECT_EQ(slurpFile(scratch.file(name)), "two");
        EXPECT_EQ(listFolder(scratch.path()).size(), 2u);
    }
    ScratchFolder scratch;
    std::string error;
    EXPECT_FALSE(writeFileSafely(scratch.file(std::string(256, 'a')), "new", 3, error));
    EXPECT_EQ(error, "cannot write " + scratch.file(std::string(256, 'a')) + ": " + std::strerror(ENAMETOOLONG));
    EXPECT_TRUE(listFolder(scratch.path()).empty());
}

// A write-protected file is refused, as cp refuses it, until the tool is
// told to overwrite such files; a file its owner may write is replaced as
// before. Root too is stopped by a file nobody may write.
TEST(SafeFileWriter, AWriteProtectedFileIsReplacedOnlyWhenForced)
{
    ScratchFolder scratch;
    const std::string target = scratch.write("kept.bin", kOld);
    ASSERT_EQ(chmod(target.c_str(), 0444), 0);
    std::string error;
    EXPECT_FALSE(writeFileSafely(target, kNew.data(), kNew.size(), error));
    EXPECT_EQ(error, "cannot write " + target + ": the file is write-protected (--force replaces it)");
    EXPECT_FALSE(writeFilesSafely({{scratch.file("other.bin"), "x", 1}, {target, "y", 1}}, error));
    EXPECT_EQ(slurpFile(target), kOld);
    EXPECT_EQ(listFolder(scratch.path()), std::vector<std::string>{"kept.bin"});

    setOverwriteProtected(true);
    const bool forced = writeFileSafely(target, kNew.data(), kNew.size(), error);
    setOverwriteProtected(false);
    EXPECT_TRUE(forced) << error;
    EXPECT_EQ(slurpFile(target), kNew);
    EXPECT_EQ(modeOf(target), 0444u);

    ASSERT_EQ(chmod(target.c_str(), 0644), 0);
    EXPECT_TRUE(writeFileSafely(target, kOld.data(), kOld.size(), error)) << error;
}

} // namespace
