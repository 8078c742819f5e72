// zorvhost editor end to end: the executable opens the one-knob test
// bundle's editor headless or in an X11 window, plays a script on it and
// writes the window; the host library shows what the host heard meanwhile.
// The test bundle's knob strip makes the knob's frame readable from pixels:
// frame i is grey 25 * i, over a background of (30, 60, 90).
#include "tests/common/scratchfolder.h"
#include "tests/tools/host/hostrun.h"
#include "tools/host/editorsession.h"
#include "tools/host/vsthost.h"

#include <cairo.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) clash with other headers.
#include "tests/common/xserver.h"

using namespace zorvhost;

namespace
{

const std::string kHost = ZORVHOST_PATH;
const std::string kTestEditor = ZORV_TESTEDITOR_PATH;
const std::string kTestSynth = ZORV_TESTSYNTH_PATH;
const std::string kNoEditor = ZORV_NOEDITOR_PATH;

// The test bundle's layout.
constexpr int kWidth = 200;
constexpr int kHeight = 120;
constexpr int kKnobX = 100;     // the knob's centre
constexpr int kKnobY = 60;

struct Rgb
{
    int r = -1, g = -1, b = -1;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& os, const Rgb& c)
{
    return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}
const Rgb kBackground{30, 60, 90};
Rgb grey(int frame)
{
    return {25 * frame, 25 * frame, 25 * frame};
}

struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
    Rgb at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

Picture readPng(const std::string& path)
{
    Picture p;
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_flush(s);
        p.width = cairo_image_surface_get_width(s);
        p.height = cairo_image_surface_get_height(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
            {
                uint32_t v = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
                p.pixels.push_back({int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF)});
            }
    }
    cairo_surface_destroy(s);
    return p;
}

bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

class EditorRun : public ::testing::Test
{
protected:
    std::string path(const std::string& name) const { return dir + "/" + name; }
    std::string writeText(const std::string& name, const std::string& text)
    {
        std::ofstream out(path(name), std::ios::binary);
        out << text;
        return path(name);
    }

    // display: the child's DISPLAY; empty unsets it.
    RunResult run(const std::vector<std::string>& args, const std::string& display = "")
    {
        return runHost(kHost, args, dir, [&] {
            if (display.empty())
                unsetenv("DISPLAY");
            else
                setenv("DISPLAY", display.c_str(), 1);
        });
    }

    ScratchFolder scratch;
    std::string dir = scratch.path();
};

// Knob frames after a script: the stored value 0.25 shows frame 2; a linear
// drag of 100 px covers the whole range (40 px up: 0.65, frame 6); a
// Command-click restores the default 0.5 (frame 5); a drag past the bottom
// stops at 0.
TEST_F(EditorRun, WritesTheWindowAtItsSizeAfterTheScript)
{
    struct Case
    {
        const char* script;     // null: no --script
        int frame;
    } cases[] = {
        {nullptr, 2},
        {"", 2},
        {"# up by 40 px\ndrag 100 60 100 20\n", 6},
        {"command 100 60", 5},
        {"drag 100 60 100 200 20\nidle\n", 0},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.script ? c.script : "(no script)");
        const std::string png = path("window" + std::to_string(n) + ".png");
        std::vector<std::string> args = {"editor", kTestEditor, "--png", png};
        if (c.script != nullptr)
        {
            args.push_back("--script");
            args.push_back(writeText("script" + std::to_string(n) + ".txt", c.script));
        }
        ++n;
        RunResult r = run(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        Picture p = readPng(png);
        ASSERT_EQ(p.width, kWidth);
        ASSERT_EQ(p.height, kHeight);
        EXPECT_EQ(p.at(0, 0), kBackground);
        EXPECT_EQ(p.at(kWidth - 1, kHeight - 1), kBackground);
        EXPECT_EQ(p.at(83, kKnobY), kBackground);   // just left of the knob
        EXPECT_EQ(p.at(kKnobX, kKnobY), grey(c.frame));
    }
}

