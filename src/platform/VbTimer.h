// The designs' timers: `VbTimer`, with an Enabled switch and an Interval, and
// `CaptureTimer`, which works out its ticks only when read.
#pragma once
#include <QObject>
#include <QTimer>

#include <functional>

namespace platform {

// A timer with an Enabled switch and an Interval in milliseconds. Disabling it
// and enabling it again restarts its period from the full interval; enabling
// an enabled timer changes nothing.
class VbTimer : public QObject {
  Q_OBJECT
 public:
  // Shortest period: an interval of 1 ms means "as often as the platform
  // allows", which on the desktops the player was designed for was about
  // 16 ms. Asking for less only burns power.
  static constexpr int kFloorMs = 16;

  VbTimer(int intervalMs, bool enabled, QObject* parent = nullptr);

  bool enabled() const { return timer_.isActive(); }
  void setEnabled(bool on);
  int interval() const { return interval_; }
  void setInterval(int ms);
  // Runs the next ticks `ms` apart (at least the floor) instead of at the
  // interval, which itself stays as set; enabling again goes back to it.
  // Does nothing while disabled.
  void tickEvery(int ms);

 signals:
  void Timer();

 private:
  QTimer timer_;
  int interval_;
};

// A timer whose only work is to copy a value that cannot change while it
// runs (the identity of the picture a switch shows). Rather than waking up
// every interval, it remembers when it was enabled and works out on reading
// whether a tick has happened since: the value read is exactly the one the
// last tick would have stored.
class CaptureTimer {
 public:
  using Source = std::function<quint64()>;
  using Clock = std::function<qint64()>;  // monotonic milliseconds

  CaptureTimer(Source source, bool enabled, int intervalMs = VbTimer::kFloorMs);

  bool enabled() const { return enabled_; }
  void setEnabled(bool on);
  // The field the timer fills: 0 before its first tick.
  quint64 value() const;

  // Tests move time by hand.
  static void setClock(Clock clock);
  static qint64 now();

 private:
  void catchUp() const;

  Source source_;
  bool enabled_ = false;
  int interval_;
  qint64 enabledAt_ = 0;
  mutable quint64 value_ = 0;
};

}  // namespace platform
