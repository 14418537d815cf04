// The accessibility tree of the real program on the headless backend, where the scenario traces
// cannot look: what the tree costs when nobody asks for it, the memo's character offsets and their
// places on the screen, node ids across boxes that come and go, and actions that wait for the loop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/access/tracer.h"
#include "gui/access/tree.h"
#include "gui/forms/application.h"
#include "gui/forms/messagebox.h"
#include "program_probes.h"
#include "windows/unit1.h"
#include "windows/unit2.h"

namespace {

using gui::access::Description;
using gui::access::Node;
using gui::access::Tree;
using program_probes::Probe;
using program_probes::RunProgram;

// Called in this file only from inside probes, which run while RunProgram is running the program.
Tree& TheTree() { return Application->AccessTree(); }

// The loop's turn that an adapter asks for after an action.
void HandOverActions(gui::HeadlessBackend& b) {
  // Posting only queues the event. The action runs when the loop takes it, after the calling probe
  // has returned, so tests look at its effect in a later probe.
  gui::Event e;
  e.type = gui::EventType::Accessibility;
  b.Post(e);
}

// The memo's text as the tree gives it, one element per character.
std::u32string MemoChars(Node& memo) { return AnsiToUnicode(Utf8ToAnsi(memo.Describe().text)); }

// The same probe looks at the start, after the first long wait, after the second and at the end,
// with no sink set at any time.
TEST(AccessTree, NothingIsBuiltOrReportedWhileNoAssistiveTechnologyAsks) {
  std::vector<bool> listening;
  Probe look = [&](gui::HeadlessBackend&) { listening.push_back(gui::access::Listening() != nullptr); };
  std::string trace = RunProgram(
      "probe look\nkey Tab\nkey Return\nwait 8000\nprobe look\nkey Return\nwait 5000\nprobe look\nkey Return\n"
      "wait 10\nprobe look\n",
      {{"look", look}});
  // Comparing with four falses also counts the probes: one that never ran would leave the vector
  // shorter and fail here.
  EXPECT_EQ(listening, std::vector<bool>(4, false));
  EXPECT_EQ(trace.find("access"), std::string::npos) << trace;
  EXPECT_NE(trace.find("jpeg decode"), std::string::npos) << "the sequence ran to its end: " << trace;
}

// Goes from offset to memo position and back, so two offsets that shared a position would show as
// a mismatch on one of them.
TEST(AccessTree, EveryOffsetOfTheMemoTextMapsToOnePlaceAndBack) {
  bool ran = false;
  RunProgram("probe check\n", {{"check", [&](gui::HeadlessBackend&) {
                                  ran = true;
                                  TMemo& memo = *Form1->Memo1;
                                  std::u32string chars = MemoChars(*TheTree().NodeOf(&memo));
                                  ASSERT_EQ(chars.size(), 879u) << "17 lines and the 16 line feeds between them";
                                  // The end is included: offset 879 lies behind the last
                                  // character, where the caret can still stand.
                                  for (int o = 0; o <= int(chars.size()); ++o)
                                    ASSERT_EQ(memo.OffsetOf(memo.PosAt(o)), o) << "offset " << o;
                                  // Past either end the position stays at that end.
                                  EXPECT_EQ(memo.OffsetOf(memo.PosAt(-5)), 0);
                                  // With 879 characters this asks for 884 and expects 879 back.
                                  EXPECT_EQ(memo.OffsetOf(memo.PosAt(int(chars.size()) + 5)), int(chars.size()));
                                }}});
  // An ASSERT inside the probe leaves only the lambda, and a probe that is never called checks
  // nothing; this flag catches the second case.
  EXPECT_TRUE(ran);
}

// SetSelection answers at once whether it accepts the offsets, but the memo changes only when the
// loop handles the posted event. One probe therefore asks and a second one reads the result.
TEST(AccessTree, ASelectionSetThroughTheTreeIsTheMemosOwnSelection) {
  struct Case {
    // Offsets count from 0 in the tree's text, and the character at the higher one is not
    // included: 53 to 54 selects the first line feed alone.
    int start, end;
    // What SetSelection should return. The refused cases each have an offset outside the text,
    // below 0 or far beyond its 879 characters.
    bool accepted;
  };
  // Offset 53 is the first line feed; the empty fifth line is the line feed at 190.
  const Case cases[] = {
      {0, 7, true},      {8, 11, true},  {50, 60, true},  {53, 54, true}, {188, 192, true},
      {30, 30, true},    // only the caret moves
      {11, 8, true},     // backwards: the caret at the start
      {0, -1, false},    {-1, 3, false}, {0, 100000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + "-" + std::to_string(c.end));
    bool accepted = false;
    // Filled by the second probe and kept out here, so that the checks can run after the program
    // has ended.
    Description d;
    AnsiString selected;
    RunProgram("probe select\nprobe look\n",
               {{"select",
                 [&](gui::HeadlessBackend& b) {
                   accepted = TheTree().NodeOf(Form1->Memo1)->SetSelection(c.start, c.end);
                   HandOverActions(b);
                 }},
                {"look", [&](gui::HeadlessBackend&) {
                   d = TheTree().NodeOf(Form1->Memo1)->Describe();
                   selected = Form1->Memo1->SelText();
                 }}});
    EXPECT_EQ(accepted, c.accepted);
    // A refused case must stop here: the text comparison further down would turn a start of -1
    // into a huge size_t, and substr would throw std::out_of_range.
    if (!c.accepted) {
      EXPECT_EQ(d.selectionStart, d.selectionEnd) << "a refused selection changes nothing";
      EXPECT_EQ(d.caret, 0);
      continue;
    }
    // The description gives the range in ascending order whichever way it was set, while the caret
    // keeps the direction. Setting 11 to 8 gives start 8, end 11 and caret 8.
    int lo = std::min(c.start, c.end), hi = std::max(c.start, c.end);
    EXPECT_EQ(d.selectionStart, lo);
    EXPECT_EQ(d.selectionEnd, hi);
    EXPECT_EQ(d.caret, c.end);
    // The same characters as the memo copies, its CR LF being the tree's LF.
    std::u32string chars = AnsiToUnicode(Utf8ToAnsi(d.text));
    // For 53 to 54 the memo copies two characters, CR and LF, where the tree has one. Dropping
    // each CR makes the lengths agree.
    AnsiString memoText;
    for (char ch : selected)
      if (ch != '\r') memoText += ch;
    EXPECT_EQ(chars.substr(size_t(lo), size_t(hi - lo)), AnsiToUnicode(memoText));
  }
}

// Each character's rectangle is taken from its offset, and the rectangle's middle must lead back
// to the same offset. Both directions use screen coordinates.
TEST(AccessTree, CharacterPlacesAndPointsAgreeOnEveryVisibleCharacter) {
  int checked = 0;
  RunProgram("probe check\n", {{"check", [&](gui::HeadlessBackend&) {
                                  Node& memo = *TheTree().NodeOf(Form1->Memo1);
                                  TRect area = memo.ScreenBounds();
                                  std::u32string chars = MemoChars(memo);
                                  TRect previous;
                                  for (int o = 0; o < int(chars.size()); ++o) {
                                    TRect r = memo.CharacterBounds(o);
                                    if (chars[size_t(o)] == U'\n') {
                                      EXPECT_TRUE(r.IsEmpty()) << "a line feed has no place, offset " << o;
                                      // Forgetting the last rectangle keeps the first character of
                                      // the next line from being compared with the end of this
                                      // one.
                                      previous = {};
                                      continue;
                                    }
                                    // Rows below the memo's bottom edge are not on the screen.
                                    if (r.IsEmpty() || r.Bottom > area.Bottom) continue;
                                    // The intersection equals the rectangle only when the
                                    // character lies wholly inside the memo, so one that sticks
                                    // out on any side fails.
                                    ASSERT_EQ(r.Intersect(area), r) << "offset " << o;
                                    TPoint middle{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
                                    if (r.Width() > 1) {
                                      EXPECT_EQ(memo.OffsetAtPoint(middle), o);
                                    }
                                    // Characters of one row follow each other without gaps.
                                    if (!previous.IsEmpty() && previous.Top == r.Top) {
                                      // Right is the first column past a character: one that spans
                                      // 10 to 17 must be followed by one that starts at 17.
                                      EXPECT_EQ(previous.Right, r.Left);
                                    }
                                    previous = r;
                                    ++checked;
                                  }
                                  // A point beside the memo gives -1 and is not moved to the
                                  // nearest character, unlike PosAt, which stays at the ends.
                                  EXPECT_EQ(memo.OffsetAtPoint({area.Left - 5, area.Top}), -1);
                                }}});
  // Guards against a loop that skipped nearly everything. At most 863 can be counted, the 879
  // characters less the 16 line feeds.
  EXPECT_GT(checked, 500);
}

// The probes share ids and not Node pointers, because a box's nodes go with it. An id can still be
// looked up afterwards, and Find then gives null.
TEST(AccessTree, NodesKeepTheirIdsAndTheBoxesNodesGoWithThem) {
  // Without a sink: the tree still forgets the nodes of controls that are gone.
  gui::access::NodeId button = 0, firstBox = 0, firstOk = 0, secondBox = 0;
  bool firstGone = false, secondIsNew = false, buttonKept = false;
  RunProgram(
      "probe start\nkey Tab\nkey Return\nwait 8000\nprobe box\nkey Return\nprobe after\nwait 5000\nprobe second\n",
      {{"start", [&](gui::HeadlessBackend&) { button = TheTree().NodeOf(Form1->Button1)->Id(); }},
       {"box",
        [&](gui::HeadlessBackend&) {
          TMessageForm* box = TMessageForm::Current();
          ASSERT_NE(box, nullptr);
          firstBox = TheTree().NodeOf(box)->Id();
          firstOk = TheTree().NodeOf(box->OkButton())->Id();
          // The first window is hidden by now and so is not among the root's children, although
          // its button's node can still be found by id.
          std::vector<Node*> top = TheTree().Root().Children();
          ASSERT_EQ(top.size(), 2u) << "the progress window and the box";
          EXPECT_EQ(top[1]->Id(), firstBox);
          EXPECT_EQ(TheTree().Focus()->Id(), firstOk);
        }},
       {"after",
        [&](gui::HeadlessBackend&) {
          firstGone = !TheTree().Find(firstBox) && !TheTree().Find(firstOk);
          Node* n = TheTree().Find(button);
          // The id must still lead to the same button, and NodeOf must give that very node, not a
          // second one for the same control.
          buttonKept = n && n->Control() == Form1->Button1 && n == TheTree().NodeOf(Form1->Button1);
        }},
       {"second", [&](gui::HeadlessBackend&) {
          TMessageForm* box = TMessageForm::Current();
          ASSERT_NE(box, nullptr);
          secondBox = TheTree().NodeOf(box)->Id();
          // Compared with both old ids, since a reused number would let someone who still holds it
          // reach the wrong control.
          secondIsNew = secondBox != firstBox && secondBox != firstOk;
        }}});
  // Zero is the starting value, so this also fails when the probe never ran or left before it
  // reached the box.
  EXPECT_NE(firstBox, 0u);
  EXPECT_TRUE(firstGone);
  EXPECT_TRUE(buttonKept) << "a hidden window's nodes stay";
  EXPECT_TRUE(secondIsNew) << "ids are never given twice";
}

TEST(AccessTree, AnActionWaitsForTheLoopAndIsRefusedWhereAClickCouldNotReach) {
  // Each flag starts at the value that fails, so a probe that never runs cannot pass unnoticed.
  // That is why doneInsideTheCall alone starts as true.
  bool accepted = false, doneInsideTheCall = true, doneAfter = false;
  bool refusedBehindBox = false, refusedOnLabel = false;
  RunProgram(
      "probe press\nprobe after\nwait 8000\nprobe behind\n",
      {{"press",
        [&](gui::HeadlessBackend& b) {
          accepted = TheTree().NodeOf(Form1->Button1)->DoAction(gui::access::Action::Press);
          // Pressing the button shows Form2, so a visible Form2 at this point would mean that the
          // handler had already run inside DoAction.
          doneInsideTheCall = Form2->Visible();
          EXPECT_TRUE(TheTree().HasPending());
          HandOverActions(b);
        }},
       {"after", [&](gui::HeadlessBackend&) { doneAfter = Form2->Visible() && !Form1->Visible(); }},
       {"behind", [&](gui::HeadlessBackend&) {
          ASSERT_NE(TMessageForm::Current(), nullptr);
          // The open box blocks the window behind it, so both the press and the focus request have
          // to be refused for the flag to become true.
          refusedBehindBox = !TheTree().NodeOf(Form2->Button1)->DoAction(gui::access::Action::Press) &&
                             !TheTree().NodeOf(Form2->Button1)->GrabFocus();
          refusedOnLabel = !TheTree().NodeOf(Form2->Label1)->DoAction(gui::access::Action::Press);
          // A refused action must leave nothing queued, or it would run at the loop's next turn
          // after all.
          EXPECT_FALSE(TheTree().HasPending());
        }}});
  EXPECT_TRUE(accepted);
  EXPECT_FALSE(doneInsideTheCall) << "the handler must not run inside the adapter's call";
  EXPECT_TRUE(doneAfter);
  EXPECT_TRUE(refusedBehindBox);
  EXPECT_TRUE(refusedOnLabel);
}

// What a sink hears, in order.
struct Recorder : gui::access::EventSink {
  std::vector<std::string> heard;
  void FocusMoved(Node& n) override { heard.push_back("focus " + gui::access::NodeName(n)); }
  void WindowActivated(Node& n) override { heard.push_back("activate " + gui::access::NodeName(n)); }
  // Records the description and not the name, so the test compares the message text that the sink
  // can pass on.
  void NoticeOpened(Node& n) override { heard.push_back("notice " + n.Describe().description); }
  void StateChanged(Node& n, gui::access::State s, bool on) override {
    heard.push_back(gui::access::NodeName(n) + " " + gui::access::StateNames(s) + (on ? " on" : " off"));
  }
};

TEST(AccessTree, ASinkHearsTheNoticeBeforeItsFocusAndTheMarkersAsTheyShow) {
  Recorder recorder;
  // The sink is taken off while the box is still open, so its closing is not heard. The recorder
  // also outlives the whole run.
  RunProgram("probe listen\nkey Tab\nkey Return\nwait 8000\nprobe stop\n",
             {{"listen", [&](gui::HeadlessBackend&) { TheTree().SetSink(&recorder); }},
              {"stop", [&](gui::HeadlessBackend&) { TheTree().SetSink(nullptr); }}});
  const std::vector<std::string> expected = {
      "focus Form1.Button1",
      "activate Form2",
      "focus Form2.Button1",
      "Form2.Label5 visible on",
      "Form2.Label5 showing on",
      "Form2.Label6 visible on",
      "Form2.Label6 showing on",
      "Form2.Label7 visible on",
      "Form2.Label7 showing on",
      "Form2 enabled off",
      "notice NU KOMMER FOTOGRAFERINGEN ATT SKE!!!\nDet tar ett par sekunder att ta bilden och d\xC3\xA4rf\xC3\xB6r "
      "M\xC3\x85STE du sitta helt stilla.. Bilden blir b\xC3\xA4st i mitten av sk\xC3\xA4rmen, koncentrera dig "
      "d\xC3\xA4rf\xC3\xB6r p\xC3\xA5 det korset som finns centrerat.",
      "activate notice",
      "focus OK",
  };
  // The whole list is compared, so an extra, missing or reordered event fails. The notice has to
  // come before the activation of its box and the focus on OK.
  EXPECT_EQ(recorder.heard, expected);
}

}  // namespace
