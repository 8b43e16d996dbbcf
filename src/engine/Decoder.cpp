// Opening a file for decoding: a regular file only, handed to the decoders'
// module, and rates or channel counts no audio has refused.
#include "engine/Decoder.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "engine/DecoderPick.h"
#include "engine/MediaEngine.h"
#include "platform/FileNames.h"
#include "platform/Modules.h"

namespace engine {

int Decoder::read(float* out, int frames) {
  const int want = int(std::clamp<std::int64_t>(length_ - position_, 0, std::max(frames, 0)));
  if (want == 0) return 0;
  const int got = std::min(decode(out, want), want);
  if (got <= 0) return 0;
  position_ += got;
  return got;
}

std::int64_t Decoder::seek(std::int64_t frame) {
  position_ = std::clamp<std::int64_t>(seekTo(std::clamp<std::int64_t>(frame, 0, length_)), 0, length_);
  return position_;
}

namespace {

[[noreturn]] void fail(const QString& path, ErrorKind kind, const std::string& why) {
  throw EngineError(kind, "no se puede abrir " + path.toStdString() + ": " + why);
}

// Opens a regular file for reading. Non-blocking, so a FIFO or a device given
// as a path can't hang the open; such paths are refused right after.
FileHandle openRegularFile(const QString& path, std::int64_t& size) {
  QByteArray native = platform::encodeFileName(path);
  int fd;
  do {
    fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int error = errno;
    fail(path, error == ENOENT || error == ENOTDIR ? ErrorKind::Missing : ErrorKind::Unreadable, std::strerror(error));
  }
  FileHandle file(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) fail(path, ErrorKind::Unreadable, std::strerror(errno));
  if (S_ISDIR(st.st_mode)) fail(path, ErrorKind::Unreadable, "es una carpeta");
  if (!S_ISREG(st.st_mode)) fail(path, ErrorKind::Unreadable, "no es un archivo normal");
  if (st.st_size == 0) fail(path, ErrorKind::Empty, "el archivo está vacío");
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  size = st.st_size;
  return file;
}

// Refuses a stream whose header states a rate or channel count no real audio
// has: its frames would be noise at best, and the converter behind the
// engine is not made for them.
std::unique_ptr<Decoder> checkFormat(std::unique_ptr<Decoder> decoder, const QString& path) {
  if (decoder->rate() < kMinRate || decoder->rate() > kMaxRate)
    fail(path, ErrorKind::Undecodable,
         "frecuencia de muestreo no admitida (" + std::to_string(decoder->rate()) + " Hz)");
  if (decoder->channels() < 1 || decoder->channels() > kMaxChannels)
    fail(path, ErrorKind::Undecodable, "número de canales no admitido (" + std::to_string(decoder->channels()) + ")");
  return decoder;
}

#ifdef VV_DECODER_MODULE
// The decoders' module, in lib/vevuzuz/decoders/ once installed.
platform::Module g_decoders{"vevuzuz-decoders.so", "decoders"};

std::unique_ptr<Decoder> pickFromModule(FileHandle file, std::int64_t size, const QString& path) {
  std::string why;
  auto* pick = reinterpret_cast<DecoderPick*>(platform::moduleSymbol(g_decoders, kDecoderPick, why));
  if (!pick) fail(path, ErrorKind::Undecodable, "no se pueden cargar los decodificadores: " + why);
  return std::unique_ptr<Decoder>(pick(&file, size, &path));
}
#endif

}  // namespace

std::unique_ptr<Decoder> openDecoder(const QString& path) {
  if (path.isEmpty()) fail(path, ErrorKind::Missing, "ruta vacía");
  std::int64_t size = 0;
  FileHandle file = openRegularFile(path, size);
#ifdef VV_DECODER_MODULE
  return checkFormat(pickFromModule(std::move(file), size, path), path);
#else
  return checkFormat(pickDecoder(std::move(file), size, path), path);
#endif
}

void preloadDecoders() {
#ifdef VV_DECODER_MODULE
  platform::loadModule(g_decoders);
#endif
}

}  // namespace engine
