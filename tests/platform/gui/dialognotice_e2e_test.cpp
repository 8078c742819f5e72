// End to end through zorvhost: on a display with no dialog program, the Load
// buttons of QJ717 and ZF838 say in their window (the PNG of the offscreen
// frame) and on stderr what to install; answers from the command line still
// load and save as before.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "gui/vstgui.h"
#include "tests/common/scratchfolder.h"
#include "tests/tools/host/hostrun.h"

namespace {

const std::string kHost = std::string(ZORV_BINARY_DIR) + "/tools/host/zorvhost";

std::string bundle(const std::string& name) { return std::string(ZORV_PLUGIN_DIR) + "/" + name + ".so"; }

// Pixels of the notice's own colour in a PNG (-1 when it cannot be read).
long noticePixels(const std::string& path) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return -1;
  }
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  long n = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t p;
      std::memcpy(&p, data + y * stride + x * 4, 4);
      if (((p >> 16) & 255) == kNoticeFillCColor.red && ((p >> 8) & 255) == kNoticeFillCColor.green &&
          (p & 255) == kNoticeFillCColor.blue)
        ++n;
    }
  cairo_surface_destroy(s);
  return n;
}

// A mono 16-bit WAV of a square wave.
std::string writeWav(const ScratchFolder& dir, const std::string& name, size_t frames) {
  std::string b = "RIFF";
  auto u32 = [&b](uint32_t v) { for (int i = 0; i < 4; ++i) b += (char)((v >> (8 * i)) & 255); };
  auto u16 = [&b](uint16_t v) { b += (char)(v & 255); b += (char)(v >> 8); };
  u32((uint32_t)(36 + frames * 2));
  b += "WAVEfmt ";
  u32(16); u16(1); u16(1); u32(44100); u32(88200); u16(2); u16(16);
  b += "data";
  u32((uint32_t)(frames * 2));
  for (size_t i = 0; i < frames; ++i) u16((i / 50) % 2 ? 12000 : (uint16_t)-12000);
  return dir.write(name, b);
}

// An editor session on a display with no dialog program: DISPLAY names a
// server that is never contacted (the frame draws offscreen), PATH holds
// nothing, ZORV_HEADLESS is not set.
RunResult runEditor(const ScratchFolder& dir, const std::vector<std::string>& args) {
  const std::string supp = dir.write("lsan.supp", std::string("leak:libfontconfig\n"));
  const std::string emptyPath = dir.file("bin");
  ::mkdir(emptyPath.c_str(), 0755);
  return runHost(kHost, args, dir.path(), [supp, emptyPath] {
    setenv("LSAN_OPTIONS", ("suppressions=" + supp).c_str(), 1);
    unsetenv("ZORV_HEADLESS");
    setenv("DISPLAY", ":97", 1);
    setenv("PATH", emptyPath.c_str(), 1);
  });
}

}  // namespace

TEST(DialogNoticeEndToEnd, LoadButtonsWithoutADialogProgramSayWhatToInstall) {
  const struct {
    const char* what;
    const char* bundle;
    const char* script;
  } cases[] = {
      {"QJ717 bank", "QJ717", "click 465 36\n"},
      {"QJ717 patch", "QJ717", "click 465 52\n"},
      {"QJ717 sample (MAIN -> LIST, load)", "QJ717", "click 360 100\nclick 360 100\n"},
      {"ZF838 kit", "ZF838", "click 542 63\n"},
      {"ZF838 pad 1", "ZF838", "click 74 382\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder dir;
    const std::string script = dir.write("script.txt", std::string(c.script));
    const std::string png = dir.file("window.png");
    const RunResult r = runEditor(dir, {"editor", bundle(c.bundle), "--script", script, "--png", png});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("cannot be shown: no dialog program found; install zenity"), std::string::npos) << r.err;
    // The message box: a few hundred by a hundred pixels, less its text.
    EXPECT_GT(noticePixels(png), 15000);
  }
}

TEST(DialogNoticeEndToEnd, AnswersFromTheCommandLineStillLoadAndSave) {
  const struct {
    const char* bundle;
    const char* script;      // load, then save
    const char* saved;
  } cases[] = {
      {"QJ717", "click 360 100\nclick 360 100\nclick 478 36\n", "bank.717"},
      {"ZF838", "click 74 382\nclick 564 63\n", "kit.838"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bundle);
    ScratchFolder dir;
    const std::string wav = writeWav(dir, "tone.wav", 20000);
    const std::string script = dir.write("script.txt", std::string(c.script));
    const std::string png = dir.file("window.png");
    const std::string saved = dir.file(c.saved);
    const RunResult r = runEditor(dir, {"editor", bundle(c.bundle), "--script", script, "--png", png, "--answer",
                                        wav, "--answer", saved});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("no dialog program"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[dialog] open"), std::string::npos) << r.err;
    EXPECT_EQ(noticePixels(png), 0);
    // The sample's 40000 bytes went into what was saved.
    struct stat st {};
    ASSERT_EQ(::stat(saved.c_str(), &st), 0) << r.err;
    EXPECT_GT(st.st_size, 40000);
  }
}
