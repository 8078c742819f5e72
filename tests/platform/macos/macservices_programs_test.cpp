// Which dialog program asks, what each is told, and what happens on a
// display with none of them.
#include "macos/macalerts.h"
#include "macos/macservices.h"
#include "tests/common/scratchfolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// Stand-in dialog programs in a folder that is the whole PATH (so a real
// program of the machine never answers): each records its arguments, one a
// line, in NAME.args and answers with the output and exit status given.
struct FakePrograms
{
    ScratchFolder dir;

    FakePrograms()
    {
        ::unsetenv("ZORV_HEADLESS");
        ::unsetenv("ZORV_DIALOG_ANSWERS");
        ::setenv("DISPLAY", ":0", 1);
        ::setenv("PATH", dir.path().c_str(), 1);
    }
    void install(const std::string& program, const std::string& output = "", int status = 0,
                 const std::string& errors = "")
    {
        const std::string script = "#!/bin/sh\n"
                                   "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + dir.file(program + ".args") + "\"\n"
                                   "printf '%s' '" + output + "'\n"
                                   "printf '%s' '" + errors + "' >&2\n"
                                   "exit " + std::to_string(status) + "\n";
        dir.write(program, script);
        ::chmod(dir.file(program).c_str(), 0755);
    }
    std::string args(const std::string& program) const { return dir.read(program + ".args"); }
    void clear(const std::string& program) const { ::unlink(dir.file(program + ".args").c_str()); }
};

std::string lines(const std::vector<std::string>& v)
{
    std::string s;
    for (const std::string& line : v)
        s += line + "\n";
    return s;
}

MacOpenDialogOptions loadSample()
{
    MacOpenDialogOptions options;
    options.windowTitle = "Load sample";
    options.filter = macFilterWavAiff();
    return options;
}

MacSaveDialogOptions saveBank()
{
    MacSaveDialogOptions options;
    options.windowTitle = "Save bank";
    options.defaultName = "bank.717";
    return options;
}

} // namespace

TEST(MacDialogPrograms, TheFirstOfZenityKdialogYadOnPathAsks)
{
    const struct
    {
        std::vector<std::string> installed;
        const char* expected;   // null: none of them
    } cases[] = {
        {{"zenity", "kdialog", "yad"}, "zenity"},
        {{"yad", "kdialog"}, "kdialog"},
        {{"yad"}, "yad"},
        {{}, nullptr},
    };
    for (const auto& c : cases)
    {
        FakePrograms fakes;
        for (const std::string& p : c.installed)
            fakes.install(p, "/music/a.wav\n");
        SCOPED_TRACE(c.expected ? c.expected : "none");
        if (c.expected == nullptr)
        {
            EXPECT_EQ(macDesktopDialogProgram(), nullptr);
            EXPECT_STREQ(macEnvironmentProviderName(), "no-program");
            continue;
        }
        EXPECT_STREQ(macDesktopDialogProgram(), c.expected);
        EXPECT_STREQ(macEnvironmentProviderName(), "desktop");
        const MacOpenReply reply = macChooseFileDialog(loadSample());
        ASSERT_EQ(reply.outcome, MacDialogOutcome::kFile);
        EXPECT_EQ(reply.file.path, "/music/a.wav");
        for (const std::string& p : c.installed)
            EXPECT_EQ(fakes.args(p).empty(), p != c.expected) << p << " ran";
    }
}

