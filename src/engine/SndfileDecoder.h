// The libsndfile decoder: WAV and the other formats libsndfile reads, MPEG aside.
#pragma once
#include "engine/Decoder.h"

#include <sndfile.h>

namespace engine {

// Every format libsndfile reads except MPEG, which is libmpg123's.
class SndfileDecoder final : public Decoder {
 public:
  // Nothing when libsndfile doesn't take the file (or takes it as MPEG).
  // The rate and channel count are as the header states them: openDecoder
  // judges them.
  static std::unique_ptr<SndfileDecoder> open(FileHandle& file);
  ~SndfileDecoder() override;

 private:
  int decode(float* out, int frames) override;
  std::int64_t seekTo(std::int64_t frame) override;

  SndfileDecoder(FileHandle file, SNDFILE* sf, const SF_INFO& info);
  FileHandle file_;
  SNDFILE* sf_;
};

}  // namespace engine
