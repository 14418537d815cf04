// The application shell: start-up, the task-bar entry's commands, shutdown order and a start-up
// that fails. The program runs from a script; probes look at it while it runs.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/scenario.h"
#include "app/startup.h"
#include "gui/base/trace.h"
#include "gui/forms/application.h"
#include "gui/forms/messagebox.h"
#include "gui/platform/headless/headless.h"
#include "windows/unit1.h"
#include "windows/unit2.h"
#include "windows/unit3.h"

namespace {

using Probe = std::function<void(gui::HeadlessBackend&)>;

std::string RunProgram(const std::string& script, std::map<std::string, Probe> probes = {}, int* code = nullptr) {
  vindara::ScenarioOptions options;
  options.probes = std::move(probes);
  std::istringstream in(script);
  std::ostringstream out;
  int c = vindara::RunScenario(in, out, options);
  if (code) *code = c;
  return out.str();
}

std::vector<std::string> SplitLines(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

const char* const kStart = "click Form1.Button1\n";

TEST(Shell, StartUpCreatesTheWindowSetInOrderAndShowsOnlyTheMainWindow) {
  std::vector<std::string> names;
  bool mainIsForm1 = false, form1Shown = false, form2Shown = true, form3Shown = true;
  std::string title, backendTitle;
  size_t iconPixels = 0;
  std::string trace = RunProgram("probe start\n", {{"start", [&](gui::HeadlessBackend& b) {
                                   for (TForm* f : Application->Forms()) names.push_back(f->Name);
                                   mainIsForm1 = Application->MainForm() == Form1;
                                   form1Shown = b.IsShown(Form1->Handle());
                                   form2Shown = Form2->Visible() || b.IsShown(Form2->Handle());
                                   form3Shown = Form3->Visible() || b.IsShown(Form3->Handle());
                                   title = Application->Title();
                                   backendTitle = b.AppTitle();
                                   iconPixels = b.AppIcon().size();
                                 }}});
  EXPECT_EQ(names, (std::vector<std::string>{"Form1", "Form2", "Form3"}));
  EXPECT_TRUE(mainIsForm1);
  EXPECT_TRUE(form1Shown);
  EXPECT_FALSE(form2Shown);
  EXPECT_FALSE(form3Shown);
  EXPECT_EQ(title, "Vindara");
  EXPECT_EQ(backendTitle, "Vindara");
  EXPECT_EQ(iconPixels, 32u * 32u);
  // The picture's header is read while Form2 is built, before anything is shown; no handler runs
  // during start-up, so no timer changes and nothing fires.
  std::vector<std::string> lines = SplitLines(trace);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "0 jpeg header Form2.Image1 500x375");
  EXPECT_EQ(lines[1], "0 show Form1");
  EXPECT_EQ(trace.find("timer "), std::string::npos) << trace;
  EXPECT_EQ(trace.find("fire "), std::string::npos) << trace;
}

// Destroying a form destroys what it owns; a witness among them notes when that happens, and
// whether any window of the set is still on the screen at that moment.
class DestructionWitness : public TComponent {
 public:
  DestructionWitness(TForm* owner, gui::HeadlessBackend& backend, std::vector<std::string>& log)
      : TComponent(owner), name_(owner->Name), backend_(backend), log_(log) {
    for (TForm* f : {static_cast<TForm*>(Form1), static_cast<TForm*>(Form2), static_cast<TForm*>(Form3)})
      handles_.push_back(f->Handle());
  }
  ~DestructionWitness() override {
    bool anyShown = false;
    for (gui::NativeHandle h : handles_) anyShown = anyShown || backend_.IsShown(h);
    log_.push_back(name_ + (anyShown ? " destroyed while a window is shown" : " destroyed"));
    gui::TraceEvent("destroyed " + name_);
  }
  const char* ClassName() const override { return "TDestructionWitness"; }

 private:
  std::string name_;
  gui::HeadlessBackend& backend_;
  std::vector<std::string>& log_;
  std::vector<gui::NativeHandle> handles_;
};

TEST(Shell, ShutdownHidesEveryWindowThenDestroysTheFormsLastCreatedFirst) {
  // Ended by the quit button after the reveal, and by log-off in the middle of the sequence,
  // with the capture window still up.
  const std::vector<std::pair<std::string, std::string>> endings = {
      {"quit button", "wait 8000\nclick notice\nwait 5000\nclick notice\nwait 100\nclick Form2.Button1\n"},
      {"log-off", "wait 8000\nclick notice\nwait 1000\nlogoff\n"},
  };
  for (const auto& [how, rest] : endings) {
    SCOPED_TRACE(how);
    std::vector<std::string> log;
    int code = -1;
    std::string trace = RunProgram(std::string("probe witness\n") + kStart + rest,
                                   {{"witness",
                                     [&](gui::HeadlessBackend& b) {
                                       for (TForm* f : Application->Forms()) new DestructionWitness(f, b, log);
                                     }}},
                                   &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"Form3 destroyed", "Form2 destroyed", "Form1 destroyed"}));
    // The hide lines of the shutdown come before the first destruction.
    std::vector<std::string> lines = SplitLines(trace);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_NE(lines[lines.size() - 4].find("destroyed Form3"), std::string::npos) << trace;
    EXPECT_NE(lines[lines.size() - 5].find("hide Form"), std::string::npos) << trace;
    EXPECT_NE(lines.back().find(" exit 0"), std::string::npos) << trace;
  }
}