// Each program in its own language: the open dialog's filter (case-free for
// the GTK programs), the save dialog's name, and the alert's three buttons.
TEST(MacDialogPrograms, EachIsToldTheDialogInItsOwnArguments)
{
    const struct
    {
        const char* program;
        std::vector<std::string> open;
        std::vector<std::string> save;
        std::vector<std::string> alert;
    } cases[] = {
        {"zenity",
         {"--file-selection", "--title=Load sample", "--file-filter=Audio files | *.[aA][iI][fF] *.[aA][iI][fF][fF] *.[wW][aA][vV]"},
         {"--file-selection", "--save", "--confirm-overwrite", "--title=Save bank", "--filename=bank.717"},
         {"--question", "--no-markup", "--title=Load Patch", "", "--ok-label=Replace", "--cancel-label=Cancel",
          "--extra-button=Load into Empty Patch"}},
        {"kdialog",
         {"--title=Load sample", "--getopenfilename", ".", "Audio files (*.aif *.aiff *.wav)"},
         {"--title=Save bank", "--getsavefilename", "bank.717"},
         {"--title=Load Patch", "", "--yes-label=Replace", "--no-label=Load into Empty Patch", "--cancel-label=Cancel"}},
        {"yad",
         {"--file", "--title=Load sample", "--file-filter=Audio files | *.[aA][iI][fF] *.[aA][iI][fF][fF] *.[wW][aA][vV]"},
         {"--file", "--save", "--confirm-overwrite", "--title=Save bank", "--filename=bank.717"},
         {"--title=Load Patch", "", "--no-markup", "--image=dialog-question", "--button=Replace:1",
          "--button=Load into Empty Patch:2", "--button=Cancel:3"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.program);
        FakePrograms fakes;
        fakes.install(c.program, "/music/a.wav\n");
        macChooseFileDialog(loadSample());
        EXPECT_EQ(fakes.args(c.program), lines(c.open));

        fakes.install(c.program, "/songs/mine.717\n");
        const MacSaveReply save = macPutFileDialog(saveBank());
        EXPECT_EQ(fakes.args(c.program), lines(c.save));
        EXPECT_EQ(save.folder.path, "/songs");
        EXPECT_EQ(save.fileName, "mine.717");

        testing::internal::CaptureStderr();
        macResourceAlert(128);
        testing::internal::GetCapturedStderr();
        // The alert's text is long; its line is checked for its start only.
        std::vector<std::string> got;
        const std::string args = fakes.args(c.program);
        for (size_t start = 0, end; (end = args.find('\n', start)) != std::string::npos; start = end + 1)
            got.push_back(args.substr(start, end - start));
        ASSERT_EQ(got.size(), c.alert.size()) << args;
        for (size_t i = 0; i < got.size(); ++i)
            if (c.alert[i].empty())
                EXPECT_NE(got[i].find("The current timbre already has a key map"), std::string::npos) << got[i];
            else
                EXPECT_EQ(got[i], c.alert[i]);
    }
}

// What each program's exit status and output mean: the button pressed, or
// cancel (closed, Escape, failed).
TEST(MacDialogPrograms, AlertButtonsAndCancelFromEachProgramsAnswer)
{
    const struct
    {
        const char* program;
        int status;
        const char* output;
        int button;
    } cases[] = {
        {"zenity", 0, "", 1},
        {"zenity", 1, "Load into Empty Patch\n", 2},
        {"zenity", 1, "", kMacAlertCancelButton},
        {"zenity", 5, "", kMacAlertCancelButton},
        {"kdialog", 0, "", 1},
        {"kdialog", 1, "", 2},
        {"kdialog", 2, "", kMacAlertCancelButton},
        {"yad", 1, "", 1},
        {"yad", 2, "", 2},
        {"yad", 3, "", kMacAlertCancelButton},
        {"yad", 252, "", kMacAlertCancelButton},
        {"yad", 0, "", kMacAlertCancelButton},
    };
    FakePrograms fakes;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.program) + " exit " + std::to_string(c.status));
        for (const char* p : {"zenity", "kdialog", "yad"})
            ::unlink(fakes.dir.file(p).c_str());
        fakes.install(c.program, c.output, c.status);
        testing::internal::CaptureStderr();
        EXPECT_EQ(macResourceAlert(128), c.button);
        testing::internal::GetCapturedStderr();
    }
    // A file dialog closed or cancelled, and one answered with nothing.
    for (const char* p : {"kdialog", "yad"})
    {
        SCOPED_TRACE(p);
        for (const char* q : {"zenity", "kdialog", "yad"})
            ::unlink(fakes.dir.file(q).c_str());
        fakes.install(p, "", std::string(p) == "yad" ? 252 : 1);
        EXPECT_EQ(macChooseFileDialog(loadSample()).outcome, MacDialogOutcome::kCancel);
        EXPECT_EQ(macPutFileDialog(saveBank()).outcome, MacDialogOutcome::kCancel);
        fakes.install(p, "", 0);
        EXPECT_EQ(macChooseFileDialog(loadSample()).outcome, MacDialogOutcome::kNoItem);
    }
}

