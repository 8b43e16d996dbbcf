#pragma once
#include <SDL.h>

#include <atomic>
#include <mutex>
#include <semaphore>
#include <thread>

#include "platform/engine/AudioOutput.h"

namespace platform::engine {

// The default SDL audio device. SDL's audio subsystem starts at the first
// start(), so a player that never plays never touches the sound system. The
// device, and with it SDL's audio thread, exists only between start() and
// stop(); when the source runs dry at the end of a track, a helper thread
// (asleep otherwise) closes it, since SDL can't close a device from inside
// its own callback.
class SdlOutput final : public AudioOutput {
 public:
  SdlOutput() = default;
  ~SdlOutput() override;

  void start(int rate, RenderSource& source) override;
  void stop() override;

  // Frames per device buffer at `rate`: a power of two near 90 ms. Every
  // buffer wakes SDL's thread once, and the wake-ups, not the decoding, are
  // most of what playback costs; the device opens anew at each start, so
  // the buffer length adds nothing to the delay of play or resume.
  static int bufferFrames(int rate);

 private:
  static void SDLCALL callback(void* self, Uint8* stream, int len);
  void closeWhenDry();
  void closeLocked();

  std::mutex mutex_;  // device calls: the caller's thread and the closer
  bool sdlStarted_ = false;
  SDL_AudioDeviceID device_ = 0;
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
