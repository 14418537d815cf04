#pragma once
// The application object: title, icon, the window set, the one loop (posted quit request, due
// timers, paint, wait), modal boxes, termination and shutdown.
#include <memory>
#include <vector>

#include "gui/access/tree.h"
#include "gui/base/exceptions.h"
#include "gui/classes/component.h"
#include "gui/classes/reader.h"
#include "gui/platform/backend.h"

class TForm;
class TPopupMenu;
class TTimer;

class TApplication : public TComponent, public gui::access::TreeSource {
 public:
  // The backend outlives the application; it is not owned.
  explicit TApplication(gui::Backend& backend);
  ~TApplication() override;
  const char* ClassName() const override { return "TApplication"; }

  gui::Backend& Backend() { return *backend_; }
  int64_t Now() { return backend_->Now(); }

  const AnsiString& Title() const { return title_; }
  void SetTitle(const AnsiString& title);
  void SetIcon(const std::vector<uint32_t>& argb, int width, int height);

  // Creates a form of class T from its binary description, hidden; the first becomes the main form.
  template <class T>
  void CreateForm(T*& reference, const unsigned char* description, unsigned long size) {
    T* form = new T(this);
    reference = form;
    try {
      ReadComponent(*form, description, size);
    } catch (...) {
      reference = nullptr;
      delete form;
      throw;
    }
    AddForm(form);
  }
  TForm* MainForm() const { return mainForm_; }
  // The forms of the window set, in creation order.
  const std::vector<TForm*>& Forms() const { return forms_; }
  // Every form that has a native window: the set, and the open boxes and menu.
  const std::vector<TForm*>& Windows() const { return windows_; }
  // The accessibility tree, built on the first call (by a backend's adapter, when an assistive
  // technology asks); nothing of it exists before.
  gui::access::Tree& AccessTree() override;

  // A notice the program may show: its box is among what the windows need of the screen, so that
  // the density chosen leaves it room as it does the forms.
  void ExpectNotice(const AnsiString& text) { notices_.push_back(text); }
  // Shows the main form and runs the loop until ending is requested.
  void Run();
  // Posts the quit request; the loop stops when it takes it. No timer event is handled after.
  void Terminate();
  bool Terminated() const { return ending_; }
  bool QuitPosted() const { return quitPosted_; }
  // Log-off or shutdown: the loop stops at its next pass.
  void EndSession();
  // One pass of the loop: due timers, paint, wait for and dispatch one event.
  void HandleMessage();
  // Runs `box` modally: every other window is disabled until `done` is set or ending is requested.
  void RunModal(TForm& box, const bool& done);
  bool ModalOpen() const { return !modal_.empty(); }
  // Runs `menu` until it closes. Meanwhile it has the keyboard and the pointer: a press outside
  // it, another window's activation, the program's losing it, a close request or a box opening
  // close it, and that press goes no further.
  void TrackPopup(TPopupMenu& menu);
  void ClosePopup();
  TPopupMenu* Popup() const { return popup_; }
  // The error box for an error raised in a handler; the loop goes on. Neither throws: where no
  // box can be drawn the message goes to standard error (ShowErrorBox).
  void ShowException(const Exception& e);
  // The same for the exception being handled, whatever its type (inside a catch block).
  void ShowCurrentException();
  // Hides every window, destroys the forms (last created first).
  void Shutdown();

  // Bookkeeping used by forms and timers.
  void StartTimer(TTimer* timer);
  void StopTimer(TTimer* timer);
  void FormShown(TForm* form);
  void FormHidden(TForm* form);
  void BringToFront(TForm* form);
  void RegisterWindow(TForm* form);
  void UnregisterWindow(TForm* form);
  TForm* ActiveForm() const { return active_; }
  void SetActiveForm(TForm* form);
  bool Minimized() const { return minimized_; }
  // Entirely behind a window in front of it: nothing of it can be seen, nor reached by a click.
  bool Covered(TForm* form) const;

 private:
  void AddForm(TForm* form);
  void Dispatch(const gui::Event& event);
  // Maximised forms take the screen's new size (their window has it already).
  void FitMaximized();
  // Every window laid out again at the backend's density, where it is not the one they have.
  void ApplyDensity();
  // What an open menu takes of an event; true when it goes no further.
  bool PopupTakes(const gui::Event& event, TForm& form);
  void RunDueTimers();
  void PaintAll();
  void PaintOne(TForm* form);
  TRect ScreenRect(TForm* form) const;
  // Deferred until the current event is handled, as a shell would: the next active window after
  // a hide, and the task-bar entry.
  void Settle();
  TForm* FindWindow(gui::NativeHandle handle) const;
  void SetMinimized(bool minimized);
  // The backend's system colours (or the standard scheme) in force, every window repainted in them.
  void TakeSystemColors();

  gui::Backend* backend_;
  AnsiString title_;
  std::vector<TForm*> forms_;
  std::vector<AnsiString> notices_;
  std::vector<TForm*> windows_;  // every native window we have: the set and open boxes
  std::vector<TForm*> zorder_;   // visible windows, front first
  std::vector<TForm*> modal_;    // open modal boxes, innermost last
  std::vector<TTimer*> timers_;
  TPopupMenu* popup_ = nullptr;
  TForm* mainForm_ = nullptr;
  TForm* active_ = nullptr;
  TForm* tracedActive_ = nullptr;
  uint64_t timerSequence_ = 0;
  bool quitPosted_ = false;
  bool ending_ = false;
  bool taskbarShown_ = false;
  bool minimized_ = false;
  std::unique_ptr<gui::access::Tree> accessTree_;
};

extern TApplication* Application;
