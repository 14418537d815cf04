/*
 * Pairs six class names with factories: each is a captureless lambda, stamped out by the template
 * for one type, that creates an instance and passes it the owner.
 */
#include "gui/controls/registry.h"

#include "gui/controls/button.h"
#include "gui/controls/image.h"
#include "gui/controls/label.h"
#include "gui/controls/memo.h"
#include "gui/controls/panel.h"
#include "gui/controls/timer.h"

namespace {
template <class T>
void Register(const char* name) {
  RegisterComponentClass(name, [](TComponent* owner) -> TComponent* { return new T(owner); });
}
}  // namespace

void RegisterStandardClasses() {
  Register<TButton>("TButton");
  Register<TImage>("TImage");
  Register<TLabel>("TLabel");
  Register<TMemo>("TMemo");
  Register<TPanel>("TPanel");
  Register<TTimer>("TTimer");
}
