#pragma once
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
    if (queued_.isEmpty()) return;
    file_ = queued_;
    queued_.clear();
    position_ = 0;
    auto it = durations.find(file_);
    duration_ = it != durations.end() ? it->second : defaultDuration;
    playing = true;
    if (events_.successorStarted) events_.successorStarted(file_);
  }
  void queueNext(const QString& path) override {
    if (!joins || file_.isEmpty()) return;
    log << QStringLiteral("queue:") + path;
    queued_ = path;
  }
  void cancelQueued() override {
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
  QString file_;
  QString queued_;
  engine::EngineEvents events_;
  double duration_ = 0;
  double position_ = 0;
  int volume_ = 0;
  int balance_ = 0;
  bool mute_ = false;
};
