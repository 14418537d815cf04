#include "gui/forms/application.h"

#include <algorithm>
#include <string>

#include "gui/base/density.h"
#include "gui/base/trace.h"
#include "gui/controls/timer.h"
#include "gui/forms/form.h"
#include "gui/forms/messagebox.h"
#include "gui/forms/popupmenu.h"

TApplication* Application = nullptr;

TApplication::TApplication(gui::Backend& backend) : TComponent(nullptr), backend_(&backend) {
  Name = "Application";
  Application = this;
  gui::SetScreenDensity(backend.ScreenDensity());
  TakeSystemColors();
  backend_->OfferAccessibility(this);
}

TApplication::~TApplication() {
  Shutdown();
  // The adapter lets go of the tree before it goes.
  backend_->OfferAccessibility(nullptr);
  accessTree_.reset();
  if (Application == this) Application = nullptr;
}

void TApplication::SetTitle(const AnsiString& title) {
  title_ = title;
  backend_->SetAppTitle(AnsiToUtf8(title));
}

void TApplication::SetIcon(const std::vector<uint32_t>& argb, int width, int height) {
  backend_->SetAppIcon(argb.data(), width, height);
}

void TApplication::TakeSystemColors() {
  TColorScheme scheme = StandardColorScheme();
  backend_->SystemColors(scheme);
  if (scheme == ColorScheme()) return;
  SetColorScheme(scheme);
  // Hidden windows keep no pixels: they are painted whole, in the new colours, when they show.
  for (TForm* f : windows_) f->InvalidateRect(f->ClientRect());
}

gui::access::Tree& TApplication::AccessTree() {
  if (!accessTree_) accessTree_ = std::make_unique<gui::access::Tree>(*this);
  return *accessTree_;
}

void TApplication::AddForm(TForm* form) {
  forms_.push_back(form);
  if (!mainForm_) mainForm_ = form;
  form->CreateHandle();
}

void TApplication::RegisterWindow(TForm* form) {
  if (std::find(windows_.begin(), windows_.end(), form) == windows_.end()) windows_.push_back(form);
}

void TApplication::UnregisterWindow(TForm* form) {
  auto drop = [form](std::vector<TForm*>& v) { v.erase(std::remove(v.begin(), v.end(), form), v.end()); };
  drop(windows_);
  drop(zorder_);
  drop(forms_);
  drop(modal_);
  if (active_ == form) active_ = nullptr;
  if (tracedActive_ == form) tracedActive_ = nullptr;
  if (mainForm_ == form) mainForm_ = nullptr;
}

TForm* TApplication::FindWindow(gui::NativeHandle handle) const {
  for (TForm* f : windows_)
    if (f->Handle() == handle) return f;
  return nullptr;
}

void TApplication::Run() {
  std::vector<gui::LayoutNeed> needs;
  for (TForm* f : forms_) needs.push_back(f->ScreenNeed());
  for (const AnsiString& text : notices_) needs.push_back(NoticeNeed(text));
  backend_->SetLayoutNeeds(needs);
  ApplyDensity();
  if (mainForm_ && !ending_) {
    try {
      mainForm_->Show();
    } catch (...) {
      ShowCurrentException();
    }
  }
  while (!ending_) HandleMessage();
}

void TApplication::Terminate() {
  if (quitPosted_) return;
  quitPosted_ = true;
  if (gui::TraceEnabled()) gui::TraceEvent("terminate");
}

void TApplication::EndSession() { ending_ = true; }

void TApplication::StartTimer(TTimer* timer) {
  StopTimer(timer);
  timer->Deadline = Now() + timer->Interval();
  timer->Sequence = ++timerSequence_;
  timers_.push_back(timer);
}

void TApplication::StopTimer(TTimer* timer) {
  timers_.erase(std::remove(timers_.begin(), timers_.end(), timer), timers_.end());
}

