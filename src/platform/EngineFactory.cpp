#include "platform/MediaEngine.h"
#include "platform/NullEngine.h"

namespace platform {

std::unique_ptr<MediaEngine> createMediaEngine() { return std::make_unique<NullEngine>(); }

}  // namespace platform
