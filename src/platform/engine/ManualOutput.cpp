/*
 * Stands in for a sound device without a thread of its own: once started, it renders only inside a
 * pull, on the caller's thread.
 */
#include "platform/engine/ManualOutput.h"

#include "platform/MediaEngine.h"

namespace platform::engine {

void ManualOutput::start(int rate, RenderSource& source) {
  // Compares the rate asked for, not the one in use: with fixedRate 48000, a resume at 44100 still
  // matches and keeps the device open.
  if (open_ && !running_ && (askedRate_ != rate || source_ != &source)) close();
  if (!open_) {
    if (failOpen) throw EngineError("no se puede abrir el dispositivo de sonido: prueba");
    open_ = true;
    ++opens_;
    askedRate_ = rate;
    rate_ = fixedRate > 0 ? fixedRate : rate;
    source_ = &source;
  }
  running_ = true;
}

void ManualOutput::close() {
  open_ = false;
  running_ = false;
}

std::vector<float> ManualOutput::pull(int frames) {
  if (!isRunning() || frames <= 0) return {};
  std::vector<float> out(size_t(frames) * kOutputChannels);
  // The source's last buffer is still returned; closing here is what ends pullToEnd.
  if (!source_->render(out.data(), frames, rate_)) close();
  return out;
}

std::vector<float> ManualOutput::pullToEnd(int maxFrames, int chunk) {
  std::vector<float> all;
  // Whole chunks are pulled, so the limit can be passed: maxFrames 1000 with chunk 512 gives up to
  // 1024 frames.
  for (int pulled = 0; isRunning() && pulled < maxFrames; pulled += chunk) {
    auto part = pull(chunk);
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

}  // namespace platform::engine
