// The engine the program plays with: the AudioEngine on the system's output.
#include "engine/AudioEngine.h"
#include "engine/MediaEngine.h"
#include "engine/SystemOutput.h"

namespace engine {

std::unique_ptr<MediaEngine> createMediaEngine() {
  using engine::SystemOutput;
  return std::make_unique<engine::AudioEngine>(std::make_unique<SystemOutput>(SystemOutput::fromEnvironment()));
}

}  // namespace engine
