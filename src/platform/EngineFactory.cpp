#include "platform/MediaEngine.h"
#include "platform/engine/AudioEngine.h"
#include "platform/engine/SdlOutput.h"

namespace platform {

std::unique_ptr<MediaEngine> createMediaEngine() {
  return std::make_unique<engine::AudioEngine>(std::make_unique<engine::SdlOutput>());
}

}  // namespace platform