// A program that is there but fails (GTK without a display, a broken
// install) is reported as a missing one is: a line on stderr naming it and
// its exit status, and the count the editor's notice watches moves. The
// user's own Cancel says nothing. zenity exits 1 for Cancel and also when it
// cannot open the display: its line about the display on stderr tells the
// two apart; the warnings a good run prints too (no session bus) do not.
TEST(MacDialogPrograms, AProgramThatFailsIsReportedNotTakenForCancel)
{
    const char* const kNoDisplay = "(zenity:4242): Gtk-WARNING **: 21:03:44.101: cannot open display: :99\n";
    const char* const kRoutine = "Gtk-Message: 21:03:44.101: GtkDialog mapped without a transient parent. "
                                 "This is discouraged.\n\n(zenity:4242): dconf-WARNING **: 21:03:44.102: failed "
                                 "to commit changes to dconf: Failed to execute child process dbus-launch\n";
    const struct
    {
        const char* program;
        int status;
        const char* errors;
        bool failed;
        const char* said;
    } cases[] = {
        {"zenity", 255, "", true, nullptr},
        {"zenity", 127, "", true, nullptr},
        {"zenity", 1, "", false, nullptr},
        {"zenity", 1, kRoutine, false, nullptr},
        {"zenity", 1, kNoDisplay, true, "(zenity:4242): Gtk-WARNING **: 21:03:44.101: cannot open display: :99"},
        {"zenity", 1, "Gtk-Message: notice\n\x1b[31mcannot open Display\t:99\n", true, "[31mcannot open Display:99"},
        {"zenity", 0, kNoDisplay, false, nullptr},   // answered: what it says on the way is not a failure
        {"kdialog", 255, "", true, nullptr},
        {"kdialog", 1, "", false, nullptr},
        {"kdialog", 1, "qt.qpa.xcb: could not connect to display\n", true, "qt.qpa.xcb: could not connect to display"},
        {"yad", 255, "", true, nullptr},
        {"yad", 252, "", false, nullptr},
        {"yad", 252, "cannot open display\n", true, "cannot open display"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.program) + " exit " + std::to_string(c.status) + " saying " + c.errors);
        FakePrograms fakes;
        fakes.install(c.program, c.status == 0 ? "/music/a.wav\n" : "", c.status, c.errors);
        if (c.status == 0)
        {
            testing::internal::CaptureStderr();
            EXPECT_EQ(macChooseFileDialog(loadSample()).outcome, MacDialogOutcome::kFile);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            continue;
        }
        const uint32_t before = macUnshownDialogCount();
        testing::internal::CaptureStderr();
        EXPECT_EQ(macChooseFileDialog(loadSample()).outcome, MacDialogOutcome::kCancel);
        EXPECT_EQ(macPutFileDialog(saveBank()).outcome, MacDialogOutcome::kCancel);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(macUnshownDialogCount(), before + (c.failed ? 2u : 0u));
        if (!c.failed)
        {
            EXPECT_TRUE(err.empty()) << err;
            continue;
        }
        const std::string failed = std::string(c.program) + " failed (exit " + std::to_string(c.status) +
                                   (c.said ? ", saying \"" + std::string(c.said) + "\"" : std::string()) + "); ";
        EXPECT_NE(err.find("[dialog] \"Load sample\" cannot be shown: " + failed), std::string::npos) << err;
        EXPECT_NE(err.find("[dialog] \"Save bank\" cannot be shown: " + failed), std::string::npos) << err;
        EXPECT_NE(err.find("apt install zenity"), std::string::npos) << err;
        testing::internal::CaptureStderr();
        EXPECT_EQ(macResourceAlert(128), kMacAlertCancelButton);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot be shown: " + failed), std::string::npos);
        EXPECT_EQ(macUnshownDialogCount(), before + 3u);
    }
}

// Whether a process runs (one that ended but was not reaped yet, as where
// nothing adopts orphans, does not).
bool running(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return false;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z' && line[close + 2] != 'X';
}

// A dialog program may start a helper that outlives it and keeps its
// stdout and stderr (the pipes we read): the answer is the program's once it
// has ended, without waiting for the helper.
TEST(MacDialogPrograms, AHelperTheProgramLeavesRunningIsNotWaitedFor)
{
    for (const char* program : {"zenity", "kdialog"})
    {
        SCOPED_TRACE(program);
        FakePrograms fakes;
        const std::string pidFile = fakes.dir.file("helper.pid");
        fakes.dir.write(program, "#!/bin/sh\n"
                                 "/bin/sleep 60 &\n"
                                 "echo $! > '" + pidFile + "'\n"
                                 "printf '%s\\n' '/music/a.wav'\n"
                                 "printf '%s\\n' 'a note on the way' >&2\n"
                                 "exit 0\n");
        ::chmod(fakes.dir.file(program).c_str(), 0755);
        testing::internal::CaptureStderr();
        const MacOpenReply reply = macChooseFileDialog(loadSample());
        testing::internal::GetCapturedStderr();
        const pid_t helper = static_cast<pid_t>(std::atoi(fakes.dir.read("helper.pid").c_str()));
        ASSERT_GT(helper, 0);
        EXPECT_TRUE(running(helper)) << "the helper ended first: the answer waited for it";
        ::kill(helper, SIGKILL);
        ASSERT_EQ(reply.outcome, MacDialogOutcome::kFile);
        EXPECT_EQ(reply.file.path, "/music/a.wav");
    }
}

