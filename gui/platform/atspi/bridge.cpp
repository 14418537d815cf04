/*
 * Offers the program's accessible tree to assistive technologies over D-Bus. A first connection,
 * to the session bus, asks whether accessibility is wanted and listens for it being switched on;
 * only then is a second bus looked up and opened, and the tree built. From then on method calls on
 * that bus are answered and the tree's events go out as signals. stage_ records how far this has
 * come, and replies arrive in handlers instead of being waited for. The owner's poll loop drives
 * it all: AddPollFds and TimeoutMs before the poll, HandleReady after it.
 */
#include "gui/platform/atspi/bridge.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "gui/platform/atspi/mapping.h"
#include "gui/platform/atspi/paths.h"

namespace gui::atspi {

namespace {
// The steady clock, so that setting the system time neither fires timeouts early nor holds them
// back.
int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

constexpr const char* kDBusName = "org.freedesktop.DBus";
constexpr const char* kDBusPath = "/org/freedesktop/DBus";
constexpr const char* kStatusInterface = "org.a11y.Status";
constexpr const char* kObjectEvents = "org.a11y.atspi.Event.Object";
constexpr const char* kWindowEvents = "org.a11y.atspi.Event.Window";
// When this runs out libdbus makes up an error reply itself, which PendingDone hands on as null.
constexpr int kCallTimeoutMs = 10000;

// Carries the bridge and the handler through libdbus's single void pointer. Call creates it, and
// libdbus frees it through the function given along with it.
struct PendingReply {
  Bridge* bridge;
  void (Bridge::*then)(DBusMessage*);
};
}  // namespace

// The tree holds a pointer to this object as its sink, so that goes first. Close does nothing on a
// null connection, which makes this right for a bridge that never started.
Bridge::~Bridge() {
  if (tree_) tree_->SetSink(nullptr);
  Close(bus_);
  Close(session_);
}

// A null source shuts the bridge down; any other is only remembered until BusHello asks it for the
// tree.
void Bridge::SetSource(access::TreeSource* source) {
  source_ = source;
  if (source) return;
  if (tree_) tree_->SetSink(nullptr);
  tree_ = nullptr;
  // The last events go out before we leave; the registry sees the connection end and forgets us.
  if (bus_) lib_->dbus_connection_flush(bus_);
  Close(bus_);
  Close(session_);
  // A bridge that never started stays Idle, so a later Start still works. One that had begun ends
  // in Off, which Start does not leave.
  if (stage_ != Stage::Idle) stage_ = Stage::Off;
}

// Gives up for good: Off is a stage that no handler and no Start leads out of. Nothing is flushed,
// since the connection may be the very thing that broke.
void Bridge::Fail() {
  if (tree_) tree_->SetSink(nullptr);
  tree_ = nullptr;
  Close(bus_);
  Close(session_);
  stage_ = Stage::Off;
}

void Bridge::Start() {
  if (stage_ != Stage::Idle) return;
  // Set ahead of the checks, so that each early return below leaves the bridge off and a second
  // Start does nothing.
  stage_ = Stage::Off;
  // The toolkits' common way of saying that no bridge is wanted.
  if (const char* no = std::getenv("NO_AT_BRIDGE"); no && std::strcmp(no, "1") == 0) return;
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || !*address || !source_) return;
  lib_ = LoadDBus();
  if (!lib_) return;
  session_ = Open(address);
  if (!session_) return;
  lib_->dbus_connection_add_filter(session_, &Bridge::SessionFilter, this, nullptr);
  // Hello has to be the first message on a bus connection, because the bus disconnects a client
  // that sends something else before it. The messages below queue behind it without waiting for
  // its answer.
  Call(session_, lib_->dbus_message_new_method_call(kDBusName, kDBusPath, kDBusName, "Hello"), &Bridge::SessionHello);
  // Told when an assistive technology is switched on later, whoever runs the status then.
  DBusMessage* match = lib_->dbus_message_new_method_call(kDBusName, kDBusPath, kDBusName, "AddMatch");
  const char* rule =
      "type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',path='/org/a11y/bus'";
  DBusMessageIter it;
  lib_->dbus_message_iter_init_append(match, &it);
  lib_->dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &rule);
  lib_->dbus_message_set_no_reply(match, TRUE);
  lib_->dbus_connection_send(session_, match, nullptr);
  lib_->dbus_message_unref(match);
  // Asked without starting the status service: a session that runs none has no assistive
  // technology to offer, and a program that merely looked must not start one.
  DBusMessage* get =
      lib_->dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", kPropertiesInterface, "GetAll");
  lib_->dbus_message_iter_init_append(get, &it);
  const char* interface = kStatusInterface;
  lib_->dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &interface);
  lib_->dbus_message_set_auto_start(get, FALSE);
  Call(session_, get, &Bridge::StatusAnswered);
  // Late enough after the Call: handlers run only when the connection is dispatched, so
  // StatusAnswered cannot have seen the old stage.
  stage_ = Stage::AskingStatus;
}

