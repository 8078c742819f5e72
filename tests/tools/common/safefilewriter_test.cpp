// The safe file writer on every kind of target a user can name: the old file
// survives every failure, no temporary file is left behind, links stay links
// and special files stay special.
#include "tests/common/scratchfolder.h"
#include "tools/common/safefilewriter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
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
#include <utility>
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

namespace
{

// What a child process did: how it ended and what it said on stderr.
struct ChildRun
{
    int status = 0;
    std::string err;
};

// Runs fn in a child process (so it can be killed outright) with the given
// environment set, stderr kept; the child exits 0 when fn returns true.
ChildRun inChild(const std::vector<std::pair<const char*, std::string>>& environment,
                 const std::function<bool()>& fn)
{
    ScratchFolder errFolder;
    const std::string errFile = errFolder.file("stderr");
    ChildRun run;
    const pid_t child = fork();
    if (child == 0)
    {
        const int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || dup2(fd, 2) < 0)
            _exit(125);
        for (const auto& variable : environment)
            setenv(variable.first, variable.second.c_str(), 1);
        _exit(fn() ? 0 : 1);
    }
    waitpid(child, &run.status, 0);
    run.err = slurpFile(errFile);
    return run;
}

bool killed(int status)
{
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

bool succeeded(int status)
{
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

} // namespace

// A group of two files whose tool is killed (SIGKILL: nothing can clean up)
// at each step of putting them in place, on a file system with hard links
// and on one without (FAT, exFAT), where the old first file is copied
// aside; with a short first name and with one of 250 bytes, whose hidden
// names must be shortened to fit. Each name keeps a whole file, the old one
// or the new; only a kill between the two replacements leaves one new and
// one old. The next write of the group finds every leftover and says each
// in one line, for what it holds: a group stopped halfway gets its old file
// back, so the pair is the old pair again even when that next write fails
// too, and nothing but the two files is left. A write after that is quiet.
TEST(SafeFileWriter, AGroupKilledAtAnyStepKeepsEveryNameAndTheNextWriteTidiesUp)
{
    const struct
    {
        const char* kill;       // ZORV_KILL_CALL, for a first file named first.bin
        bool hardLinks;
        bool firstNew, secondNew;   // what the names hold after the kill
    } cases[] = {
        {"fsync:.second.bin.tmp-", false, false, false},
        {"fsync:.first.bin.cpy-", false, false, false},    // copying the old first file aside
        {"rename:.first.bin.old-", false, false, false},   // the old file's copy whole, not yet named
        {"rename:first.bin", false, false, false},
        {"rename:second.bin", false, true, false},
        {"unlink:.first.bin.old-", false, true, true},
        {"rename:first.bin", true, false, false},
        {"rename:second.bin", true, true, false},
        {"unlink:.first.bin.old-", true, true, true},
    };
    for (const std::string& firstName : {std::string("first.bin"), std::string(250, 'f')})
        for (const auto& c : cases)
        {
            // The same step for the long name: its hidden names start with
            // part of it and carry their kind after.
            std::string kill = c.kill;
            const std::string::size_type at = kill.find("first.bin");
            if (at != std::string::npos && firstName != "first.bin")
                kill = kill[at - 1] == '.' ? kill.substr(0, at) + firstName.substr(0, 20) + "*" + kill.substr(at + 9)
                                           : kill.substr(0, at) + firstName;
            SCOPED_TRACE(kill + (c.hardLinks ? ", hard links" : ", no hard links"));
            ScratchFolder scratch;
            const std::string first = scratch.write(firstName, "old first");
            const std::string second = scratch.write("second.bin", "old second");
            chmod(first.c_str(), 0640);
            std::vector<std::pair<const char*, std::string>> environment{{"ZORV_KILL_CALL", kill}};
            if (!c.hardLinks)
                environment.push_back({"ZORV_NO_HARD_LINKS", "1"});
            auto save = [&](const std::string& tag) {
                return [&, tag] {
                    std::string error;
                    return writeFilesSafely({{first, (tag + " first").data(), tag.size() + 6},
                                             {second, (tag + " second").data(), tag.size() + 7}},
                                            error);
                };
            };
            ChildRun run = inChild(environment, save("new"));
            if (!killed(run.status))
            {
                ADD_FAILURE() << "not killed: " << run.status << " " << run.err;
                continue;
            }
            EXPECT_EQ(slurpFile(first), c.firstNew ? "new first" : "old first");
            EXPECT_EQ(slurpFile(second), c.secondNew ? "new second" : "old second");
            EXPECT_EQ(modeOf(first), 0640u);
            std::vector<std::string> leftovers = listFolder(scratch.path());
            leftovers.erase(std::remove_if(leftovers.begin(), leftovers.end(),
                                           [&](const std::string& n) { return n == firstName || n == "second.bin"; }),
                            leftovers.end());
            EXPECT_FALSE(leftovers.empty());
            // What each holds, read before the tidying: its line must say so.
            std::vector<std::string> held;
            for (const std::string& name : leftovers)
                held.push_back(slurpFile(scratch.file(name)));

            // The next write fails at its last step: what stays is what the
            // tidying left, a consistent pair.
            environment[0] = {"ZORV_FAIL_CALL", "rename:second.bin"};
            run = inChild(environment, save("newer"));
            EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << run.err;
            const std::vector<std::string> lines = linesOf(run.err);
            EXPECT_EQ(lines.size(), leftovers.size()) << run.err;
            for (size_t k = 0; k < leftovers.size(); ++k)
            {
                const std::string& name = leftovers[k];
                const std::string::size_type named = run.err.find(scratch.file(name) + ", ");
                if (named == std::string::npos)
                {
                    ADD_FAILURE() << name << " not named: " << run.err;
                    continue;
                }
                const std::string line = run.err.substr(named, run.err.find('\n', named) - named);
                // A new file not put in place, or a copy of the old first
                // file (whole, or one a kill stopped while it was made).
                if (held[k] == "new first" || held[k] == "new second")
                    EXPECT_NE(line.find(", a new " + (held[k] == "new first" ? first : second) + " "),
                              std::string::npos)
                        << held[k] << ": " << line;
                else if (held[k] == "old first")
                    EXPECT_TRUE(line.find(", a copy of the old " + first + " ") != std::string::npos ||
                                line.find(", an unfinished copy of the old " + first + " ") != std::string::npos)
                        << held[k] << ": " << line;
                else
                    ADD_FAILURE() << name << " holds " << held[k];
            }
            for (const std::string& line : lines)
                EXPECT_EQ(line.rfind("safefilewriter_test: note: ", 0), 0u) << line;
            const bool putBack = c.firstNew && !c.secondNew;
            EXPECT_EQ(run.err.find("the old " + first + " is back under its name") != std::string::npos, putBack)
                << run.err;
            EXPECT_EQ(slurpFile(first), c.firstNew && c.secondNew ? "new first" : "old first");
            EXPECT_EQ(slurpFile(second), c.secondNew ? "new second" : "old second");
            EXPECT_EQ(modeOf(first), 0640u);
            EXPECT_EQ(listFolder(scratch.path()), (std::vector<std::string>{firstName, "second.bin"}));

            environment.erase(environment.begin());
            run = inChild(environment, save("newest"));
            EXPECT_TRUE(succeeded(run.status));
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(slurpFile(first), "newest first");
            EXPECT_EQ(slurpFile(second), "newest second");
            EXPECT_EQ(listFolder(scratch.path()), (std::vector<std::string>{firstName, "second.bin"}));
        }
}

// Where the file system cannot lock files, one line says so and what that
// means, whatever is found. On one that other machines write to, nothing is
// tidied: a command there may be writing. On one of this machine's own, a
// leftover no process here has open is tidied as with locks, and one that a
// running writer holds stays, so that writer still puts its file in place.
TEST(SafeFileWriter, WithoutLocksOnlyWhatNoCommandCanBeWritingIsTidied)
{
    ScratchFolder scratch;
    const std::string target = scratch.write("out.bin", kOld);
    auto save = [&](const std::string& bytes) {
        return [&, bytes] {
            std::string error;
            return writeFileSafely(target, bytes.data(), bytes.size(), error);
        };
    };
    ChildRun run = inChild({{"ZORV_KILL_CALL", "rename:out.bin"}, {"ZORV_NO_LOCKS", "1"}}, save("stopped"));
    ASSERT_TRUE(killed(run.status));
    const std::vector<std::string> stopped = listFolder(scratch.path());
    ASSERT_EQ(stopped.size(), 2u);
    const std::string stoppedTemp = scratch.file(stopped[0]);

    // A writer that runs meanwhile, in a process of its own, until told to commit.
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t writer = fork();
    if (writer == 0)
    {
        setenv("ZORV_NO_LOCKS", "1", 1);
        SafeFileWriter running;
        char c = 0;
        const bool opened = running.open(target) && running.write("running", 7);
        if (write(ready[1], opened ? "1" : "0", 1) != 1 || read(go[0], &c, 1) != 1)
            _exit(2);
        _exit(running.commit() ? 0 : 1);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, '1');
    std::vector<std::string> both = listFolder(scratch.path());
    ASSERT_EQ(both.size(), 3u);
    const std::string runningTemp = scratch.file(both[0] == stopped[0] ? both[1] : both[0]);

    const std::string kNoLocks = "safefilewriter_test: note: " + scratch.path() +
                                 " does not lock files, so a write there cannot tell a stopped run's leftovers from "
                                 "a running one's by their locks: ";
    // Both temporaries, in the order of their names.
    std::string left;
    for (const std::string& temp : {std::min(stoppedTemp, runningTemp), std::max(stoppedTemp, runningTemp)})
        left += (left.empty() ? "" : ", ") + temp + " (a new " + target + " that a write has not put in place)";
    const struct
    {
        const char* noLocks;    // ZORV_NO_LOCKS
        std::vector<std::string> lines;
        bool stoppedStays;
    } cases[] = {
        {"shared",
         {kNoLocks + "other machines write to this file system, so they are never tidied here (remove them yourself "
                     "when no command writes there); left as they are: " + left},
         true},
        {"1",
         {"safefilewriter_test: note: removed " + stoppedTemp + ", a new " + target +
              " that a stopped write did not put in place",
          kNoLocks + "they are tidied only when no process on this machine has them open"},
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.noLocks);
        run = inChild({{"ZORV_NO_LOCKS", c.noLocks}}, save(c.noLocks));
        EXPECT_TRUE(succeeded(run.status)) << run.err;
        EXPECT_EQ(linesOf(run.err), c.lines);
        EXPECT_EQ(slurpFile(target), c.noLocks);
        EXPECT_EQ(access(stoppedTemp.c_str(), F_OK) == 0, c.stoppedStays);
        EXPECT_EQ(slurpFile(runningTemp), "running");
    }

    ASSERT_EQ(write(go[1], "1", 1), 1);
    int status = 0;
    waitpid(writer, &status, 0);
    EXPECT_TRUE(succeeded(status)) << "the running writer's file was left to it";
    EXPECT_EQ(slurpFile(target), "running");
    for (int fd : {ready[0], ready[1], go[0], go[1]})
        close(fd);
    run = inChild({{"ZORV_NO_LOCKS", "1"}}, save("quiet"));
    EXPECT_TRUE(succeeded(run.status));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(listFolder(scratch.path()), std::vector<std::string>{"out.bin"});
}

// A command with as many outputs open as an editor script may have (100
// pictures and the window) opens them all, and a stop (SIGTERM) while they
// are being written takes every temporary with it, the last as the first.
TEST(SafeFileWriter, AHundredAndOneOpenOutputsAreAllRemovedWhenTheToolIsStopped)
{
    ScratchFolder scratch;
    const int kOutputs = 101;
    for (int k = 0; k < kOutputs; k += 2)
        scratch.write(std::to_string(k) + ".png", "old " + std::to_string(k));
    const std::vector<std::string> before = listFolder(scratch.path());
    const ChildRun run = inChild({}, [&] {
        // A test runner may hand its children SIGTERM ignored (an earlier
        // case may have put the writer's handler in place: that one stays).
        struct sigaction current;
        if (sigaction(SIGTERM, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            std::signal(SIGTERM, SIG_DFL);
        std::vector<SafeFileWriter> writers(kOutputs);
        for (int k = 0; k < kOutputs; ++k)
            if (!writers[size_t(k)].open(scratch.file(std::to_string(k) + ".png")) ||
                !writers[size_t(k)].write("new", 3))
            {
                std::fprintf(stderr, "%s\n", writers[size_t(k)].error().c_str());
                return false;
            }
        raise(SIGTERM);
        return false;
    });
    ASSERT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGTERM) << run.status << " " << run.err;
    EXPECT_EQ(listFolder(scratch.path()), before);
    EXPECT_EQ(slurpFile(scratch.file("100.png")), "old 100");
}

// One file killed before its rename keeps its old file; the next write of
// it removes the temporary and says so.
TEST(SafeFileWriter, AWriteKilledBeforeItsRenameLeavesATemporaryTheNextWriteRemoves)
{
    ScratchFolder scratch;
    const std::string target = scratch.write("out.bin", kOld);
    auto save = [&] {
        std::string error;
        return writeFileSafely(target, kNew.data(), kNew.size(), error);
    };
    ChildRun run = inChild({{"ZORV_KILL_CALL", "rename:out.bin"}}, save);
    ASSERT_TRUE(killed(run.status));
    EXPECT_EQ(slurpFile(target), kOld);
    const std::vector<std::string> left = listFolder(scratch.path());
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].rfind(".out.bin.tmp-", 0), 0u) << left[0];

    run = inChild({}, save);
    EXPECT_TRUE(succeeded(run.status));
    EXPECT_EQ(run.err, "safefilewriter_test: note: removed " + scratch.file(left[0]) + ", a new " + target +
                           " that a stopped write did not put in place\n");
    EXPECT_EQ(slurpFile(target), kNew);
    EXPECT_EQ(listFolder(scratch.path()), std::vector<std::string>{"out.bin"});
}