void TApplication::RunDueTimers() {
  int64_t now = Now();
  std::vector<TTimer*> due;
  for (TTimer* t : timers_)
    if (t->Deadline <= now) due.push_back(t);
  std::sort(due.begin(), due.end(), [](TTimer* a, TTimer* b) {
    return a->Deadline != b->Deadline ? a->Deadline < b->Deadline : a->Sequence < b->Sequence;
  });
  for (TTimer* t : due) {
    // A handler may have stopped (or destroyed) a timer that was due with it.
    if (quitPosted_ || ending_) return;
    if (std::find(timers_.begin(), timers_.end(), t) == timers_.end() || t->Deadline > now) continue;
    int64_t next = t->Deadline + std::max(t->Interval(), 1);
    t->Deadline = next > now ? next : now + std::max(t->Interval(), 1);
    if (t->Running || !t->OnTimer) continue;  // never re-entered: the due event is dropped
    t->Running = true;
    if (gui::TraceEnabled()) gui::TraceEvent("fire " + t->Path());
    try {
      t->OnTimer(t);
    } catch (...) {
      t->Running = false;
      ShowCurrentException();
    }
    t->Running = false;
    Settle();
  }
}

bool TApplication::Covered(TForm* form) const {
  // A menu lies above every window and is in no one's way.
  if (form->Frame() == gui::FrameKind::Popup) return false;
  TRect r = ScreenRect(form);
  for (TForm* f : zorder_) {
    if (f == form) return false;
    if (f->Visible() && !minimized_ && ScreenRect(f).Intersect(r) == r) return true;
  }
  return false;
}

TRect TApplication::ScreenRect(TForm* form) const {
  if (form->WindowState == wsMaximized) {
    TSize s = backend_->ScreenSize();
    return {0, 0, s.cx, s.cy};
  }
  gui::FrameInsets in = backend_->Insets(form->Frame());
  return TRect::FromBounds(form->Left(), form->Top(), form->Width() + in.left + in.right,
                           form->Height() + in.top + in.bottom);
}

void TApplication::PaintAll() {
  // A window hidden behind another keeps no pixels and is painted when it is uncovered, not
  // before. Its pixels go first, so that the one covering it never needs memory beside them.
  for (TForm* f : windows_)
    if (Covered(f)) f->ReleaseBacking();
  for (size_t i = 0; i < windows_.size(); ++i) {
    TForm* f = windows_[i];
    if (!f->HasInvalid() || Covered(f)) continue;
    PaintOne(f);
  }
}

void TApplication::PaintOne(TForm* form) {
  try {
    form->PaintInvalid();
  } catch (...) {
    ShowCurrentException();
  }
}

void TApplication::HandleMessage() {
  if (quitPosted_) ending_ = true;
  if (ending_) return;
  RunDueTimers();
  if (quitPosted_) ending_ = true;
  if (ending_) return;
  Settle();
  PaintAll();
  // A running timer counts too: its due events are dropped at their time, not handed to it late
  // when its handler returns.
  int64_t deadline = -1;
  for (TTimer* t : timers_)
    if (deadline < 0 || t->Deadline < deadline) deadline = t->Deadline;
  gui::Event event;
  if (!backend_->WaitEvent(event, deadline)) return;
  try {
    Dispatch(event);
  } catch (...) {
    ShowCurrentException();
  }
  Settle();
}

void TApplication::FitMaximized() {
  TSize s = backend_->ScreenSize();
  for (TForm* f : forms_)
    if (f->WindowState == wsMaximized && (f->Width() != s.cx || f->Height() != s.cy))
      f->SetBounds(f->Left(), f->Top(), s.cx, s.cy);
}

void TApplication::ApplyDensity() {
  gui::Density density = backend_->ScreenDensity();
  if (density == gui::ScreenDensity()) return;
  gui::SetScreenDensity(density);
  if (gui::TraceEnabled()) gui::TraceEvent("density " + std::to_string(density.PixelsPerInch()));
  // A menu laid out for the old density is gone; it opens again at the new one when asked.
  ClosePopup();
  for (TForm* f : std::vector<TForm*>(windows_)) f->DensityChanged();
}