// --- connections and the poll -------------------------------------------------------------------

DBusConnection* Bridge::Open(const std::string& address) {
  DBusError error;
  lib_->dbus_error_init(&error);
  // A private connection is not shared with other users of libdbus in the process, so it may be
  // closed here. It also sends no Hello of its own; the callers do that.
  DBusConnection* c = lib_->dbus_connection_open_private(address.c_str(), &error);
  lib_->dbus_error_free(&error);
  if (!c) return nullptr;
  // A bus that goes away ends our use of it, not the program.
  lib_->dbus_connection_set_exit_on_disconnect(c, FALSE);
  // libdbus calls the add functions at once for watches and timeouts that exist already, so the
  // lists are filled when this returns. It fails only for lack of memory.
  if (!lib_->dbus_connection_set_watch_functions(c, &Bridge::AddWatch, &Bridge::RemoveWatch, &Bridge::ToggleWatch,
                                                 this, nullptr) ||
      !lib_->dbus_connection_set_timeout_functions(c, &Bridge::AddTimeout, &Bridge::RemoveTimeout,
                                                   &Bridge::ToggleTimeout, this, nullptr)) {
    lib_->dbus_connection_close(c);
    lib_->dbus_connection_unref(c);
    return nullptr;
  }
  return c;
}

// Takes the member by reference and nulls it, so closing twice is harmless and DispatchAll notices
// a connection closed by a handler.
void Bridge::Close(DBusConnection*& connection) {
  if (!connection) return;
  // Taking the functions away removes the connection's watches and timeouts from our lists.
  lib_->dbus_connection_set_watch_functions(connection, nullptr, nullptr, nullptr, nullptr, nullptr);
  lib_->dbus_connection_set_timeout_functions(connection, nullptr, nullptr, nullptr, nullptr, nullptr);
  // A private connection must be closed explicitly before its last reference is dropped.
  lib_->dbus_connection_close(connection);
  lib_->dbus_connection_unref(connection);
  connection = nullptr;
}

// The watch belongs to libdbus; the list merely borrows the pointer until RemoveWatch. Returning
// FALSE would tell libdbus that memory ran out.
dbus_bool_t Bridge::AddWatch(DBusWatch* watch, void* self) {
  static_cast<Bridge*>(self)->watches_.push_back({watch});
  return TRUE;
}

void Bridge::RemoveWatch(DBusWatch* watch, void* self) {
  auto& w = static_cast<Bridge*>(self)->watches_;
  w.erase(std::remove_if(w.begin(), w.end(), [watch](const Watch& x) { return x.watch == watch; }), w.end());
}

// Enabled or not is asked at every poll.
void Bridge::ToggleWatch(DBusWatch*, void*) {}

dbus_bool_t Bridge::AddTimeout(DBusTimeout* timeout, void* self) {
  auto* b = static_cast<Bridge*>(self);
  // The due time is absolute: an interval of 10000 added at 5000 falls due at 15000.
  b->timeouts_.push_back({timeout, NowMs() + b->lib_->dbus_timeout_get_interval(timeout)});
  return TRUE;
}

void Bridge::RemoveTimeout(DBusTimeout* timeout, void* self) {
  auto& t = static_cast<Bridge*>(self)->timeouts_;
  t.erase(std::remove_if(t.begin(), t.end(), [timeout](const Timeout& x) { return x.timeout == timeout; }), t.end());
}

