// The media engine: the open file decoded ahead by a feeder thread, played
// gaplessly through an output, with volume, balance and mute.
#pragma once
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "engine/AudioOutput.h"
#include "engine/MediaEngine.h"

class QSocketNotifier;
class QTimer;

namespace engine {

class Decoder;

// The player's media engine: the open file, decoded ahead on a thread of its
// own (the feeder) into a queue of blocks at the output's rate, in stereo;
// the output's thread takes the blocks as the device asks for frames, with
// volume, balance and mute applied to the samples or by the output itself.
//
// Threads: every MediaEngine call comes from the caller's (user-interface)
// thread. setFileName waits for its feeder to open the file, up to the open
// limit; no other call touches a file: seeks are requests the feeder
// carries out, and a queued successor has a feeder of its own that opens and
// decodes it ahead. render() runs on the output's thread and never waits:
// it takes what the feeders have queued and plays silence when they are
// late (a stalled read is heard as the sound running out). Nothing here
// holds a lock that render() or a file read could keep the caller waiting
// on.
//
// Gapless: at the end of the playing track's blocks, render() goes on with
// the queued successor's, in the same call, so the device gets its first
// frame right after the last one of the ending track. Where the output can
// wait (a sound server's buffer plays on while render() has nothing), the
// end of a track with nothing queued yet is held back until little is left
// to hear, so a successor queued late still joins.
//
// Events: a watcher on the caller's thread (a timer of its event loop, woken
// by the output's thread when a track's end or a join has been handed out,
// or the device fails) turns what the output reports into the state the
// getters read and the events of EngineEvents. The getters derive the same
// answers without it, so a caller with no event loop sees no difference.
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
  AudioEngine(const AudioEngine&) = delete;
  AudioEngine& operator=(const AudioEngine&) = delete;

  void setFileName(const QString& path) override;
  QString fileName() const override;
  double duration() const override;
  double currentPosition() const override;
  void setCurrentPosition(double seconds) override;
  void play() override;
  void pause() override;
  void stop() override;
  bool isPlaying() const override;
  void queueNext(const QString& path) override;
  void cancelQueued() override;
  QString queued() const override { return queuedPath_; }
  void setEvents(const EngineEvents& events) override;
  void setVolume(int volume) override;
  int volume() const override { return volume_; }
  void setBalance(int balance) override;
  int balance() const override { return balance_; }
  void setMute(bool mute) override;
  bool mute() const override { return mute_; }

  // Frames handed to the device since the last play from the start or from
  // a stop (a measuring aid, readable on any thread).
  std::int64_t framesRendered() const { return framesRendered_; }
  // Brings the state up to what the output reports and posts the events
  // that follow, as the watcher does.
  void update() override;

 private:
  struct Feed;
  struct Block;
  enum class Mode { Stopped, Playing, Paused, Ended };

  int render(float* out, int frames, int rate, bool applyGain) noexcept override;
  void gains(float& left, float& right) const noexcept override;
  void waitForFrames(int frames, int ms) noexcept override;
  bool holdingEnd() const noexcept override {
    return endReached_.load(std::memory_order_acquire) && holdEnd_.load(std::memory_order_acquire);
  }

  // A track's end will wait for a late successor when the player listens
  // for one and the output waits for its source; the stillness look starts
  // afresh.
  void armHold();

  // What render() does at the end of a track's blocks: goes on with the
  // queued successor (true), waits for one (false, `wait` set), or ends.
  bool joinSuccessor(int rate, std::int64_t at, bool& wait) noexcept;
  // Called on the output's thread: the watcher looks again soon.
  void wakeWatcher() noexcept;

  // The watcher's turn: state and events from what the output reports, and
  // when to look again.
  void watch();
  // The queued successor has been heard (joined on the stream).
  void takeJoinedSuccessor();
  // The queued successor becomes the open file (its feed, path, rate and
  // length); the ending track's feeder goes.
  void adoptQueued();
  // The track has been heard to its end: the successor at another rate
  // starts a session of its own, or the track ends.
  void trackHeardOut();
  void post(std::function<void()> event);
  void scheduleWatch(int ms);

  // Whether the track's end has been heard and nothing follows it.
  bool endHeard() const;
  bool lost() const;

  // Lets the output pull at `rate`; a device that refuses closes the file.
  void startOutput(int rate);
  // A new session from `pos_` (the output is stopped).
  void startSession();
  void closeFile();
  // Forgets the successor; the output must be stopped if it was joined.
  void dropQueued(bool release = true);
  // Asks `feed` to decode from `frame` at `rate` (dropping what it had),
  // unless what it has queued already starts there.
  void feedFrom(Feed& feed, std::int64_t frame, int rate);
  void feedFrom(std::int64_t frame, int rate) { feedFrom(*feed_, frame, rate); }
  std::int64_t heardPosition() const;
  void applyGain(float* out, int frames);

  std::unique_ptr<AudioOutput> output_;
  Opener opener_;
  int openTimeoutMs_;

  // The caller's thread only.
  QString fileName_;
  double duration_ = 0;
  std::shared_ptr<Feed> feed_;
  Mode mode_ = Mode::Stopped;
  std::int64_t pos_ = 0;         // frames of the track, when not playing
  bool held_ = false;            // a pause the output holds
  std::int64_t base_ = 0;        // the track frame the track's part of the session starts at
  std::int64_t trackStart_ = 0;  // the session frame the track starts at (after a join)
  int sessionRate_ = 0;
  int trackRate_ = 0;
  std::int64_t length_ = 0;
  std::shared_ptr<Feed> queued_;  // the successor
  QString queuedPath_;
  bool announceStart_ = false;  // successorStarted once the new session is heard
  bool failureSaid_ = false;    // successorFailed posted for queued_
  EngineEvents events_;
  std::unique_ptr<QTimer> watcher_;
  // The output's thread wakes the watcher through an eventfd, which needs
  // neither an allocation nor a lock there (and whose hand-over the thread
  // checker sees); its notifier lives on the caller's thread.
  int wakeFd_ = -1;
  std::unique_ptr<QSocketNotifier> wakeNote_;
  std::atomic<bool> wakePending_{false};

  // The output's thread only (the caller's while the output is stopped).
  Feed* renderFeed_ = nullptr;
  Block* current_ = nullptr;  // the block being handed out
  int currentAt_ = 0;         // frames of it handed out
  float gain_[2] = {1, 1};    // gains of the last rendered frame
  bool endWoke_ = false;      // the watcher was told of the track's end

  // The successor as render() sees it: set by the caller, taken by render()
  // (which only ever tries the lock).
  std::mutex joinMutex_;
  Feed* joinFeed_ = nullptr;
  int joinRate_ = 0;                     // the rate a successor must have to join
  std::atomic<bool> joined_{false};      // render() went on with the successor
  std::atomic<std::int64_t> joinAt_{0};  // the session frame it starts at
  std::atomic<bool> holdEnd_{false};     // a track's end waits for a late successor
  std::atomic<bool> endReached_{false};  // render() is at the track's end
  // The heard position a held end last saw, and when it last moved.
  std::int64_t holdHeard_ = -1;
  std::chrono::steady_clock::time_point holdMovedAt_;
  std::atomic<std::int64_t> sessionFrames_{0};

  std::atomic<bool> snapGain_{true};  // the next render starts at the set gains
  std::atomic<std::int64_t> framesRendered_{0};
  std::atomic<int> volume_{0};
  std::atomic<int> balance_{0};
  std::atomic<bool> mute_{false};
};

}  // namespace engine
