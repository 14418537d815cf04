/*
 * Plays a text script against the whole program on the headless backend and writes a time-stamped
 * trace of it. RunScenario sets up the backend, hangs Driver::Step on its idle hook and then lets
 * RunVindara run as usual, so the script advances from inside the program's own loop. Step takes
 * the next command, and Run turns it into backend input, a posted event or a direct call. Targets
 * are looked up in the live forms, notice, menu or accessibility tree when the command runs, so a
 * script has to wait until they exist. Malformed commands raise ScriptError, while clicks on
 * something not open are skipped.
 */
#include "app/scenario.h"

#include <sstream>

#include "app/startup.h"
#include "gui/access/tracer.h"
#include "gui/base/densityfit.h"
#include "gui/base/trace.h"
#include "gui/forms/application.h"
#include "gui/controls/button.h"
#include "gui/forms/form.h"
#include "gui/forms/messagebox.h"
#include "gui/forms/popupmenu.h"
#include "gui/graphics/pngfile.h"

namespace vindara {

namespace {

class Driver {
 public:
  // Only references are kept, so the backend, both streams and the options must outlive the
  // driver.
  Driver(gui::HeadlessBackend& backend, std::istream& script, std::ostream& trace, const ScenarioOptions& options)
      : backend_(backend), script_(script), trace_(trace), options_(options) {}

