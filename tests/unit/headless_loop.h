#pragma once
// An application on the headless backend without Vindara's windows: a test adds timers of its own
// and drives the loop with a list of steps, taken from inside the backend's wait exactly as the
// scenario runner takes script lines, so a step can dismiss a box that a handler is waiting in.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/base/trace.h"
#include "gui/controls/timer.h"
#include "gui/forms/application.h"
#include "gui/platform/headless/headless.h"

class HeadlessLoop {
 public:
  explicit HeadlessLoop(gui::HeadlessOptions screen = {}) : backend(screen), app(backend) {
    gui::SetTraceSink([this](std::string_view e) { trace.push_back(std::to_string(backend.Now()) + " " + std::string(e)); });
    backend.OnIdle = [this] {
      if (next_ >= steps_.size()) return false;
      steps_[next_++]();
      return true;
    };
  }
  ~HeadlessLoop() { gui::SetTraceSink(nullptr); }

  // Steps run one at a time whenever the program waits with nothing due; at the end of the list
  // the program is asked to end, as at log-off. A step runs inside the backend's wait, so it hands
  // the loop an empty event afterwards: the loop then sees what the step changed (a timer enabled)
  // before it waits again.
  void Then(std::function<void()> step) {
    steps_.push_back([this, step = std::move(step)] {
      step();
      backend.Post(gui::Event{});
    });
  }
  void Wait(int64_t ms) {
    steps_.push_back([this, ms] { backend.BeginWait(ms); });
  }
  void Key(gui::KeyCode key) {
    steps_.push_back([this, key] { backend.PressKey(key); });
  }
  void Run() { app.Run(); }
  bool AllStepsRan() const { return next_ == steps_.size(); }

  // A timer owned by the application, stored disabled as the program's timers are.
  TTimer* AddTimer(const std::string& name, int interval, TNotifyEvent handler) {
    auto* t = new TTimer(&app);
    t->Name = name;
    t->SetLoading(true);
    t->SetEnabled(false);
    t->SetInterval(interval);
    t->SetLoading(false);
    t->OnTimer = std::move(handler);
    return t;
  }

  // The trace lines that contain `part`.
  std::vector<std::string> Lines(std::string_view part) const {
    std::vector<std::string> out;
    for (const std::string& l : trace)
      if (l.find(part) != std::string::npos) out.push_back(l);
    return out;
  }

  gui::HeadlessBackend backend;
  TApplication app;
  std::vector<std::string> trace;  // "<ms> <event>", as vindara-scenario prints it

 private:
  std::vector<std::function<void()>> steps_;
  size_t next_ = 0;
};