void TApplication::Dispatch(const gui::Event& ev) {
  using gui::EventType;
  switch (ev.type) {
    case EventType::EndSession:
      ending_ = true;
      return;
    case EventType::Accessibility:
      if (accessTree_) accessTree_->RunPending();
      return;
    case EventType::TaskbarClose:
      if (!ModalOpen() && mainForm_) mainForm_->Close();
      return;
    case EventType::ColorsChanged:
      TakeSystemColors();
      return;
    case EventType::Minimize:
      SetMinimized(true);
      return;
    case EventType::ScreenResize:
      FitMaximized();
      return;
    case EventType::DensityChanged:
      ApplyDensity();
      return;
    case EventType::Restore:
      SetMinimized(false);
      // The task-bar entry was chosen: the program's windows come to the front, its open box first.
      if (!modal_.empty() && modal_.back()->Visible()) BringToFront(modal_.back());
      else if (!zorder_.empty()) BringToFront(zorder_.front());
      return;
    default:
      break;
  }
  TForm* form = FindWindow(ev.window);
  if (!form || !form->Visible()) return;
  if (popup_ && PopupTakes(ev, *form)) return;
  switch (ev.type) {
    case EventType::Expose:
      // An expose sent before the window was covered: it is painted whole once it shows again.
      if (Covered(form)) return;
      // Uncovered pixels must be today's: paint what is pending before presenting.
      if (form->HasInvalid()) PaintOne(form);
      form->Present(ev.rect);
      return;
    case EventType::Activate:
      // A window behind an open modal box gives the activation to the box.
      if (!form->InputEnabled() && !modal_.empty()) {
        backend_->ActivateWindow(modal_.back()->Handle());
        return;
      }
      SetActiveForm(form);
      return;
    default:
      break;
  }
  // Keys that reach a window behind an open box belong to the box: some managers (XWayland's)
  // leave the keyboard with the window clicked last and grant no activation request.
  if (ev.type == EventType::Key && !form->InputEnabled() && !modal_.empty() && modal_.back()->Visible() &&
      !minimized_) {
    modal_.back()->HandleKey({ev.key, ev.shift, ev.ctrl, ev.ch});
    return;
  }
  if (!form->InputEnabled() || minimized_) return;
  switch (ev.type) {
    case EventType::MouseDown:
      if (ev.button == 1 || ev.button == 3) {
        if (active_ != form) SetActiveForm(form);
        form->HandleMouseDown(ev.pos, ev.button, ev.clicks);
      }
      return;
    case EventType::MouseUp:
      if (ev.button == 1 || ev.button == 3) form->HandleMouseUp(ev.pos, ev.button);
      return;
    case EventType::MouseMove:
      form->HandleMouseMove(ev.pos);
      return;
    case EventType::Key:
      form->HandleKey({ev.key, ev.shift, ev.ctrl, ev.ch});
      return;
    case EventType::Close:
      form->Close();
      return;
    default:
      return;
  }
}

bool TApplication::PopupTakes(const gui::Event& ev, TForm& form) {
  using gui::EventType;
  switch (ev.type) {
    case EventType::Key:
      popup_->MenuKey({ev.key, ev.shift, ev.ctrl, ev.ch});
      return true;
    case EventType::MouseDown:
    case EventType::MouseUp:
    case EventType::MouseMove:
      if (&form != popup_) {
        if (ev.type == EventType::MouseDown) ClosePopup();
        return true;
      }
      // Either button chooses, as in the platform's context menus.
      if (ev.type == EventType::MouseMove) popup_->HandleMouseMove(ev.pos);
      else if (ev.button != 1 && ev.button != 3) return true;
      else if (ev.type == EventType::MouseDown) popup_->HandleMouseDown(ev.pos);
      else popup_->HandleMouseUp(ev.pos);
      return true;
    case EventType::Activate:
      if (&form != active_) ClosePopup();
      return false;
    case EventType::Deactivate:
    case EventType::Close:
      ClosePopup();
      return false;
    default:
      return false;
  }
}

void TApplication::TrackPopup(TPopupMenu& menu) {
  if (popup_ || ending_ || quitPosted_) return;
  popup_ = &menu;
  menu.Show();
  while (popup_ == &menu && !ending_ && !quitPosted_) HandleMessage();
  if (popup_ == &menu) popup_ = nullptr;
  menu.Hide();
}

void TApplication::ClosePopup() {
  TPopupMenu* menu = popup_;
  popup_ = nullptr;
  if (menu) menu->Hide();
}

