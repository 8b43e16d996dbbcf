#pragma once
// Decoders turn a file into 32-bit float samples at the file's own rate and
// channel count. The file is recognised by its content, never its name:
// libmpg123 takes MPEG audio, libsndfile everything else it knows (WAV in any
// PCM or float depth, AIFF, FLAC, ...).
#include <QString>

#include <cstdint>
#include <memory>

namespace platform::engine {

class Decoder {
 public:
  virtual ~Decoder() = default;

  int rate() const { return rate_; }
  int channels() const { return channels_; }
  // Exact length in frames (one sample per channel), known from the start.
  std::int64_t length() const { return length_; }

  // Reads up to `frames` interleaved frames into `out`; 0 at the end of the
  // stream or where the rest can't be decoded (a file cut short).
  virtual int read(float* out, int frames) = 0;
  // Moves to `frame` (0..length); returns the frame the next read starts at.
  virtual std::int64_t seek(std::int64_t frame) = 0;

 protected:
  int rate_ = 0;
  int channels_ = 0;
  std::int64_t length_ = 0;
};

// The most channels a decoder hands on (the output folds them to stereo).
inline constexpr int kMaxChannels = 8;

// Opens `path` with the decoder its content calls for. Throws EngineError
// saying why when the path is missing, unreadable, not a regular file, empty,
// or no decoder accepts it.
std::unique_ptr<Decoder> openDecoder(const QString& path);

// An open file descriptor, closed on destruction.
class FileHandle {
 public:
  explicit FileHandle(int fd = -1) : fd_(fd) {}
  FileHandle(FileHandle&& o) noexcept : fd_(o.release()) {}
  FileHandle& operator=(FileHandle&& o) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

}  // namespace platform::engine
