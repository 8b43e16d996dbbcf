#pragma once
#include "platform/VbTimer.h"

namespace playback {

// The progress timer: a VbTimer that may fall asleep while its ticks could
// change nothing (a stopped player polling an engine with no file) and is
// woken as soon as something a tick reads changes. Asleep it stays enabled:
// enabled() is the switch the program sets, awake() whether the platform
// timer actually runs. Waking a timer early is harmless, so every wake-up
// source may call wake() freely.
class PollTimer : public platform::VbTimer {
 public:
  PollTimer(int intervalMs, bool enabled) : VbTimer(intervalMs, enabled), on_(enabled) {}

  bool enabled() const { return on_; }
  // Enabling also wakes a sleeping timer.
  void setEnabled(bool on) {
    on_ = on;
    VbTimer::setEnabled(on);
  }
  bool awake() const { return VbTimer::enabled(); }
  void sleep() { VbTimer::setEnabled(false); }
  void wake() {
    if (on_) VbTimer::setEnabled(true);
  }

 private:
  bool on_;
};

}  // namespace playback
