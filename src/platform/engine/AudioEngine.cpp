#include "platform/engine/AudioEngine.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/engine/Decoder.h"

namespace platform::engine {

namespace {

constexpr int kDecodeChunk = 65536;  // frames decoded at a time, about 1.5 s
constexpr int kGainRamp = 256;      // frames over which a gain change glides
constexpr int kFrameBytes = int(sizeof(float)) * kOutputChannels;

// Hundredths of a decibel to an amplitude factor.
double amplitude(int hundredthsOfDb) { return std::pow(10.0, hundredthsOfDb / 2000.0); }

}  // namespace

struct AudioEngine::Track {
  std::unique_ptr<Decoder> decoder;
  int deviceRate = 0;  // the rate the frames below are made for
  // Conversion to the device's rate and to stereo, when the track needs it.
  SDL_AudioStream* stream = nullptr;
  std::vector<float> scratch;  // the decoder's own frames
  // Stereo frames at the track's own rate, decoded and not yet handed out
  // (when no conversion is needed).
  std::vector<float> ready;
  size_t readyAt = 0, readyEnd = 0;
  std::int64_t decoded = 0;   // next frame the decoder gives
  std::int64_t base = 0;      // frame where output last (re)started
  std::int64_t rendered = 0;  // device frames handed out since `base`
  bool drained = false;       // the decoder is done; what is buffered is the rest

  explicit Track(std::unique_ptr<Decoder> d) : decoder(std::move(d)) {
    scratch.resize(size_t(kDecodeChunk) * size_t(decoder->channels()));
    ready.resize(size_t(kDecodeChunk) * kOutputChannels);
  }
  ~Track() {
    if (stream) SDL_FreeAudioStream(stream);
  }

  // Sets up for a device at `rate`; false when SDL can't convert to it.
  bool prepare(int rate) {
    if (stream) SDL_FreeAudioStream(stream);
    stream = nullptr;
    deviceRate = rate;
    if (rate == decoder->rate() && decoder->channels() <= kOutputChannels) return true;
    stream = SDL_NewAudioStream(AUDIO_F32SYS, Uint8(decoder->channels()), decoder->rate(), AUDIO_F32SYS,
                                kOutputChannels, rate);
    return stream != nullptr;
  }

  void dropBuffered() {
    readyAt = readyEnd = 0;
    if (stream) SDL_AudioStreamClear(stream);
  }

  // Hands out up to `frames` buffered frames; -1 on a converter failure.
  int take(float* out, int frames) {
    if (stream) {
      int got = SDL_AudioStreamGet(stream, out, frames * kFrameBytes);
      return got < 0 ? -1 : got / kFrameBytes;
    }
    size_t n = std::min(size_t(frames), readyEnd - readyAt);
    std::memcpy(out, ready.data() + readyAt * kOutputChannels, n * kFrameBytes);
    readyAt += n;
    return int(n);
  }

