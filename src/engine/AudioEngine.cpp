#include "engine/AudioEngine.h"

#include <SDL.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/Decoder.h"

namespace engine {

namespace {

constexpr int kBlockFrames = 4096;    // frames per queued block, about 90 ms
constexpr int kFirstFrames = 1024;    // the first block after a seek: sound comes sooner
constexpr double kAheadSeconds = 4.0;  // decoded ahead of what the output took
constexpr double kRefillSeconds = 2.0; // the feeder wakes when less than this is left
constexpr int kGainRamp = 256;        // frames over which a gain change glides
constexpr int kFrameBytes = int(sizeof(float)) * kOutputChannels;

// Hundredths of a decibel to an amplitude factor.
double amplitude(int hundredthsOfDb) { return std::pow(10.0, hundredthsOfDb / 2000.0); }

// A fixed ring of pointers with one thread putting and another taking.
template <typename T>
class SpscRing {
 public:
  explicit SpscRing(size_t capacity) : slots_(capacity + 1) {}
  bool push(T* v) {
    size_t t = tail_.load(std::memory_order_relaxed), next = (t + 1) % slots_.size();
    if (next == head_.load(std::memory_order_acquire)) return false;
    slots_[t] = v;
    tail_.store(next, std::memory_order_release);
    return true;
  }
  T* pop() {
    size_t h = head_.load(std::memory_order_relaxed);
    if (h == tail_.load(std::memory_order_acquire)) return nullptr;
    T* v = slots_[h];
    head_.store((h + 1) % slots_.size(), std::memory_order_release);
    return v;
  }

 private:
  std::vector<T*> slots_;
  std::atomic<size_t> head_{0}, tail_{0};
};

}  // namespace

struct AudioEngine::Block {
  std::uint32_t gen = 0;     // the request it was decoded for
  int rate = 0;              // frames per second
  std::int64_t frame = 0;    // the track frame of its first frame
  int frames = 0;
  bool end = false;          // no frames: the track ends here
  std::vector<float> data = std::vector<float>(size_t(kBlockFrames) * kOutputChannels);
};

// What the caller's thread, the feeder and the output's thread share for one
// open file. The feeder thread holds it too, so it outlives an engine that
// gave up on it (a file that stalls while opening or reading).
struct AudioEngine::Feed {
  // Made by the feeder once the file is open, before the open is reported.
  std::vector<std::unique_ptr<Block>> pool;
  std::unique_ptr<SpscRing<Block>> full;  // feeder -> output
  std::unique_ptr<SpscRing<Block>> free;  // output -> feeder

  // Opening, done by the feeder thread and waited for with a time limit.
  std::mutex openMutex;
  std::condition_variable opened;
  bool openDone = false;
  bool abandoned = false;  // the caller gave up waiting
  std::string openError;
  int rate = 0, channels = 0;
  std::int64_t length = 0;

  // Requests: where to decode from, and at which rate. The mutex is only
  // ever held to copy these, never around a read.
  std::mutex requestMutex;
  std::uint32_t requestGen = 0;
  std::int64_t requestFrame = 0;
  int requestRate = 0;
  std::atomic<std::uint32_t> wantGen{0};  // the blocks the output may play
  std::atomic<std::uint32_t> wake{0};     // the feeder sleeps on it
  std::atomic<bool> quit{false};
  std::atomic<bool> running{false};       // the feeder thread hasn't returned

  // Published by the feeder: how far the current request has been decoded.
  std::atomic<std::uint32_t> readyGen{0};
  std::atomic<std::int64_t> readyFrames{0};
  std::atomic<bool> readyEnd{false};
  // Published by the output's thread: what it took of the current request.
  std::atomic<std::uint32_t> takenGen{0};
  std::atomic<std::int64_t> takenFrames{0};
  std::atomic<std::int64_t> nextFrame{-1};  // the track frame it hands out next

  void nudge() {
    wake.fetch_add(1, std::memory_order_release);
    wake.notify_one();
  }

