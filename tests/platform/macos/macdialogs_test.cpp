/*
 * Tests three things: which items the open-dialog filters show, what the open and save dialogs
 * return and record through scripted services, and the limits macMakeFileSpec puts on names and
 * partial paths. Scripted answers (cancel, no item, a path) are pushed before the dialogs are
 * called and are used in order. A dialog called with the script empty cancels. Every call is
 * recorded along with its options, and the tests check those records.
 */
#include "macos/macdialogs.h"
#include "macos/macservices.h"
#include "tests/common/scratchfolder.h"

#include <gtest/gtest.h>

TEST(MacObjectFilter, ShowsFoldersAndMatchingExtensionsIgnoringCase)
{
    ScratchFolder dir;
    // The names cover the extension in either case, an extra suffix, no extension, a name that is
    // only an extension, and a trailing dot.
    for (const char* name : {"x.717", "X.717", "x.717.bak", "x", ".717", "x.", "a.WAV", "a.wav", "a.Aif",
                             "a.aiff", "a.wave", "a.838"})
        dir.write(name, "data");
    // A folder named like a backup must still pass both filters, because folders are shown
    // whatever their extension.
    ASSERT_EQ(::mkdir(dir.file("folder.bak").c_str(), 0755), 0);

    struct Case
    {
        const char* name;
        bool b717;
        bool bWavAiff;
    };
    const Case cases[] = {
        {"x.717", true, false},      {"X.717", true, false},     {"x.717.bak", false, false},
        {"x", false, false},         {".717", false, false},     {"x.", false, false},
        {"a.WAV", false, true},      {"a.wav", false, true},     {"a.Aif", false, true},
        {"a.aiff", false, true},     {"a.wave", false, false},   {"folder.bak", true, true},
        {"missing.717", false, false}, // a failed lookup
    };
    for (const Case& c : cases)
    {
        const MacNavItem item = macNavItemForPath(dir.file(c.name));
        EXPECT_EQ(navFilterProc717(item), c.b717) << c.name;
        EXPECT_EQ(navFilterProcWavAiff(item), c.bWavAiff) << c.name;
    }
    // The 838 filter is only checked through the generic macObjectFilterAccepts.
    EXPECT_TRUE(macObjectFilterAccepts(macFilter838(), macNavItemForPath(dir.file("a.838"))));

    // An item that is neither a folder nor a file reference is never shown.
    MacNavItem other;
    // The path alone would pass the 717 filter, so the rejection has to come from the item's kind.
    other.kind = MacNavItemKind::kOther;
    other.path = dir.file("x.717");
    EXPECT_FALSE(navFilterProc717(other));
}

TEST(MacObjectFilter, DevicesAreNotFiles)
{
    // /dev/null is a character device, so it is classified as kOther and not as a file.
    EXPECT_EQ(macNavItemForPath("/dev/null").kind, MacNavItemKind::kOther);
}

namespace
{

MacOpenDialogOptions bankOptions()
{
    // Each call builds fresh options, so the four dialogs below are asked the same thing.
    MacOpenDialogOptions options;
    options.windowTitle = "Load QJ717 bank";
    options.message = "Choose a QJ717 bank file to load";
    options.preferenceKey = 2;
    options.filter = macFilter717();
    return options;
}

} // namespace

TEST(MacOpenDialog, ThreeOutcomesStayDistinctAndEveryCallIsRecorded)
{
    CMacScriptedServices services;
    CMacServicesScope scope(services);
    services.pushCancel();
    services.pushNoItem();
    services.pushPath("/some/folder/My Bank.717");

    // The script was pushed as cancel, no item, then a path; the fourth call below finds the
    // script empty.
    const MacOpenReply cancel = macChooseFileDialog(bankOptions());
    const MacOpenReply noItem = macChooseFileDialog(bankOptions());
    const MacOpenReply file = macChooseFileDialog(bankOptions());
    const MacOpenReply exhausted = macChooseFileDialog(bankOptions());

    EXPECT_EQ(cancel.outcome, MacDialogOutcome::kCancel);
    EXPECT_EQ(noItem.outcome, MacDialogOutcome::kNoItem);
    EXPECT_TRUE(noItem.file.path.empty());
    ASSERT_EQ(file.outcome, MacDialogOutcome::kFile);
    EXPECT_EQ(file.file.path, "/some/folder/My Bank.717");
    EXPECT_EQ(file.file.name, "My Bank.717");
    EXPECT_EQ(exhausted.outcome, MacDialogOutcome::kCancel);

    const auto calls = services.calls();
    ASSERT_EQ(calls.size(), 4u);
    for (const auto& call : calls)
    {
        EXPECT_EQ(call.kind, MacServiceCall::kOpenDialog);
        // The options set no client name, so "QJ717" is filled in by the dialog call itself.
        EXPECT_EQ(call.clientName, "QJ717");
        EXPECT_EQ(call.title, "Load QJ717 bank");
        EXPECT_EQ(call.text, "Choose a QJ717 bank file to load");
        EXPECT_EQ(call.preferenceKey, 2u);
        // The 717 filter is recorded as a list with the single extension "717".
        EXPECT_EQ(call.filterExtensions, std::vector<std::string>{"717"});
    }
    EXPECT_EQ(calls[2].path, "/some/folder/My Bank.717");
}