  // Decodes the next chunk (many frames at once: decoding in bulk is
  // cheaper than a little at every device buffer). False at the end, or
  // where the rest can't be decoded (a file cut short).
  bool refill() {
    const int channels = decoder->channels();
    const int want = int(std::min<std::int64_t>(kDecodeChunk, decoder->length() - decoded));
    int n = 0;
    if (want > 0) {
      if (!stream && channels == kOutputChannels) {
        n = decoder->read(ready.data(), want);
      } else {
        n = decoder->read(scratch.data(), want);
        if (n > 0 && stream && SDL_AudioStreamPut(stream, scratch.data(), n * channels * int(sizeof(float))) != 0)
          n = 0;
        if (n > 0 && !stream) {
          for (int i = 0; i < n; ++i) ready[size_t(2 * i)] = ready[size_t(2 * i + 1)] = scratch[size_t(i)];
        }
      }
    }
    if (n <= 0) {
      if (stream) SDL_AudioStreamFlush(stream);  // what the converter holds plays out
      return false;
    }
    if (!stream) {
      readyAt = 0;
      readyEnd = size_t(n);
    }
    decoded += n;
    return true;
  }
};

AudioEngine::AudioEngine(std::unique_ptr<AudioOutput> output) : output_(std::move(output)) {}

AudioEngine::~AudioEngine() {
  output_->stop();
  output_.reset();
}

void AudioEngine::setFileName(const QString& path) {
  if (path.isEmpty()) {
    closeFile();
    return;
  }
  std::unique_ptr<Track> fresh;
  try {
    fresh = std::make_unique<Track>(openDecoder(path));
    if (!fresh->prepare(fresh->decoder->rate()))
      throw EngineError("formato no admitido en " + path.toStdString() + ": " + SDL_GetError());
  } catch (const EngineError&) {
    closeFile();
    throw;
  } catch (const std::exception& e) {
    closeFile();
    throw EngineError("no se puede abrir " + path.toStdString() + ": " + e.what());
  }
  output_->stop();
  {
    std::lock_guard lock(mutex_);
    std::swap(track_, fresh);
    mode_ = Mode::Stopped;
    position_ = 0;
  }
  fileName_ = path;
  rate_ = track_->decoder->rate();
  duration_ = double(track_->decoder->length()) / rate_;
}

void AudioEngine::closeFile() {
  output_->stop();
  std::unique_ptr<Track> old;
  {
    std::lock_guard lock(mutex_);
    old = std::move(track_);
    mode_ = Mode::Stopped;
    position_ = 0;
  }
  fileName_.clear();
  duration_ = 0;
  rate_ = 0;
}

double AudioEngine::currentPosition() const {
  if (!track_) return 0;
  return double(position_.load(std::memory_order_relaxed)) / rate_;
}

void AudioEngine::seekLocked(std::int64_t frame) {
  Track& t = *track_;
  t.base = t.decoded = t.decoder->seek(frame);
  t.rendered = 0;
  t.drained = false;
  t.dropBuffered();
  position_ = t.base;
}

void AudioEngine::setCurrentPosition(double seconds) {
  if (!track_ || !std::isfinite(seconds)) return;
  auto frame = std::int64_t(std::llround(std::clamp(seconds, 0.0, duration_) * rate_));
  std::lock_guard lock(mutex_);
  seekLocked(std::min(frame, track_->decoder->length()));
  if (mode_ == Mode::Ended) mode_ = Mode::Stopped;
}

void AudioEngine::play() {
  if (!track_) return;
  {
    std::lock_guard lock(mutex_);
    if (mode_ == Mode::Ended) seekLocked(0);
    if (mode_ == Mode::Stopped || mode_ == Mode::Ended) {
      snapGain_ = true;
      framesRendered_ = 0;
    }
    mode_ = Mode::Playing;
  }
  try {
    output_->start(int(rate_), *this);
  } catch (const std::exception& e) {
    // A file that can't be played is closed, as one that can't be opened.
    closeFile();
    throw EngineError(e.what());
  }
}

void AudioEngine::pause() {
  if (!track_) return;
  {
    std::lock_guard lock(mutex_);
    if (mode_ != Mode::Playing) return;
    mode_ = Mode::Paused;
  }
  output_->stop();
}

void AudioEngine::stop() {
  output_->stop();
  if (!track_) return;
  std::lock_guard lock(mutex_);
  seekLocked(0);
  mode_ = Mode::Stopped;
}

void AudioEngine::setVolume(int volume) { volume_ = std::clamp(volume, -10000, 0); }

void AudioEngine::setBalance(int balance) { balance_ = std::clamp(balance, -10000, 10000); }

void AudioEngine::applyGain(float* out, int frames) {
  float target[2] = {0, 0};
  if (!mute_) {
    double master = amplitude(volume_);
    int balance = balance_;
    target[0] = float(master * (balance > 0 ? amplitude(-balance) : 1.0));
    target[1] = float(master * (balance < 0 ? amplitude(balance) : 1.0));
  }
  if (snapGain_) {
    gain_[0] = target[0];
    gain_[1] = target[1];
    snapGain_ = false;
  }
  int ramp = (gain_[0] != target[0] || gain_[1] != target[1]) ? std::min(frames, kGainRamp) : 0;
  for (int i = 0; i < ramp; ++i) {
    float k = float(i + 1) / float(ramp);
    out[2 * i] *= gain_[0] + (target[0] - gain_[0]) * k;
    out[2 * i + 1] *= gain_[1] + (target[1] - gain_[1]) * k;
  }
  if (target[0] != 1.f || target[1] != 1.f) {
    for (int i = ramp; i < frames; ++i) {
      out[2 * i] *= target[0];
      out[2 * i + 1] *= target[1];
    }
  }
  if (frames > 0) {
    gain_[0] = target[0];
    gain_[1] = target[1];
  }
}

bool AudioEngine::render(float* out, int frames, int rate) noexcept {
  std::unique_lock lock(mutex_, std::try_to_lock);
  const auto silence = [&](int from) { std::fill(out + from * kOutputChannels, out + frames * kOutputChannels, 0.f); };
  if (!lock.owns_lock()) {
    silence(0);
    return true;
  }
  if (!track_ || mode_ == Mode::Ended) {
    silence(0);
    return false;
  }
  if (mode_ != Mode::Playing) {
    silence(0);
    return true;
  }
  Track& t = *track_;
  Decoder& decoder = *t.decoder;
  if (t.deviceRate != rate) {
    // A device at another rate than the frames decoded so far were made
    // for (reopened mid-track): decoding starts over where playback stands.
    const bool decodedAhead = t.decoded != t.base;
    if (!t.prepare(rate)) {
      // SDL can't convert to this device: the track can't be played here.
      mode_ = Mode::Ended;
      position_ = decoder.length();
      silence(0);
      return false;
    }
    if (decodedAhead) seekLocked(position_);
  }

  int filled = 0;
  while (filled < frames) {
    int got = t.take(out + filled * kOutputChannels, frames - filled);
    if (got > 0) {
      filled += got;
      continue;
    }
    if (got < 0 || t.drained) break;
    if (!t.refill()) t.drained = true;
  }
  silence(filled);
  applyGain(out, filled);
  t.rendered += filled;
  framesRendered_ += filled;

  if (t.drained && filled < frames) {
    // Everything has gone to the device: the track has ended, and reports
    // its full length until something else happens.
    mode_ = Mode::Ended;
    position_ = decoder.length();
    return filled > 0;
  }
  std::int64_t at = t.base + std::int64_t(double(t.rendered) * decoder.rate() / rate);
  position_ = std::min(at, decoder.length());
  return true;
}

}  // namespace platform::engine
