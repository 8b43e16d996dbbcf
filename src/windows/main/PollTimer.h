// `Form1`'s progress and time timers (`Timer1`, `Timer6`), which sleep through
// ticks that could change nothing.
#pragma once
#include <algorithm>
#include <cmath>

#include "platform/VbTimer.h"

namespace windows {

// The progress and time timers: VbTimers that skip ticks which could change
// nothing. A stopped player's ticks (an engine with no file) all do the same,
// so the timer falls asleep until something a tick reads changes; a playing
// track's rounded position changes only at each half second, so the next
// tick comes just after it (pace). Asleep it stays enabled: enabled() is the
// switch the program sets, awake() whether the platform timer runs. Waking a
// timer early is harmless, so every wake-up source may call wake() freely:
// it brings back ticks at the full rate.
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
    if (!on_) return;
    VbTimer::setEnabled(false);
    VbTimer::setEnabled(true);
  }
  // The next tick when a track playing from `position` (seconds) shows its
  // next whole second: just past the next half second.
  void pace(double position);

 private:
  bool on_;
};

inline void PollTimer::pace(double position) {
  double next = std::floor(position + 0.5) + 0.5;
  if (next <= position) next += 1.0;
  const double ms = std::ceil((next - position) * 1000.0) + 1.0;
  tickEvery(static_cast<int>(std::min(ms, 1000.0)));
}

}  // namespace windows