// Switched on again, a timeout counts its interval from then.
void Bridge::ToggleTimeout(DBusTimeout* timeout, void* self) {
  auto* b = static_cast<Bridge*>(self);
  for (Timeout& t : b->timeouts_)
    if (t.timeout == timeout) t.due = NowMs() + b->lib_->dbus_timeout_get_interval(timeout);
}

// Appends to the caller's list and leaves the entries already there alone. Call it anew before
// each poll, since watches come, go and change between polls.
void Bridge::AddPollFds(std::vector<pollfd>& fds) {
  if (!lib_) return;
  // Messages read along with a write wait in the queue: no poll would wake for them.
  DispatchAll();
  for (const Watch& w : watches_) {
    // A disabled watch has to stay out: a socket with nothing to send is nearly always writable,
    // and polling for that would return at once each time.
    if (!lib_->dbus_watch_get_enabled(w.watch)) continue;
    unsigned flags = lib_->dbus_watch_get_flags(w.watch);
    // Only reading and writing need asking for; poll reports errors and hangups unasked, and
    // HandleReady translates them.
    short events = 0;
    if (flags & DBUS_WATCH_READABLE) events |= POLLIN;
    if (flags & DBUS_WATCH_WRITABLE) events |= POLLOUT;
    fds.push_back({lib_->dbus_watch_get_unix_fd(w.watch), events, 0});
  }
}

// The longest the poll may sleep, in milliseconds; -1 means no limit. At 1000, with timeouts due
// at 1500 and 1200, the answer is 200.
int Bridge::TimeoutMs() {
  if (!lib_) return -1;
  int64_t now = NowMs(), soonest = -1;
  for (const Timeout& t : timeouts_)
    if (lib_->dbus_timeout_get_enabled(t.timeout)) soonest = soonest < 0 ? t.due : std::min(soonest, t.due);
  // An overdue timeout gives 0. A negative difference would make poll wait without limit instead.
  return soonest < 0 ? -1 : int(std::max<int64_t>(soonest - now, 0));
}

// Must run after a poll that merely timed out as well, since due timeouts are handled here too.
// Watches are matched by descriptor, so entries that belong to none of them have no effect.
void Bridge::HandleReady(const pollfd* fds, size_t count) {
  if (!lib_) return;
  for (size_t i = 0; i < count; ++i) {
    if (!fds[i].revents) continue;
    unsigned flags = 0;
    if (fds[i].revents & POLLIN) flags |= DBUS_WATCH_READABLE;
    if (fds[i].revents & POLLOUT) flags |= DBUS_WATCH_WRITABLE;
    if (fds[i].revents & POLLERR) flags |= DBUS_WATCH_ERROR;
    if (fds[i].revents & POLLHUP) flags |= DBUS_WATCH_HANGUP;
    // Handling one watch may remove others: look each up again.
    std::vector<Watch> now = watches_;
    for (const Watch& w : now) {
      bool still = std::any_of(watches_.begin(), watches_.end(), [&](const Watch& x) { return x.watch == w.watch; });
      // One descriptor can have separate watches for reading and writing, so the search goes on
      // after a match.
      if (still && lib_->dbus_watch_get_enabled(w.watch) && lib_->dbus_watch_get_unix_fd(w.watch) == fds[i].fd)
        lib_->dbus_watch_handle(w.watch, flags);
    }
  }
  int64_t now = NowMs();
  // Collected before any is handled, because a handler may add or remove timeouts while the list
  // is being walked.
  std::vector<Timeout> due;
  for (const Timeout& t : timeouts_)
    if (t.due <= now && lib_->dbus_timeout_get_enabled(t.timeout)) due.push_back(t);
  for (const Timeout& t : due) {
    bool still = std::any_of(timeouts_.begin(), timeouts_.end(), [&](const Timeout& x) { return x.timeout == t.timeout; });
    if (!still) continue;
    // Set for the next round before handling, as a D-Bus timeout repeats while enabled and the
    // handler may remove it. Counting from now avoids a burst of repeats after a late poll.
    for (Timeout& x : timeouts_)
      if (x.timeout == t.timeout) x.due = now + lib_->dbus_timeout_get_interval(t.timeout);
    lib_->dbus_timeout_handle(t.timeout);
  }
  // Handling a watch only reads and queues messages; their handlers run here. The connection check
  // follows, so that what arrived before a loss is still delivered. Once Serving, losing the
  // session bus alone does not end the bridge.
  DispatchAll();
  // A bus that went away takes the bridge with it; the program goes on.
  if ((bus_ && !lib_->dbus_connection_get_is_connected(bus_)) ||
      (session_ && !lib_->dbus_connection_get_is_connected(session_) && stage_ != Stage::Serving))
    Fail();
}