TEST(Shell, TaskbarCloseEndsTheProgramFromEveryStage) {
  const std::vector<std::pair<std::string, std::string>> stages = {
      {"intro window", ""},
      {"progress window, intro hidden", "wait 5000\n"},
      {"capture window up", "wait 8000\nclick notice\nwait 2000\n"},
      {"after the reveal", "wait 8000\nclick notice\nwait 5000\nclick notice\nwait 100\n"},
  };
  for (const auto& [stage, steps] : stages) {
    SCOPED_TRACE(stage);
    std::string script = (stage == "intro window" ? "" : std::string(kStart)) + steps + "taskbar close\nwait 20000\n";
    int code = -1;
    std::vector<std::string> lines = SplitLines(RunProgram(script, {}, &code));
    EXPECT_EQ(code, 0);
    size_t t = 0;
    while (t < lines.size() && lines[t].find(" terminate") == std::string::npos) ++t;
    ASSERT_LT(t, lines.size()) << "no terminate";
    // Only the shutdown follows: hides and the exit, all at the moment of the command.
    std::string when = lines[t].substr(0, lines[t].find(' '));
    for (size_t i = t + 1; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].substr(0, when.size() + 1), when + " ") << lines[i];
      EXPECT_TRUE(lines[i].find(" hide Form") != std::string::npos || i + 1 == lines.size()) << lines[i];
    }
    EXPECT_EQ(lines.back(), when + " exit 0");
  }
}

TEST(Shell, MinimizeHidesTheVisibleWindowsWhileTheSequenceGoesOn) {
  struct Seen {
    bool form1 = false, form2 = false, form3 = false, box = false, label5 = false;
  };
  std::map<std::string, Seen> seen;
  auto look = [&](const std::string& name) {
    return Probe([&, name](gui::HeadlessBackend& b) {
      Seen s;
      s.form1 = b.IsShown(Form1->Handle());
      s.form2 = b.IsShown(Form2->Handle());
      s.form3 = b.IsShown(Form3->Handle());
      TMessageForm* box = TMessageForm::Current();
      s.box = box && b.IsShown(box->Handle());
      s.label5 = Form2->Label5->Visible();
      seen[name] = s;
    });
  };
  std::string trace = RunProgram(std::string(kStart) +
                                     "wait 100\nprobe before\ntaskbar minimize\nprobe minimized\n"
                                     "wait 4000\nprobe later\ntaskbar restore\nprobe restored\n"
                                     "taskbar minimize\nwait 3900\nprobe notice\ntaskbar restore\nprobe noticeBack\n"
                                     "click notice\nwait 100\n",
                                 {{"before", look("before")},
                                  {"minimized", look("minimized")},
                                  {"later", look("later")},
                                  {"restored", look("restored")},
                                  {"notice", look("notice")},
                                  {"noticeBack", look("noticeBack")}});
  EXPECT_TRUE(seen["before"].form2);
  EXPECT_FALSE(seen["minimized"].form2);
  // Timers ran on while minimised: the first marker came at 4000.
  EXPECT_FALSE(seen["later"].form2);
  EXPECT_TRUE(seen["later"].label5);
  // Restore brings back what was visible, and only that: the intro window stays hidden.
  EXPECT_TRUE(seen["restored"].form2);
  EXPECT_FALSE(seen["restored"].form1);
  EXPECT_FALSE(seen["restored"].form3);
  // A notice that opens while the program is minimised waits out of sight until restored.
  EXPECT_FALSE(seen["notice"].box);
  EXPECT_FALSE(seen["notice"].form2);
  EXPECT_TRUE(seen["noticeBack"].box);
  EXPECT_TRUE(seen["noticeBack"].form2);
  EXPECT_NE(trace.find("8000 notice close\n8000 show Form3\n"), std::string::npos) << trace;
}

// A backend on which the window of the capture form cannot be made: start-up fails after two
// forms were built.
class FailingBackend : public gui::HeadlessBackend {
 public:
  gui::NativeHandle CreateWindow(const gui::WindowParams& params) override {
    if (++windows_ == 3) throw EOutOfResources("Error creating window");
    return HeadlessBackend::CreateWindow(params);
  }

 private:
  int windows_ = 0;
};

TEST(Shell, StartUpFailureShowsTheMessageAndEndsWithExitCodeOne) {
  FailingBackend backend;
  bool dismissed = false;
  backend.OnIdle = [&] {
    if (dismissed) return false;
    backend.PressKey(gui::KeyCode::Return);
    dismissed = true;
    return true;
  };
  std::vector<std::string> trace;
  gui::SetTraceSink([&](std::string_view e) { trace.emplace_back(e); });
  testing::internal::CaptureStderr();
  int code = vindara::RunVindara(backend);
  std::string err = testing::internal::GetCapturedStderr();
  gui::SetTraceSink(nullptr);

  EXPECT_EQ(code, 1);
  EXPECT_EQ(err, "vindara: Error creating window.\n");
  EXPECT_TRUE(dismissed) << "no error box waited for the user";
  EXPECT_NE(std::find(trace.begin(), trace.end(), "error \"Error creating window.\""), trace.end());
  for (const std::string& l : trace) EXPECT_NE(l.substr(0, 5), "show ") << "a window was shown: " << l;
  EXPECT_EQ(Form1, nullptr);
  EXPECT_EQ(Form2, nullptr);
  EXPECT_EQ(Form3, nullptr);
  EXPECT_EQ(Application, nullptr);
}

}  // namespace