void TApplication::SetActiveForm(TForm* form) {
  if (active_ == form) return;
  TForm* old = active_;
  active_ = form;
  if (old) old->Deactivated();
  // The trace follows the window set; a box in front of it is traced by its own lines.
  bool isBox = form && std::find(forms_.begin(), forms_.end(), form) == forms_.end();
  if (!isBox && form != tracedActive_) {
    tracedActive_ = form;
    if (gui::TraceEnabled()) gui::TraceEvent("active " + (form ? form->Name : std::string("none")));
  }
  if (auto* tree = gui::access::Listening()) tree->ActiveFormChanged(old, form);
  if (form) form->Activated();
}

void TApplication::BringToFront(TForm* form) {
  zorder_.erase(std::remove(zorder_.begin(), zorder_.end(), form), zorder_.end());
  zorder_.insert(zorder_.begin(), form);
  if (auto* tree = gui::access::Listening()) tree->StackChanged();
  if (form->Handle()) backend_->ActivateWindow(form->Handle());
  if (form->InputEnabled()) SetActiveForm(form);
}

void TApplication::FormShown(TForm* form) {
  // A menu is shown above the others and takes no activation.
  if (form->Frame() == gui::FrameKind::Popup) return;
  if (minimized_ && form->Handle()) backend_->SetMinimized(form->Handle(), true);
  BringToFront(form);
}

void TApplication::FormHidden(TForm* form) {
  zorder_.erase(std::remove(zorder_.begin(), zorder_.end(), form), zorder_.end());
}

void TApplication::Settle() {
  if (active_ && !active_->Visible()) {
    TForm* next = nullptr;
    for (TForm* f : zorder_)
      if (f->Visible() && f->InputEnabled()) {
        next = f;
        break;
      }
    if (!modal_.empty() && modal_.back()->Visible()) next = modal_.back();
    SetActiveForm(next);
    if (next && next->Handle()) backend_->ActivateWindow(next->Handle());
  }
  // An open notice or error box counts as a window of the program: a box that waits for the user
  // must not lose the entry it is reached by.
  bool anyVisible = std::any_of(windows_.begin(), windows_.end(), [](TForm* f) { return f->Visible(); });
  if (anyVisible != taskbarShown_) {
    taskbarShown_ = anyVisible;
    if (gui::TraceEnabled()) gui::TraceEvent(anyVisible ? "taskbar show" : "taskbar hide");
  }
}

void TApplication::SetMinimized(bool minimized) {
  if (minimized_ == minimized) return;
  if (minimized) ClosePopup();
  minimized_ = minimized;
  if (gui::TraceEnabled()) gui::TraceEvent(minimized ? "taskbar minimize" : "taskbar restore");
  for (TForm* f : windows_)
    if (f->Visible() && f->Handle()) backend_->SetMinimized(f->Handle(), minimized);
}

void TApplication::RunModal(TForm& box, const bool& done) {
  ClosePopup();
  std::vector<TForm*> disabled;
  for (TForm* f : windows_)
    if (f != &box && f->InputEnabled()) {
      f->SetInputEnabled(false);
      disabled.push_back(f);
    }
  TForm* previous = active_;
  modal_.push_back(&box);
  box.Show();
  while (!done && !ending_ && !quitPosted_) HandleMessage();
  box.Hide();
  modal_.erase(std::remove(modal_.begin(), modal_.end(), &box), modal_.end());
  for (TForm* f : disabled) f->SetInputEnabled(true);
  if (previous && previous != &box && previous->Visible()) BringToFront(previous);
  else if (active_ == &box) SetActiveForm(nullptr);
}

void TApplication::ShowException(const Exception& e) { ShowErrorBox(e.Message); }

void TApplication::ShowCurrentException() { ShowErrorBox(CurrentExceptionMessage()); }

void TApplication::Shutdown() {
  // Shutdown is reached from Run's end or from the destructor; it runs once.
  if (forms_.empty() && windows_.empty()) return;
  ending_ = true;
  for (TForm* f : forms_)
    if (f->Visible()) f->Hide();
  std::vector<TForm*> set = forms_;
  for (auto it = set.rbegin(); it != set.rend(); ++it) delete *it;
  forms_.clear();
  timers_.clear();
}
