#pragma once
#include <vector>

#include "platform/engine/AudioOutput.h"

namespace platform::engine {

// An output whose clock is moved by hand: nothing is pulled until pull() is
// called, on the caller's own thread. It behaves like the SDL device in what
// the engine can see (it opens at start, closes at stop, and lets itself go
// once the source runs dry), so tests can play real files without real time
// or a sound card.
class ManualOutput final : public AudioOutput {
 public:
  // The device's rate; 0 takes the rate each start() asks for.
  int fixedRate = 0;
  // start() throws as an unusable sound device would.
  bool failOpen = false;

  void start(int rate, RenderSource& source) override;
  void stop() override { open_ = false; }

  // Pulls `frames` frames as a device callback would and returns them
  // (interleaved stereo); nothing while the device is closed.
  std::vector<float> pull(int frames);
  // Pulls until the source runs dry, at most `maxFrames`; returns what came.
  std::vector<float> pullToEnd(int maxFrames, int chunk = 1024);

  bool isOpen() const { return open_; }
  int rate() const { return rate_; }
  int opens() const { return opens_; }

 private:
  RenderSource* source_ = nullptr;
  bool open_ = false;
  int rate_ = 0;
  int opens_ = 0;
};

}  // namespace platform::engine
