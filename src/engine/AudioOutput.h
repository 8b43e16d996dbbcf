// The sound output seen from the engine: a device that pulls stereo float
// frames from a RenderSource on a thread of its own while it plays.
//
// One start() after a stop() begins a session: a fresh stream of frames whose
// count starts at 0. heardFrames() says how many of the session's frames have
// reached the listener, so the engine can tell which sample is heard now.
#pragma once
#include <cstdint>
#include <functional>

namespace engine {

// Frames an output hands to its device: interleaved stereo, 32-bit float.
inline constexpr int kOutputChannels = 2;

class RenderSource {
 public:
  // Fills up to `frames` frames at `rate` (frames per second) into `out` and
  // returns how many it filled: fewer when the decoder hasn't caught up (the
  // output plays silence meanwhile and asks again), -1 once the track has
  // nothing more (then the output plays out what it holds and stops asking).
  // With `applyGain` the source scales the samples by volume, balance and
  // mute; an output that sets the gains on its stream passes false and reads
  // them from gains(). Called on the output's thread; never blocks.
  virtual int render(float* out, int frames, int rate, bool applyGain) noexcept = 0;
  // The amplitude factors of the left and right channel as set now.
  virtual void gains(float& left, float& right) const noexcept = 0;
  // For outputs that pull on the caller's own thread (tests): waits up to
  // `ms` for the decoder to have `frames` frames ready, or the track's end.
  virtual void waitForFrames(int frames, int ms) noexcept = 0;
  // True while render() gives nothing because the track's end waits for a
  // successor that may still come (not because the decoder is late).
  virtual bool holdingEnd() const noexcept { return false; }

 protected:
  ~RenderSource() = default;
};

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;

  // Starts a session at `rate` (or the device's nearest) pulling from
  // `source`, or resumes the session a pause() held. Throws EngineError when
  // the device can't be opened.
  virtual void start(int rate, RenderSource& source) = 0;
  // Silences the session at once. True when the session is held (what was
  // buffered plays on at the next start()); false when the output let it go
  // as stop() does.
  virtual bool pause() {
    stop();
    return false;
  }
  // Ends the session: render is no longer called once this returns and what
  // was buffered is dropped, or left to play out where the device can't
  // drop it.
  virtual void stop() = 0;

  // The rate the session runs at; 0 before the first start().
  virtual int rate() const = 0;
  // Frames the source gave in this session that have been heard by now.
  // Readable from the caller's thread at any time; never waits for a read.
  virtual std::int64_t heardFrames() const = 0;
  // The source ran dry and every frame it gave has been heard.
  virtual bool drained() const = 0;
  // The device or sound server went away during the session.
  virtual bool failed() const { return false; }
  // The source's gains changed (for outputs that apply them themselves).
  virtual void gainsChanged() {}

  // `wake` is called on the output's thread when the session fails or its
  // last frame is about to be heard, so the engine needn't poll for either.
  // Set and cleared from the caller's thread; never called once cleared.
  virtual void setWake(const std::function<void()>& /*wake*/) {}
  // Whether a render() that fills nothing is simply asked again soon while
  // what was given plays on (a sound server's buffer), so the source may
  // wait a moment at a track's end; false where it means a stretch of
  // silence (a device's fixed period).
  virtual bool waitsForSource() const { return false; }
  // The source has frames again after it filled nothing: ask for them now
  // rather than at the next retry. Called from the caller's thread.
  virtual void kick() {}
};

}  // namespace engine
