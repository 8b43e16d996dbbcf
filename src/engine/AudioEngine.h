#pragma once
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/MediaEngine.h"
#include "engine/AudioOutput.h"

namespace engine {

class Decoder;

// The player's media engine: one open file, decoded ahead on a thread of its
// own (the feeder) into a queue of blocks at the output's rate, in stereo;
// the output's thread takes the blocks as the device asks for frames, with
// volume, balance and mute applied to the samples or by the output itself.
//
// Threads: every MediaEngine call comes from the caller's (user-interface)
// thread and none of them touches the file: opening runs on the feeder
// thread too, and is given up after a few seconds when the file doesn't
// answer (a hung network mount); seeks are requests the feeder carries out.
// render() runs on the output's thread and never waits: it takes what the
// feeder has queued and plays silence when the feeder is late (a stalled
// read is heard as the sound running out). Nothing here holds a lock that
// render() or a file read could keep the caller waiting on.
//
// The position is the sample being heard now: the output says how many of
// the frames it was given have been heard.
//
// The device is held only while a track plays: stop, a new file and the end
// of the track let it go, so a player that isn't playing costs nothing. An
// output that can hold a paused stream cheaply (a sound server) keeps it, so
// a resume plays on from what it had buffered.
class AudioEngine final : public MediaEngine, private RenderSource {
 public:
  using Opener = std::function<std::unique_ptr<Decoder>(const QString&)>;

  // `opener` opens a file's decoder (openDecoder unless a test says
  // otherwise); `openTimeoutMs` is how long an open may take.
  explicit AudioEngine(std::unique_ptr<AudioOutput> output, Opener opener = {}, int openTimeoutMs = 3000);
  ~AudioEngine() override;

  void setFileName(const QString& path) override;
  QString fileName() const override;
  double duration() const override { return duration_; }
  double currentPosition() const override;
  void setCurrentPosition(double seconds) override;
  void play() override;
  void pause() override;
  void stop() override;
  bool isPlaying() const override;
  void setVolume(int volume) override;
  int volume() const override { return volume_; }
  void setBalance(int balance) override;
  int balance() const override { return balance_; }
  void setMute(bool mute) override;
  bool mute() const override { return mute_; }

  // Frames handed to the device since the last play from the start or from
  // a stop (a measuring aid, readable on any thread).
  std::int64_t framesRendered() const { return framesRendered_; }

 private:
  struct Feed;
  struct Block;
  enum class Mode { Stopped, Playing, Paused, Ended };

  int render(float* out, int frames, int rate, bool applyGain) noexcept override;
  void gains(float& left, float& right) const noexcept override;
  void waitForFrames(int frames, int ms) noexcept override;

  // Notices the end of the track and a lost device (called by every call).
  void poll() const;
  // Lets the output pull at `rate`; a device that refuses closes the file.
  void startOutput(int rate);
  void closeFile();
  // Asks the feeder to decode from `frame` at `rate` (dropping what it had),
  // unless what it has queued already starts there.
  void feedFrom(std::int64_t frame, int rate);
  std::int64_t heardPosition() const;
  void applyGain(float* out, int frames);

  std::unique_ptr<AudioOutput> output_;
  Opener opener_;
  int openTimeoutMs_;

  // The caller's thread only (mutable: poll() moves them on).
  mutable QString fileName_;
  mutable double duration_ = 0;
  mutable std::shared_ptr<Feed> feed_;
  mutable Mode mode_ = Mode::Stopped;
  mutable std::int64_t pos_ = 0;  // frames of the track, when not playing
  mutable bool held_ = false;     // a pause the output holds
  std::int64_t base_ = 0;         // the track frame the session started at
  int sessionRate_ = 0;
  int trackRate_ = 0;
  std::int64_t length_ = 0;

  // The output's thread only.
  Feed* renderFeed_ = nullptr;  // changed only while the output is stopped
  Block* current_ = nullptr;    // the block being handed out
  int currentAt_ = 0;           // frames of it handed out
  float gain_[2] = {1, 1};      // gains of the last rendered frame

  std::atomic<bool> snapGain_{true};  // the next render starts at the set gains
  std::atomic<std::int64_t> framesRendered_{0};
  std::atomic<int> volume_{0};
  std::atomic<int> balance_{0};
  std::atomic<bool> mute_{false};
};

}  // namespace engine
