/*
 * Builds live components below an existing root from a binary description. The bytes are parsed
 * into a whole tree first, so a malformed stream fails before the root is changed. The root's own
 * properties come next, then its children depth first, each one created, named, linked and bound
 * before its properties are applied. The loading state covers all of this and ends in creation
 * order, with the root last.
 */
#include "gui/classes/reader.h"

#include <vector>

#include "gui/base/exceptions.h"
#include "gui/classes/component.h"
#include "gui/classes/description.h"

namespace {

// A name such as "OnClick" is an event only when its value is an identifier; with another kind it
// goes to SetProperty. Failures are rethrown with the place added, as in "Error reading
// Label1.Font.Height: Invalid property value".
void ApplyProperty(TComponent& root, TComponent& target, const DfmProperty& p) {
  try {
    if (p.name.size() > 2 && p.name.compare(0, 2, "On") == 0 && p.value.kind == DfmKind::Ident) {
      // Handlers are looked up on the root, even for a deeply nested target.
      TNotifyEvent handler = root.FindMethod(p.value.text);
      if (!handler) throw EReadError("Invalid property value");
      if (!target.SetEvent(p.name, std::move(handler)))
        throw EReadError("Property " + p.name + " does not exist");
      return;
    }
    if (!target.SetProperty(p.name, p.value)) throw EReadError("Property " + p.name + " does not exist");
  } catch (const Exception& e) {
    throw EReadError("Error reading " + target.Name + "." + p.name + ": " + e.Message);
  } catch (const std::bad_alloc&) {
    throw EReadError("Error reading " + target.Name + "." + p.name + ": Out of memory");
  }
}

void ReadChildren(TComponent& root, TComponent& parent, const DfmObject& object,
                  std::vector<TComponent*>& built) {
  for (const DfmObject& child : object.children) {
    const TComponentFactory* factory = FindComponentClass(child.className);
    if (!factory) throw EClassNotFound("Class " + child.className + " not found");
    if (root.FindComponent(child.name))
      throw EReadError("A component named " + child.name + " already exists");
    TComponent* component = (*factory)(&root);
    component->Name = child.name;
    component->SetLoading(true);
    built.push_back(component);
    parent.AddDescribedChild(component);
    root.BindField(child.name, component);
    for (const DfmProperty& p : child.properties) ApplyProperty(root, *component, p);
    ReadChildren(root, *component, child, built);
  }
}

}  // namespace

void ReadComponent(TComponent& root, const uint8_t* data, size_t size) {
  DfmObject tree = ReadDfmBinary(data, size);
  if (tree.className != root.ClassName())
    throw EReadError("Description of " + tree.className + " does not fit " + root.ClassName());
  root.Name = tree.name;
  root.SetLoading(true);
  std::vector<TComponent*> built;
  try {
    for (const DfmProperty& p : tree.properties) ApplyProperty(root, root, p);
    ReadChildren(root, root, tree, built);
  } catch (...) {
    // Loading ends here without Loaded being called, and components already built are not deleted.
    root.SetLoading(false);
    for (TComponent* c : built) c->SetLoading(false);
    throw;
  }
  // Parents precede their children in this list, and the root still counts as loading while their
  // Loaded runs.
  for (TComponent* c : built) {
    c->SetLoading(false);
    c->Loaded();
  }
  root.SetLoading(false);
  root.Loaded();
}
