/*
 * Builds the player's media engine: an AudioEngine that owns a SystemOutput, its choice read from
 * the environment once, here.
 */
#include "platform/MediaEngine.h"
#include "platform/engine/AudioEngine.h"
#include "platform/engine/SystemOutput.h"

namespace platform {

std::unique_ptr<MediaEngine> createMediaEngine() {
  using engine::SystemOutput;
  return std::make_unique<engine::AudioEngine>(std::make_unique<SystemOutput>(SystemOutput::fromEnvironment()));
}

}  // namespace platform
