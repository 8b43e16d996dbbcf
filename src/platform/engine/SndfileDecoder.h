#pragma once
#include "platform/engine/Decoder.h"

#include <sndfile.h>

namespace platform::engine {

// Every format libsndfile reads except MPEG, which is libmpg123's.
class SndfileDecoder final : public Decoder {
 public:
  // Nothing when libsndfile doesn't take the file (or takes it as MPEG).
  static std::unique_ptr<SndfileDecoder> open(FileHandle& file);
  ~SndfileDecoder() override;

  int read(float* out, int frames) override;
  std::int64_t seek(std::int64_t frame) override;

 private:
  SndfileDecoder(FileHandle file, SNDFILE* sf, const SF_INFO& info);
  FileHandle file_;
  SNDFILE* sf_;
};

}  // namespace platform::engine
