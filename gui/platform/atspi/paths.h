#pragma once
// Object paths of the tree's nodes on the accessibility bus, and the D-Bus names both the bridge
// and the objects it serves use.
#include <string>

#include "gui/access/tree.h"

namespace gui::atspi {

constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";
constexpr const char* kNodePathPrefix = "/org/a11y/atspi/accessible/";
constexpr const char* kNullPath = "/org/a11y/atspi/null";
constexpr const char* kCachePath = "/org/a11y/atspi/cache";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";

inline std::string PathOf(const access::Node& node) {
  return node.IsRoot() ? kRootPath : kNodePathPrefix + std::to_string(node.Id());
}

// The node a path names; nullptr for one that is not ours or has gone.
access::Node* NodeAtPath(access::Tree& tree, const char* path);

}  // namespace gui::atspi
