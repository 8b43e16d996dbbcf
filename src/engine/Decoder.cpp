// Opening a file for decoding: a regular file only, its content telling
// libmpg123 from libsndfile, and rates or channel counts no audio has refused.
#include "engine/Decoder.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "engine/MediaEngine.h"
#include "engine/Mp3Decoder.h"
#include "engine/Mp3Stream.h"
#include "engine/SndfileDecoder.h"
#include "platform/FileNames.h"

namespace engine {

FileHandle& FileHandle::operator=(FileHandle&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.release();
  }
  return *this;
}

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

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

// Files that start like one of libsndfile's containers go to libsndfile
// first; MPEG audio may still sit inside one (a RIFF-wrapped MP3).
bool containerMagic(int fd) {
  char m[4];
  if (::pread(fd, m, 4, 0) != 4) return false;
  for (const char* magic : {"RIFF", "RIFX", "RF64", "FORM", "fLaC", "OggS", "caff", ".snd", "wvpk"})
    if (std::memcmp(m, magic, 4) == 0) return true;
  return false;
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

std::unique_ptr<Decoder> pickDecoder(FileHandle file, std::int64_t size, const QString& path) {
  bool container = containerMagic(file.get());
  if (!container) {
    if (auto layout = mp3::probe(file.get(), size)) return std::make_unique<Mp3Decoder>(std::move(file), *layout, path);
  }
  if (auto decoder = SndfileDecoder::open(file)) return decoder;
  if (container) {
    if (auto layout = mp3::probe(file.get(), size)) return std::make_unique<Mp3Decoder>(std::move(file), *layout, path);
  }
  fail(path, ErrorKind::Undecodable, "ningún decodificador reconoce su contenido");
}

}  // namespace

std::unique_ptr<Decoder> openDecoder(const QString& path) {
  if (path.isEmpty()) fail(path, ErrorKind::Missing, "ruta vacía");
  std::int64_t size = 0;
  FileHandle file = openRegularFile(path, size);
  return checkFormat(pickDecoder(std::move(file), size, path), path);
}

}  // namespace engine
