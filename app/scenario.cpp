#include "app/scenario.h"

#include <sstream>

#include "app/startup.h"
#include "gui/base/trace.h"
#include "gui/forms/application.h"
#include "gui/controls/button.h"
#include "gui/forms/form.h"
#include "gui/forms/messagebox.h"
#include "gui/graphics/pngfile.h"

namespace vindara {

namespace {

class Driver {
 public:
  Driver(gui::HeadlessBackend& backend, std::istream& script, std::ostream& trace, const ScenarioOptions& options)
      : backend_(backend), script_(script), trace_(trace), options_(options) {}

  // One command; false at the end of the script.
  bool Step() {
    std::string line;
    while (std::getline(script_, line)) {
      ++lineNumber_;
      size_t hash = line.find('#');
      if (hash != std::string::npos) line.erase(hash);
      std::istringstream in(line);
      std::string verb;
      if (!(in >> verb)) continue;
      std::string rest;
      std::getline(in, rest);
      rest.erase(0, rest.find_first_not_of(' '));
      while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\r')) rest.pop_back();
      Run(verb, rest, line);
      return true;
    }
    trace_ << backend_.Now() << " end\n";
    return false;
  }

 private:
  [[noreturn]] void Bad(const std::string& line) {
    throw ScriptError("line " + std::to_string(lineNumber_) + ": " + line);
  }

  TForm* FormNamed(const std::string& name) {
    if (!Application) return nullptr;
    for (TForm* f : Application->Forms())
      if (f->Name == name) return f;
    return nullptr;
  }

  TPoint CentreOf(TControl& c) {
    TForm* form = c.ParentForm();
    TPoint origin = backend_.ClientOrigin(form->Handle());
    TPoint o = c.FormOrigin();
    return {origin.X + o.X + c.Width() / 2, origin.Y + o.Y + c.Height() / 2};
  }

  void Run(const std::string& verb, const std::string& arg, const std::string& line) {
    using gui::KeyCode;
    if (verb == "wait") {
      char* end = nullptr;
      long long ms = std::strtoll(arg.c_str(), &end, 10);
      if (arg.empty() || *end || ms < 0) Bad(line);
      backend_.BeginWait(ms);
    } else if (verb == "click") {
      int x, y;
      char extra;
      std::istringstream xy(arg);
      if (xy >> x >> y && !(xy >> extra)) {
        backend_.Click({x, y});
      } else if (arg == "notice") {
        // An absent box makes the click a no-op, as a click on nothing would be.
        if (TMessageForm* box = TMessageForm::Current(); box && box->Visible()) backend_.Click(CentreOf(*box->OkButton()));
      } else {
        size_t dot = arg.find('.');
        if (dot == std::string::npos) Bad(line);
        TForm* form = FormNamed(arg.substr(0, dot));
        auto* control = form ? dynamic_cast<TControl*>(form->FindComponent(arg.substr(dot + 1))) : nullptr;
        if (!control) Bad(line);
        if (form->Visible()) backend_.Click(CentreOf(*control));
      }
    } else if (verb == "key") {
      static const std::map<std::string, std::pair<KeyCode, bool>> keys = {
          {"Return", {KeyCode::Return, false}}, {"space", {KeyCode::Space, false}},
          {"Escape", {KeyCode::Escape, false}}, {"Tab", {KeyCode::Tab, false}},
          {"shift+Tab", {KeyCode::Tab, true}},  {"Up", {KeyCode::Up, false}},
          {"Down", {KeyCode::Down, false}},     {"Left", {KeyCode::Left, false}},
          {"Right", {KeyCode::Right, false}},   {"shift+Up", {KeyCode::Up, true}},
          {"shift+Down", {KeyCode::Down, true}}, {"shift+Left", {KeyCode::Left, true}},
          {"shift+Right", {KeyCode::Right, true}}, {"BackSpace", {KeyCode::Backspace, false}},
          {"Delete", {KeyCode::Delete, false}}, {"Home", {KeyCode::Home, false}},
          {"End", {KeyCode::End, false}}};
      if (auto it = keys.find(arg); it != keys.end()) {
        backend_.PressKey(it->second.first, it->second.second);
      } else if (arg == "ctrl+v") {
        backend_.PressKey(KeyCode::Char, false, true, U'v');
      } else {
        std::u32string text = AnsiToUnicode(Utf8ToAnsi(arg));
        if (text.size() != 1) Bad(line);
        backend_.PressKey(KeyCode::Char, false, false, text[0]);
      }
    } else if (verb == "type") {
      for (char32_t ch : AnsiToUnicode(Utf8ToAnsi(arg))) backend_.PressKey(KeyCode::Char, false, false, ch);
    } else if (verb == "close") {
      gui::NativeHandle h = 0;
      if (arg == "notice") {
        if (TMessageForm* box = TMessageForm::Current()) h = box->Handle();
      } else if (TForm* f = FormNamed(arg)) {
        h = f->Handle();
      } else {
        Bad(line);
      }
      if (h) {
        gui::Event e;
        e.type = gui::EventType::Close;
        e.window = h;
        backend_.Post(e);
      }
    } else if (verb == "taskbar") {
      gui::Event e;
      if (arg == "minimize") e.type = gui::EventType::Minimize;
      else if (arg == "restore") e.type = gui::EventType::Restore;
      else if (arg == "close") e.type = gui::EventType::TaskbarClose;
      else Bad(line);
      backend_.Post(e);
    } else if (verb == "logoff") {
      gui::Event e;
      e.type = gui::EventType::EndSession;
      backend_.Post(e);
    } else if (verb == "shot") {
      if (arg.empty()) Bad(line);
      std::string path = arg[0] == '/' ? arg : options_.shotDir + "/" + arg;
      if (!SavePng(backend_.Compose(), path.c_str())) throw ScriptError("cannot write " + path);
    } else if (verb == "probe") {
      auto it = options_.probes.find(arg);
      if (it == options_.probes.end()) Bad(line);
      it->second(backend_);
    } else {
      Bad(line);
    }
  }

  gui::HeadlessBackend& backend_;
  std::istream& script_;
  std::ostream& trace_;
  const ScenarioOptions& options_;
  int lineNumber_ = 0;
};

}  // namespace

int RunScenario(std::istream& script, std::ostream& trace, const ScenarioOptions& options) {
  gui::HeadlessBackend headless(options.screen);
  Driver driver(headless, script, trace, options);
  headless.OnIdle = [&driver] { return driver.Step(); };
  gui::SetTraceSink([&](std::string_view event) { trace << headless.Now() << ' ' << event << '\n'; });
  int code;
  try {
    code = RunVindara(headless);
  } catch (...) {
    gui::SetTraceSink(nullptr);
    throw;
  }
  gui::SetTraceSink(nullptr);
  trace << headless.Now() << " exit " << code << '\n';
  return code;
}

std::string TraceOf(const std::string& script, const ScenarioOptions& options) {
  std::istringstream in(script);
  std::ostringstream out;
  RunScenario(in, out, options);
  return out.str();
}

}  // namespace vindara
