// The frame's notice: a press that asked for a dialog nobody could show (a
// display but no dialog program) leaves a message in the window saying what
// to install; the next press only closes it and the window is as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "gui/guitesting.h"
#include "gui/vstgui.h"
#include "macos/macdialogs.h"
#include "macos/macservices.h"
#include "tests/common/scratchfolder.h"

namespace {

// A button that asks for a file when pressed, as the editors' Load buttons do.
class LoadButton : public CView {
 public:
  explicit LoadButton(const CRect& r) : CView(r) {}
  void draw(CDrawContext* context) override {
    context->setFillColor(kBlueCColor);
    context->fillRect(size);
    setDirty(false);
  }
  void mouse(CDrawContext*, CPoint&) override {
    ++presses;
    MacOpenDialogOptions options;
    options.windowTitle = "Load sample";
    reply = macChooseFileDialog(options);
  }
  int presses = 0;
  MacOpenReply reply;
};

bool same(const CColor& a, const CColor& b) { return a == b; }

struct NoticeCase {
  const char* name;
  void (*environment)(const ScratchFolder& emptyPath);
  bool notice;
};

}  // namespace

TEST(FrameNotice, APressWhoseDialogCouldNotBeShownSaysWhatToInstall) {
  const NoticeCase cases[] = {
      {"display, no dialog program",
       [](const ScratchFolder&) {}, true},
      {"headless",
       [](const ScratchFolder&) { ::setenv("ZORV_HEADLESS", "1", 1); }, false},
      {"no display",
       [](const ScratchFolder&) { ::unsetenv("DISPLAY"); }, false},
      {"answers from the host",
       [](const ScratchFolder&) { ::setenv("ZORV_DIALOG_ANSWERS", "cancel", 1); }, false},
  };
  for (const NoticeCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder emptyPath;
    ::unsetenv("ZORV_HEADLESS");
    ::unsetenv("ZORV_DIALOG_ANSWERS");
    ::setenv("DISPLAY", ":0", 1);
    ::setenv("PATH", emptyPath.path().c_str(), 1);
    c.environment(emptyPath);

    CFrame frame(CRect(0, 0, 720, 405), nullptr, nullptr);
    auto* button = new LoadButton(CRect(350, 190, 370, 210));
    frame.addView(button);
    frame.drawAll();
    CDrawLog log;
    frame.setDrawLog(&log);
    testing::internal::CaptureStderr();
    zorvgui::click(&frame, CPoint(360, 200));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(button->presses, 1);
    EXPECT_EQ(button->reply.outcome, MacDialogOutcome::kCancel);
    EXPECT_EQ(err.find("install zenity") != std::string::npos, c.notice) << err;
    if (!c.notice) {
      EXPECT_TRUE(frame.getNotice().empty());
      EXPECT_TRUE(log.of(CDrawOp::kText).empty());
      continue;
    }
    // Every line of the message is drawn, on the notice's own colour, over
    // the button.
    ASSERT_EQ(frame.getNotice(), macMissingDialogProgramText());
    std::string drawn;
    for (const CDrawOp& op : log.of(CDrawOp::kText)) drawn += op.text + "\n";
    EXPECT_EQ(drawn, std::string(macMissingDialogProgramText()) + "\n");
    const CRect box = frame.getNoticeRect();
    EXPECT_TRUE(box.rectOverlap(button->getSize()));
    EXPECT_LE(0, box.left);
    EXPECT_LE(box.right, 720);
    EXPECT_TRUE(same(frame.getPixel(box.left + 2, box.top + 2), kNoticeFillCColor));

    // A view redrawn below keeps it covered.
    button->setDirty(true);
    frame.update();
    EXPECT_TRUE(same(frame.getPixel(box.left + 2, box.top + 2), kNoticeFillCColor));
    EXPECT_TRUE(same(frame.getPixel(355, 195), kNoticeFillCColor) ||
                frame.getPixel(355, 195) == kBlackCColor);   // fill or a glyph, never the button

    // The next press, even on the button, only closes it.
    zorvgui::click(&frame, CPoint(360, 200));
    EXPECT_EQ(button->presses, 1);
    EXPECT_TRUE(frame.getNotice().empty());
    EXPECT_TRUE(same(frame.getPixel(360, 200), kBlueCColor));
    EXPECT_FALSE(same(frame.getPixel(box.left + 2, box.top + 2), kNoticeFillCColor));
    frame.setDrawLog(nullptr);
  }
}

