/*
 * Checks which dialog provider the mac services layer uses for a given environment, and how each
 * provider answers. A shell script named zenity is put first on PATH, so the desktop provider runs
 * it instead of a real program. The script's recorded arguments show what was passed, and an empty
 * args file shows it never ran. DISPLAY, ZORV_HEADLESS, ZORV_DIALOG_ANSWERS and PATH are
 * process-wide, so each test sets the variables it relies on. A CMacServicesScope makes its
 * services the ones macServices() returns until the scope ends.
 */
#include "macos/macalerts.h"
#include "macos/macservices.h"
#include "tests/common/scratchfolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace
{

// A stand-in zenity on PATH: records its arguments one per line and answers
// with the given output and exit status.
void installFakeZenity(const ScratchFolder& dir, const std::string& output, int status)
{
    // Each run rewrites the args file, so it holds only the latest run's arguments, one per line,
    // which is why the checks search for a trailing "\n". The output is put inside single quotes,
    // so it must not itself contain a single quote.
    const std::string script = "#!/bin/sh\n"
                               "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + dir.file("args") + "\"\n"
                               "printf '%s' '" + output + "'\n"
                               "exit " + std::to_string(status) + "\n";
    // The script needs the execute bit to run from PATH. Putting dir first on PATH makes this
    // script shadow any installed zenity, while /usr/bin and /bin keep the shell's own tools
    // reachable.
    dir.write("zenity", script);
    ::chmod(dir.file("zenity").c_str(), 0755);
    ::setenv("PATH", (dir.path() + ":/usr/bin:/bin").c_str(), 1);
}

} // namespace

// ZORV_HEADLESS wins even though DISPLAY is set and zenity is present: every request gets the
// cancel answer.
TEST(MacServicesChoice, HeadlessNeverUsesTheDesktop)
{
    ScratchFolder dir;
    installFakeZenity(dir, "/tmp/x.717", 0);
    ::setenv("DISPLAY", ":0", 1);
    ::setenv("ZORV_HEADLESS", "1", 1);
    EXPECT_STREQ(macEnvironmentProviderName(), "none");
    EXPECT_EQ(macChooseFileDialog(MacOpenDialogOptions()).outcome, MacDialogOutcome::kCancel);
    EXPECT_EQ(macPutFileDialog(MacSaveDialogOptions()).outcome, MacDialogOutcome::kCancel);
    // The capture keeps any text the alert prints out of the test log; each CaptureStderr here is
    // paired with a GetCapturedStderr.
    testing::internal::CaptureStderr();
    EXPECT_EQ(macResourceAlert(128), kMacAlertCancelButton);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(dir.read("args"), "");   // zenity never ran

    ::unsetenv("ZORV_HEADLESS");
    ::unsetenv("DISPLAY");
    // Without DISPLAY there is no desktop provider, even with zenity on PATH.
    EXPECT_STREQ(macEnvironmentProviderName(), "none");
    ::setenv("DISPLAY", ":0", 1);
    EXPECT_STREQ(macEnvironmentProviderName(), "desktop");
    ::setenv("PATH", "/nonexistent", 1);
    // DISPLAY is set but no zenity can be found, which gives "no-program" rather than "desktop".
    EXPECT_STREQ(macEnvironmentProviderName(), "no-program");
}

