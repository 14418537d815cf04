#pragma once
// The AT-SPI 2 bridge: Vindara's accessibility tree served on the accessibility bus, spoken to over
// D-Bus directly (libdbus-1, opened only when needed). It joins the backend's one poll(): no
// thread, and no wake-up unless a message comes.
//
// It costs nothing until the first window has been painted (Start). Then it asks the session bus
// whether an assistive technology is wanted (org.a11y.Status: IsEnabled, ScreenReaderEnabled),
// without waiting for the answer, and listens for those turning true. Only then does it connect
// to the accessibility bus, build the tree, register with the registry (Socket.Embed) and serve
// Accessible, Application, Component, Text and Action, with the events an assistive technology
// follows. No session bus, no libdbus, or no accessibility bus: nothing happens, and nothing is
// said.
#include <poll.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gui/access/tree.h"
#include "gui/platform/atspi/dbuslib.h"

namespace gui::atspi {

class Bridge final : public access::EventSink {
 public:
  Bridge() = default;
  ~Bridge() override;
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // The application's tree source; nullptr when the tree is about to go (the bridge leaves the
  // bus, which tells the registry the program is gone).
  void SetSource(access::TreeSource* source);
  // The first window is on the screen: look for an assistive technology. Later calls do nothing.
  void Start();

  // The loop's side. Before poll(): the descriptors to watch, appended to `fds`, and the time in
  // ms until a D-Bus timeout is due (-1: none). After poll(): HandleReady with the same entries.
  void AddPollFds(std::vector<pollfd>& fds);
  int TimeoutMs();
  void HandleReady(const pollfd* fds, size_t count);
  // An assistive technology asked for actions that the loop is to run (Tree::RunPending).
  bool ActionsPending() const { return tree_ && tree_->HasPending(); }

  // access::EventSink
  void FocusMoved(access::Node& node) override;
  void WindowActivated(access::Node& window) override;
  void WindowDeactivated(access::Node& window) override;
  void WindowShown(access::Node& window) override;
  void WindowHidden(access::Node& window) override;
  void NoticeOpened(access::Node& window) override;
  void StateChanged(access::Node& node, access::State state, bool on) override;
  void NameChanged(access::Node& node) override;
  void TextSelectionChanged(access::Node& node) override;
  void CaretMoved(access::Node& node, int offset) override;
  void NodeRemoved(access::Node& node) override;

  // How the bridge stands, for tests and diagnostics.
  enum class Stage { Idle, AskingStatus, WaitingForEnable, Connecting, Serving, Off };
  Stage GetStage() const { return stage_; }

 private:
  struct Watch {
    DBusWatch* watch;
  };
  struct Timeout {
    DBusTimeout* timeout;
    int64_t due;
  };

  // Connections and the poll
  DBusConnection* Open(const std::string& address);
  void Close(DBusConnection*& connection);
  static dbus_bool_t AddWatch(DBusWatch* watch, void* self);
  static void RemoveWatch(DBusWatch* watch, void* self);
  static void ToggleWatch(DBusWatch* watch, void* self);
  static dbus_bool_t AddTimeout(DBusTimeout* timeout, void* self);
  static void RemoveTimeout(DBusTimeout* timeout, void* self);
  static void ToggleTimeout(DBusTimeout* timeout, void* self);
  void DispatchAll();
  // Sends `call` on `connection`; `then` runs with the reply (nullptr on error or timeout).
  using ReplyHandler = void (Bridge::*)(DBusMessage* reply);
  void Call(DBusConnection* connection, DBusMessage* call, ReplyHandler then);
  static void PendingDone(DBusPendingCall* pending, void* data);
  void Fail();

  // The session bus and the status
  void SessionHello(DBusMessage* reply);
  void StatusAnswered(DBusMessage* reply);
  static DBusHandlerResult SessionFilter(DBusConnection* connection, DBusMessage* message, void* self);
  void ReadStatus(DBusMessageIter& dict);
  void StatusIs(bool wanted);
  void AddressAnswered(DBusMessage* reply);

  // The accessibility bus
  void BusHello(DBusMessage* reply);
  void Embedded(DBusMessage* reply);
  static DBusHandlerResult ObjectMessage(DBusConnection* connection, DBusMessage* message, void* self);
  DBusHandlerResult Serve(DBusMessage* message);
  void Emit(access::Node& node, const char* interface, const char* member, const char* detail, int detail1,
            int detail2, access::Node* childRef = nullptr, const char* text = nullptr);

  friend class Replier;
  const DBusLib* lib_ = nullptr;
  access::TreeSource* source_ = nullptr;
  access::Tree* tree_ = nullptr;
  Stage stage_ = Stage::Idle;
  DBusConnection* session_ = nullptr;
  DBusConnection* bus_ = nullptr;  // the accessibility bus
  std::string busName_;            // our unique name there
  std::string registryName_ = "org.a11y.atspi.Registry", registryPath_ = "/org/a11y/atspi/accessible/root";
  int32_t applicationId_ = 0;
  std::vector<Watch> watches_;
  std::vector<Timeout> timeouts_;
  access::NodeId focused_ = 0;     // where the last focus event went
};

}  // namespace gui::atspi
