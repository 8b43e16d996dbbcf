// Decoders turn a file into 32-bit float samples at the file's own rate and
// channel count. The file is recognised by its content, never its name:
// libmpg123 takes MPEG audio, libsndfile everything else it knows (WAV in any
// PCM or float depth, AIFF, FLAC, ...).
#pragma once
#include <QString>
#include <unistd.h>

#include <cstdint>
#include <memory>

namespace engine {

class Decoder {
 public:
  virtual ~Decoder() = default;

  int rate() const { return rate_; }
  int channels() const { return channels_; }
  // Exact length in frames (one sample per channel), known from the start.
  std::int64_t length() const { return length_; }
  // The frame the next read starts at: never past length().
  std::int64_t position() const { return position_; }

  // Reads up to `frames` interleaved frames into `out`; 0 at the end of the
  // stream or where the rest can't be decoded (a file cut short). Never
  // reads past length(), whatever the stream holds beyond it.
  int read(float* out, int frames);
  // Moves to `frame` (clamped to 0..length); returns the frame the next read
  // starts at, which is never past length() either.
  std::int64_t seek(std::int64_t frame);

 protected:
  // What each format does for read() and seek(): `frames` and `frame` are
  // already within the stream.
  virtual int decode(float* out, int frames) = 0;
  virtual std::int64_t seekTo(std::int64_t frame) = 0;

  int rate_ = 0;
  int channels_ = 0;
  std::int64_t length_ = 0;

 private:
  std::int64_t position_ = 0;
};

// The most channels a decoder hands on (the output folds them to stereo).
inline constexpr int kMaxChannels = 8;
// The sample rates real audio uses; a header outside them is damaged or
// hostile (a resampler asked for a 2 GHz stream would allocate without end).
inline constexpr int kMinRate = 1000;
inline constexpr int kMaxRate = 768000;

// Opens `path` with the decoder its content calls for. Throws EngineError
// saying why when the path is missing, unreadable, not a regular file, empty,
// no decoder accepts it, or its rate or channel count is not one real audio
// has.
// The decoders and their libraries are a module of the program
// (vevuzuz-decoders.so), loaded at the first open or by preloadDecoders();
// when it can't be loaded, the open fails as undecodable, saying why.
std::unique_ptr<Decoder> openDecoder(const QString& path);

// Loads the decoders' module, so the first open needn't. Safe from any
// thread, at any time; loads it once.
void preloadDecoders();

// An open file descriptor, closed on destruction.
class FileHandle {
 public:
  explicit FileHandle(int fd = -1) : fd_(fd) {}
  FileHandle(FileHandle&& o) noexcept : fd_(o.release()) {}
  FileHandle& operator=(FileHandle&& o) noexcept {
    if (this != &o) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = o.release();
    }
    return *this;
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

}  // namespace engine