// Scripted answers come before ZORV_HEADLESS and DISPLAY. The answer text shows that a trailing
// "\r" is dropped from a line and that empty lines are skipped: after "/music/a.wav" the next
// request gets no-item, not an empty answer.
TEST(MacServicesChoice, HostAnswersFromTheEnvironmentComeFirstAndInOrder)
{
    ScratchFolder dir;
    installFakeZenity(dir, "/tmp/never.717", 0);
    ::setenv("DISPLAY", ":0", 1);
    ::setenv("ZORV_HEADLESS", "1", 1);
    ::setenv("ZORV_DIALOG_ANSWERS", "/music/a.wav\r\n\nno-item\nbutton:2\ncancel\n/out/kit.838", 1);
    EXPECT_STREQ(macEnvironmentProviderName(), "script");
    testing::internal::CaptureStderr();
    MacOpenDialogOptions open;
    open.windowTitle = "Load sample";
    // Each answer is used once by whatever request comes next. This open takes the path, the next
    // open takes no-item, the alert takes button:2, and so on.
    const MacOpenReply first = macChooseFileDialog(open);
    EXPECT_EQ(first.outcome, MacDialogOutcome::kFile);
    EXPECT_EQ(first.file.path, "/music/a.wav");
    EXPECT_EQ(macChooseFileDialog(open).outcome, MacDialogOutcome::kNoItem);
    EXPECT_EQ(macResourceAlert(128), 2);
    EXPECT_EQ(macChooseFileDialog(open).outcome, MacDialogOutcome::kCancel);
    // A save answer is split into folder and file name, so "/out/kit.838" gives folder "/out" and
    // name "kit.838".
    const MacSaveReply save = macPutFileDialog(MacSaveDialogOptions());
    EXPECT_EQ(save.folder.path, "/out");
    EXPECT_EQ(save.fileName, "kit.838");
    EXPECT_EQ(macChooseFileDialog(open).outcome, MacDialogOutcome::kCancel);   // exhausted
    const std::string err = testing::internal::GetCapturedStderr();
    // Each scripted answer is logged to stderr with the dialog kind and the options' windowTitle.
    EXPECT_NE(err.find("[dialog] open \"Load sample\": /music/a.wav\n"), std::string::npos) << err;
    EXPECT_EQ(dir.read("args"), "");   // zenity never ran
    ::unsetenv("ZORV_DIALOG_ANSWERS");
    // Once the answer variable is gone, only ZORV_HEADLESS is left, which gives "none" again.
    EXPECT_STREQ(macEnvironmentProviderName(), "none");
}

// Scopes nest like a stack: each one restores the services that were active when it was made, and
// after the outermost ends nothing is installed.
TEST(MacServicesChoice, InstalledProviderWinsAndScopeRestores)
{
    CMacScriptedServices outer;
    CMacScriptedServices inner;
    {
        CMacServicesScope a(outer);
        {
            CMacServicesScope b(inner);
            EXPECT_EQ(&macServices(), &inner);
        }
        EXPECT_EQ(&macServices(), &outer);
    }
    EXPECT_EQ(macInstalledServices(), nullptr);
}

TEST(MacDesktopServices, OpenDialogPassesACaseFreeFilterAndReadsThePath)
{
    ScratchFolder dir;
    ::unsetenv("ZORV_HEADLESS");
    ::setenv("DISPLAY", ":0", 1);
    installFakeZenity(dir, "/music/Kick.WAV\n", 0);
    MacOpenDialogOptions options;
    options.windowTitle = "Load sample";
    options.filter = macFilterWavAiff();
    const MacOpenReply reply = macChooseFileDialog(options);
    ASSERT_EQ(reply.outcome, MacDialogOutcome::kFile);
    // The newline zenity prints after the path is not part of the returned path.
    EXPECT_EQ(reply.file.path, "/music/Kick.WAV");
    const std::string args = dir.read("args");
    EXPECT_NE(args.find("--file-selection\n"), std::string::npos);
    // Each extension letter becomes a bracket pair such as [wW], so the glob matches any case and
    // "Kick.WAV" is offered.
    EXPECT_NE(args.find("*.[aA][iI][fF] *.[aA][iI][fF][fF] *.[wW][aA][vV]"), std::string::npos) << args;

    // A non-zero exit reads as cancel, while a zero exit with empty output reads as no item
    // chosen.
    installFakeZenity(dir, "", 1);
    EXPECT_EQ(macChooseFileDialog(options).outcome, MacDialogOutcome::kCancel);
    installFakeZenity(dir, "", 0);
    EXPECT_EQ(macChooseFileDialog(options).outcome, MacDialogOutcome::kNoItem);
}