TEST(FrameNotice, AnyMessageFitsTheWindowAndAPressClosesIt) {
  CFrame frame(CRect(0, 0, 485, 240), nullptr, nullptr);
  frame.drawAll();
  const CColor before = frame.getPixel(242, 120);
  frame.showNotice("Heading\nA line much longer than the window is wide, so that the box has to stop at its "
                   "edges rather than run past them\nlast");
  const CRect box = frame.getNoticeRect();
  EXPECT_LE(0, box.left);
  EXPECT_LE(box.right, 485);
  EXPECT_LE(0, box.top);
  EXPECT_LE(box.bottom, 240);
  EXPECT_TRUE(same(frame.getPixel(box.left + 2, box.top + 2), kNoticeFillCColor));
  zorvgui::click(&frame, CPoint(5, 5));
  EXPECT_TRUE(frame.getNotice().empty());
  EXPECT_TRUE(same(frame.getPixel(242, 120), before));
}

// A dialog program that is there but fails: the notice says which and why
// (installing zenity would not mend a zenity that cannot reach the display),
// and, for a failure it cannot explain, what to install instead. Every
// line fits the smallest editor's window.
TEST(FrameNotice, ADialogProgramThatFailsIsNamedWithItsReason) {
  const struct {
    const char* name;
    const char* script;   // the stand-in zenity
    std::vector<std::string> words;
    bool saysInstall;
  } cases[] = {
      {"cannot open the display",
       "echo '(zenity:7): Gtk-WARNING **: 12:00:00.000: cannot open display: :0' >&2; exit 1",
       {"zenity could not open the display", "cannot open display: :0", "DISPLAY"}, false},
      {"an unexplained failure", "exit 3", {"zenity failed (exit 3)"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder bin;
    const std::string zenity = bin.write("zenity", std::string("#!/bin/sh\n") + c.script + "\n");
    ASSERT_EQ(::chmod(zenity.c_str(), 0755), 0);
    ::unsetenv("ZORV_HEADLESS");
    ::unsetenv("ZORV_DIALOG_ANSWERS");
    ::setenv("DISPLAY", ":0", 1);
    ::setenv("PATH", bin.path().c_str(), 1);

    CFrame frame(CRect(0, 0, 485, 240), nullptr, nullptr);
    auto* button = new LoadButton(CRect(230, 110, 250, 130));
    frame.addView(button);
    frame.drawAll();
    testing::internal::CaptureStderr();
    zorvgui::click(&frame, CPoint(240, 120));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(button->reply.outcome, MacDialogOutcome::kCancel);
    const std::string notice = frame.getNotice();
    EXPECT_EQ(notice.rfind("No dialog could be shown\n", 0), 0u) << notice;
    for (const std::string& word : c.words) EXPECT_NE(notice.find(word), std::string::npos) << word << " in:\n" << notice;
    EXPECT_EQ(notice.find("apt install") != std::string::npos, c.saysInstall) << notice;
    EXPECT_NE(err.find("zenity failed"), std::string::npos) << err;
    const CRect box = frame.getNoticeRect();
    EXPECT_LE(0, box.left);
    EXPECT_LE(box.right, 485);
    size_t widest = 0;
    for (size_t start = 0, end; start < notice.size(); start = end + 1) {
      end = notice.find('\n', start);
      if (end == std::string::npos) end = notice.size();
      widest = std::max(widest, end - start);
    }
    EXPECT_LE(widest, 60u) << notice;
  }
}
