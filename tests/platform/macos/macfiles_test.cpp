/*
 * Tests macReadWholeFile and macWriteWholeFile in a scratch folder. Reads must return the exact
 * bytes or fail cleanly, resetting their outputs. Writes must replace the whole file, keep its
 * permissions, follow symbolic links and leave no temporary file, even when forced to fail.
 * Scripted services record each write with its type, creator, script and result. A seam header
 * lets one test force a write failure.
 */
#include "tests/platform/macos/writefailureseam.h"
#include "macos/macfiles.h"
#include "macos/macservices.h"
#include "tests/common/scratchfolder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

// The size is seeded with 12345, so a failed read must reset it to 0 and leave the data null; on
// success the bytes come back as a string.
std::string readAll(const MacFileSpec& spec, int& result)
{
    MacFileData data;
    uint64_t n = 12345;
    result = macReadWholeFile(spec, data, n);
    if (result != kMacNoErr)
    {
        EXPECT_EQ(data.get(), nullptr);
        EXPECT_EQ(n, 0u);
        return std::string();
    }
    // A zero size gives an empty string without reading through the data pointer.
    return n ? std::string(reinterpret_cast<const char*>(data.get()), n) : std::string();
}

int writeText(const MacFileSpec& spec, const std::string& text)
{
    return macWriteWholeFile(spec, text.data(), text.size(), macFourCC("Q717"), macFourCC("????"), 0);
}

} // namespace

TEST(MacReadWholeFile, ReadsExactBytesAndRefusesWhatIsNotAFile)
{
    ScratchFolder dir;
    // The explicit length of 13 keeps the embedded zero bytes, which a C-string constructor would
    // stop at.
    std::string binary("\x00\x01\xFFZv10100B\x00", 13);
    dir.write("bank.717", binary);
    dir.write("empty.717", "");
    int result = -1;
    EXPECT_EQ(readAll(macFileSpecFromPath(dir.file("bank.717")), result), binary);
    EXPECT_EQ(result, kMacNoErr);
    EXPECT_EQ(readAll(macFileSpecFromPath(dir.file("empty.717")), result), "");
    EXPECT_EQ(result, kMacNoErr);

    readAll(macFileSpecFromPath(dir.file("missing.717")), result);
    EXPECT_EQ(result, kMacFnfErr);
    readAll(macFileSpecFromPath(dir.path()), result);
    EXPECT_EQ(result, kMacParamErr);
    readAll(MacFileSpec(), result);
    EXPECT_EQ(result, kMacParamErr);
    // A FIFO with no writer would block a plain open or read, so it must be refused with
    // kMacParamErr.
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    readAll(macFileSpecFromPath(dir.file("pipe")), result);   // must neither hang nor read
    EXPECT_EQ(result, kMacParamErr);
}

TEST(MacWriteWholeFile, OverALongerFileLeavesExactlyTheNewImage)
{
    ScratchFolder dir;
    dir.write("bank.717", std::string(1000, 'o'));
    // The mode is set to something other than the default so the check below can tell whether it
    // was kept after the replace.
    ASSERT_EQ(::chmod(dir.file("bank.717").c_str(), 0640), 0);
    CMacScriptedServices services;
    CMacServicesScope scope(services);

    EXPECT_EQ(macWriteWholeFile(macFileSpecFromPath(dir.file("bank.717")), "new image", 9, macFourCC("Q717"),
                                macFourCC("????"), 7),
              kMacNoErr);
    EXPECT_EQ(dir.read("bank.717"), "new image");
    struct stat st;
    ASSERT_EQ(::stat(dir.file("bank.717").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);                         // permissions kept
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"bank.717"}); // no temporary left

    const auto calls = services.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, MacServiceCall::kFileWrite);
    EXPECT_EQ(calls[0].path, dir.file("bank.717"));
    EXPECT_EQ(macFourCCText(calls[0].fileType), "Q717");
    EXPECT_EQ(macFourCCText(calls[0].creator), "????");
    EXPECT_EQ(calls[0].script, 7);
    EXPECT_EQ(calls[0].result, kMacNoErr);
}

TEST(MacWriteWholeFile, CreatesNewFilesAndEmptyImages)
{
    ScratchFolder dir;
    EXPECT_EQ(writeText(macFileSpecFromPath(dir.file("patch.717")), "abc"), kMacNoErr);
    EXPECT_EQ(dir.read("patch.717"), "abc");
    EXPECT_EQ(writeText(macFileSpecFromPath(dir.file("patch.717")), ""), kMacNoErr);
    EXPECT_EQ(dir.read("patch.717"), "");
}

TEST(MacWriteWholeFile, AFailedWriteKeepsTheOldFileAndLeavesNoTemporary)
{
    ScratchFolder dir;
    dir.write("bank.717", "old contents");
    CMacScriptedServices services;
    CMacServicesScope scope(services);
    // The failure seam is only on for this one write and is switched off before the checks, so it
    // cannot affect later writes.
    macSetWriteFailureForTesting(true);
    const int result = writeText(macFileSpecFromPath(dir.file("bank.717")), std::string(5000, 'n'));
    macSetWriteFailureForTesting(false);

    EXPECT_NE(result, kMacNoErr);
    EXPECT_EQ(dir.read("bank.717"), "old contents");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"bank.717"});
    const auto calls = services.calls();
    ASSERT_EQ(calls.size(), 1u);
    // The recorded call carries the same failing result that the write returned.
    EXPECT_EQ(calls[0].result, result);
}

TEST(MacWriteWholeFile, RefusesFoldersAndMissingFolders)
{
    ScratchFolder dir;
    ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0755), 0);
    EXPECT_EQ(writeText(macFileSpecFromPath(dir.file("sub")), "x"), kMacParamErr);
    EXPECT_EQ(writeText(macFileSpecFromPath(dir.file("nowhere/bank.717")), "x"), kMacDirNFErr);
    // A null buffer with a nonzero length is refused before anything is created.
    EXPECT_EQ(macWriteWholeFile(macFileSpecFromPath(dir.file("a")), nullptr, 4, 0, 0, 0), kMacParamErr);
    // The only entry left is the folder, which shows that none of the three refused writes left a
    // file behind.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"sub"});
}

TEST(MacWriteWholeFile, ThroughASymbolicLinkReplacesTheFileItNames)
{
    ScratchFolder dir;
    ASSERT_EQ(::mkdir(dir.file("real").c_str(), 0755), 0);
    dir.write("real/kit.838", "old");
    // The write goes through the link to the real file, and the link itself stays a symbolic link.
    ASSERT_EQ(::symlink(dir.file("real/kit.838").c_str(), dir.file("link.838").c_str()), 0);
    EXPECT_EQ(writeText(macFileSpecFromPath(dir.file("link.838")), "new"), kMacNoErr);
    EXPECT_EQ(dir.read("real/kit.838"), "new");
    struct stat st;
    ASSERT_EQ(::lstat(dir.file("link.838").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(MacFileSpec, DisplayNameIsTheLastComponent)
{
    EXPECT_EQ(macFileSpecFromPath("/a/b/bank.717").name, "bank.717");
    EXPECT_EQ(macFileSpecFromPath("/a/folder/").name, "folder");
    EXPECT_EQ(macFileSpecFromPath("bank.717").name, "bank.717");
    // The root path has no last component, so its display name is empty.
    EXPECT_EQ(macFileSpecFromPath("/").name, "");
    // Display names are cut to 63 bytes; here that means 63 of the 100 'z's.
    EXPECT_EQ(macFileSpecFromPath("/x/" + std::string(100, 'z')).name, std::string(63, 'z'));
}
