// The methods and properties the bridge serves for the tree's nodes: Accessible, Application,
// Component, Text and Action, the properties of all of them, and the cache's bulk read.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gui/base/ansistring.h"
#include "gui/platform/atspi/bridge.h"
#include "gui/platform/atspi/mapping.h"
#include "gui/platform/atspi/paths.h"

namespace gui::atspi {

// Answers method calls that arrive for the tree's objects. Bridge::Serve takes a call's path,
// interface and member, turns the path into a node through NodeAtPath, reads the arguments in
// order with Args and writes the answer with a Replier, whose destructor sends it. A call gets
// either one Replier or one error, so checks that can fail come before the Replier is made. Node
// data comes from a Description taken once per call. Rectangles and points are kept in screen
// coordinates and converted only on the way in or out, and text offsets count characters, not
// UTF-8 bytes.
access::Node* NodeAtPath(access::Tree& tree, const char* path) {
  if (!path) return nullptr;
  if (std::strcmp(path, kRootPath) == 0) return &tree.Root();
  size_t prefix = std::strlen(kNodePathPrefix);
  if (std::strncmp(path, kNodePathPrefix, prefix) != 0) return nullptr;
  char* end = nullptr;
  unsigned long id = std::strtoul(path + prefix, &end, 10);
  // A path without digits parses as 0 and is refused with it. Trailing characters leave `end`
  // short of the terminator, and a number beyond 32 bits is refused before the cast, so it cannot
  // be cut down to another node's id.
  if (!end || *end || id == 0 || id > UINT32_MAX) return nullptr;
  return tree.Find(access::NodeId(id));
}

namespace {
constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kApplication = "org.a11y.atspi.Application";
constexpr const char* kComponent = "org.a11y.atspi.Component";
constexpr const char* kText = "org.a11y.atspi.Text";
constexpr const char* kAction = "org.a11y.atspi.Action";
constexpr const char* kCache = "org.a11y.atspi.Cache";

// The coordinate types a caller passes with points and extents. InCoords treats a number outside
// these three as kScreen.
enum CoordType : uint32_t { kScreen = 0, kWindow = 1, kParent = 2 };
}  // namespace

// Writes a reply's values; one per method call, sent when it goes.
class Replier {
 public:
  // Named in Bridge's friend declaration, so the class stands outside the unnamed namespace and
  // can reach lib_, bus_ and busName_.
  Replier(Bridge& bridge, DBusMessage* call)
      : b_(bridge), lib_(*bridge.lib_), reply_(lib_.dbus_message_new_method_return(call)) {
    lib_.dbus_message_iter_init_append(reply_, &top_);
    // The stack holds the address of this object's own iterator, so a Replier must stay where it
    // was built and not be copied.
    stack_.push_back(&top_);
  }
  // Sending here means a reply goes out at the end of the scope, or of the full expression for a
  // temporary, even if nothing was written. libdbus keeps its own reference to a queued message,
  // so ours is dropped at once.
  ~Replier() {
    lib_.dbus_connection_send(b_.bus_, reply_, nullptr);
    lib_.dbus_message_unref(reply_);
  }

