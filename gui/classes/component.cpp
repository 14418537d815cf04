/*
 * Ties components into an ownership tree and looks up by name what a stored description refers to.
 * The constructor appends a component to its owner's list and the destructor takes it off again.
 * The value conversions raise EReadError instead of coercing a wrong kind, and the registry turns
 * a class name into the factory that builds it.
 */
#include "gui/classes/component.h"

#include <algorithm>
#include <map>

#include "gui/base/exceptions.h"

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
  while (!components_.empty()) {
    // Popped and cut loose before the delete, so that the child's destructor does not come back to
    // search this list.
    TComponent* last = components_.back();
    components_.pop_back();
    last->owner_ = nullptr;
    delete last;
  }
  if (owner_) {
    auto& list = owner_->components_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  for (TComponent* c : components_)
    if (c->Name == name) return c;
  return nullptr;
}

bool TComponent::SetProperty(const std::string& name, const DfmValue&) { return name == "Name"; }
bool TComponent::SetEvent(const std::string&, TNotifyEvent) { return false; }

std::string TComponent::Path() const {
  // The owner's name goes in front only when the owner has an owner itself; otherwise the path is
  // the bare Name.
  if (owner_ && owner_->owner_) return owner_->Name + "." + Name;
  return Name;
}

void InvalidPropertyValue() { throw EReadError("Invalid property value"); }

int DfmInt(const DfmValue& v) {
  if (v.kind != DfmKind::Int) InvalidPropertyValue();
  return v.intValue;
}

bool DfmBool(const DfmValue& v) {
  if (v.kind == DfmKind::True) return true;
  if (v.kind == DfmKind::False) return false;
  InvalidPropertyValue();
}

AnsiString DfmString(const DfmValue& v) {
  if (v.kind != DfmKind::String) InvalidPropertyValue();
  return v.text;
}

const std::string& DfmIdent(const DfmValue& v) {
  if (v.kind != DfmKind::Ident) InvalidPropertyValue();
  return v.text;
}

namespace {
std::map<std::string, TComponentFactory>& Registry() {
  static std::map<std::string, TComponentFactory> registry;
  return registry;
}
}  // namespace

void RegisterComponentClass(const std::string& className, TComponentFactory factory) {
  Registry()[className] = std::move(factory);
}

const TComponentFactory* FindComponentClass(const std::string& className) {
  auto it = Registry().find(className);
  return it == Registry().end() ? nullptr : &it->second;
}