void Bridge::DispatchAll() {
  // Pointers to the members, not copies: a handler may close its connection and null the member,
  // which ends the loop. With the session bus first, an accessibility bus opened by its handler is
  // dispatched in the same pass.
  for (DBusConnection** c : {&session_, &bus_})
    while (*c && lib_->dbus_connection_get_dispatch_status(*c) == DBUS_DISPATCH_DATA_REMAINS)
      lib_->dbus_connection_dispatch(*c);
}

// Takes over the message and releases it whether or not it could be sent. On a connection already
// lost there is no pending call, and the handler never runs.
void Bridge::Call(DBusConnection* connection, DBusMessage* call, ReplyHandler then) {
  if (!call) return;
  DBusPendingCall* pending = nullptr;
  if (lib_->dbus_connection_send_with_reply(connection, call, &pending, kCallTimeoutMs) && pending) {
    auto* data = new PendingReply{this, then};
    lib_->dbus_pending_call_set_notify(pending, &Bridge::PendingDone, data,
                                       [](void* d) { delete static_cast<PendingReply*>(d); });
    // libdbus keeps its own reference until the reply is in, so ours can go at once.
    lib_->dbus_pending_call_unref(pending);
  }
  lib_->dbus_message_unref(call);
}

// Turns a missing reply and an error reply alike into null, so that each handler has one failure
// case to test.
void Bridge::PendingDone(DBusPendingCall* pending, void* data) {
  auto* p = static_cast<PendingReply*>(data);
  Bridge& b = *p->bridge;
  DBusMessage* reply = b.lib_->dbus_pending_call_steal_reply(pending);
  bool failed = !reply || b.lib_->dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_ERROR;
  (b.*(p->then))(failed ? nullptr : reply);
  // The handler only borrows the reply. Strings read from it point into the message and end here,
  // so whatever is kept must be copied.
  if (reply) b.lib_->dbus_message_unref(reply);
}

// --- the session bus and the status -------------------------------------------------------------

namespace {
// The first string argument of a reply; empty when there is none.
std::string FirstString(const DBusLib& lib, DBusMessage* reply) {
  // The type is checked before the read: the iterator writes whatever it finds through the
  // pointer, and a number would end up being used as an address.
  DBusMessageIter it;
  if (!reply || !lib.dbus_message_iter_init(reply, &it) || lib.dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_STRING)
    return {};
  const char* s = nullptr;
  lib.dbus_message_iter_get_basic(&it, &s);
  return s ? s : "";
}
}  // namespace

// A null reply yields an empty name, so a refused Hello ends the bridge here.
void Bridge::SessionHello(DBusMessage* reply) {
  std::string name = FirstString(*lib_, reply);
  if (name.empty()) {
    Fail();
    return;
  }
  // The library learns the name this way because Hello was sent by hand and not through its own
  // registration call.
  lib_->dbus_bus_set_unique_name(session_, name.c_str());
}

void Bridge::StatusAnswered(DBusMessage* reply) {
  // A change signal may have come before this answer and moved the stage on to Connecting; a late
  // answer must not set it back.
  if (stage_ != Stage::AskingStatus) return;
  // Set before the reading, because ReadStatus may advance the stage to Connecting. A failed
  // answer is no failure of the bridge; it goes on waiting for the signal.
  stage_ = Stage::WaitingForEnable;
  DBusMessageIter it;
  if (!reply || !lib_->dbus_message_iter_init(reply, &it) || lib_->dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY)
    return;
  ReadStatus(it);
}