  void Str(const std::string& s) { Basic(DBUS_TYPE_STRING, s.c_str()); }
  void Path(const std::string& s) { Basic(DBUS_TYPE_OBJECT_PATH, s.c_str()); }
  void Int(int32_t v) { BasicValue(DBUS_TYPE_INT32, v); }
  void UInt(uint32_t v) { BasicValue(DBUS_TYPE_UINT32, v); }
  void Short(int16_t v) { BasicValue(DBUS_TYPE_INT16, v); }
  void Double(double v) { BasicValue(DBUS_TYPE_DOUBLE, v); }
  // A D-Bus boolean is read through the pointer as a 32-bit dbus_bool_t; the address of a one-byte
  // bool would be too small.
  void Bool(bool v) { BasicValue(DBUS_TYPE_BOOLEAN, dbus_bool_t(v)); }
  // (so): our name and the node's path; the null reference for nullptr.
  void Ref(const access::Node* node) {
    // Both fields are written even for nullptr, since the signature promises them. D-Bus does not
    // accept an empty object path, which is why the null reference has a path of its own.
    Open(DBUS_TYPE_STRUCT, nullptr, [&] {
      Str(node ? b_.busName_ : "");
      Path(node ? PathOf(*node) : kNullPath);
    });
  }
  void Ref(const std::string& name, const std::string& path) {
    Open(DBUS_TYPE_STRUCT, nullptr, [&] {
      Str(name);
      Path(path);
    });
  }
  // Writes a container: while `inside` runs, the sub-iterator is on top of the stack, so Str, Int
  // and the rest land in it, and nested calls go one level deeper. It is popped before closing,
  // because libdbus closes a container through its parent. `signature` describes the contents of
  // arrays and variants; structs and dict entries take nullptr.
  void Open(int type, const char* signature, const std::function<void()>& inside) {
    DBusMessageIter sub;
    lib_.dbus_message_iter_open_container(stack_.back(), type, signature, &sub);
    stack_.push_back(&sub);
    inside();
    stack_.pop_back();
    lib_.dbus_message_iter_close_container(stack_.back(), &sub);
  }
  void Variant(const char* signature, const std::function<void()>& inside) { Open(DBUS_TYPE_VARIANT, signature, inside); }
  void Array(const char* signature, const std::function<void()>& inside) { Open(DBUS_TYPE_ARRAY, signature, inside); }
  void Struct(const std::function<void()>& inside) { Open(DBUS_TYPE_STRUCT, nullptr, inside); }

 private:
  // libdbus wants the address of the value, which for a string is the address of the pointer. The
  // characters are copied into the message, so temporary strings may be passed.
  void Basic(int type, const char* s) { lib_.dbus_message_iter_append_basic(stack_.back(), type, &s); }
  template <class T>
  void BasicValue(int type, T v) {
    lib_.dbus_message_iter_append_basic(stack_.back(), type, &v);
  }
  Bridge& b_;
  const DBusLib& lib_;
  // Built in the constructor's initializer list with lib_, so it must stay declared after it.
  DBusMessage* reply_;
  DBusMessageIter top_;
  // The open containers, innermost last. The pointers refer to iterators in the running Open calls
  // and are not owned.
  std::vector<DBusMessageIter*> stack_;
};

namespace {
// Reads a call's arguments in order; a missing or mistyped one reads as zero or empty.
class Args {
 public:
  // A call without arguments makes the init return false, and then every read gives its zero
  // value.
  Args(const DBusLib& lib, DBusMessage* m) : lib_(lib) { ok_ = lib.dbus_message_iter_init(m, &it_); }
  int32_t Int() { return Next<int32_t>(DBUS_TYPE_INT32); }
  uint32_t UInt() { return Next<uint32_t>(DBUS_TYPE_UINT32); }
  bool Bool() { return Next<dbus_bool_t>(DBUS_TYPE_BOOLEAN) != 0; }
  std::string Str() {
    // The pointer belongs to the message, so the text is returned as a copy.
    const char* s = Next<const char*>(DBUS_TYPE_STRING);
    return s ? s : "";
  }
  // The value inside a variant argument, as an int32 (Application.Id is the only one set).
  int32_t VariantInt() {
    int32_t v = 0;
    if (ok_ && lib_.dbus_message_iter_get_arg_type(&it_) == DBUS_TYPE_VARIANT) {
      DBusMessageIter inner;
      lib_.dbus_message_iter_recurse(&it_, &inner);
      if (lib_.dbus_message_iter_get_arg_type(&inner) == DBUS_TYPE_INT32) lib_.dbus_message_iter_get_basic(&inner, &v);
    }
    // Steps past the argument whatever it held, so a variant of another type reads as 0.
    if (ok_) ok_ = lib_.dbus_message_iter_next(&it_);
    return v;
  }

