// The designs' timers: `VbTimer` and `CaptureTimer`.
#include "platform/VbTimer.h"

#include <QElapsedTimer>
#include <algorithm>

namespace platform {

VbTimer::VbTimer(int intervalMs, bool enabled, QObject* parent) : QObject(parent), interval_(intervalMs) {
  timer_.setInterval(std::max(intervalMs, kFloorMs));
  connect(&timer_, &QTimer::timeout, this, &VbTimer::Timer);
  if (enabled) timer_.start();
}

void VbTimer::setEnabled(bool on) {
  // Enabling a running timer ends here, so its current period is not started afresh.
  if (on == timer_.isActive()) return;
  if (on)
    timer_.start(std::max(interval_, kFloorMs));
  else
    timer_.stop();
}

// Changes the running period but not interval_, so the next switch-on goes back to interval_. An
// equal period is left alone, because start() would begin the count again.
void VbTimer::tickEvery(int ms) {
  if (!timer_.isActive()) return;
  const int period = std::max(ms, kFloorMs);
  if (period != timer_.interval()) timer_.start(period);
}

void VbTimer::setInterval(int ms) {
  interval_ = ms;
  timer_.setInterval(std::max(ms, kFloorMs));
}

namespace {
CaptureTimer::Clock& clockRef() {
  static CaptureTimer::Clock clock;
  return clock;
}
}  // namespace

void CaptureTimer::setClock(Clock clock) { clockRef() = std::move(clock); }

qint64 CaptureTimer::now() {
  if (clockRef()) return clockRef()();
  // Counts from the first call, so only differences between readings mean anything.
  static QElapsedTimer started = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return started.elapsed();
}

CaptureTimer::CaptureTimer(Source source, bool enabled, int intervalMs)
    : source_(std::move(source)), interval_(std::max(intervalMs, VbTimer::kFloorMs)) {
  setEnabled(enabled);
}

// No timer runs here: the source is read when a value is asked for or at switch-off. Enabled at
// 1000 with interval_ 50, a call at 1049 keeps the old value and one at 1050 reads the source, as
// does each later call, since enabledAt_ stays put.
void CaptureTimer::catchUp() const {
  if (enabled_ && now() - enabledAt_ >= interval_) value_ = source_();
}

void CaptureTimer::setEnabled(bool on) {
  if (on == enabled_) return;
  if (on) {
    enabled_ = true;
    enabledAt_ = now();
  } else {
    catchUp();  // a tick that fell due before the switch-off counts
    enabled_ = false;
  }
}

quint64 CaptureTimer::value() const {
  catchUp();
  return value_;
}

}  // namespace platform