// Only listens: whatever the message, it returns "not yet handled", so that libdbus passes it on
// to other handlers.
DBusHandlerResult Bridge::SessionFilter(DBusConnection*, DBusMessage* message, void* self) {
  auto* b = static_cast<Bridge*>(self);
  const DBusLib& lib = *b->lib_;
  if (!lib.dbus_message_is_signal(message, kPropertiesInterface, "PropertiesChanged")) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  const char* path = lib.dbus_message_get_path(message);
  if (!path || std::strcmp(path, "/org/a11y/bus") != 0) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  DBusMessageIter it;
  // The signal carries the interface name, then the changed properties. FirstString walks with an
  // iterator of its own, so this one starts at the first argument and is moved on to the second.
  if (FirstString(lib, message) != kStatusInterface || !lib.dbus_message_iter_init(message, &it) ||
      !lib.dbus_message_iter_next(&it) || lib.dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY)
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  b->ReadStatus(it);
  return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

// Expects the iterator to stand on an array of name and variant pairs. Either property being true
// is enough: IsEnabled false with ScreenReaderEnabled true still counts as wanted.
void Bridge::ReadStatus(DBusMessageIter& dict) {
  DBusMessageIter entries;
  lib_->dbus_message_iter_recurse(&dict, &entries);
  bool wanted = false;
  while (lib_->dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY) {
    DBusMessageIter entry, value;
    lib_->dbus_message_iter_recurse(&entries, &entry);
    const char* key = nullptr;
    if (lib_->dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_STRING) {
      lib_->dbus_message_iter_get_basic(&entry, &key);
      lib_->dbus_message_iter_next(&entry);
      lib_->dbus_message_iter_recurse(&entry, &value);
      // Stays FALSE when the variant holds something other than a boolean.
      dbus_bool_t on = FALSE;
      if (lib_->dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_BOOLEAN) lib_->dbus_message_iter_get_basic(&value, &on);
      if (on && key && (std::strcmp(key, "IsEnabled") == 0 || std::strcmp(key, "ScreenReaderEnabled") == 0))
        wanted = true;
    }
    lib_->dbus_message_iter_next(&entries);
  }
  if (wanted) StatusIs(true);
}

// Once switched on, the bridge stays: a second assistive technology may still be listening when
// the first is switched off, and serving costs nothing while nobody asks.
void Bridge::StatusIs(bool wanted) {
  // The two properties may change in separate signals. The first moves the stage on and the second
  // stops here, so the address is not asked for twice.
  if (!wanted || (stage_ != Stage::AskingStatus && stage_ != Stage::WaitingForEnable)) return;
  stage_ = Stage::Connecting;
  Call(session_, lib_->dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"),
       &Bridge::AddressAnswered);
}

void Bridge::AddressAnswered(DBusMessage* reply) {
  std::string address = FirstString(*lib_, reply);
  // Falling back to WaitingForEnable, here and below, lets a later change signal try again.
  if (address.empty() || !source_) {
    stage_ = Stage::WaitingForEnable;
    return;
  }
  bus_ = Open(address);
  if (!bus_) {
    stage_ = Stage::WaitingForEnable;
    return;
  }
  // A fallback receives calls for every path below this one that has no handler of its own, so
  // nothing is registered or withdrawn as nodes come and go.
  static const DBusObjectPathVTable vtable{nullptr, &Bridge::ObjectMessage, nullptr, nullptr, nullptr, nullptr};
  lib_->dbus_connection_register_fallback(bus_, "/org/a11y/atspi", &vtable, this);
  Call(bus_, lib_->dbus_message_new_method_call(kDBusName, kDBusPath, kDBusName, "Hello"), &Bridge::BusHello);
}

// --- the accessibility bus ----------------------------------------------------------------------

void Bridge::BusHello(DBusMessage* reply) {
  busName_ = FirstString(*lib_, reply);
  if (busName_.empty() || !source_) {
    // This runs inside the dispatch of bus_ itself; DispatchAll sees the nulled member and stops.
    Close(bus_);
    stage_ = Stage::WaitingForEnable;
    return;
  }
  lib_->dbus_bus_set_unique_name(bus_, busName_.c_str());
  // Now, and not before, the tree is built.
  tree_ = &source_->AccessTree();
  tree_->SetSink(this);
  // Emit drops every event until this stage is reached.
  stage_ = Stage::Serving;
  // Embed takes one struct, our bus name and the path of our root object; with these the registry
  // can call back into the tree.
  DBusMessage* embed = lib_->dbus_message_new_method_call("org.a11y.atspi.Registry", kRootPath,
                                                          "org.a11y.atspi.Socket", "Embed");
  DBusMessageIter it, plug;
  lib_->dbus_message_iter_init_append(embed, &it);
  lib_->dbus_message_iter_open_container(&it, DBUS_TYPE_STRUCT, nullptr, &plug);
  const char* name = busName_.c_str();
  const char* path = kRootPath;
  lib_->dbus_message_iter_append_basic(&plug, DBUS_TYPE_STRING, &name);
  lib_->dbus_message_iter_append_basic(&plug, DBUS_TYPE_OBJECT_PATH, &path);
  lib_->dbus_message_iter_close_container(&it, &plug);
  Call(bus_, embed, &Bridge::Embedded);
}

// The answer has the same form, a name and a path, here the registry's. Without it the bridge goes
// on serving, but the present focus is not announced.
void Bridge::Embedded(DBusMessage* reply) {
  DBusMessageIter it, ref;
  if (!reply || !lib_->dbus_message_iter_init(reply, &it) || lib_->dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_STRUCT)
    return;
  lib_->dbus_message_iter_recurse(&it, &ref);
  const char* name = nullptr;
  const char* path = nullptr;
  lib_->dbus_message_iter_get_basic(&ref, &name);
  lib_->dbus_message_iter_next(&ref);
  lib_->dbus_message_iter_get_basic(&ref, &path);
  if (name && path) {
    registryName_ = name;
    registryPath_ = path;
  }
  // A reader that came after the window was activated learns where the user is, as it would have
  // from the events it missed.
  if (access::Node* focus = tree_ ? tree_->Focus() : nullptr) {
    // The window goes first, so that a reader knows where it is before it hears of the focus
    // inside.
    if (access::Node* window = focus->Window()) WindowActivated(*window);
    FocusMoved(*focus);
  }
}

DBusHandlerResult Bridge::ObjectMessage(DBusConnection*, DBusMessage* message, void* self) {
  auto* b = static_cast<Bridge*>(self);
  // Left unhandled, a method call is answered by libdbus with an error, so callers that come
  // before the tree exists are not kept waiting.
  if (!b->tree_ || b->lib_->dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL)
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  return b->Serve(message);
}

// --- events ---------------------------------------------------------------------------------------

// Every event has one form: a detail, two numbers, one value of any type, and properties (none).
void Bridge::Emit(access::Node& node, const char* interface, const char* member, const char* detail, int detail1,
                  int detail2, access::Node* childRef, const char* text) {
  if (!bus_ || stage_ != Stage::Serving) return;
  std::string path = PathOf(node);
  DBusMessage* signal = lib_->dbus_message_new_signal(path.c_str(), interface, member);
  if (!signal) return;
  DBusMessageIter it, variant, inner, dict;
  lib_->dbus_message_iter_init_append(signal, &it);
  lib_->dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &detail);
  int32_t d1 = detail1, d2 = detail2;
  lib_->dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &d1);
  lib_->dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &d2);
  // The value is a reference to a child if there is one, else the text, else the number 0. A child
  // is named by our bus name together with its path.
  if (childRef) {
    lib_->dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "(so)", &variant);
    lib_->dbus_message_iter_open_container(&variant, DBUS_TYPE_STRUCT, nullptr, &inner);
    const char* name = busName_.c_str();
    std::string childPath = PathOf(*childRef);
    const char* p = childPath.c_str();
    lib_->dbus_message_iter_append_basic(&inner, DBUS_TYPE_STRING, &name);
    lib_->dbus_message_iter_append_basic(&inner, DBUS_TYPE_OBJECT_PATH, &p);
    lib_->dbus_message_iter_close_container(&variant, &inner);
  } else if (text) {
    lib_->dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "s", &variant);
    lib_->dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &text);
  } else {
    lib_->dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "i", &variant);
    int32_t zero = 0;
    lib_->dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT32, &zero);
  }
  // Closes the variant that each of the three branches above left open; the dictionary cannot be
  // started before that.
  lib_->dbus_message_iter_close_container(&it, &variant);
  lib_->dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &dict);
  lib_->dbus_message_iter_close_container(&it, &dict);
  lib_->dbus_connection_send(bus_, signal, nullptr);
  lib_->dbus_message_unref(signal);
}