// A copy of an old file that cannot be removed after a good save is one
// line, the save still counts, and the next save removes the copy.
TEST(SafeFileWriter, AnOldCopyThatCannotBeRemovedIsSaidAndGoesNextTime)
{
    ScratchFolder scratch;
    const std::string first = scratch.write("first.bin", "old first");
    const std::string second = scratch.write("second.bin", "old second");
    auto save = [&] {
        std::string error;
        return writeFilesSafely({{first, "new first", 9}, {second, "new second", 10}}, error);
    };
    ChildRun run = inChild({{"ZORV_FAIL_CALL", "unlink:.first.bin.old-"}, {"ZORV_NO_HARD_LINKS", "1"}}, save);
    EXPECT_TRUE(succeeded(run.status)) << run.err;
    ASSERT_EQ(linesOf(run.err).size(), 1u) << run.err;
    EXPECT_EQ(run.err.rfind("safefilewriter_test: warning: " + first + " is saved, but the copy of its old file, " +
                                scratch.file(".first.bin.old-"),
                            0),
              0u)
        << run.err;
    EXPECT_NE(run.err.find(std::strerror(EIO)), std::string::npos) << run.err;
    EXPECT_EQ(slurpFile(first), "new first");
    EXPECT_EQ(slurpFile(second), "new second");
    const std::vector<std::string> left = listFolder(scratch.path());
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(slurpFile(scratch.file(left[0])), "old first");

    run = inChild({}, save);
    EXPECT_TRUE(succeeded(run.status));
    EXPECT_EQ(run.err, "safefilewriter_test: note: removed " + scratch.file(left[0]) + ", a copy of the old " + first +
                           " left by a save that was stopped\n");
    EXPECT_EQ(listFolder(scratch.path()), (std::vector<std::string>{"first.bin", "second.bin"}));
}

