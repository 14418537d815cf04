#pragma once
// Components own what they create: destroying an owner destroys its components, the last one
// added first. Properties are set by name from the stored descriptions through each class's own
// property table.
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "gui/base/ansistring.h"
#include "gui/classes/description.h"

class TObject {
 public:
  virtual ~TObject() = default;
  virtual const char* ClassName() const = 0;
};

using TNotifyEvent = std::function<void(TObject* sender)>;

class TPersistent : public TObject {};

class TComponent : public TPersistent {
 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }
  int ComponentCount() const { return int(components_.size()); }
  TComponent* Components(int index) const { return components_[size_t(index)]; }
  TComponent* FindComponent(const std::string& name) const;

  std::string Name;
  // True while the component is being built from its description: property changes then are
  // not traced and layout waits for Loaded().
  bool Loading() const { return loading_; }
  void SetLoading(bool loading) { loading_ = loading; }

  // Sets one stored property; false when the class has no property of that name. A bad value
  // raises an Exception.
  virtual bool SetProperty(const std::string& name, const DfmValue& value);
  // Binds an On... event to a handler; false when the class has no such event.
  virtual bool SetEvent(const std::string& name, TNotifyEvent handler);
  // Called once after the whole description has been read.
  virtual void Loaded() {}
  // Makes `child` (built from a nested description object) a child of this one.
  virtual void AddDescribedChild(TComponent* child) {}
  // For the root of a description: binds the component named `name` to the field of that name
  // (false: no such field), and finds the handler method of that name (empty: none).
  virtual bool BindField(const std::string& name, TComponent* component) { return false; }
  virtual TNotifyEvent FindMethod(const std::string& name) { return {}; }
  // "Form2.Label5": how trace lines name the component.
  std::string Path() const;

 private:
  TComponent* owner_;
  std::vector<TComponent*> components_;
  bool loading_ = false;
};

// Conversions of stored values; a value of the wrong kind raises EReadError "Invalid property value".
[[noreturn]] void InvalidPropertyValue();
int DfmInt(const DfmValue& v);
bool DfmBool(const DfmValue& v);
AnsiString DfmString(const DfmValue& v);
const std::string& DfmIdent(const DfmValue& v);

// The value of an identifier a property takes: each one it takes, paired with its value.
template <class E>
struct DfmName {
  const char* name;
  E value;
};
template <class E>
E DfmEnum(const std::string& ident, std::initializer_list<DfmName<E>> names) {
  for (const DfmName<E>& n : names)
    if (ident == n.name) return n.value;
  InvalidPropertyValue();
}
template <class E>
E DfmEnum(const DfmValue& v, std::initializer_list<DfmName<E>> names) {
  return DfmEnum<E>(DfmIdent(v), names);
}

// A class's property table: name -> setter. Looked up before the base class's table.
template <class T>
using PropertySetter = void (*)(T&, const DfmValue&);

template <class T>
struct PropertyTable {
  struct Entry {
    const char* name;
    PropertySetter<T> set;
  };
  std::vector<Entry> entries;
  bool Apply(T& self, const std::string& name, const DfmValue& v) const {
    for (const Entry& e : entries)
      if (name == e.name) {
        e.set(self, v);
        return true;
      }
    return false;
  }
};

// The class registry: the classes a description may name.
using TComponentFactory = std::function<TComponent*(TComponent* owner)>;
void RegisterComponentClass(const std::string& className, TComponentFactory factory);
const TComponentFactory* FindComponentClass(const std::string& className);
