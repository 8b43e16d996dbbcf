// The decoders' module: the file's content telling libmpg123 from libsndfile,
// and the entry point the engine loads.
#include "engine/DecoderPick.h"

#include <cstring>
#include <string>

#include "engine/MediaEngine.h"
#include "engine/Mp3Decoder.h"
#include "engine/Mp3Stream.h"
#include "engine/SndfileDecoder.h"

namespace engine {

namespace {

// Files that start like one of libsndfile's containers go to libsndfile
// first; MPEG audio may still sit inside one (a RIFF-wrapped MP3).
bool containerMagic(int fd) {
  char m[4];
  if (::pread(fd, m, 4, 0) != 4) return false;
  for (const char* magic : {"RIFF", "RIFX", "RF64", "FORM", "fLaC", "OggS", "caff", ".snd", "wvpk"})
    if (std::memcmp(m, magic, 4) == 0) return true;
  return false;
}

}  // namespace

std::unique_ptr<Decoder> pickDecoder(FileHandle file, std::int64_t size, const QString& path) {
  bool container = containerMagic(file.get());
  if (!container) {
    if (auto layout = mp3::probe(file.get(), size)) return std::make_unique<Mp3Decoder>(std::move(file), *layout, path);
  }
  if (auto decoder = SndfileDecoder::open(file)) return decoder;
  if (container) {
    if (auto layout = mp3::probe(file.get(), size)) return std::make_unique<Mp3Decoder>(std::move(file), *layout, path);
  }
  throw EngineError(ErrorKind::Undecodable,
                    "no se puede abrir " + path.toStdString() + ": ningún decodificador reconoce su contenido");
}

}  // namespace engine

// Exceptions pass through: the module and the program share the C++ run-time.
extern "C" __attribute__((visibility("default"))) engine::Decoder* vv_pick_decoder(engine::FileHandle* file,
                                                                                   std::int64_t size,
                                                                                   const QString* path) {
  return engine::pickDecoder(std::move(*file), size, *path).release();
}
