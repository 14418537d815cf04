#include "gui/platform/web/ariamirror.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace gui::web {

using access::Node;
using access::Role;

namespace {

std::string Json(const std::string& utf8) {
  std::string out = "\"";
  for (unsigned char c : utf8) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

}  // namespace

const char* AriaRole(Role role, access::States states) {
  switch (role) {
    case Role::Application: return "application";
    // A box that tells something is read out with its message when it opens.
    case Role::Dialog: return states & access::Notice ? "alertdialog" : "dialog";
    case Role::Window: return "region";
    case Role::Menu: return "menu";
    case Role::MenuItem: return "menuitem";
    case Role::Separator: return "separator";
    case Role::PushButton: return "button";
    case Role::Text: return "textbox";
    // The progress window's labels and markers come and go as the run goes on: status text, read
    // out as it appears.
    case Role::Label: return "status";
    case Role::Image: return "img";
    case Role::Panel: return "group";
  }
  return "group";
}

// The ratio divides each coordinate in Add, so zero or less is replaced by 1. A focus set earlier
// is read here, as no FocusMoved will report it.
AriaMirror::AriaMirror(access::Tree& tree, double ratio) : tree_(tree), ratio_(ratio > 0 ? ratio : 1) {
  tree_.SetSink(this);
  if (Node* focus = tree_.Focus()) focus_ = focus->Id();
}

AriaMirror::~AriaMirror() {
  // Another sink may have been set since; that one must stay.
  if (tree_.Sink() == this) tree_.SetSink(nullptr);
}

bool AriaMirror::Changed(uint64_t places) const {
  return changes_ != tree_.Changes() || places_ != places || snapshotRatio_ != ratio_;
}

void AriaMirror::FocusMoved(Node& node) { focus_ = node.Id(); }

void AriaMirror::NodeRemoved(Node& node) {
  if (focus_ == node.Id()) focus_ = 0;
}

bool AriaMirror::Press(access::NodeId id) {
  Node* node = tree_.Find(id);
  if (!node || !node->DoAction(access::Action::Press)) return false;
  // True only when the node took the action and the tree has actions waiting to be run.
  return tree_.HasPending();
}

void AriaMirror::Add(Node& node, std::string& out, bool inNotice) {
  access::Description d = node.Describe();
  TRect r = node.ScreenBounds();
  auto css = [this](int v) { return std::to_string(std::lround(v / ratio_)); };
  std::vector<Node*> children = node.Children();
  const char* role = AriaRole(d.role, d.states);
  // A notice's message is read once, when the box opens: the box is described by the element
  // that holds it, which is plain text, not a status read out again as it appears.
  access::NodeId describedBy = 0;
  bool notice = d.states & access::Notice;
  if (notice)
    for (Node* child : children)
      if (child->Describe().role == Role::Label) {
        describedBy = child->Id();
        d.description.clear();
        break;
      }
  if (inNotice && d.role == Role::Label) role = "generic";
  if (out.size() > 1) out += ',';
  out += "{\"id\":" + std::to_string(node.Id()) + ",\"parent\":" +
         std::to_string(node.Parent() ? node.Parent()->Id() : 0) + ",\"role\":" + Json(role) +
         ",\"name\":" + Json(d.name) + ",\"description\":" + Json(d.description) +
         ",\"describedBy\":" + std::to_string(describedBy) + ",\"text\":" + Json(d.text) +
         ",\"disabled\":" + (d.states & access::Enabled ? "false" : "true") +
         ",\"hidden\":" + (d.states & access::Showing ? "false" : "true") +
         ",\"focusable\":" + (d.states & access::Focusable ? "true" : "false") + ",\"x\":" + css(r.Left) +
         ",\"y\":" + css(r.Top) + ",\"w\":" + css(r.Width()) + ",\"h\":" + css(r.Height()) + "}";
  for (Node* child : children) Add(*child, out, notice);
}

std::string AriaMirror::Snapshot(uint64_t places) {
  changes_ = tree_.Changes();
  places_ = places;
  snapshotRatio_ = ratio_;
  std::string out = "[";
  for (Node* window : tree_.Root().Children()) Add(*window, out);
  return out + "]";
}

}  // namespace gui::web
