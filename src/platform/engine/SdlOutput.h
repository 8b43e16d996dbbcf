#pragma once
#include <SDL.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <semaphore>
#include <thread>

#include "platform/engine/AudioOutput.h"

namespace platform::engine {

// The default SDL audio device. SDL's audio subsystem starts at the first
// start(), so a player that never plays never touches the sound system. The
// device, and with it SDL's audio thread, exists only while something plays:
// each start() opens it anew (its first buffer is asked for at once, so the
// buffer length adds nothing to the delay of play or resume), stop() closes
// it, and after a pause or the end of the track a helper thread closes it
// once the sound already handed to it has been heard. That thread sleeps
// otherwise; it exists because SDL can't close a device from inside its own
// callback.
class SdlOutput final : public AudioOutput {
 public:
  SdlOutput() = default;
  ~SdlOutput() override;

  void start(int rate, RenderSource& source) override;
  void pause() override;
  void stop() override;

  // Frames per device buffer at `rate`: a power of two near 185 ms. Every
  // buffer wakes SDL's thread once, and those wake-ups, more than the
  // decoding, are what playing costs.
  static int bufferFrames(int rate);

 private:
  static void SDLCALL callback(void* self, Uint8* stream, int len);
  void closeWhenIdle();
  void closeLocked();

  std::mutex mutex_;  // device calls: the caller's thread and the closer
  bool sdlStarted_ = false;
  SDL_AudioDeviceID device_ = 0;
  int rate_ = 0;  // the device's rate, fixed while it is open
  RenderSource* source_ = nullptr;
  bool paused_ = false;
  bool dryNoticed_ = false;
  std::chrono::steady_clock::time_point idleSince_;
  std::chrono::steady_clock::duration linger_{};  // how long handed sound takes to be heard

  // Set by SDL's audio thread when the source has nothing more.
  std::atomic<bool> dry_{false};
  std::atomic<bool> drySignalled_{false};
  std::atomic<bool> quit_{false};
  std::counting_semaphore<> wake_{0};
  std::thread closer_;
};

}  // namespace platform::engine