 private:
  template <class T>
  T Next(int type) {
    T v{};
    // The type is checked first because get_basic writes the raw wire value into `v`, whatever its
    // size or kind.
    if (ok_ && lib_.dbus_message_iter_get_arg_type(&it_) == type) lib_.dbus_message_iter_get_basic(&it_, &v);
    // Advances on a mismatch too, so later arguments keep their positions. After the last one ok_
    // turns false and further reads give zero.
    if (ok_) ok_ = lib_.dbus_message_iter_next(&it_);
    return v;
  }
  const DBusLib& lib_;
  DBusMessageIter it_;
  bool ok_ = false;
};

// A notice's message is a label in it, and readers say a dialog's labels after its description:
// here the description would have them say the message twice.
std::string SpokenDescription(const access::Description& d) {
  return (d.states & access::Notice) ? std::string() : d.description;
}

// The text with one element per character, so that sizes and indexes match the offsets callers
// use: "å" is two bytes in UTF-8 but one element here.
std::u32string Chars(const access::Description& d) { return AnsiToUnicode(Utf8ToAnsi(d.text)); }

// The characters from `start` up to but not including `end`, as UTF-8. A negative end means the
// end of the text, and other values are clamped. With "hello", (1, -1) gives "ello", (-3, 2) gives
// "he" and (4, 1) gives an empty string.
std::string Slice(const std::u32string& text, int start, int end) {
  int n = int(text.size());
  start = std::clamp(start, 0, n);
  end = end < 0 ? n : std::clamp(end, start, n);
  std::string ansi;
  for (int i = start; i < end; ++i) ansi += char(text[size_t(i)] <= 0xFF ? text[size_t(i)] : U'?');
  return AnsiToUtf8(ansi);
}

// The conditions for Text and Action are the same ones Serve tests before answering those
// interfaces; change them together, or a node advertises calls it refuses.
std::vector<std::string> InterfacesOf(const access::Node& node, const access::Description& d) {
  if (node.IsRoot()) return {kAccessible, kApplication};
  std::vector<std::string> out{kAccessible, kComponent};
  if (d.role == access::Role::Text) out.push_back(kText);
  if (!d.actions.empty()) out.push_back(kAction);
  return out;
}

// A rectangle on the screen as the caller wants it: on the screen, in its window, in its parent.
TRect InCoords(access::Node& node, TRect screen, uint32_t coords) {
  access::Node* base = nullptr;
  if (coords == kWindow) base = node.Window();
  else if (coords == kParent) base = node.Parent();
  // Without a base, or with the root as base, screen coordinates stand. Otherwise the base's top
  // left corner becomes the origin: with a window at (100, 50), a rectangle at (130, 80) comes out
  // at (30, 30).
  if (!base || base->IsRoot()) return screen;
  TRect origin = base->ScreenBounds();
  return screen.Offset(-origin.Left, -origin.Top);
}

// The inverse of InCoords, found by sending the screen's origin through it and subtracting the
// result. With a window at (100, 50) the origin becomes (-100, -50), so the window point (10, 5)
// gives the screen point (110, 55).
TPoint ToScreen(access::Node& node, TPoint p, uint32_t coords) {
  TRect r = InCoords(node, {0, 0, 1, 1}, coords);
  return {p.X - r.Left, p.Y - r.Top};
}

// The deepest showing node under a screen point, the active window looked at first.
access::Node* NodeAt(access::Node& from, TPoint p) {
  // The first matching child in Children() order wins, and one that is hidden or does not contain
  // the point is skipped with its whole subtree. `from` itself is not a candidate: a point on none
  // of its children gives nullptr, sent as the null reference.
  for (access::Node* child : from.Children()) {
    access::Description d = child->Describe();
    if (!(d.states & access::Showing) || !child->ScreenBounds().Contains(p)) continue;
    if (access::Node* deeper = NodeAt(*child, p)) return deeper;
    return child;
  }
  return nullptr;
}
}  // namespace

// Dispatches in a fixed order: the cache object, the node lookup, the properties interface, then
// each interface the node offers. lib_, bus_ and tree_ must be set. Every path out returns HANDLED
// after one reply or one error.
DBusHandlerResult Bridge::Serve(DBusMessage* message) {
  const char* path = lib_->dbus_message_get_path(message);
  const char* ifaceRaw = lib_->dbus_message_get_interface(message);
  const char* memberRaw = lib_->dbus_message_get_member(message);
  // D-Bus lets a method call leave out its interface, and a std::string cannot be built from a
  // null pointer. An empty interface matches no branch below and ends in an error.
  std::string iface = ifaceRaw ? ifaceRaw : "", member = memberRaw ? memberRaw : "";
  Args in(*lib_, message);
  // Returns the handler result so that a branch can leave with `return error(...)`. Use it only
  // while no Replier exists for the call, or the caller is sent two answers.
  auto error = [&](const char* name, const char* text) {
    DBusMessage* e = lib_->dbus_message_new_error(message, name, text);
    lib_->dbus_connection_send(bus_, e, nullptr);
    lib_->dbus_message_unref(e);
    return DBUS_HANDLER_RESULT_HANDLED;
  };

  // Taken before the node lookup, since the cache object is not a node of the tree.
  if (path && std::strcmp(path, kCachePath) == 0) {
    if (iface != kCache || member != "GetItems") return error(DBUS_ERROR_UNKNOWN_METHOD, "no such method");
    Replier out(*this, message);
    // A std::function declared outside the lambda that fills it, so that the walk can call itself
    // by name.
    std::function<void(access::Node&)> walk;
    // One struct per node: itself, the application, its parent, index in parent, child count,
    // interfaces, name, role, description and state words. The writes below must follow this
    // signature field by field.
    out.Array("((so)(so)(so)iiassusau)", [&] {
      walk = [&](access::Node& n) {
        access::Description d = n.Describe();
        std::vector<access::Node*> children = n.Children();
        out.Struct([&] {
          out.Ref(&n);
          out.Ref(&tree_->Root());
          // The root's parent is the registry's object, which lives under another bus name and is
          // no node of ours.
          if (n.IsRoot()) out.Ref(registryName_, registryPath_);
          else out.Ref(n.Parent());
          out.Int(n.IndexInParent());
          out.Int(int32_t(children.size()));
          out.Array("s", [&] {
            for (const std::string& i : InterfacesOf(n, d)) out.Str(i);
          });
          out.Str(d.name);
          out.UInt(RoleNumber(d.role));
          out.Str(SpokenDescription(d));
          out.Array("u", [&] {
            for (uint32_t w : StateWords(d.states)) out.UInt(w);
          });
        });
        // Runs after the parent's struct is closed, so the array stays flat, parents before their
        // children. The same vector gave the child count above.
        for (access::Node* c : children) walk(*c);
      };
      walk(tree_->Root());
    });
    return DBUS_HANDLER_RESULT_HANDLED;
  }

  access::Node* node = NodeAtPath(*tree_, path);
  if (!node) return error(DBUS_ERROR_UNKNOWN_OBJECT, "no such object");
  // A snapshot from before the call acts on anything; the branches below answer from it.
  access::Description d = node->Describe();

  // Properties of every interface, one at a time or all of them. Without `out`, only whether the
  // node has it.
  auto property = [&](Replier* out, const std::string& of, const std::string& name) -> bool {
    // Returns true whether or not it writes. The `write` lambdas dereference `out`, and they run
    // only when it is set.
    auto value = [&](const char* signature, const std::function<void()>& write) {
      if (out) out->Variant(signature, write);
      return true;
    };
    if (of == kAccessible) {
      if (name == "Name") return value("s", [&] { out->Str(d.name); });
      if (name == "Description") return value("s", [&] { out->Str(SpokenDescription(d)); });
      if (name == "Parent")
        return value("(so)", [&] {
          if (node->IsRoot()) out->Ref(registryName_, registryPath_);
          else out->Ref(node->Parent());
        });
      if (name == "ChildCount") return value("i", [&] { out->Int(int32_t(node->Children().size())); });
      if (name == "Locale") return value("s", [&] { out->Str("sv_SE"); });
      if (name == "AccessibleId")
        return value("s", [&] { out->Str(node->IsRoot() ? "" : std::to_string(node->Id())); });
      if (name == "HelpText") return value("s", [&] { out->Str(""); });
      return false;
    }
    if (of == kApplication && node->IsRoot()) {
      if (name == "ToolkitName") return value("s", [&] { out->Str("Vindara"); });
      if (name == "Version") return value("s", [&] { out->Str("1.0"); });
      if (name == "AtspiVersion") return value("s", [&] { out->Str("2.1"); });
      if (name == "Id") return value("i", [&] { out->Int(applicationId_); });
      return false;
    }
    if (of == kText && d.role == access::Role::Text) {
      if (name == "CharacterCount") return value("i", [&] { out->Int(int32_t(Chars(d).size())); });
      if (name == "CaretOffset") return value("i", [&] { out->Int(d.caret); });
      return false;
    }
    if (of == kAction && !d.actions.empty()) {
      if (name == "NActions") return value("i", [&] { out->Int(int32_t(d.actions.size())); });
      return false;
    }
    return false;
  };

  if (iface == kPropertiesInterface) {
    // Get, GetAll and Set all carry the interface name as their first argument, so it is read
    // before the member is looked at.
    std::string of = in.Str();
    if (member == "Get") {
      std::string name = in.Str();
      // A dry run first: once the Replier exists its reply will be sent, and it is too late to
      // answer with an error.
      if (!property(nullptr, of, name)) return error(DBUS_ERROR_UNKNOWN_PROPERTY, "no such property");
      Replier out(*this, message);
      property(&out, of, name);
      return DBUS_HANDLER_RESULT_HANDLED;
    }
    if (member == "GetAll") {
      // Kept in step with `property` by hand: a name missing here is served by Get but left out of
      // GetAll. An interface not listed gives an empty dictionary rather than an error.
      static const std::vector<std::pair<const char*, std::vector<const char*>>> kAll = {
          {kAccessible, {"Name", "Description", "Parent", "ChildCount", "Locale", "AccessibleId", "HelpText"}},
          {kApplication, {"ToolkitName", "Version", "AtspiVersion", "Id"}},
          {kText, {"CharacterCount", "CaretOffset"}},
          {kAction, {"NActions"}}};
      Replier out(*this, message);
      out.Array("{sv}", [&] {
        for (const auto& [interface, names] : kAll) {
          if (of != interface) continue;
          for (const char* name : names) {
            // Each entry is written whole or not at all.
            if (!property(nullptr, of, name)) continue;
            out.Open(DBUS_TYPE_DICT_ENTRY, nullptr, [&] {
              out.Str(name);
              property(&out, of, name);
            });
          }
        }
      });
      return DBUS_HANDLER_RESULT_HANDLED;
    }
    if (member == "Set") {
      // The registry numbers the applications it embeds; nothing else is writable.
      std::string name = in.Str();
      if (of == kApplication && name == "Id" && node->IsRoot()) {
        // The interface and property names have been read, so the cursor stands on the variant.
        applicationId_ = in.VariantInt();
        // Set returns no values, but the caller still waits for a reply; this sends an empty one.
        Replier ok(*this, message);
        return DBUS_HANDLER_RESULT_HANDLED;
      }
      return error(DBUS_ERROR_PROPERTY_READ_ONLY, "read-only property");
    }
    return error(DBUS_ERROR_UNKNOWN_METHOD, "no such method");
  }

  if (iface == kAccessible) {
    std::vector<access::Node*> children = node->Children();
    if (member == "GetChildAtIndex") {
      int32_t i = in.Int();
      if (i < 0 || i >= int32_t(children.size())) return error(DBUS_ERROR_INVALID_ARGS, "no child at that index");
      // The temporary Replier dies at the end of this statement, which sends the reply. The
      // one-line answers below work the same way.
      Replier(*this, message).Ref(children[size_t(i)]);
    } else if (member == "GetChildren") {
      Replier out(*this, message);
      out.Array("(so)", [&] {
        for (access::Node* c : children) out.Ref(c);
      });
    } else if (member == "GetIndexInParent") {
      Replier(*this, message).Int(node->IndexInParent());
    } else if (member == "GetRelationSet") {
      // Even an empty array must carry its element signature.
      Replier(*this, message).Array("(ua(so))", [] {});
    } else if (member == "GetRole") {
      Replier(*this, message).UInt(RoleNumber(d.role));
    } else if (member == "GetRoleName" || member == "GetLocalizedRoleName") {
      Replier(*this, message).Str(access::RoleName(d.role));
    } else if (member == "GetState") {
      Replier out(*this, message);
      out.Array("u", [&] {
        // Both words are sent even when zero. Focused, number 12, is bit 12 of the first;
        // ReadOnly, number 43, is bit 11 of the second.
        for (uint32_t w : StateWords(d.states)) out.UInt(w);
      });
    } else if (member == "GetAttributes") {
      Replier out(*this, message);
      out.Array("{ss}", [&] {
        out.Open(DBUS_TYPE_DICT_ENTRY, nullptr, [&] {
          out.Str("toolkit");
          out.Str("Vindara");
        });
      });
    } else if (member == "GetApplication") {
      Replier(*this, message).Ref(&tree_->Root());
    } else if (member == "GetInterfaces") {
      Replier out(*this, message);
      out.Array("s", [&] {
        for (const std::string& i : InterfacesOf(*node, d)) out.Str(i);
      });
    } else {
      return error(DBUS_ERROR_UNKNOWN_METHOD, "no such method");
    }
    return DBUS_HANDLER_RESULT_HANDLED;
  }

  if (iface == kApplication && node->IsRoot()) {
    if (member == "GetLocale") Replier(*this, message).Str("sv_SE");
    else if (member == "GetApplicationBusAddress") Replier(*this, message).Str("");
    else return error(DBUS_ERROR_UNKNOWN_METHOD, "no such method");
    return DBUS_HANDLER_RESULT_HANDLED;
  }

  if (iface == kComponent && !node->IsRoot()) {
    TRect screen = node->ScreenBounds();
    if (member == "Contains") {
      // Each argument is read in its own declarator because C++ does not fix the order in which
      // function arguments are evaluated. The coordinate type comes last in the message.
      int32_t x = in.Int(), y = in.Int();
      TPoint p = ToScreen(*node, {x, y}, in.UInt());
      Replier(*this, message).Bool(screen.Contains(p));
    } else if (member == "GetAccessibleAtPoint") {
      int32_t x = in.Int(), y = in.Int();
      TPoint p = ToScreen(*node, {x, y}, in.UInt());
      Replier(*this, message).Ref(NodeAt(*node, p));
    } else if (member == "GetExtents") {
      TRect r = InCoords(*node, screen, in.UInt());
      Replier out(*this, message);
      // The extents go out as one struct of four integers, whereas GetPosition and GetSize return
      // two separate values.
      out.Struct([&] {
        out.Int(r.Left);
        out.Int(r.Top);
        out.Int(r.Width());
        out.Int(r.Height());
      });
    } else if (member == "GetPosition") {
      TRect r = InCoords(*node, screen, in.UInt());
      Replier out(*this, message);
      out.Int(r.Left);
      out.Int(r.Top);
    } else if (member == "GetSize") {
      Replier out(*this, message);
      out.Int(screen.Width());
      out.Int(screen.Height());
    } else if (member == "GetLayer") {
      // The layers of AT-SPI: popup 5, window 7, widget 3.
      bool window = node->Window() == node;
      // Menu is tested first, so a menu that is its own window reports the popup layer.
      Replier(*this, message).UInt(d.role == access::Role::Menu ? 5 : window ? 7 : 3);
    } else if (member == "GetMDIZOrder") {
      Replier(*this, message).Short(-1);
    } else if (member == "GrabFocus") {
      Replier(*this, message).Bool(node->GrabFocus());
    } else if (member == "GetAlpha") {
      Replier(*this, message).Double(1.0);
    } else if (member == "SetExtents" || member == "SetPosition" || member == "SetSize" || member == "ScrollTo" ||
               member == "ScrollToPoint") {
      // These calls belong to the interface, so they are answered with a plain refusal instead of
      // an unknown-method error.
      Replier(*this, message).Bool(false);
    } else {
      return error(DBUS_ERROR_UNKNOWN_METHOD, "no such method");
    }
    return DBUS_HANDLER_RESULT_HANDLED;
  }

  if (iface == kText && d.role == access::Role::Text) {
    std::u32string text = Chars(d);
    int n = int(text.size());
    // Sends a piece of text with its start and end. An empty range goes out as an empty string
    // with 0 and 0.
    auto unit = [&](TextRange r) {
      Replier out(*this, message);
      out.Str(Slice(text, r.start, r.end));
      out.Int(r.start);
      out.Int(r.end);
    };
    auto extents = [&](int start, int end, uint32_t coords) {
      TRect all;
      for (int i = std::max(start, 0); i < std::min(end, n); ++i) all = all.Union(node->CharacterBounds(i));
      // An empty union, as for an offset at the end of the text, stays all zeros. Converting it
      // would give the negated window origin instead, for example (-100, -50).
      TRect r = all.IsEmpty() ? TRect{} : InCoords(*node, all, coords);
      Replier out(*this, message);
      out.Int(r.Left);
      out.Int(r.Top);
      out.Int(r.Width());
      out.Int(r.Height());
    };
    if (member == "GetText") {
      int32_t start = in.Int(), end = in.Int();
      Replier(*this, message).Str(Slice(text, start, end));
    } else if (member == "GetTextAtOffset" || member == "GetTextBeforeOffset" || member == "GetTextAfterOffset") {
      int32_t offset = in.Int();
      // A number past the last boundary type is taken as LineEnd, so the enum holds only values
      // UnitAt knows: 9 becomes 6.
      auto boundary = Boundary(std::min<uint32_t>(in.UInt(), uint32_t(Boundary::LineEnd)));
      // For "one two" at offset 5 with WordStart the boundaries are 0, 4 and 7: step 0 gives "two"
      // (4 to 7), -1 gives "one " (0 to 4), and 1 runs past the end and gives an empty range.
      int step = member == "GetTextAtOffset" ? 0 : member == "GetTextBeforeOffset" ? -1 : 1;
      unit(UnitAt(text, offset, boundary, step));
    } else if (member == "GetStringAtOffset") {
      int32_t offset = in.Int();
      // Unlike the word boundaries above, the word comes without its blanks: "one two" at offset 3
      // gives "one", 0 to 3.
      unit(StringAt(text, offset, Granularity(std::min<uint32_t>(in.UInt(), uint32_t(Granularity::Paragraph)))));
    } else if (member == "GetCharacterAtOffset") {
      int32_t offset = in.Int();
      Replier(*this, message).Int(offset >= 0 && offset < n ? int32_t(text[size_t(offset)]) : 0);
    } else if (member == "SetCaretOffset") {
      int32_t offset = in.Int();
      // The caret is moved by setting an empty selection at the offset.
      Replier(*this, message).Bool(node->SetSelection(offset, offset));
    } else if (member == "GetNSelections") {
      // There is at most one selection, so the only valid index in the calls below is 0.
      Replier(*this, message).Int(d.selectionStart < d.selectionEnd ? 1 : 0);
    } else if (member == "GetSelection") {
      int32_t which = in.Int();
      bool has = which == 0 && d.selectionStart < d.selectionEnd;
      Replier out(*this, message);
      out.Int(has ? d.selectionStart : 0);
      out.Int(has ? d.selectionEnd : 0);
    } else if (member == "AddSelection") {
      int32_t start = in.Int(), end = in.Int();
      // Refused while something is selected; the && keeps SetSelection from replacing it.
      Replier(*this, message).Bool(d.selectionStart == d.selectionEnd && node->SetSelection(start, end));
    } else if (member == "SetSelection") {
      int32_t which = in.Int(), start = in.Int(), end = in.Int();
      Replier(*this, message).Bool(which == 0 && node->SetSelection(start, end));
    } else if (member == "RemoveSelection") {
      int32_t which = in.Int();
      // Collapses the selection onto the caret position from the snapshot, so the caret stays
      // where it was.
      Replier(*this, message).Bool(which == 0 && d.selectionStart < d.selectionEnd &&
                                    node->SetSelection(d.caret, d.caret));
    } else if (member == "GetCharacterExtents") {
      int32_t offset = in.Int();
      extents(offset, offset + 1, in.UInt());
    } else if (member == "GetRangeExtents") {
      int32_t start = in.Int(), end = in.Int();
      extents(start, end, in.UInt());
    } else if (member == "GetOffsetAtPoint") {
      int32_t x = in.Int(), y = in.Int();
      Replier(*this, message).Int(node->OffsetAtPoint(ToScreen(*node, {x, y}, in.UInt())));
    } else if (member == "GetAttributes" || member == "GetAttributeRun") {
      // One run of plain text: no attributes anywhere.
      Replier out(*this, message);
      out.Array("{ss}", [] {});
      out.Int(0);
      out.Int(n);
    } else if (member == "GetDefaultAttributes" || member == "GetDefaultAttributeSet") {
      Replier(*this, message).Array("{ss}", [] {});
    } else if (member == "GetAttributeValue") {
      Replier(*this, message).Str("");
    } else if (member == "GetBoundedRanges") {
      Replier(*this, message).Array("(iisv)", [] {});
    } else if (member == "ScrollSubstringTo" || member == "ScrollSubstringToPoint") {
      Replier(*this, message).Bool(false);
    } else {
      return error(DBUS_ERROR_UNKNOWN_METHOD, "no such method");
    }
    return DBUS_HANDLER_RESULT_HANDLED;
  }

  if (iface == kAction && !d.actions.empty()) {
    auto valid = [&](int32_t i) { return i >= 0 && i < int32_t(d.actions.size()); };
    if (member == "GetName" || member == "GetLocalizedName" || member == "GetDescription" || member == "GetKeyBinding") {
      int32_t i = in.Int();
      // Name lookups answer a bad index with an error, while DoAction below answers it with false.
      if (!valid(i)) return error(DBUS_ERROR_INVALID_ARGS, "no action at that index");
      bool name = member == "GetName" || member == "GetLocalizedName";
      Replier(*this, message).Str(name ? access::ActionName(d.actions[size_t(i)]) : "");
    } else if (member == "GetActions") {
      Replier out(*this, message);
      out.Array("(sss)", [&] {
        for (access::Action a : d.actions)
          out.Struct([&] {
            out.Str(access::ActionName(a));
            out.Str("");
            out.Str("");
          });
      });
    } else if (member == "DoAction") {
      int32_t i = in.Int();
      // `valid` must come first: it keeps a bad index from reaching the vector.
      Replier(*this, message).Bool(valid(i) && node->DoAction(d.actions[size_t(i)]));
    } else {
      return error(DBUS_ERROR_UNKNOWN_METHOD, "no such method");
    }
    return DBUS_HANDLER_RESULT_HANDLED;
  }

  // Also reached when the interface exists but this node does not offer it, such as Component on
  // the root or Text on a button.
  return error(DBUS_ERROR_UNKNOWN_INTERFACE, "no such interface");
}

}  // namespace gui::atspi
