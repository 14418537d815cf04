#pragma once
// What a form class tells the description reader: its fields and its handler methods, by name.
#include <vector>

#include "gui/base/exceptions.h"
#include "gui/forms/form.h"

template <class F>
struct FormClassInfo {
  struct Field {
    const char* name;
    bool (*bind)(F&, TComponent*);
  };
  struct Method {
    const char* name;
    void (F::*method)(TObject*);
  };
  std::vector<Field> fields;
  std::vector<Method> methods;

  bool BindField(F& form, const std::string& name, TComponent* c) const {
    for (const Field& f : fields)
      if (name == f.name) return f.bind(form, c);
    return false;
  }
  TNotifyEvent FindMethod(F& form, const std::string& name) const {
    for (const Method& m : methods)
      if (name == m.name) return [&form, fn = m.method](TObject* sender) { (form.*fn)(sender); };
    return {};
  }
};

// Stores `c` in `field` when it has the field's class; a description naming a field with a
// component of another class does not read.
template <class T>
bool BindAs(T*& field, TComponent* c) {
  field = dynamic_cast<T*>(c);
  if (!field) throw EReadError(std::string("Field ") + c->Name + " does not hold a " + c->ClassName());
  return true;
}

#define VINDARA_FIELD(F, name) {#name, [](F& f, TComponent* c) { return BindAs(f.name, c); }}
#define VINDARA_METHOD(F, name) {#name, &F::name}
