#pragma once
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/MediaEngine.h"
#include "platform/engine/AudioOutput.h"

namespace platform::engine {

// The player's media engine: one open file, decoded on the output's thread as
// the device asks for frames, converted to the device's rate and to stereo by
// an SDL_AudioStream, with volume, balance and mute applied to the samples.
//
// The device is held only while a track plays: pause, stop, a new file and
// the end of the track let it go, so a player that isn't playing costs
// nothing.
//
// Threads: every MediaEngine call comes from the caller's (user-interface)
// thread; render() runs on the output's thread. The open track and the play
// mode are shared under one mutex that render() only ever tries to take: when
// the caller holds it (open, seek, stop), that device buffer is silent instead
// of waiting. The position and the gains cross as atomics, so the calls the
// interface polls (position, balance, mute) never wait on the device.
//
// The position counts the frames handed to the device; what is heard lags
// it by the device's own buffering.
class AudioEngine final : public MediaEngine, private RenderSource {
 public:
  explicit AudioEngine(std::unique_ptr<AudioOutput> output);
  ~AudioEngine() override;

  void setFileName(const QString& path) override;
  QString fileName() const override { return fileName_; }
  double duration() const override { return duration_; }
  double currentPosition() const override;
  void setCurrentPosition(double seconds) override;
  void play() override;
  void pause() override;
  void stop() override;
  void setVolume(int volume) override;
  int volume() const override { return volume_; }
  void setBalance(int balance) override;
  int balance() const override { return balance_; }
  void setMute(bool mute) override { mute_ = mute; }
  bool mute() const override { return mute_; }

  // Frames handed to the device since the last play from the start or from
  // a stop (a measuring aid, readable on any thread).
  std::int64_t framesRendered() const { return framesRendered_; }

 private:
  struct Track;
  enum class Mode { Stopped, Playing, Paused, Ended };

  bool render(float* out, int frames, int rate) noexcept override;
  void closeFile();
  void seekLocked(std::int64_t frame);
  void applyGain(float* out, int frames);

  std::unique_ptr<AudioOutput> output_;
  QString fileName_;
  double duration_ = 0;
  double rate_ = 0;

  std::mutex mutex_;
  std::unique_ptr<Track> track_;  // replaced by the caller's thread only
  Mode mode_ = Mode::Stopped;
  bool snapGain_ = true;          // the next render starts at the set gains
  float gain_[2] = {1, 1};        // gains of the last rendered frame

  std::atomic<std::int64_t> position_{0};  // frames of the track
  std::atomic<std::int64_t> framesRendered_{0};
  std::atomic<int> volume_{0};
  std::atomic<int> balance_{0};
  std::atomic<bool> mute_{false};
};

}  // namespace platform::engine
