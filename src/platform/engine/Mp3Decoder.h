#pragma once
#include "platform/engine/Decoder.h"
#include "platform/engine/Mp3Stream.h"

#include <mpg123.h>

#include <vector>

namespace platform::engine {

// MPEG audio through libmpg123, read from the byte range `layout` found in the
// open file, so tags on either side never reach the decoder.
class Mp3Decoder final : public Decoder {
 public:
  // Throws EngineError when libmpg123 can't make sense of the stream.
  Mp3Decoder(FileHandle file, const mp3::Layout& layout, const QString& path);
  ~Mp3Decoder() override;

  int read(float* out, int frames) override;
  std::int64_t seek(std::int64_t frame) override;

 private:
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
  };
  static ssize_t readWindow(void* handle, void* buf, size_t n);
  static off_t seekWindow(void* handle, off_t offset, int whence);

  FileHandle file_;
  Window window_;
  mpg123_handle* mh_ = nullptr;
  bool done_ = false;
};

}  // namespace platform::engine
