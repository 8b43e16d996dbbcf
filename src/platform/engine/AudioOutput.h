#pragma once
// The sound output seen from the engine: a device that pulls stereo float
// frames from a RenderSource on a thread of its own while it is open. The
// engine keeps it only while a track plays.
namespace platform::engine {

// Frames an output hands to its device: interleaved stereo, 32-bit float.
inline constexpr int kOutputChannels = 2;

class RenderSource {
 public:
  // Fills `frames` frames at `rate` (frames per second) into `out`. Called on
  // the output's thread; must not block. Returns false once there is nothing
  // more to play (the buffer is silent then): the output stops pulling and
  // lets the device go.
  virtual bool render(float* out, int frames, int rate) noexcept = 0;

 protected:
  ~RenderSource() = default;
};

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;

  // Opens the device at `rate` (or the device's nearest) if it isn't open and
  // lets it pull from `source`. Throws EngineError when the device can't be
  // opened.
  virtual void start(int rate, RenderSource& source) = 0;
  // Lets the device go: render is no longer called once this returns. What
  // the device already holds may still play out.
  virtual void stop() = 0;
};

}  // namespace platform::engine
