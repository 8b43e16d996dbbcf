#pragma once
#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

#include "platform/engine/AudioOutput.h"

namespace platform::engine {

// The default SDL audio device. SDL's audio subsystem starts at the first
// start(), so a player that never plays never touches the sound system.
//
// A device, and with it SDL's audio thread, exists only while something
// plays. Each start() opens one anew: SDL asks for its first buffer at once,
// so the buffer length adds nothing to the delay of play or resume. stop()
// and the end of the track only pause it (no callback runs after that) and
// hand it to a closer thread, because closing an SDL device blocks for up to
// three buffers while it drains, which the caller must never wait for, and
// can't be done from inside the device's own callback. The closer sleeps
// whenever there is nothing to close.
class SdlOutput final : public AudioOutput {
 public:
  SdlOutput() = default;
  ~SdlOutput() override;

  void start(int rate, RenderSource& source) override;
  void stop() override;

  // Frames per device buffer at `rate`: a power of two near 185 ms. Every
  // buffer wakes SDL's thread once, and those wake-ups, more than the
  // decoding, are what playing costs.
  static int bufferFrames(int rate);

 private:
  static void SDLCALL callback(void* self, Uint8* stream, int len);
  void closeRetired();
  void retireLocked();
  SDL_AudioDeviceID openLocked(int rate);

  std::mutex mutex_;  // the fields below, between the caller and the closer
  std::condition_variable closed_;
  bool sdlStarted_ = false;
  SDL_AudioDeviceID device_ = 0;  // the device playing, if any
  std::vector<SDL_AudioDeviceID> retired_;  // paused, waiting for the closer
  int closing_ = 0;                         // being closed by the closer
  int rate_ = 0;  // the device's rate, fixed while it is open
  RenderSource* source_ = nullptr;

  // Set by SDL's audio thread when the source has nothing more.
  std::atomic<bool> dry_{false};
  std::atomic<bool> drySignalled_{false};
  std::atomic<bool> quit_{false};
  std::counting_semaphore<> wake_{0};
  std::thread closer_;
};

}  // namespace platform::engine