  // One command; false at the end of the script.
  bool Step() {
    std::string line;
    // Blank and comment-only lines are passed over within one call but still counted, so the
    // number in a ScriptError matches the line in the script.
    while (std::getline(script_, line)) {
      ++lineNumber_;
      // The cut is made wherever the sign stands, even inside the argument of `type` or `key`, so
      // a script cannot enter this character.
      size_t hash = line.find('#');
      if (hash != std::string::npos) line.erase(hash);
      std::istringstream in(line);
      std::string verb;
      if (!(in >> verb)) continue;
      std::string rest;
      std::getline(in, rest);
      // When nothing but spaces follows the verb, find_first_not_of gives npos and the erase
      // empties the string.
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

  // Gives null for an unknown name and also while no Application exists; callers decide whether
  // that is a script error.
  TForm* FormNamed(const std::string& name) {
    if (!Application) return nullptr;
    for (TForm* f : Application->Forms())
      if (f->Name == name) return f;
    return nullptr;
  }

  // Screen position: the form's client origin, plus the control's offset in the form, plus half
  // its size. With an origin of (100, 50), an offset of (20, 10) and a size of 75x25 this gives
  // (157, 72), as the halves round down.
  TPoint CentreOf(TControl& c) {
    TForm* form = c.ParentForm();
    TPoint origin = backend_.ClientOrigin(form->Handle());
    TPoint o = c.FormOrigin();
    return {origin.X + o.X + c.Width() / 2, origin.Y + o.Y + c.Height() / 2};
  }

  // Where a click goes: "X Y" on the screen, "notice" (its OK button), "menu ENTRY" (an entry of the
  // open menu, by its shown caption) or "Form.Control" (its centre). False when the box or menu
  // is not open: the click is then a no-op, as a click on nothing would be.
  bool PointOf(const std::string& target, const std::string& line, TPoint& at) {
    int x, y;
    char extra;
    std::istringstream xy(target);
    // Reading `extra` must fail: "10 20" is a position, but "10 20 x" falls through to the named
    // targets and ends as a bad line.
    if (xy >> x >> y && !(xy >> extra)) {
      at = {x, y};
      return true;
    }
    if (target == "notice") {
      TMessageForm* box = TMessageForm::Current();
      if (!box || !box->Visible()) return false;
      at = CentreOf(*box->OkButton());
      return true;
    }
    if (target.rfind("menu ", 0) == 0) {
      TPopupMenu* menu = TPopupMenu::Current();
      if (!menu || !menu->Visible()) return false;
      // Scripts are UTF-8 and captions are not, so the entry is converted before it is compared.
      AnsiString entry = Utf8ToAnsi(target.substr(5));
      for (int i = 0; i < int(menu->Items().size()); ++i) {
        if (TPopupMenu::ShownCaption(menu->Items()[size_t(i)].Caption) != entry) continue;
        TRect r = menu->ItemRect(i);
        TPoint origin = backend_.ClientOrigin(menu->Handle());
        at = {origin.X + (r.Left + r.Right) / 2, origin.Y + (r.Top + r.Bottom) / 2};
        return true;
      }
      // The menu is open but has no such entry: that is a mistake in the script, unlike a closed
      // menu.
      Bad(line);
    }
    size_t dot = target.find('.');
    if (dot == std::string::npos) Bad(line);
    TForm* form = FormNamed(target.substr(0, dot));
    auto* control = form ? dynamic_cast<TControl*>(form->FindComponent(target.substr(dot + 1))) : nullptr;
    // Checked before visibility, so a misspelt name is reported even while its form is hidden. A
    // component that is not a TControl has no place to click and is refused too.
    if (!control) Bad(line);
    if (!form->Visible()) return false;
    at = CentreOf(*control);
    return true;
  }

  // Depth first, a parent before its children; with duplicate names the first one met wins.
  gui::access::Node* NodeNamed(gui::access::Node& from, const std::string& name) {
    if (gui::access::NodeName(from) == name) return &from;
    for (gui::access::Node* child : from.Children())
      if (gui::access::Node* found = NodeNamed(*child, name)) return found;
    return nullptr;
  }

  // What an assistive technology does: `tree` dumps the tree into the trace, `listen` traces its
  // events from now on, `press NODE`, `focus NODE` and `select NODE START END` act on a node as
  // named in the dump. An action the node refuses is traced as refused.
  void Access(const std::string& arg, const std::string& line) {
    gui::access::TreeSource* source = backend_.AccessSource();
    if (!source) return;
    gui::access::Tree& tree = source->AccessTree();
    std::istringstream in(arg);
    std::string what, name;
    in >> what;
    if (what == "tree") {
      gui::access::TraceTree(tree);
      return;
    }
    if (what == "listen") {
      tree.SetSink(&sink_);
      return;
    }
    // The name is read as one word, so a node whose name contains a space cannot be addressed.
    if (!(in >> name)) Bad(line);
    int start = 0, end = 0;
    if (what == "select" && !(in >> start >> end)) Bad(line);
    // Past this check the last branch below can only be `select`.
    if (what != "press" && what != "focus" && what != "select") Bad(line);
    gui::access::Node* node = NodeNamed(tree.Root(), name);
    bool done = false;
    if (node && what == "press") done = node->DoAction(gui::access::Action::Press);
    else if (node && what == "focus") done = node->GrabFocus();
    else if (node) done = node->SetSelection(start, end);
    // A name not found in the tree leaves `done` false as well, so it is traced as refused and
    // does not stop the script.
    if (!done) gui::TraceEvent("access " + what + " " + name + " refused");
    if (tree.HasPending()) {
      gui::Event e;
      e.type = gui::EventType::Accessibility;
      backend_.Post(e);
    }
  }

  void Run(const std::string& verb, const std::string& arg, const std::string& line) {
    using gui::KeyCode;
    if (verb == "wait") {
      char* end = nullptr;
      long long ms = std::strtoll(arg.c_str(), &end, 10);
      // "250" passes; "250ms" stops at the 'm' and "-5" is negative, so both are bad lines. The
      // empty argument needs its own test because *end is then the terminator.
      if (arg.empty() || *end || ms < 0) Bad(line);
      backend_.BeginWait(ms);
    } else if (verb == "click" || verb == "dblclick" || verb == "move" || verb == "hold") {
      std::string target = arg;
      int button = 1;
      // Only `click` knows this prefix: "click right 40 60" presses button 3 at (40, 60).
      if (verb == "click" && target.rfind("right ", 0) == 0) {
        button = 3;
        target.erase(0, 6);
      }
      TPoint at;
      if (!PointOf(target, line, at)) return;
      if (verb == "dblclick") backend_.DoubleClick(at);
      else if (verb == "move") backend_.MoveTo(at);
      else if (verb == "hold") backend_.Hold(at);
      else backend_.Click(at, button);
    } else if (verb == "drag") {
      // "drag FROM to X Y": FROM is a screen position or a form (or the open notice), whose title
      // bar is then taken at its middle.
      size_t to = arg.find(" to ");
      if (to == std::string::npos) Bad(line);
      std::string from = arg.substr(0, to);
      TPoint start, end;
      // With "notice" and no box open the pointer is null, and PointOf below then returns false,
      // so the drag is skipped.
      if (TForm* form = from == "notice" ? TMessageForm::Current() : FormNamed(from)) {
        TRect title = form->Handle() ? backend_.TitleBar(form->Handle()) : TRect{};
        if (title.IsEmpty() || !form->Visible()) return;
        start = {(title.Left + title.Right) / 2, (title.Top + title.Bottom) / 2};
      } else if (!PointOf(from, line, start)) {
        return;
      }
      if (!PointOf(arg.substr(to + 4), line, end)) return;
      backend_.Drag(start, end);
    } else if (verb == "key") {
      // Any of shift+ and ctrl+ before a key's name or one character.
      std::string name = arg;
      bool shift = false, ctrl = false;
      // Repeats until a pass strips nothing, so the order of prefixes is free: "ctrl+shift+Left"
      // loses "ctrl+" in the first pass and "shift+" in the second.
      for (bool more = true; more;) {
        more = false;
        for (auto [prefix, flag] : {std::pair{"shift+", &shift}, std::pair{"ctrl+", &ctrl}}) {
          std::string_view p(prefix);
          // Something must remain after the prefix, so "ctrl++" is the plus key with ctrl held.
          if (name.size() > p.size() && name.compare(0, p.size(), p) == 0) {
            *flag = more = true;
            name.erase(0, p.size());
          }
        }
      }
      static const std::map<std::string, KeyCode> keys = {
          {"Return", KeyCode::Return}, {"space", KeyCode::Space},       {"Escape", KeyCode::Escape},
          {"Tab", KeyCode::Tab},       {"Up", KeyCode::Up},             {"Down", KeyCode::Down},
          {"Left", KeyCode::Left},     {"Right", KeyCode::Right},       {"BackSpace", KeyCode::Backspace},
          {"Delete", KeyCode::Delete}, {"Home", KeyCode::Home},         {"End", KeyCode::End},
          {"Insert", KeyCode::Insert}, {"F10", KeyCode::F10},           {"Menu", KeyCode::Menu}};
      if (auto it = keys.find(name); it != keys.end()) {
        backend_.PressKey(it->second, shift, ctrl);
      } else {
        // Counted after decoding, so "ö", two bytes in UTF-8, is one character.
        std::u32string text = AnsiToUnicode(Utf8ToAnsi(name));
        if (text.size() != 1) Bad(line);
        backend_.PressKey(KeyCode::Char, shift, ctrl, text[0]);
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
      // A zero handle means there is no window to close, for example no open notice; the command
      // then does nothing.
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
    } else if (verb == "density") {
      char* end = nullptr;
      long dpi = std::strtol(arg.c_str(), &end, 10);
      if (arg.empty() || *end || !gui::PlausiblePixelsPerInch(double(dpi))) Bad(line);
      backend_.ChangeDensity(int(dpi));
    } else if (verb == "screen") {
      int width = 0, height = 0;
      char x = 0, extra;
      std::istringstream size(arg);
      if (!(size >> width >> x >> height) || x != 'x' || size >> extra || width < 1 || height < 1 ||
          width > 16384 || height > 16384)
        Bad(line);
      backend_.ChangeScreen({width, height});
    } else if (verb == "shot") {
      if (arg.empty()) Bad(line);
      std::string path = arg[0] == '/' ? arg : options_.shotDir + "/" + arg;
      if (!SavePng(backend_.Compose(), path.c_str())) throw ScriptError("cannot write " + path);
    } else if (verb == "access") {
      Access(arg, line);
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
  // The tree is handed this member's address by `access listen`, so the driver must stay in place
  // while the program runs.
  gui::access::TraceEventSink sink_;
};

}  // namespace

int RunScenario(std::istream& script, std::ostream& trace, const ScenarioOptions& options) {
  // Declared before the driver, which refers to it, and so destroyed after it.
  gui::HeadlessBackend headless(options.screen);
  if (options.colors) headless.ChangeSystemColors(options.colors);
  Driver driver(headless, script, trace, options);
  headless.OnIdle = [&driver] { return driver.Step(); };
  headless.OnWait = options.onWait;
  // The sink captures this call's locals by reference. It has to be taken out on both ways out, or
  // a later event would write through dead references.
  gui::SetTraceSink([&](std::string_view event) { trace << headless.Now() << ' ' << event << '\n'; });
  int code;
  try {
    code = RunVindara(headless);
  } catch (...) {
    gui::SetTraceSink(nullptr);
    throw;
  }
  gui::SetTraceSink(nullptr);
  // Written straight to the stream, as the sink is already gone.
  trace << headless.Now() << " exit " << code << '\n';
  return code;
}

std::string TraceOf(const std::string& script, const ScenarioOptions& options) {
  std::istringstream in(script);
  std::ostringstream out;
  // The exit code is dropped here but can be read from the trace's last line; a ScriptError passes
  // through and the partial trace is lost.
  RunScenario(in, out, options);
  return out.str();
}

}  // namespace vindara
