#pragma once
// A timer serviced by the application's loop. Enabling a disabled timer starts a fresh countdown
// of Interval ms; setting Enabled to the value it has changes nothing; while enabled it comes due
// every Interval ms, without catch-up bursts when the loop was late.
#include <cstdint>

#include "gui/classes/component.h"

class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* owner);
  ~TTimer() override;
  const char* ClassName() const override { return "TTimer"; }

  int Interval() const { return interval_; }
  void SetInterval(int ms);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  TNotifyEvent OnTimer;

  bool SetProperty(const std::string& name, const DfmValue& value) override;
  bool SetEvent(const std::string& name, TNotifyEvent handler) override;
  void Loaded() override;

  // The application's bookkeeping.
  int64_t Deadline = 0;
  uint64_t Sequence = 0;  // order of timers due at the same moment
  bool Running = false;   // inside OnTimer: a due event is dropped, not nested

 private:
  void Start();
  int interval_ = 1000;
  bool enabled_ = true;
};