  void run(const Opener& opener, const QString& path);
  void feed(Decoder& decoder);
};

void AudioEngine::Feed::run(const Opener& opener, const QString& path) {
  pthread_setname_np(pthread_self(), "vv-feeder");
  std::unique_ptr<Decoder> decoder;
  std::string error;
  try {
    decoder = opener(path);
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (decoder) {
    // Room for what is decoded ahead at the track's rate (or a usual
    // device's, when that is higher), twice: the blocks of an earlier
    // request may still be queued when a new one starts.
    const int rateForPool = std::max(decoder->rate(), 48000);
    const size_t blocks = size_t(2 * kAheadSeconds * rateForPool / kBlockFrames) + 8;
    full = std::make_unique<SpscRing<Block>>(blocks);
    free = std::make_unique<SpscRing<Block>>(blocks);
    pool.resize(blocks);
    for (auto& b : pool) {
      b = std::make_unique<Block>();
      free->push(b.get());
    }
  }
  {
    std::lock_guard lock(openMutex);
    openDone = true;
    openError = error;
    if (decoder) {
      rate = decoder->rate();
      channels = decoder->channels();
      length = decoder->length();
    }
  }
  opened.notify_all();
  if (decoder) {
    bool go;
    {
      std::lock_guard lock(openMutex);
      go = !abandoned;
    }
    if (go) feed(*decoder);
  }
  running.store(false, std::memory_order_release);
}

void AudioEngine::Feed::feed(Decoder& decoder) {
  const int channels = decoder.channels();
  std::vector<float> scratch(size_t(kBlockFrames) * size_t(channels));
  SDL_AudioStream* convert = nullptr;
  std::uint32_t gen = 0;
  int outRate = 0;
  std::int64_t at = 0;      // the next frame the decoder gives
  std::int64_t pushed = 0;  // frames queued for this request
  std::int64_t ahead = 0, refill = 0;
  bool ended = true;        // nothing to decode until the first request
  bool inputDone = false;   // the decoder is done; the converter plays out
  bool refilling = true;
  bool first = true;

  while (!quit.load(std::memory_order_acquire)) {
    const std::uint32_t seen = wake.load(std::memory_order_acquire);
    std::int64_t frame = 0;
    int rate = 0;
    bool fresh = false;
    {
      std::lock_guard lock(requestMutex);
      if (requestGen != gen) {
        fresh = true;
        gen = requestGen;
        frame = requestFrame;
        rate = requestRate;
      }
    }
    if (fresh) {
      at = decoder.seek(frame);  // may take long on a stalled disk: only this thread waits
      if (rate != outRate) {
        if (convert) SDL_FreeAudioStream(convert);
        convert = nullptr;
        outRate = rate;
        if (rate != decoder.rate() || channels > kOutputChannels)
          convert = SDL_NewAudioStream(AUDIO_F32SYS, Uint8(channels), decoder.rate(), AUDIO_F32SYS,
                                       kOutputChannels, rate);
      } else if (convert) {
        SDL_AudioStreamClear(convert);
      }
      pushed = 0;
      ahead = std::int64_t(kAheadSeconds * outRate);
      refill = std::int64_t(kRefillSeconds * outRate);
      ended = inputDone = false;
      refilling = first = true;
      readyFrames.store(0, std::memory_order_relaxed);
      readyEnd.store(false, std::memory_order_relaxed);
      readyGen.store(gen, std::memory_order_release);
      continue;  // a newer request may be waiting already
    }

    const std::int64_t taken =
        takenGen.load(std::memory_order_acquire) == gen ? takenFrames.load(std::memory_order_acquire) : 0;
    const std::int64_t level = pushed - taken;
    if (level < refill) refilling = true;
    if (level >= ahead) refilling = false;
    Block* b = (!ended && refilling) ? free->pop() : nullptr;
    if (!b) {
      wake.wait(seen, std::memory_order_acquire);
      continue;
    }
    b->gen = gen;
    b->rate = outRate;
    b->frame = at;
    b->frames = 0;
    b->end = false;
    const int want = first ? kFirstFrames : kBlockFrames;
    first = false;
    if (!convert && (outRate != decoder.rate() || channels > kOutputChannels)) {
      b->end = true;  // SDL can't convert to this rate: the track can't play here
    } else if (!convert) {
      const int n = decoder.read(channels == 1 ? scratch.data() : b->data.data(), want);
      if (n > 0 && channels == 1) {
        for (int i = 0; i < n; ++i) b->data[2 * size_t(i)] = b->data[2 * size_t(i) + 1] = scratch[size_t(i)];
      }
      b->frames = std::max(n, 0);
      at += b->frames;
    } else {
      // Input in pieces of about one block's output, until some comes out.
      const int in = int(std::clamp<std::int64_t>(std::int64_t(want) * decoder.rate() / outRate, 64, kBlockFrames));
      for (;;) {
        int got = SDL_AudioStreamGet(convert, b->data.data(), want * kFrameBytes);
        if (got > 0) {
          b->frames = got / kFrameBytes;
          break;
        }
        if (inputDone) break;
        const int n = decoder.read(scratch.data(), in);
        if (n > 0) {
          at += n;
          if (SDL_AudioStreamPut(convert, scratch.data(), n * channels * int(sizeof(float))) != 0) inputDone = true;
        } else {
          SDL_AudioStreamFlush(convert);  // what the converter holds plays out
          inputDone = true;
        }
      }
    }
    if (b->frames == 0) b->end = ended = true;
    pushed += b->frames;
    full->push(b);
    readyFrames.store(pushed, std::memory_order_release);
    if (ended) readyEnd.store(true, std::memory_order_release);
  }
  if (convert) SDL_FreeAudioStream(convert);
}

AudioEngine::AudioEngine(std::unique_ptr<AudioOutput> output, Opener opener, int openTimeoutMs)
    : output_(std::move(output)), opener_(std::move(opener)), openTimeoutMs_(openTimeoutMs) {
  if (!opener_) opener_ = [](const QString& path) { return openDecoder(path); };
}

AudioEngine::~AudioEngine() {
  output_->stop();
  std::shared_ptr<Feed> last = feed_;
  closeFile();
  output_.reset();
  // A feeder decoding a block finishes it first; one stuck in a stalled
  // read is left behind.
  for (int i = 0; last && last->running.load() && i < 200; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

QString AudioEngine::fileName() const {
  poll();
  return fileName_;
}

void AudioEngine::setFileName(const QString& path) {
  closeFile();
  if (path.isEmpty()) return;

  auto feed = std::make_shared<Feed>();
  feed->running = true;
  Opener opener = opener_;
  std::thread([feed, opener, path] { feed->run(opener, path); }).detach();
  {
    std::unique_lock lock(feed->openMutex);
    if (!feed->opened.wait_for(lock, std::chrono::milliseconds(openTimeoutMs_), [&] { return feed->openDone; })) {
      // The file doesn't answer (a hung mount): the feeder is left to give up
      // by itself whenever the open returns.
      feed->abandoned = true;
      feed->quit = true;
      throw EngineError("no se puede abrir " + path.toStdString() + ": el archivo no responde");
    }
    if (!feed->openError.empty()) {
      const std::string why = feed->openError;
      if (why.rfind("no se puede", 0) == 0) throw EngineError(why);
      throw EngineError("no se puede abrir " + path.toStdString() + ": " + why);
    }
  }
  feed_ = feed;
  renderFeed_ = feed.get();  // the output is stopped: render() isn't running
  current_ = nullptr;
  fileName_ = path;
  trackRate_ = feed->rate;
  length_ = feed->length;
  duration_ = double(length_) / trackRate_;
  mode_ = Mode::Stopped;
  pos_ = 0;
  held_ = false;
  feedFrom(0, output_->rate() > 0 ? output_->rate() : trackRate_);
}

void AudioEngine::closeFile() {
  output_->stop();
  if (feed_) {
    feed_->quit = true;
    feed_->nudge();
  }
  feed_.reset();
  renderFeed_ = nullptr;
  current_ = nullptr;
  fileName_.clear();
  duration_ = 0;
  trackRate_ = 0;
  length_ = 0;
  mode_ = Mode::Stopped;
  pos_ = 0;
  held_ = false;
}

void AudioEngine::feedFrom(std::int64_t frame, int rate) {
  Feed& f = *feed_;
  {
    std::lock_guard lock(f.requestMutex);
    const std::uint32_t gen = f.requestGen;
    // What is queued already starts at `frame`: nothing to drop.
    const bool untouched = f.takenGen.load() != gen && f.requestFrame == frame;
    const bool goesOn = f.takenGen.load() == gen && f.nextFrame.load() == frame && rate == trackRate_;
    if (gen != 0 && f.requestRate == rate && (untouched || goesOn)) return;
    f.requestGen = gen + 1;
    f.requestFrame = frame;
    f.requestRate = rate;
    f.wantGen.store(gen + 1, std::memory_order_release);
  }
  f.nudge();
}

void AudioEngine::poll() const {
  if (mode_ != Mode::Playing) return;
  if (output_->failed()) {
    // The device or the sound server went away: the track can't go on, and
    // the file reads back as closed, as after a failed play.
    const_cast<AudioEngine*>(this)->closeFile();
  } else if (output_->drained()) {
    // Every frame has been heard: the track has ended, and reports its full
    // length until something else happens.
    mode_ = Mode::Ended;
    pos_ = length_;
    output_->stop();
  }
}

std::int64_t AudioEngine::heardPosition() const {
  const double heard = double(output_->heardFrames());
  const auto at = base_ + std::int64_t(std::llround(heard * trackRate_ / std::max(sessionRate_, 1)));
  return std::clamp<std::int64_t>(at, 0, length_);
}

double AudioEngine::currentPosition() const {
  poll();
  if (!feed_) return 0;
  const std::int64_t at = mode_ == Mode::Playing ? heardPosition() : pos_;
  return double(at) / trackRate_;
}

bool AudioEngine::isPlaying() const {
  poll();
  return feed_ && mode_ == Mode::Playing;
}

void AudioEngine::setCurrentPosition(double seconds) {
  poll();
  if (!feed_ || !std::isfinite(seconds)) return;
  const auto frame = std::min(length_, std::int64_t(std::llround(std::clamp(seconds, 0.0, duration_) * trackRate_)));
  const bool playing = mode_ == Mode::Playing;
  if (playing || held_) output_->stop();  // what was buffered is dropped at once
  held_ = false;
  pos_ = frame;
  if (mode_ == Mode::Ended) mode_ = Mode::Stopped;
  if (playing) {
    mode_ = Mode::Paused;  // play() below starts a session from `pos_`
    try {
      play();
    } catch (const EngineError&) {
      // The device went away: the file reads back closed, as a failed play.
    }
  } else {
    feedFrom(frame, output_->rate() > 0 ? output_->rate() : trackRate_);
  }
}

void AudioEngine::startOutput(int rate) {
  try {
    output_->start(rate, *this);
  } catch (const std::exception& e) {
    // A file that can't be played is closed, as one that can't be opened.
    closeFile();
    throw EngineError(e.what());
  }
}

void AudioEngine::play() {
  poll();
  if (!feed_ || mode_ == Mode::Playing) return;
  if (mode_ == Mode::Paused && held_) {
    held_ = false;
    if (output_->failed()) {
      // The server went away during the pause, and what it held with it.
      closeFile();
      throw EngineError("no se puede reanudar: el servidor de sonido se ha ido");
    }
    mode_ = Mode::Playing;
    startOutput(sessionRate_);
    return;
  }
  if (mode_ == Mode::Ended) pos_ = 0;
  if (mode_ == Mode::Stopped || mode_ == Mode::Ended) {
    snapGain_ = true;
    framesRendered_ = 0;
  }
  const int rateBefore = output_->rate() > 0 ? output_->rate() : trackRate_;
  feedFrom(pos_, rateBefore);
  base_ = pos_;
  mode_ = Mode::Playing;
  startOutput(trackRate_);
  sessionRate_ = output_->rate();
  // A device at another rate: the frames queued so far were made for the
  // old one and are dropped by render().
  if (sessionRate_ != rateBefore) feedFrom(pos_, sessionRate_);
}

void AudioEngine::pause() {
  poll();
  if (!feed_ || mode_ != Mode::Playing) return;
  pos_ = heardPosition();
  held_ = output_->pause();
  mode_ = Mode::Paused;
  if (!held_) feedFrom(pos_, sessionRate_);
}

void AudioEngine::stop() {
  output_->stop();
  if (!feed_) return;
  held_ = false;
  mode_ = Mode::Stopped;
  pos_ = 0;
  feedFrom(0, output_->rate() > 0 ? output_->rate() : trackRate_);
}

void AudioEngine::setVolume(int volume) {
  volume = std::clamp(volume, -10000, 0);
  if (volume_.exchange(volume) != volume) output_->gainsChanged();
}

void AudioEngine::setBalance(int balance) {
  balance = std::clamp(balance, -10000, 10000);
  if (balance_.exchange(balance) != balance) output_->gainsChanged();
}

void AudioEngine::setMute(bool mute) {
  if (mute_.exchange(mute) != mute) output_->gainsChanged();
}

void AudioEngine::gains(float& left, float& right) const noexcept {
  left = right = 0;
  if (mute_) return;
  const double master = amplitude(volume_);
  const int balance = balance_;
  left = float(master * (balance > 0 ? amplitude(-balance) : 1.0));
  right = float(master * (balance < 0 ? amplitude(balance) : 1.0));
}

void AudioEngine::applyGain(float* out, int frames) {
  float target[2];
  gains(target[0], target[1]);
  if (snapGain_.exchange(false)) {
    gain_[0] = target[0];
    gain_[1] = target[1];
  }
  int ramp = (gain_[0] != target[0] || gain_[1] != target[1]) ? std::min(frames, kGainRamp) : 0;
  for (std::ptrdiff_t i = 0; i < ramp; ++i) {
    float k = float(i + 1) / float(ramp);
    out[2 * i] *= gain_[0] + (target[0] - gain_[0]) * k;
    out[2 * i + 1] *= gain_[1] + (target[1] - gain_[1]) * k;
  }
  if (target[0] != 1.f || target[1] != 1.f) {
    for (std::ptrdiff_t i = ramp; i < frames; ++i) {
      out[2 * i] *= target[0];
      out[2 * i + 1] *= target[1];
    }
  }
  if (frames > 0) {
    gain_[0] = target[0];
    gain_[1] = target[1];
  }
}

int AudioEngine::render(float* out, int frames, int rate, bool withGain) noexcept {
  Feed* f = renderFeed_;
  if (!f) return -1;
  const std::uint32_t want = f->wantGen.load(std::memory_order_acquire);
  if (f->takenGen.load(std::memory_order_relaxed) != want) {
    f->takenFrames.store(0, std::memory_order_relaxed);
    f->takenGen.store(want, std::memory_order_release);
  }
  int filled = 0;
  bool end = false, dropped = false;
  while (filled < frames) {
    if (!current_) {
      current_ = f->full->pop();
      currentAt_ = 0;
      if (!current_) break;
    }
    Block& b = *current_;
    if (b.gen != want || b.rate != rate) {
      // Decoded for an earlier request, or for a device at another rate.
      f->free->push(current_);
      current_ = nullptr;
      dropped = true;
      continue;
    }
    if (b.end) {
      end = true;
      break;  // kept: every later call ends here too
    }
    const int n = std::min(frames - filled, b.frames - currentAt_);
    std::memcpy(out + size_t(filled) * kOutputChannels, b.data.data() + size_t(currentAt_) * kOutputChannels,
                size_t(n) * kFrameBytes);
    filled += n;
    currentAt_ += n;
    if (currentAt_ == b.frames) {
      f->nextFrame.store(b.frame + b.frames, std::memory_order_relaxed);
      f->free->push(current_);
      current_ = nullptr;
    } else {
      f->nextFrame.store(b.frame + currentAt_, std::memory_order_relaxed);
    }
  }
  if (filled > 0) {
    f->takenFrames.fetch_add(filled, std::memory_order_release);
    framesRendered_.fetch_add(filled, std::memory_order_relaxed);
    if (withGain) applyGain(out, filled);
  }
  // The feeder is woken when what it decoded ahead runs low (it sleeps
  // through the rest), or when blocks it may be waiting for came free.
  const std::int64_t left = f->readyGen.load(std::memory_order_acquire) == want
                                ? f->readyFrames.load(std::memory_order_acquire) - f->takenFrames.load()
                                : 0;
  if (dropped || (!f->readyEnd.load(std::memory_order_relaxed) && left < std::int64_t(kRefillSeconds * rate)))
    f->nudge();
  if (end && filled == 0) return -1;
  return filled;
}

void AudioEngine::waitForFrames(int frames, int ms) noexcept {
  Feed* f = renderFeed_;
  if (!f) return;
  frames = std::min(frames, kBlockFrames);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::uint32_t want = f->wantGen.load(std::memory_order_acquire);
    if (f->readyGen.load(std::memory_order_acquire) == want) {
      const std::int64_t taken = f->takenGen.load() == want ? f->takenFrames.load() : 0;
      if (f->readyEnd.load() || f->readyFrames.load() - taken >= frames) return;
    }
    f->nudge();
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}

}  // namespace engine