TEST(MacOpenDialog, LongNamesGiveA63ByteDisplayNameAndKeepThePath)
{
    CMacScriptedServices services;
    CMacServicesScope scope(services);
    // 62 ASCII bytes and then a two-byte character: the cut may not split it.
    const std::string name = std::string(62, 'a') + "\xC3\xA9" + "tude.wav";
    services.pushPath("/x/" + name);
    MacOpenDialogOptions options;
    options.preferenceKey = 1;
    options.filter = macFilterWavAiff();
    const MacOpenReply reply = macChooseFileDialog(options);
    ASSERT_EQ(reply.outcome, MacDialogOutcome::kFile);
    EXPECT_EQ(reply.file.path, "/x/" + name);
    EXPECT_EQ(reply.file.name, std::string(62, 'a'));
}

TEST(MacSaveDialog, ReplyResolvesToFolderAndChosenNameAndRecordsTypeAndCreator)
{
    ScratchFolder dir;
    CMacScriptedServices services;
    CMacServicesScope scope(services);
    // Four answers for four dialogs: an existing folder, no item, a missing folder, then cancel.
    services.pushPath(dir.file("mine.717"));
    services.pushNoItem();
    services.pushPath(dir.file("no-such-folder/mine.717"));
    services.pushCancel();

    MacSaveDialogOptions options;
    options.windowTitle = "Save bank";
    options.message = "Choose a QJ717 bank file to save";
    options.preferenceKey = 2;
    options.defaultName = "bank.717";
    options.fileType = macFourCC("Q717");
    options.creator = macFourCC("????");

    MacSaveReply reply = macPutFileDialog(options);
    ASSERT_EQ(reply.outcome, MacDialogOutcome::kFile);
    EXPECT_EQ(reply.folder.path, dir.path());
    EXPECT_EQ(reply.fileName, "mine.717");
    MacFileSpec target;
    // Only the folder has to exist; the file itself may be created later.
    ASSERT_EQ(macReplyFileSpec(reply, target), kMacNoErr);   // a file that does not exist yet is fine
    EXPECT_EQ(target.path, dir.file("mine.717"));
    EXPECT_EQ(target.name, "mine.717");

    reply = macPutFileDialog(options);
    EXPECT_EQ(reply.outcome, MacDialogOutcome::kNoItem);
    // A reply with no item gives kMacParamErr, and a reply in a missing folder gives kMacDirNFErr.
    EXPECT_EQ(macReplyFileSpec(reply, target), kMacParamErr);

    reply = macPutFileDialog(options);
    EXPECT_EQ(macReplyFileSpec(reply, target), kMacDirNFErr);

    reply = macPutFileDialog(options);
    EXPECT_EQ(reply.outcome, MacDialogOutcome::kCancel);

    const auto calls = services.calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].kind, MacServiceCall::kSaveDialog);
    EXPECT_EQ(calls[0].defaultName, "bank.717");
    EXPECT_EQ(macFourCCText(calls[0].fileType), "Q717");
    EXPECT_EQ(macFourCCText(calls[0].creator), "????");
    EXPECT_EQ(calls[0].preferenceKey, 2u);
    EXPECT_EQ(calls[0].title, "Save bank");
}

TEST(MacMakeFileSpec, NameAndPartialPathLimits)
{
    ScratchFolder root;
    // Partial path ":" folder ":" name; 255 bytes allowed.
    const std::string folder190(190, 'f');
    ASSERT_EQ(::mkdir(root.file(folder190).c_str(), 0755), 0);
    const std::string folder191(191, 'g');
    ASSERT_EQ(::mkdir(root.file(folder191).c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(root.file("caf\xC3\xA9").c_str(), 0755), 0);
    // The two folder names are 190 and 191 bytes long, so a 63-byte name lands on the 255-byte
    // limit or one byte over it.
    const MacFileSpec f190 = macFileSpecFromPath(root.file(folder190));
    const MacFileSpec f191 = macFileSpecFromPath(root.file(folder191));
    const MacFileSpec plain = macFileSpecFromPath(root.path());
    const MacFileSpec accented = macFileSpecFromPath(root.file("caf\xC3\xA9"));

    struct Case
    {
        const MacFileSpec* folder;
        std::string name;
        int result;
    };
    const Case cases[] = {
        {&plain, std::string(63, 'n'), kMacNoErr},
        {&plain, std::string(64, 'n'), kMacBdNamErr},
        {&f190, std::string(63, 'n'), kMacNoErr},          // 1 + 190 + 1 + 63 = 255
        {&f191, std::string(63, 'n'), kMacBdNamErr},       // 256
        {&plain, "na\xC3\xAFve.717", kMacBdNamErr},        // not ASCII
        {&accented, "bank.717", kMacBdNamErr},             // folder name not ASCII
        {&plain, "a:b.717", kMacBdNamErr},
        {&plain, "a/b.717", kMacBdNamErr},
        {&plain, "", kMacBdNamErr},
        {&plain, "..", kMacBdNamErr},
        {&plain, "tab\there", kMacBdNamErr},
    };
    for (const Case& c : cases)
    {
        MacFileSpec spec;
        // The path is preset so the test can see that a failing call leaves the output spec
        // untouched.
        spec.path = "unchanged";
        EXPECT_EQ(macMakeFileSpec(*c.folder, c.name, spec), c.result) << c.name;
        if (c.result == kMacNoErr)
            EXPECT_EQ(spec.path, c.folder->path + "/" + c.name);
        else
            EXPECT_EQ(spec.path, "unchanged");
    }
}
