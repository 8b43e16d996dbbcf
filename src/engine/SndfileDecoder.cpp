// The libsndfile decoder: opening from the file's descriptor, reading and seeking.
#include "engine/SndfileDecoder.h"

#include <unistd.h>

namespace engine {

std::unique_ptr<SndfileDecoder> SndfileDecoder::open(FileHandle& file) {
  // Rewinds first, since libsndfile reads from where the descriptor stands; a descriptor that
  // can't seek is turned away here.
  if (::lseek(file.get(), 0, SEEK_SET) != 0) return nullptr;
  SF_INFO info{};
  // SF_FALSE keeps sf_close from closing the descriptor, so after a refusal the caller still holds
  // an open `file`.
  SNDFILE* sf = sf_open_fd(file.get(), SFM_READ, &info, SF_FALSE);
  if (!sf) return nullptr;
  int major = info.format & SF_FORMAT_TYPEMASK, sub = info.format & SF_FORMAT_SUBMASK;
  bool mpeg = major == SF_FORMAT_MPEG || sub == SF_FORMAT_MPEG_LAYER_I || sub == SF_FORMAT_MPEG_LAYER_II ||
              sub == SF_FORMAT_MPEG_LAYER_III;
  if (mpeg || info.frames <= 0) {
    sf_close(sf);
    return nullptr;
  }
  // `file` is moved from only here: every nullptr return above leaves it with the caller.
  return std::unique_ptr<SndfileDecoder>(new SndfileDecoder(std::move(file), sf, info));
}

SndfileDecoder::SndfileDecoder(FileHandle file, SNDFILE* sf, const SF_INFO& info) : file_(std::move(file)), sf_(sf) {
  rate_ = info.samplerate;
  channels_ = info.channels;
  length_ = info.frames;
}

// Runs before file_ is destroyed, so libsndfile closes while its descriptor is still held.
SndfileDecoder::~SndfileDecoder() { sf_close(sf_); }

int SndfileDecoder::decode(float* out, int frames) {
  sf_count_t got = sf_readf_float(sf_, out, frames);
  return got > 0 ? int(got) : 0;
}

std::int64_t SndfileDecoder::seekTo(std::int64_t frame) {
  sf_count_t at = sf_seek(sf_, frame, SEEK_SET);
  return at >= 0 ? at : frame;
}

}  // namespace engine
