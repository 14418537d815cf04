/*
 * Keeps a timer's interval and enabled state and asks Application to start or stop it; values read
 * from a form description only fill the fields, and Loaded then starts the timer if it is enabled.
 */
#include "gui/controls/timer.h"

#include "gui/base/trace.h"
#include "gui/forms/application.h"

TTimer::TTimer(TComponent* owner) : TComponent(owner) {}

TTimer::~TTimer() {
  // Application must not be left with a pointer to a destroyed timer.
  if (Application) Application->StopTimer(this);
}

void TTimer::Start() {
  if (Application && !Loading()) Application->StartTimer(this);
}

void TTimer::SetInterval(int ms) {
  if (interval_ == ms) return;
  interval_ = ms;
  // An enabled timer is restarted to take the new interval; a disabled one just remembers it.
  if (enabled_ && Application) {
    Application->StopTimer(this);
    Start();
  }
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // The new state is kept for Loaded to act on.
  if (Loading()) return;
  if (gui::TraceEnabled()) gui::TraceEvent("timer " + Path() + (enabled ? " on" : " off"));
  if (enabled) Start();
  else if (Application) Application->StopTimer(this);
}

void TTimer::Loaded() {
  if (enabled_) Start();
}

bool TTimer::SetProperty(const std::string& name, const DfmValue& value) {
  static const PropertyTable<TTimer> kProperties{{
      {"Interval", [](TTimer& t, const DfmValue& v) {
         int ms = DfmInt(v);
         if (ms < 0) InvalidPropertyValue();
         t.interval_ = ms;
       }},
      {"Enabled", [](TTimer& t, const DfmValue& v) { t.enabled_ = DfmBool(v); }},
  }};
  return kProperties.Apply(*this, name, value) || TComponent::SetProperty(name, value);
}

bool TTimer::SetEvent(const std::string& name, TNotifyEvent handler) {
  if (name != "OnTimer") return TComponent::SetEvent(name, std::move(handler));
  OnTimer = std::move(handler);
  return true;
}