TEST_F(EditorRun, FailuresAreOneLineAndWriteNothing)
{
    const std::string png = path("window.png");
    mkdir(path("folder").c_str(), 0755);
    struct Case
    {
        std::string name;
        std::vector<std::string> args;
        std::string message;    // part of the error line
    } cases[] = {
        {"bundle without an editor", {"editor", kNoEditor, "--png", png}, "has no editor"},
        // Headless, such an editor would be handed no parent window.
        {"editor not on our view layer", {"editor", kTestSynth, "--png", png}, "use --window"},
        {"script that does not exist", {"editor", kTestEditor, "--png", png, "--script", path("none.txt")},
         "cannot read the editor script"},
        {"script that is a folder", {"editor", kTestEditor, "--png", png, "--script", path("folder")},
         "cannot read the editor script"},
        {"script line it cannot read",
         {"editor", kTestEditor, "--png", png, "--script",
          writeText("bad.txt", "drag 100 60 100 20\n\nbogus 3 4\nclick 1 1\n")},
         "bad.txt: script line 3: cannot read \"bogus 3 4\""},
        {"drag without its end point",
         {"editor", kTestEditor, "--png", png, "--script", writeText("short.txt", "drag 100 60")},
         "script line 1"},
        {"PNG in a folder that does not exist", {"editor", kTestEditor, "--png", path("none/window.png")},
         "cannot write " + path("none/window.png")},
        {"PNG path that is a folder", {"editor", kTestEditor, "--png", path("folder")}, "cannot write"},
        {"--window without an X display", {"editor", kTestEditor, "--png", png, "--window"},
         "cannot open the X display"},
        {"no --png", {"editor", kTestEditor}, "needs --png"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RunResult r = run(c.args);
        EXPECT_NE(r.exitCode, 0);
        ASSERT_FALSE(r.err.empty());
        const std::string first = r.err.substr(0, r.err.find('\n') + 1);
        EXPECT_EQ(first.rfind("zorvhost: error: ", 0), 0u) << r.err;
        EXPECT_NE(first.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(first, r.err) << "more than one line";
        EXPECT_FALSE(exists(png));
        EXPECT_FALSE(exists(path("none")));
    }
    // Only the folder and files the cases made (and the captured output) are
    // left: no temporary files.
    for (const char* f : {"folder", "bad.txt", "short.txt", "stdout.txt", "stderr.txt"})
        EXPECT_TRUE(exists(path(f))) << f;
    FILE* ls = popen(("ls -A '" + dir + "' | wc -l").c_str(), "r");
    ASSERT_NE(ls, nullptr);
    int count = 0;
    EXPECT_EQ(fscanf(ls, "%d", &count), 1);
    pclose(ls);
    EXPECT_EQ(count, 5);
}

// A wheel distance moves a control by its multiple: a word that is no
// finite number (nan, inf, one past a float's range) is a line that cannot
// be read, as any other word that is no number.
TEST_F(EditorRun, AWheelDistanceThatIsNoFiniteNumberIsRefused)
{
    const std::string png = path("window.png");
    for (const char* word : {"nan", "-nan", "inf", "-infinity", "1e999", "1x"})
    {
        SCOPED_TRACE(word);
        const std::string line = std::string("wheel 10 10 ") + word;
        RunResult r = run({"editor", kTestEditor, "--png", png, "--script",
                           writeText("wheel.txt", "wheel 10 10 1\n" + line + "\n")});
        EXPECT_NE(r.exitCode, 0);
        EXPECT_EQ(r.err, "zorvhost: error: " + path("wheel.txt") + ": script line 2: cannot read \"" + line + "\"\n");
        EXPECT_FALSE(exists(png));
    }
    RunResult r = run({"editor", kTestEditor, "--png", png, "--script", writeText("wheel.txt", "wheel 10 10 -2.5e1\n")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(exists(png));
}

TEST_F(EditorRun, AFailedSessionLeavesTheOldPictureInPlace)
{
    const std::string png = writeText("window.png", "the old picture");
    RunResult r = run({"editor", kTestEditor, "--png", png, "--script", writeText("bad.txt", "click 1\n")});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(slurp(png), "the old picture");
    r = run({"editor", kTestEditor, "--png", png});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readPng(png).width, kWidth);
}

TEST_F(EditorRun, OpensInAWindowOfItsOwnUnderXvfb)
{
    XServer server;
    if (!server.installed())
        GTEST_SKIP() << "no Xvfb (install xvfb)";
    ASSERT_FALSE(server.name.empty()) << "Xvfb did not start";
    const std::string png = path("window.png");
    RunResult r = run({"editor", kTestEditor, "--png", png, "--window", "--script",
                       writeText("up.txt", "drag 100 60 100 20\n")},
                      server.name);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    Picture p = readPng(png);
    ASSERT_EQ(p.width, kWidth);
    ASSERT_EQ(p.height, kHeight);
    EXPECT_EQ(p.at(0, 0), kBackground);
    EXPECT_EQ(p.at(kKnobX, kKnobY), grey(6));
}

// A script's png line is an output like --png: a name that is the bundle
// being run or the script itself, a write-protected file without -f, a file
// another output names, or a line that names no file is refused before the
// editor opens, and every file is left as it was. (The bundle is a copy:
// the refusal under test is all that keeps it whole.)
TEST_F(EditorRun, AScriptsPngLinesAreRefusedWhereDashPngIs)
{
    const std::string bundle = path("editor.so");
    ASSERT_EQ(std::system(("cp '" + kTestEditor + "' '" + bundle + "'").c_str()), 0);
    const std::string bundleBytes = slurp(bundle);
    ASSERT_FALSE(bundleBytes.empty());
    const std::string png = path("window.png");
    const std::string locked = writeText("locked.png", "a picture nobody may change");
    ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
    const std::string script = path("script.txt");
    const struct
    {
        const char* name;
        std::string text;           // the script
        std::string message;        // part of the error line
    } cases[] = {
        {"the bundle being run", "drag 100 60 100 20\npng " + bundle + "\n",
         "script.txt, line 2: cannot write " + bundle + ": it is the bundle"},
        {"the script itself", "png " + script + "  # a picture of the session\n",
         "script.txt, line 1: cannot write " + script + ": it is the editor script"},
        {"a write-protected file", "idle\n\npng " + locked + "\n", "line 3: cannot write " + locked},
        {"the file of --png", "png " + path("./window.png") + "\n", "line 1: cannot write " + path("./window.png") +
         ": it names the same file as --png"},
        {"one file twice", "png " + path("a.png") + "\nclick 1 1\npng " + path("a.png") + "\n",
         "line 3: cannot write " + path("a.png") + ": it names the same file as line 1"},
        {"no file", "png\n", "script.txt: script line 1: png wants a file name: \"png\""},
        {"a name with a NUL byte", std::string("png ") + bundle + std::string(1, '\0') + "x\n",
         "script line 1: a NUL byte in the png name"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        writeText("script.txt", c.text);
        const RunResult r = run({"editor", bundle, "--png", png, "--script", script});
        EXPECT_NE(r.exitCode, 0);
        EXPECT_EQ(r.err.rfind("zorvhost: error: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        EXPECT_EQ(slurp(bundle), bundleBytes);
        EXPECT_EQ(slurp(script), c.text);
        EXPECT_EQ(slurp(locked), "a picture nobody may change");
        EXPECT_FALSE(exists(png));
        EXPECT_FALSE(exists(path("a.png")));
    }
    // -f replaces the write-protected file, as it does for --png.
    writeText("script.txt", "idle\npng " + locked + "\n");
    const RunResult r = run({"editor", bundle, "--png", png, "--script", script, "-f"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readPng(locked).width, kWidth);
    EXPECT_EQ(slurp(bundle), bundleBytes);
}

// A script's pictures show the window when their line runs, and reach their
// files only when the whole session succeeded, as --png's does; a line that
// cannot be read is quoted, its control bytes escaped.
TEST_F(EditorRun, AScriptsPicturesAreWrittenWithTheWindowsOnlyWhenAllSucceeds)
{
    const std::string png = path("window.png");
    const std::string up = path("up.png"), reset = path("reset.png");
    RunResult r = run({"editor", kTestEditor, "--png", png, "--script",
                       writeText("script.txt", "drag 100 60 100 20\npng " + up + "\ncommand 100 60\npng " + reset +
                                                   "\ndrag 100 60 100 200\n")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readPng(up).at(kKnobX, kKnobY), grey(6));
    EXPECT_EQ(readPng(reset).at(kKnobX, kKnobY), grey(5));
    EXPECT_EQ(readPng(png).at(kKnobX, kKnobY), grey(0));

    const std::string late = path("late.png");
    r = run({"editor", kTestEditor, "--png", path("other.png"), "--script",
             writeText("late.txt", "png " + late + "\nclick 1 \x1b[2J\t\"x\"" + std::string(1, '\0') + "5\n")});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("late.txt: script line 2: cannot read \"click 1 \\x1B[2J\\x09\\\"x\\\"\\x005\""),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(exists(late));
    EXPECT_FALSE(exists(path("other.png")));
}

// A script may write as many pictures as its rules allow (100), each an
// output beside --png, all open at once: every one reaches its own file and
// shows the window as it was when its line ran.
TEST_F(EditorRun, AScriptWritesAHundredPictures)
{
    mkdir(path("d").c_str(), 0755);
    std::string script;
    for (int k = 1; k <= 100; ++k)
        script += (k == 51 ? "drag 100 60 100 20\n" : "") + std::string("png ") + path("d/" + std::to_string(k) + ".png") +
                  "\n";
    const RunResult r = run({"editor", kTestEditor, "--png", path("window.png"), "--script",
                             writeText("script.txt", script)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (int k = 1; k <= 100; ++k)
    {
        const Picture p = readPng(path("d/" + std::to_string(k) + ".png"));
        ASSERT_EQ(p.width, kWidth) << k;
        ASSERT_EQ(p.height, kHeight) << k;
        EXPECT_EQ(p.at(kKnobX, kKnobY), grey(k <= 50 ? 2 : 6)) << k;
    }
    EXPECT_EQ(readPng(path("window.png")).at(kKnobX, kKnobY), grey(6));
}

// The host's side of a scripted drag: the parameter's edit is bracketed by
// begin and end, with every automated value between them, rising to 0.65.
void expectBracketedDrag(Plugin& plugin)
{
    const std::vector<HostState::Edit>& edits = plugin.host().edits;
    ASSERT_GE(edits.size(), 3u);
    EXPECT_EQ(edits.front().kind, HostState::Edit::kBegin);
    EXPECT_EQ(edits.front().index, 0);
    EXPECT_EQ(edits.back().kind, HostState::Edit::kEnd);
    EXPECT_EQ(edits.back().index, 0);
    float last = 0.25f;
    for (size_t i = 1; i + 1 < edits.size(); ++i)
    {
        EXPECT_EQ(edits[i].kind, HostState::Edit::kAutomate) << i;
        EXPECT_EQ(edits[i].index, 0);
        EXPECT_GT(edits[i].value, last) << i;
        last = edits[i].value;
    }
    EXPECT_NEAR(last, 0.65f, 1e-4f);
    EXPECT_NEAR(plugin.getParameter(0), 0.65f, 1e-4f);
}

TEST(EditorSession, TheHostHearsTheDragInsideItsEditBracket)
{
    std::string error;
    std::unique_ptr<Plugin> plugin = Plugin::load(kTestEditor, error);
    ASSERT_NE(plugin, nullptr) << error;
    plugin->start(44100.0, 512);
    EditorOptions options;
    options.script = "drag 100 60 100 20 8";
    EditorResult result;
    ASSERT_TRUE(runEditor(*plugin, options, result, error)) << error;
    EXPECT_EQ(result.width, kWidth);
    EXPECT_EQ(result.height, kHeight);
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(pngSize(result.png, w, h));
    EXPECT_EQ(w, uint32_t(kWidth));
    EXPECT_EQ(h, uint32_t(kHeight));
    expectBracketedDrag(*plugin);
    // The session's variables are gone again: a later open runs no script.
    EXPECT_EQ(std::getenv("ZORV_EDITOR_SCRIPT"), nullptr);
}

TEST(EditorSession, TheEditorIsAChildOfTheHostsWindow)
{
    XServer server;
    if (!server.installed())
        GTEST_SKIP() << "no Xvfb (install xvfb)";
    ASSERT_FALSE(server.name.empty()) << "Xvfb did not start";
    setenv("DISPLAY", server.name.c_str(), 1);
    std::string error;
    std::unique_ptr<Plugin> plugin = Plugin::load(kTestEditor, error);
    ASSERT_NE(plugin, nullptr) << error;
    plugin->start(44100.0, 512);
    EditorOptions options;
    options.window = true;
    options.script = "drag 100 60 100 20 8";
    EditorResult result;
    ASSERT_TRUE(runEditor(*plugin, options, result, error)) << error;
    EXPECT_EQ(result.childWindows, 1u);
    expectBracketedDrag(*plugin);
}

} // namespace
