// The SDL output: the default SDL audio device, held only while playing.
#pragma once
#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

#include "engine/AudioOutput.h"

namespace engine {

// The default SDL audio device. SDL's audio subsystem starts at the first
// start(), so a player that never plays never touches the sound system.
//
// A device, and with it SDL's audio thread, is held only around playing.
// start() opens one anew: SDL asks a fresh device for its first buffer at
// once, so the (long) buffer adds nothing to the delay of play or resume.
// stop() and the end of the track pause the device (no callback runs after
// that) and hand it to a helper thread that closes it, because closing an
// SDL device blocks for up to three buffers while it drains, which the
// caller must never wait for, and can't be done from inside the device's own
// callback. The helper sleeps whenever there is nothing to close.
//
// A driver that allows one device at a time (SDL's dummy and disk drivers, a
// plain ALSA hw device) can't open a new device while the old one is still
// closing, and closing takes up to three buffers. Until a start has shown
// which kind of driver this is, a stopped device is parked for a second
// instead of closed: the next start opens a new device if it can (and from
// then on stopped devices are closed) or else takes the parked one back
// (and from then on parks), answering within one buffer either way.
class SdlOutput final : public AudioOutput {
 public:
  SdlOutput() = default;
  ~SdlOutput() override;

  void start(int rate, RenderSource& source) override;
  void stop() override;
  int rate() const override { return rate_; }
  // SDL says nothing of its timing: a buffer handed over at a callback is
  // taken as heard over the buffer's length from then on.
  std::int64_t heardFrames() const override;
  bool drained() const override;

  // Frames per device buffer at `rate`: a power of two near 46 ms. Every
  // buffer wakes SDL's thread once, and those wake-ups are a large part of
  // what playing costs; but a pause or stop is heard only once the device
  // has played what it was given (SDL can't drop it), up to two buffers.
  static int bufferFrames(int rate);

 private:
  struct Device {
    SDL_AudioDeviceID id = 0;
    int rate = 0;  // the device's own rate
  };

  static void SDLCALL callback(void* self, Uint8* stream, int len);
  void closeInBackground();
  void parkLocked();
  void retireLocked(Device& d);
  Device openLocked(int rate);

  std::mutex mutex_;  // everything below but the atomics
  std::condition_variable closed_;
  bool sdlStarted_ = false;
  Device playing_;
  // Whether the driver opens more than one device at a time, once known.
  enum class Devices { Unknown, Many, One } devices_ = Devices::Unknown;
  Device parked_;  // paused, kept for a quick start until parkedUntil_
  std::chrono::steady_clock::time_point parkedUntil_;
  std::vector<SDL_AudioDeviceID> retired_;  // paused, waiting for the closer
  int closing_ = 0;                         // being closed by the closer
  RenderSource* source_ = nullptr;

  // The playing device's rate, read by its callback.
  std::atomic<int> rate_{0};
  // Set by SDL's audio thread when the source has nothing more.
  std::atomic<bool> dry_{false};
  // The session's frames given by the source, and those of the last
  // callback with its time (steady clock, ns).
  std::atomic<std::int64_t> given_{0};
  std::atomic<std::int64_t> lastGiven_{0};
  std::atomic<std::int64_t> lastAt_{0};
  std::atomic<bool> drySignalled_{false};
  std::atomic<bool> quit_{false};
  std::counting_semaphore<> wake_{0};
  std::thread closer_;
};

}  // namespace engine
