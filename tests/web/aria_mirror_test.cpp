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
#include "windows/unit2.h"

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

  // The notice is read out with its message, once: described by the element holding it, which is
  // plain text and no status read again; the window behind it is disabled; OK has the focus.
  size_t box = notice.find("\"role\":\"alertdialog\",\"name\":\"Vindara\",\"description\":\"\",\"describedBy\":");
  ASSERT_NE(box, std::string::npos) << notice;
  std::string message = NodeJson(notice, std::stoul(notice.substr(notice.find(':', box + 60) + 1)));
  EXPECT_NE(message.find("\"role\":\"generic\",\"name\":\"NU KOMMER"), std::string::npos) << message;
  EXPECT_EQ(notice.find("\"description\":\"NU KOMMER"), std::string::npos) << notice;
  EXPECT_EQ(notice.find("\"role\":\"status\",\"name\":\"NU KOMMER"), std::string::npos) << notice;
  EXPECT_NE(notice.find("\"role\":\"region\",\"name\":\"Fotografering\",\"description\":\"\",\"describedBy\":0,"
                        "\"text\":\"\",\"disabled\":true"),
            std::string::npos)
      << notice;
  EXPECT_NE(noticeFocus.find("\"role\":\"button\",\"name\":\"OK\""), std::string::npos) << noticeFocus;
  EXPECT_TRUE(pressed);
  size_t open = trace.find("notice open"), close = trace.find("notice close");
  ASSERT_NE(close, std::string::npos) << trace;
  EXPECT_LT(open, close);
}

// Under the capture window the progress window is in the copy but hidden (inert), its quit button
// with it; a press sent for that button all the same (a reader's click on an element it still
// knew) is refused by the tree and ends nothing. Uncovered, it comes back as it was.
TEST(AriaMirror, WhatTheCaptureWindowCoversIsNeitherShownNorPressed) {
  std::unique_ptr<AriaMirror> mirror;
  std::string covered, revealed;
  bool pressed = true;
  gui::access::NodeId quit = 0, form = 0;
  std::string trace = RunProgram(
      "probe start\nkey Tab\nkey Return\nwait 8000\nkey Return\nwait 1000\nprobe capture\nwait 100\n"
      "wait 4000\nkey Return\nwait 100\nprobe reveal\nprobe stop\n",
      {{"start", [&](gui::HeadlessBackend&) { mirror = std::make_unique<AriaMirror>(Application->AccessTree(), 1.0); }},
       {"capture",
        [&](gui::HeadlessBackend& backend) {
          covered = mirror->Snapshot(0);
          quit = Application->AccessTree().NodeOf(Form2->Button1)->Id();
          form = Application->AccessTree().NodeOf(Form2)->Id();
          pressed = mirror->Press(quit);
          gui::Event e;
          e.type = gui::EventType::Accessibility;
          backend.Post(e);
        }},
       {"reveal", [&](gui::HeadlessBackend&) { revealed = mirror->Snapshot(0); }},
       {"stop", [&](gui::HeadlessBackend&) { mirror.reset(); }}});
  EXPECT_FALSE(pressed);
  EXPECT_NE(NodeJson(covered, form).find("\"hidden\":true"), std::string::npos) << covered;
  EXPECT_NE(NodeJson(covered, quit).find("\"hidden\":true,\"focusable\":false"), std::string::npos) << covered;
  EXPECT_EQ(trace.find("terminate"), std::string::npos) << "the covered quit button ended the program";
  EXPECT_NE(trace.find("jpeg decode Form2.Image1"), std::string::npos) << trace;
  EXPECT_NE(NodeJson(revealed, form).find("\"hidden\":false"), std::string::npos) << revealed;
  EXPECT_NE(NodeJson(revealed, quit).find("\"hidden\":false,\"focusable\":true"), std::string::npos) << revealed;
  // The frame is named by the picture it shows, which has its description.
  EXPECT_NE(revealed.find("\"role\":\"group\",\"name\":\"Fotografiet\""), std::string::npos) << revealed;
  EXPECT_NE(revealed.find("\"role\":\"img\",\"name\":\"Fotografiet\",\"description\":\"En ung orangutang"),
            std::string::npos)
      << revealed;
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