TEST(MacDesktopServices, SaveDialogAndResourceAlertButtons)
{
    ScratchFolder dir;
    ::unsetenv("ZORV_HEADLESS");
    ::setenv("DISPLAY", ":0", 1);
    installFakeZenity(dir, dir.path() + "/out.717", 0);
    MacSaveDialogOptions options;
    options.defaultName = "bank.717";
    const MacSaveReply reply = macPutFileDialog(options);
    ASSERT_EQ(reply.outcome, MacDialogOutcome::kFile);
    EXPECT_EQ(reply.folder.path, dir.path());
    EXPECT_EQ(reply.fileName, "out.717");
    // The options' defaultName reaches zenity as a --filename= argument.
    EXPECT_NE(dir.read("args").find("--filename=bank.717"), std::string::npos);

    testing::internal::CaptureStderr();
    installFakeZenity(dir, "", 0);
    // For alert 128: exit 0 gives button 1, exit 1 after printing a button label gives button 2,
    // and exit 1 with no output gives cancel.
    EXPECT_EQ(macResourceAlert(128), 1);
    installFakeZenity(dir, "Load into Empty Patch\n", 1);
    EXPECT_EQ(macResourceAlert(128), 2);
    installFakeZenity(dir, "", 1);
    EXPECT_EQ(macResourceAlert(128), kMacAlertCancelButton);
    testing::internal::GetCapturedStderr();
}

// Texts with quotes, $( ) and backticks must reach zenity as literal arguments, so no shell runs
// over them.
TEST(MacDesktopServices, StopAlertPassesTheTextsAsArgumentsUntouched)
{
    ScratchFolder dir;
    ::unsetenv("ZORV_HEADLESS");
    ::setenv("DISPLAY", ":0", 1);
    installFakeZenity(dir, "", 0);
    testing::internal::CaptureStderr();
    macStopAlertC("File Error", "ERROR: \"$(touch x)\" `could` not be saved.");
    testing::internal::GetCapturedStderr();
    // Shown in the background: wait for the stand-in to have run.
    std::string args;
    // The alert returns before zenity has finished, so this polls up to 500 times at 10 ms, about
    // five seconds, until the last argument, ending "saved.\n", is on disk.
    for (int i = 0; i < 500 && args.find("saved.\n") == std::string::npos; ++i)
    {
        ::usleep(10000);
        args = dir.read("args");
    }
    EXPECT_NE(args.find("--error\n"), std::string::npos) << args;
    EXPECT_NE(args.find("--title=File Error\n"), std::string::npos) << args;
    EXPECT_NE(args.find("--text=ERROR: \"$(touch x)\" `could` not be saved.\n"), std::string::npos) << args;
}

// Answer texts pushed in code use the same words as ZORV_DIALOG_ANSWERS. A path with a space is
// kept whole.
TEST(MacScriptedServices, AnswerTextsFromTheCommandLine)
{
    CMacScriptedServices services;
    EXPECT_TRUE(services.pushAnswerText("cancel"));
    EXPECT_TRUE(services.pushAnswerText("no-item"));
    EXPECT_TRUE(services.pushAnswerText("button:2"));
    EXPECT_TRUE(services.pushAnswerText("/tmp/a b.wav"));
    EXPECT_FALSE(services.pushAnswerText(""));
    EXPECT_FALSE(services.pushAnswerText("button:"));
    EXPECT_FALSE(services.pushAnswerText("button:x"));
    // Four of the seven texts were accepted; the empty text and the two bad button forms added
    // nothing.
    EXPECT_EQ(services.pendingAnswers(), 4u);

    CMacServicesScope scope(services);
    EXPECT_EQ(macChooseFileDialog(MacOpenDialogOptions()).outcome, MacDialogOutcome::kCancel);
    EXPECT_EQ(macChooseFileDialog(MacOpenDialogOptions()).outcome, MacDialogOutcome::kNoItem);
    EXPECT_EQ(macChooseFileDialog(MacOpenDialogOptions()).file.path, "/tmp/a b.wav");
    testing::internal::CaptureStderr();
    EXPECT_EQ(macResourceAlert(128), 2);
    testing::internal::GetCapturedStderr();
    // All four answers were used, in the order they were pushed.
    EXPECT_EQ(services.pendingAnswers(), 0u);
}