TEST(MacDialogPrograms, StopAlertsGoToEachProgramWithTheTextsUntouched)
{
    const struct
    {
        const char* program;
        std::vector<std::string> args;
    } cases[] = {
        {"kdialog", {"--title=File Error", "--error=-x \"$(touch y)\" `could` not be saved."}},
        {"yad", {"--title=File Error", "--text=-x \"$(touch y)\" `could` not be saved.", "--no-markup",
                 "--image=dialog-error", "--button=OK:0"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.program);
        FakePrograms fakes;
        fakes.install(c.program);
        testing::internal::CaptureStderr();
        macStopAlertC("File Error", "-x \"$(touch y)\" `could` not be saved.");
        testing::internal::GetCapturedStderr();
        // Shown in the background: wait for the stand-in to have run.
        const std::string expected = lines(c.args);
        std::string args;
        for (int i = 0; i < 500 && args != expected; ++i)
        {
            ::usleep(10000);
            args = fakes.args(c.program);
        }
        EXPECT_EQ(args, expected);
    }
}

// A display but no program: nothing is shown, every dialog cancels, a line
// on stderr says what to install, and the count the editor's window watches
// moves once per dialog or alert. Headless or without a display, nothing
// moves: nobody was there to see a dialog.
TEST(MacDialogPrograms, WithoutAnyProgramEachDialogSaysWhatToInstall)
{
    FakePrograms fakes;
    ASSERT_STREQ(macEnvironmentProviderName(), "no-program");
    uint32_t count = macUnshownDialogCount();
    testing::internal::CaptureStderr();
    EXPECT_EQ(macChooseFileDialog(loadSample()).outcome, MacDialogOutcome::kCancel);
    EXPECT_EQ(macUnshownDialogCount(), ++count);
    EXPECT_EQ(macPutFileDialog(saveBank()).outcome, MacDialogOutcome::kCancel);
    EXPECT_EQ(macUnshownDialogCount(), ++count);
    EXPECT_EQ(macResourceAlert(128), kMacAlertCancelButton);
    EXPECT_EQ(macUnshownDialogCount(), ++count);
    macStopAlertC("File Error", "ERROR: File could not be saved.");
    EXPECT_EQ(macUnshownDialogCount(), ++count);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[dialog] \"Load sample\" cannot be shown: no dialog program found; install zenity "
                       "(or kdialog or yad)"), std::string::npos) << err;
    EXPECT_NE(err.find("[dialog] \"Save bank\" cannot be shown"), std::string::npos) << err;
    EXPECT_NE(err.find("[alert] File Error: ERROR: File could not be saved.\n"), std::string::npos) << err;
    const std::string text = macMissingDialogProgramText();
    EXPECT_NE(text.find("zenity"), std::string::npos);
    EXPECT_NE(text.find("apt install"), std::string::npos);

    for (const char* variable : {"ZORV_HEADLESS", "DISPLAY"})
    {
        SCOPED_TRACE(variable);
        FakePrograms again;
        if (std::string(variable) == "DISPLAY")
            ::unsetenv("DISPLAY");
        else
            ::setenv("ZORV_HEADLESS", "1", 1);
        EXPECT_STREQ(macEnvironmentProviderName(), "none");
        testing::internal::CaptureStderr();
        EXPECT_EQ(macChooseFileDialog(loadSample()).outcome, MacDialogOutcome::kCancel);
        macStopAlertC("File Error", "ERROR: File could not be saved.");
        const std::string quiet = testing::internal::GetCapturedStderr();
        EXPECT_EQ(quiet.find("cannot be shown"), std::string::npos) << quiet;
        EXPECT_EQ(macUnshownDialogCount(), count);
    }
}