void Bridge::FocusMoved(access::Node& node) {
  // Reporting the same node again sends nothing, so callers need not keep track themselves.
  if (focused_ == node.Id()) return;
  // focused_ is an id and not a pointer, so a node that has gone meanwhile is looked up instead of
  // touched. The old node loses the focus before the new one gains it, and readers never see two.
  if (access::Node* previous = tree_ ? tree_->Find(focused_) : nullptr)
    Emit(*previous, kObjectEvents, "StateChanged", "focused", 0, 0);
  focused_ = node.Id();
  Emit(node, kObjectEvents, "StateChanged", "focused", 1, 0);
  // Sent besides the state change, for readers that listen for this form.
  Emit(node, "org.a11y.atspi.Event.Focus", "Focus", "", 0, 0);
}

void Bridge::WindowActivated(access::Node& window) {
  Emit(window, kWindowEvents, "Activate", "", 0, 0);
  Emit(window, kObjectEvents, "StateChanged", "active", 1, 0);
}

void Bridge::WindowDeactivated(access::Node& window) {
  Emit(window, kWindowEvents, "Deactivate", "", 0, 0);
  Emit(window, kObjectEvents, "StateChanged", "active", 0, 0);
}

void Bridge::WindowShown(access::Node& window) {
  if (!tree_) return;
  // The root announces its new child before the window sends events of its own, so a reader can
  // place the window when they arrive.
  Emit(tree_->Root(), kObjectEvents, "ChildrenChanged", "add", window.IndexInParent(), 0, &window);
  Emit(window, kWindowEvents, "Create", "", 0, 0);
  Emit(window, kObjectEvents, "StateChanged", "showing", 1, 0);
  Emit(window, kObjectEvents, "StateChanged", "visible", 1, 0);
}