// Only what is provably a stopped run's is touched: a temporary that a
// running writer holds, a name of another pattern and a name shortened to
// fit (which another long name could share) stay.
TEST(SafeFileWriter, TheTidyingLeavesWhatIsNotAStoppedRunsAlone)
{
    ScratchFolder scratch;
    const std::string target = scratch.write("out.bin", kOld);
    SafeFileWriter running;
    ASSERT_TRUE(running.open(target));
    ASSERT_TRUE(running.write("1", 1));
    const std::vector<std::string> others{".out.bin.tmp-abc", ".out.bin.tmp-abcdefg", ".out.bin.tmp-ab.def",
                                          "out.bin.tmp-abcdef", ".out.bin.bak-abcdef"};
    for (const std::string& name : others)
        scratch.write(name, "someone's");
    const std::string longName(250, 'l');
    scratch.write(longName, "old");
    const std::string shortened = "." + longName.substr(0, 243) + ".tmp-abcdef";
    scratch.write(shortened, "maybe another's");

    std::string error;
    EXPECT_TRUE(writeFileSafely(target, kNew.data(), kNew.size(), error)) << error;
    EXPECT_TRUE(writeFileSafely(scratch.file(longName), "new", 3, error)) << error;
    EXPECT_EQ(slurpFile(target), kNew);
    for (const std::string& name : others)
        EXPECT_EQ(slurpFile(scratch.file(name)), "someone's") << name;
    EXPECT_EQ(slurpFile(scratch.file(shortened)), "maybe another's");
    // The running writer's temporary was left alone: it still commits.
    EXPECT_TRUE(running.commit()) << running.error();
    EXPECT_EQ(slurpFile(target), "1");
}
