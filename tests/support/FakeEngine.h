#pragma once
#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QStringList>
#include <map>

#include "engine/MediaEngine.h"

// An engine whose clock the test moves: files "open" when listed in
// `durations` (or when `openAnything` is set), the position changes only
// through setCurrentPosition or advance(). Every call is logged.
class FakeEngine : public engine::MediaEngine {
 public:
  std::map<QString, double> durations;  // path -> duration in seconds
  bool openAnything = false;            // open unknown paths with defaultDuration
  double defaultDuration = 100;
  bool failPlay = false;  // play() throws as a busy sound device would
  QStringList log;

  bool playing = false;
  bool paused = false;
  // Gapless play: with `joins` set, queueNext keeps its successor (which
  // setFileName, seeks, pause and stop drop, as the real engine's do), and
  // joinQueued() plays it as the real engine does once its first sample is
  // heard, telling successorStarted.
  bool joins = false;

  void joinQueued() {
    if (!takeQueued()) return;
    if (events_.successorStarted) events_.successorStarted(file_);
  }
  // The queued successor's first sample is heard, but the engine has not
  // looked yet: everything reads as before until a call that looks
  // (update, or queueNext and cancelQueued, which look first) takes it up;
  // successorStarted then comes from the event loop, as the real engine's
  // watcher posts it. `looksFirst` looks pass before it is seen: the join
  // is heard while the caller is deciding.
  void hearJoin(int looksFirst = 0) {
    joinHeard_ = true;
    looksFirst_ = looksFirst;
  }
  void update() override { look(); }
  void queueNext(const QString& path) override {
    if (!joins || file_.isEmpty()) return;
    if (path != queued_) look();
    log << QStringLiteral("queue:") + path;
    queued_ = path;
  }
  void cancelQueued() override {
    look();
    if (!queued_.isEmpty()) log << QStringLiteral("cancel");
    queued_.clear();
  }
  QString queued() const override { return queued_; }
  void setEvents(const engine::EngineEvents& events) override { events_ = events; }

  void advance(double seconds) {
    if (file_.isEmpty() || !playing) return;
    position_ += seconds;
    if (position_ >= duration_) {
      position_ = duration_;
      playing = false;
    }
  }

  void setFileName(const QString& path) override {
    log << QStringLiteral("open:") + path;
    queued_.clear();
    file_.clear();
    position_ = 0;
    duration_ = 0;
    playing = paused = false;
    if (path.isEmpty()) return;
    auto it = durations.find(path);
    if (it == durations.end() && !openAnything) throw engine::EngineError("no se puede abrir");
    file_ = path;
    duration_ = it != durations.end() ? it->second : defaultDuration;
  }
  QString fileName() const override { return file_; }
  double duration() const override { return duration_; }
  double currentPosition() const override { return position_; }
  void setCurrentPosition(double s) override {
    log << QStringLiteral("seek:%1").arg(s);
    queued_.clear();
    if (!file_.isEmpty()) position_ = s;
  }
  void play() override {
    log << QStringLiteral("play");
    if (file_.isEmpty()) return;
    if (failPlay) {
      // A file that can't be played reads back empty afterwards.
      file_.clear();
      position_ = duration_ = 0;
      throw engine::EngineError("dispositivo ocupado");
    }
    playing = true;
    paused = false;
  }
  void pause() override {
    log << QStringLiteral("pause");
    queued_.clear();
    if (playing) paused = true;
    playing = false;
  }
  // Playing until advance() reaches the end, as the real engine is until
  // the last sample has been heard.
  bool isPlaying() const override { return playing && !file_.isEmpty(); }
  void stop() override {
    log << QStringLiteral("stop");
    queued_.clear();
    playing = paused = false;
    position_ = 0;
  }
  void setVolume(int v) override {
    log << QStringLiteral("volume:%1").arg(v);
    volume_ = v;
  }
  int volume() const override { return volume_; }
  void setBalance(int b) override {
    log << QStringLiteral("balance:%1").arg(b);
    balance_ = b;
  }
  int balance() const override { return balance_; }
  void setMute(bool m) override { mute_ = m; }
  bool mute() const override { return mute_; }

  // Lets a test move the engine's balance by itself.
  void forceBalance(int b) { balance_ = b; }

 private:
  bool takeQueued() {
    if (queued_.isEmpty()) return false;
    file_ = queued_;
    queued_.clear();
    position_ = 0;
    auto it = durations.find(file_);
    duration_ = it != durations.end() ? it->second : defaultDuration;
    playing = true;
    return true;
  }
  void look() {
    if (!joinHeard_ || looksFirst_-- > 0) return;
    joinHeard_ = false;
    if (!takeQueued()) return;
    QMetaObject::invokeMethod(
        &context_,
        [this, path = file_] {
          if (events_.successorStarted) events_.successorStarted(path);
        },
        Qt::QueuedConnection);
  }

  QObject context_;  // posted events go with the engine
  bool joinHeard_ = false;
  int looksFirst_ = 0;
  QString file_;
  QString queued_;
  engine::EngineEvents events_;
  double duration_ = 0;
  double position_ = 0;
  int volume_ = 0;
  int balance_ = 0;
  bool mute_ = false;
};