void Bridge::WindowHidden(access::Node& window) {
  if (!tree_) return;
  Emit(window, kObjectEvents, "StateChanged", "showing", 0, 0);
  Emit(window, kObjectEvents, "StateChanged", "visible", 0, 0);
  Emit(window, kWindowEvents, "Destroy", "", 0, 0);
  // Last, mirroring WindowShown: the window's own events precede its removal from the root. The
  // index is given as -1, and the reference tells which child it was.
  Emit(tree_->Root(), kObjectEvents, "ChildrenChanged", "remove", -1, 0, &window);
}

// A notice is read out as a platform's message box is: when it is activated and its focus
// arrives, a reader says the dialog's name and the labels in it, the message among them. An
// announcement on top would have the message said twice.
void Bridge::NoticeOpened(access::Node& window) { (void)window; }

void Bridge::StateChanged(access::Node& node, access::State state, bool on) {
  // Enabled also goes out as "sensitive", apart from any name StateEventName gives it.
  if (state == access::Enabled) Emit(node, kObjectEvents, "StateChanged", "sensitive", on, 0);
  // An empty name means that the state has no event, and nothing is sent.
  if (const char* name = StateEventName(state); *name) Emit(node, kObjectEvents, "StateChanged", name, on, 0);
}

void Bridge::NameChanged(access::Node& node) {
  // Kept in a local because Emit takes a bare pointer, which must stay valid until the text is in
  // the message.
  std::string name = node.Describe().name;
  Emit(node, kObjectEvents, "PropertyChange", "accessible-name", 0, 0, nullptr, name.c_str());
}

// Carries no range; a reader that wants the selection has to ask for it.
void Bridge::TextSelectionChanged(access::Node& node) { Emit(node, kObjectEvents, "TextSelectionChanged", "", 0, 0); }

void Bridge::CaretMoved(access::Node& node, int offset) {
  Emit(node, kObjectEvents, "TextCaretMoved", "", offset, 0);
}

void Bridge::NodeRemoved(access::Node& node) {
  // Forgotten without a "focused" 0 event, so the next FocusMoved does not look for a node that is
  // gone. The node itself must still be intact here, since Emit needs its path.
  if (focused_ == node.Id()) focused_ = 0;
  Emit(node, kObjectEvents, "StateChanged", "defunct", 1, 0);
}

}  // namespace gui::atspi
