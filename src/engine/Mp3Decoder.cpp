// The MP3 decoder: libmpg123 reading the audio's byte range through a
// read-ahead window, gapless, with exact or estimated seeks.
#include "engine/Mp3Decoder.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "engine/MediaEngine.h"

namespace engine {

namespace {

// Frames decoded ahead of a seek target so that the layer III bit reservoir
// is full again where output starts. The reservoir reaches back 511 bytes in
// MPEG-1 (255 in MPEG-2), which in the thinnest frames of a VBR stream (32 or
// 8 kbit/s) spans up to about 9 (MPEG-1) or 23 (MPEG-2) frames; fewer
// leave a burst of junk after the seek.
long preframesFor(const mp3::FrameHeader& h) { return h.version == 10 ? 16 : 32; }

void initLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });
}

}  // namespace

ssize_t Mp3Decoder::readWindow(void* handle, void* buf, size_t n) {
  auto* w = static_cast<Window*>(handle);
  auto* out = static_cast<char*>(buf);
  size_t total = 0;
  while (n > 0 && w->pos < w->end) {
    if (w->pos >= w->blockAt && w->pos < w->blockAt + std::int64_t(w->blockLen)) {
      size_t from = size_t(w->pos - w->blockAt);
      size_t take = std::min(n, w->blockLen - from);
      std::memcpy(out, w->block.data() + from, take);
      out += take;
      n -= take;
      total += take;
      w->pos += std::int64_t(take);
      continue;
    }
    if (w->readLimit >= 0 && w->bytesRead >= w->readLimit) {
      w->limitHit = true;
      break;  // seen by libmpg123 as the end of the file
    }
    size_t want = size_t(std::min<std::int64_t>(std::int64_t(w->block.size()), w->end - w->pos));
    ssize_t got;
    do {
      got = ::pread(w->fd, w->block.data(), want, w->pos);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
      w->blockLen = 0;
      break;  // the file ends early (cut while playing) or can't be read
    }
    w->blockAt = w->pos;
    w->blockLen = size_t(got);
    w->bytesRead += got;
  }
  return ssize_t(total);
}

off_t Mp3Decoder::seekWindow(void* handle, off_t offset, int whence) {
  auto* w = static_cast<Window*>(handle);
  std::int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? w->pos - w->begin : w->end - w->begin;
  std::int64_t to = base + offset;
  if (to < 0) return -1;
  w->pos = w->begin + to;
  return off_t(to);
}

Mp3Decoder::Mp3Decoder(FileHandle file, const mp3::Layout& layout, const QString& path) : file_(std::move(file)) {
  initLibrary();
  window_.fd = file_.get();
  window_.begin = window_.pos = layout.audioBegin;
  window_.end = layout.audioEnd;
  window_.block.resize(std::size_t{64} * 1024);
  auto fail = [&](const char* what) {
    std::string reason = mh_ ? mpg123_strerror(mh_) : "";
    if (mh_) mpg123_delete(mh_);
    mh_ = nullptr;
    throw EngineError(ErrorKind::Undecodable, "no se puede decodificar " + path.toStdString() + ": " + what +
                                                  (reason.empty() ? "" : " (" + reason + ")"));
  };
  int err = MPG123_OK;
  mh_ = mpg123_new(nullptr, &err);
  if (!mh_) fail("libmpg123 no arranca");
  mpg123_param(mh_, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_SKIP_ID3V2, 0);
  mpg123_param(mh_, MPG123_PREFRAMES, preframesFor(layout.first), 0);
  // Float output only, at whatever rate and channel count the stream has.
  const long* rates = nullptr;
  size_t rateCount = 0;
  mpg123_rates(&rates, &rateCount);
  mpg123_format_none(mh_);
  for (size_t i = 0; i < rateCount; ++i) mpg123_format(mh_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
  if (mpg123_replace_reader_handle(mh_, &readWindow, &seekWindow, nullptr) != MPG123_OK ||
      mpg123_open_handle(mh_, &window_) != MPG123_OK)
    fail("no se abre el flujo");

  long rate = 0;
  int channels = 0, encoding = 0;
  if (mpg123_getformat(mh_, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || encoding != MPG123_ENC_FLOAT_32)
    fail("sin tramas válidas");
  // One fixed output format for the whole stream: a later frame of another
  // rate or channel count is converted by libmpg123 instead of changing what
  // read() returns.
  mpg123_format_none(mh_);
  if (mpg123_format(mh_, rate, channels, MPG123_ENC_FLOAT_32) != MPG123_OK) fail("formato de salida");
  rate_ = int(rate);
  channels_ = channels == MPG123_MONO ? 1 : 2;

  // With a Xing/Info frame count the length is exact at once; otherwise
  // libmpg123 only guesses from the file size (off by a factor of three in VBR
  // streams), so every frame header is read once. A stated count the file
  // can't hold is read through the same way: the scan's count replaces it.
  if (!layout.exactLength && mpg123_scan(mh_) != MPG123_OK) fail("no se puede recorrer");
  off_t length = mpg123_length(mh_);
  if (length <= 0) fail("sin audio");
  length_ = length;
}

Mp3Decoder::~Mp3Decoder() {
  if (mh_) {
    mpg123_close(mh_);
    mpg123_delete(mh_);
  }
}

int Mp3Decoder::decode(float* out, int frames) {
  if (done_) return 0;
  const size_t frameBytes = sizeof(float) * size_t(channels_);
  // NEW_FORMAT comes before the first samples (and after a change the fixed
  // format hides); a few empty turns are allowed before giving up.
  for (int turn = 0; turn < 16; ++turn) {
    size_t done = 0;
    int rc = mpg123_read(mh_, reinterpret_cast<unsigned char*>(out), size_t(frames) * frameBytes, &done);
    int got = int(done / frameBytes);
    if (got > 0) return got;
    if (rc == MPG123_NEW_FORMAT || rc == MPG123_OK) continue;
    break;  // MPG123_DONE, or an error that ends what can be decoded
  }
  done_ = true;
  return 0;
}

bool Mp3Decoder::boundedSeek(std::int64_t frame, off_t& at) {
  window_.readLimit = window_.bytesRead + kSeekReadLimit;
  window_.limitHit = false;
  at = mpg123_seek(mh_, off_t(frame), SEEK_SET);
  window_.readLimit = -1;
  return !window_.limitHit;
}

std::int64_t Mp3Decoder::seekTo(std::int64_t frame) {
  off_t at = -1;
  bool within = boundedSeek(frame, at);
  // libmpg123 seeks to the sample; seeking back from where it has decoded
  // to, it may land most of a frame off instead (seen in free-format
  // streams), and the same seek again lands.
  if (within && at >= 0 && at != frame) within = boundedSeek(frame, at);
  if (!within) {
    // Too far from any frame libmpg123 has seen to walk there: jump by
    // estimate, and walk no further than the limit from there either.
    mpg123_param(mh_, MPG123_ADD_FLAGS, MPG123_FUZZY, 0);
    within = boundedSeek(frame, at);
    mpg123_param(mh_, MPG123_REMOVE_FLAGS, MPG123_FUZZY, 0);
  }
  if (!within || at < 0) {
    done_ = true;
    return frame;
  }
  done_ = false;
  return at;
}

}  // namespace engine
