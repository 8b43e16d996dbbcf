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
// device runs SDL's audio thread only while open; a helper thread (asleep
// until the end of a track) closes it when the source runs dry, since SDL
// can't close a device from inside its own callback.
class SdlOutput final : public AudioOutput {
 public:
  SdlOutput() = default;
  ~SdlOutput() override;

  void start(int rate, RenderSource& source) override;
  void pause() override;
  void close() override;

  // Frames per device buffer: about 23 ms at 44.1 kHz.
  static constexpr int kBufferFrames = 1024;

 private:
  static void SDLCALL callback(void* self, Uint8* stream, int len);
  void closeWhenDry();
  void closeLocked();

  std::mutex mutex_;  // device calls: the caller's thread and the closer
  bool sdlStarted_ = false;
  SDL_AudioDeviceID device_ = 0;
  int askedRate_ = 0;
  int rate_ = 0;         // the device's rate, fixed while it is open
  bool running_ = false;
  RenderSource* source_ = nullptr;

  // Set by SDL's audio thread when the source has nothing more.
  std::atomic<bool> dry_{false};
  std::atomic<bool> drySignalled_{false};
  std::atomic<bool> quit_{false};
  std::counting_semaphore<> wake_{0};
  std::thread closer_;
};

}  // namespace platform::engine
