/*
 * Takes the place of a media engine where there is no sound: opening a non-empty path throws
 * EngineError, duration and position stay 0 and the transport calls do nothing, while volume,
 * balance and mute are only stored and read back.
 */
#pragma once
#include "platform/MediaEngine.h"

namespace platform {

// An engine that opens nothing: every file fails to open.
class NullEngine : public MediaEngine {
 public:
  void setFileName(const QString& path) override {
    // Cleared before the throw, so fileName() is empty after a failed open too.
    file_.clear();
    if (!path.isEmpty()) throw EngineError("no hay motor de sonido");
  }
  QString fileName() const override { return file_; }
  double duration() const override { return 0; }
  double currentPosition() const override { return 0; }
  void setCurrentPosition(double) override {}
  void play() override {}
  void pause() override {}
  void stop() override {}
  void setVolume(int v) override { volume_ = v; }
  int volume() const override { return volume_; }
  void setBalance(int b) override { balance_ = b; }
  int balance() const override { return balance_; }
  void setMute(bool m) override { mute_ = m; }
  bool mute() const override { return mute_; }

 private:
  QString file_;
  int volume_ = 0;
  int balance_ = 0;
  bool mute_ = false;
};

}  // namespace platform
