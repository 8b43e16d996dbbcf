#include "support/core/ManualOutput.h"

#include "platform/MediaEngine.h"

namespace platform::engine {

void ManualOutput::start(int rate, RenderSource& source) {
  if (open_) return;
  if (failOpen) throw EngineError("no se puede abrir el dispositivo de sonido: prueba");
  open_ = true;
  ++opens_;
  rate_ = fixedRate > 0 ? fixedRate : rate;
  source_ = &source;
}

std::vector<float> ManualOutput::pull(int frames) {
  if (!open_ || frames <= 0) return {};
  std::vector<float> out(size_t(frames) * kOutputChannels);
  if (!source_->render(out.data(), frames, rate_)) open_ = false;
  return out;
}

std::vector<float> ManualOutput::pullToEnd(int maxFrames, int chunk) {
  std::vector<float> all;
  for (int pulled = 0; open_ && pulled < maxFrames; pulled += chunk) {
    auto part = pull(chunk);
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

}  // namespace platform::engine
