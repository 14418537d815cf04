// The page's ARIA copy of the accessibility tree, taken from the real program on the headless
// backend: what the page is sent at the intro and while a notice is open, where the focus is, and
// a screen reader's press.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "gui/forms/application.h"
#include "gui/platform/web/ariamirror.h"
#include "tests/unit/program_probes.h"
#include "gui/controls/memo.h"
#include "windows/unit1.h"

namespace {

using gui::web::AriaMirror;
using program_probes::RunProgram;

// The JSON object of the node with `id` in a snapshot.
std::string NodeJson(const std::string& snapshot, gui::access::NodeId id) {
  size_t at = snapshot.find("{\"id\":" + std::to_string(id) + ",");
  if (at == std::string::npos) return {};
  // Strings in a snapshot never hold a raw brace-and-quote pair, so the object ends at the first "}".
  size_t end = snapshot.find('}', at);
  return snapshot.substr(at, end - at + 1);
}

TEST(AriaMirror, IntroAndNoticeAsThePageIsToShowThemAndAScreenReaderPress) {
  std::unique_ptr<AriaMirror> mirror;
  std::string intro, notice, introFocus, noticeFocus;
  int memoLeft = -1;
  gui::access::NodeId ok = 0;
  bool pressed = false;
  std::string trace = RunProgram(
      "probe start\nkey Tab\nkey Return\nwait 8000\nprobe notice\nprobe press\nwait 100\nprobe stop\n",
      {{"start",
        [&](gui::HeadlessBackend&) {
          mirror = std::make_unique<AriaMirror>(Application->AccessTree(), 2.0);
          intro = mirror->Snapshot(0);
          introFocus = NodeJson(intro, mirror->FocusId());
          memoLeft = Application->AccessTree().NodeOf(Form1->Memo1)->ScreenBounds().Left;
        }},
       {"notice",
        [&](gui::HeadlessBackend&) {
          EXPECT_TRUE(mirror->Changed(0)) << "the windows came and went since";
          notice = mirror->Snapshot(0);
          EXPECT_FALSE(mirror->Changed(0));
          ok = mirror->FocusId();
          noticeFocus = NodeJson(notice, ok);
        }},
       {"press",
        [&](gui::HeadlessBackend& backend) {
          pressed = mirror->Press(ok);
          gui::Event e;
          e.type = gui::EventType::Accessibility;
          backend.Post(e);
        }},
       {"stop", [&](gui::HeadlessBackend&) { mirror.reset(); }}});

  // Valid JSON strings: no raw control character; the memo's line feeds escaped.
  for (char c : intro + notice) ASSERT_GE(static_cast<unsigned char>(c), 0x20) << intro;
  EXPECT_NE(intro.find("\"role\":\"dialog\",\"name\":\"Vindara 1.0\""), std::string::npos) << intro;
  EXPECT_NE(intro.find("\"role\":\"button\",\"name\":\"PÅBÖRJA FOTOGRAFERING!!!\""), std::string::npos) << intro;
  EXPECT_NE(intro.find("Lydemark.\\u000a\\u000aNågot"), std::string::npos) << intro;
  // The focus starts on the memo; its place is in CSS pixels at a device pixel ratio of 2.
  EXPECT_NE(introFocus.find("\"role\":\"textbox\""), std::string::npos) << introFocus;
  ASSERT_GT(memoLeft, 0);
  EXPECT_NE(introFocus.find("\"x\":" + std::to_string(std::lround(memoLeft / 2.0)) + ","), std::string::npos)
      << introFocus;

  // The notice is read out with its message; the window behind it is disabled; OK has the focus.
  EXPECT_NE(notice.find("\"role\":\"alertdialog\",\"name\":\"Vindara\",\"description\":\"NU KOMMER"), std::string::npos)
      << notice;
  EXPECT_NE(notice.find("\"role\":\"region\",\"name\":\"Form2\",\"description\":\"\",\"text\":\"\",\"disabled\":true"),
            std::string::npos)
      << notice;
  EXPECT_NE(noticeFocus.find("\"role\":\"button\",\"name\":\"OK\""), std::string::npos) << noticeFocus;
  EXPECT_TRUE(pressed);
  size_t open = trace.find("notice open"), close = trace.find("notice close");
  ASSERT_NE(close, std::string::npos) << trace;
  EXPECT_LT(open, close);
}

// The browser's zoom changes the device pixels to a CSS pixel: the copy is sent again, every
// box in the new CSS pixels; the same ratio again changes nothing. A window moved on the screen
// (the desktop's count of moves) is sent again too.
TEST(AriaMirror, BoxesFollowTheRatioAndThePlaces) {
  std::string zoomed;
  bool sameChanged = true, newChanged = false, moved = false, still = true;
  int memoLeft = -1;
  RunProgram("probe zoom\n", {{"zoom", [&](gui::HeadlessBackend&) {
                                AriaMirror mirror(Application->AccessTree(), 1.0);
                                mirror.Snapshot(7);
                                mirror.SetRatio(1.0);
                                sameChanged = mirror.Changed(7);
                                moved = mirror.Changed(8);
                                mirror.SetRatio(1.5);
                                newChanged = mirror.Changed(7);
                                zoomed = NodeJson(mirror.Snapshot(8), mirror.FocusId());
                                still = mirror.Changed(8);
                                memoLeft = Application->AccessTree().NodeOf(Form1->Memo1)->ScreenBounds().Left;
                              }}});
  EXPECT_FALSE(sameChanged);
  EXPECT_TRUE(moved);
  EXPECT_TRUE(newChanged);
  EXPECT_FALSE(still);
  ASSERT_GT(memoLeft, 0);
  EXPECT_NE(zoomed.find("\"x\":" + std::to_string(std::lround(memoLeft / 1.5)) + ","), std::string::npos) << zoomed;
}

TEST(AriaMirror, RolesThePageGives) {
  using gui::access::Role;
  const struct {
    Role role;
    gui::access::States states;
    const char* aria;
  } cases[] = {
      {Role::Dialog, 0, "dialog"},           {Role::Dialog, gui::access::Notice, "alertdialog"},
      {Role::Text, gui::access::ReadOnly, "textbox"}, {Role::Label, 0, "status"},
      {Role::PushButton, gui::access::Default, "button"}, {Role::Image, 0, "img"},
  };
  for (const auto& c : cases) EXPECT_STREQ(gui::web::AriaRole(c.role, c.states), c.aria) << c.aria;
}

}  // namespace
