/*
 * Stands in for a sound device by rendering from the source only when a test pulls. start() opens
 * a session and resets its counters, pull() moves the heard position, and a negative result from
 * the source marks the output dry and closes it.
 */
#include "support/core/ManualOutput.h"

#include "engine/MediaEngine.h"

namespace engine {

void ManualOutput::start(int rate, RenderSource& source) {
  if (open_) return;
  if (failOpen) throw EngineError("no se puede abrir el dispositivo de sonido: prueba");
  open_ = true;
  dry_ = false;
  heard_ = 0;
  ++opens_;
  rate_ = fixedRate > 0 ? fixedRate : rate;
  source_ = &source;
}

std::vector<float> ManualOutput::pull(int frames) {
  if (!open_ || frames <= 0) return {};
  // Starts zeroed, so frames the source never fills stay silent and the length is the one asked
  // for.
  std::vector<float> out(size_t(frames) * kOutputChannels);
  int at = 0;
  while (open_ && at < frames) {
    source_->waitForFrames(frames - at, 5000);
    int got = source_->render(out.data() + size_t(at) * kOutputChannels, frames - at, rate_, true);
    if (got < 0) {
      dry_ = true;
      open_ = false;
    } else if (got == 0) {
      break;  // the decoder has nothing more to give for now
    }
    at += got > 0 ? got : 0;
    heard_ += got > 0 ? got : 0;
  }
  return out;
}

std::vector<float> ManualOutput::pullToEnd(int maxFrames, int chunk) {
  std::vector<float> all;
  // Counts frames requested, not received, so the loop ends even when the source gives nothing.
  for (int pulled = 0; open_ && pulled < maxFrames; pulled += chunk) {
    auto part = pull(chunk);
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

}  // namespace engine
