#pragma once
// The UI Automation adapter over the accessibility tree (gui/access). A form's window answers
// WM_GETOBJECT for UI Automation with the provider of its window node, the fragment root of its
// controls; each element a client reaches gets a provider that holds only the node's id. The
// library is loaded and the tree built only on that first request: a session without an assistive
// technology never loads uiautomationcore.dll, and the library reports nothing to a tree.
#include <functional>
#include <map>
#include <memory>

#include "gui/access/tree.h"
#include "gui/platform/win32/uiadefs.h"

namespace gui::win32 {

class ElementProvider;

// Sent to the adapter's window to run a provider's call on the windows' thread; lParam points to
// the std::function<void()> to run.
constexpr UINT kRunMessage = WM_APP + 0x41;

class UiaAdapter final : public access::EventSink {
 public:
  // `window` is one of the windows' thread that hands kRunMessage to RunSent. `wake` has the
  // backend's wait return an EventType::Accessibility event, for actions a client asked for, which
  // the loop runs (access::Tree::HasPending).
  UiaAdapter(access::TreeSource& source, HWND window, std::function<void()> wake);
  ~UiaAdapter() override;
  UiaAdapter(const UiaAdapter&) = delete;
  UiaAdapter& operator=(const UiaAdapter&) = delete;

  // The answer to WM_GETOBJECT; handled is false when it is not UI Automation's request or the
  // window has no node (it then goes to DefWindowProc).
  LRESULT Answer(HWND hwnd, WPARAM wParam, LPARAM lParam, bool& handled);
  // Runs the call that came to the window with kRunMessage.
  static void RunSent(LPARAM lParam);
  // The provider of a window's element with a reference for the caller, as a client gets it
  // (starting the adapter); nullptr for a window without one. From any thread. Tests call the
  // provider's interfaces through it where Wine's client calls stop short.
  IRawElementProviderSimple* ProviderOf(HWND hwnd);

  // access::EventSink: the events clients hear, raised only while one listens.
  void FocusMoved(access::Node& node) override;
  void WindowShown(access::Node& window) override;
  void WindowHidden(access::Node& window) override;
  void NoticeOpened(access::Node& window) override;
  void StateChanged(access::Node& node, access::State state, bool on) override;
  void NameChanged(access::Node& node) override;
  void NodeRemoved(access::Node& node) override;

  struct Shared;  // what providers keep: they may outlive the adapter in a client's hands

 private:
  bool Start();
  void Raise(access::Node& node, EVENTID event);
  void RaiseProperty(access::Node& node, PROPERTYID property, bool was, bool now);

  access::TreeSource& source_;
  std::shared_ptr<Shared> shared_;
  HMODULE library_ = nullptr;
};

}  // namespace gui::win32
