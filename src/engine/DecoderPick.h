// The choice of decoder for an open file, made in the decoders' module (the
// part of the engine that links libmpg123 and libsndfile).
#pragma once
#include <QString>

#include <cstdint>
#include <memory>

#include "engine/Decoder.h"

namespace engine {

// The decoder the content of the open file (`size` bytes) calls for:
// libmpg123 for MPEG audio, libsndfile for the containers it reads. Throws
// EngineError when none takes it.
std::unique_ptr<Decoder> pickDecoder(FileHandle file, std::int64_t size, const QString& path);

// The module's entry point, by this name: pickDecoder() taking over `file`,
// the decoder handed to the caller.
using DecoderPick = Decoder*(FileHandle* file, std::int64_t size, const QString* path);
inline constexpr const char* kDecoderPick = "vv_pick_decoder";

}  // namespace engine
