// The MP3 decoder: libmpg123 behind the engine's Decoder interface, with encoder
// delay and padding trimmed and seeks bounded in what they read.
#pragma once
#include "engine/Decoder.h"
#include "engine/Mp3Stream.h"

#include <mpg123.h>

#include <vector>

namespace engine {

// MPEG audio through libmpg123, read from the byte range `layout` found in the
// open file, so tags on either side never reach the decoder.
class Mp3Decoder final : public Decoder {
 public:
  // Throws EngineError when libmpg123 can't make sense of the stream.
  Mp3Decoder(FileHandle file, const mp3::Layout& layout, const QString& path);
  ~Mp3Decoder() override;

  // The most a seek reads from the file. libmpg123 finds an exact frame by
  // reading every frame header from the last one it has seen; past this it
  // jumps by estimate instead (the Xing table of contents, or the mean frame
  // size), so no seek in any file costs more than a few milliseconds.
  static constexpr std::int64_t kSeekReadLimit = 4 << 20;

  // Bytes read from the file so far (a measuring aid).
  std::int64_t bytesRead() const { return window_.bytesRead; }

 private:
  int decode(float* out, int frames) override;
  std::int64_t seekTo(std::int64_t frame) override;

  // The byte range libmpg123 reads through its replaced reader, read ahead
  // in large blocks: libmpg123 asks for a frame header, then a frame body,
  // and a full scan of a long file would otherwise cost two system calls a
  // frame.
  struct Window {
    int fd = -1;
    std::int64_t begin = 0, end = 0, pos = 0;
    std::vector<char> block;
    std::int64_t blockAt = 0;
    std::size_t blockLen = 0;
    std::int64_t bytesRead = 0;   // from the file, in all
    std::int64_t readLimit = -1;  // bytesRead stops here while >= 0 (a seek)
    bool limitHit = false;
  };
  // One libmpg123 seek with its reading held to kSeekReadLimit; false when
  // it hit the limit.
  bool boundedSeek(std::int64_t frame, off_t& at);
  static ssize_t readWindow(void* handle, void* buf, size_t n);
  static off_t seekWindow(void* handle, off_t offset, int whence);

  FileHandle file_;
  Window window_;
  mpg123_handle* mh_ = nullptr;
  bool done_ = false;
};

}  // namespace engine
