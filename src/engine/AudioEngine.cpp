// The media engine's work: the feeders that decode ahead into blocks, the
// output's render() that never waits, seeks, gains and the gapless hand-over.
#include "engine/AudioEngine.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <SDL.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "engine/Decoder.h"

namespace engine {

namespace {

constexpr int kBlockFrames = 4096;      // frames per queued block, about 90 ms
constexpr int kFirstFrames = 1024;      // the first block after a seek: sound comes sooner
constexpr double kAheadSeconds = 4.0;   // decoded ahead of what the output took
constexpr double kRefillSeconds = 2.0;  // the feeder wakes when less than this is left
constexpr int kGainRamp = 256;          // frames over which a gain change glides
constexpr int kFrameBytes = int(sizeof(float)) * kOutputChannels;
// Where the output can wait for a late successor: the end of a track with
// nothing queued is given up once no more than this is left to hear. A
// successor opens and gives its first frames in a few milliseconds; a wider
// margin gives up at once when the server's buffer is short (tens of
// milliseconds), and a successor queued near the end then needs a new stream.
constexpr int kHoldMs = 10;
// A held end whose heard position stands still this long, with no more than
// kStillNearMs left to hear, gives up: the output will not go further. Long
// enough that a position that only pauses (a busy server's late timing) still
// lets a late successor join.
constexpr int kStillMs = 500;
constexpr int kStillNearMs = 50;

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
  std::uint32_t gen = 0;   // the request it was decoded for
  int rate = 0;            // frames per second
  std::int64_t frame = 0;  // the track frame of its first frame
  int frames = 0;
  bool end = false;  // no frames: the track ends here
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

  // Opening, done by the feeder thread. setFileName waits for it with a time
  // limit; a queued successor is looked at through openState.
  std::mutex openMutex;
  std::condition_variable opened;
  bool openDone = false;
  bool abandoned = false;  // the caller gave up waiting
  std::string openError;
  ErrorKind openErrorKind = ErrorKind::Other;
  // Written before openState says 1 and not changed after.
  int rate = 0, channels = 0;
  std::int64_t length = 0;
  std::atomic<int> openState{0};                   // 0 opening, 1 open, -1 failed
  std::chrono::steady_clock::time_point deadline;  // an open still going then has failed

  // Requests: where to decode from, and at which rate. The mutex is only
  // ever held to copy these, never around a read.
  std::mutex requestMutex;
  std::uint32_t requestGen = 0;
  std::int64_t requestFrame = 0;
  int requestRate = 0;
  std::atomic<std::uint32_t> wantGen{0};  // the blocks the output may play
  std::atomic<int> wantRate{0};           // their rate
  std::atomic<std::uint32_t> wake{0};     // the feeder sleeps on it
  std::atomic<bool> quit{false};
  std::atomic<bool> running{false};  // the feeder thread hasn't returned

  // Published by the feeder: how far the current request has been decoded.
  std::atomic<std::uint32_t> readyGen{0};
  std::atomic<std::int64_t> readyFrames{0};
  std::atomic<bool> readyEnd{false};
  // Published by the output's thread: what it took of the current request.
  std::atomic<std::uint32_t> takenGen{0};
  std::atomic<std::int64_t> takenFrames{0};
  std::atomic<std::int64_t> nextFrame{-1};  // the track frame it hands out next

  // The feeder's own state for the request it is decoding.
  struct Decoding {
    std::vector<float> scratch;
    SDL_AudioStream* convert = nullptr;
    std::uint32_t gen = 0;
    int outRate = 0;
    std::int64_t at = 0;      // the next frame the decoder gives
    std::int64_t pushed = 0;  // frames queued for this request
    std::int64_t ahead = 0, refill = 0;
    bool ended = true;       // nothing to decode until the first request
    bool inputDone = false;  // the decoder is done; the converter plays out
    bool refilling = true;
    bool first = true;
  };

  void nudge() {
    wake.fetch_add(1, std::memory_order_release);
    wake.notify_one();
  }
  bool failedOpen() const {
    const int state = openState.load(std::memory_order_acquire);
    return state < 0 || (state == 0 && std::chrono::steady_clock::now() >= deadline);
  }

  void run(const Opener& opener, const QString& path);
  void feed(Decoder& decoder);
  // The steps of feed(): take a new request, tell whether a block is
  // wanted now, and fill one.
  bool takeRequest(Decoder& decoder, Decoding& d);
  bool wantsBlock(Decoding& d);
  void fill(Decoder& decoder, Decoding& d, Block& b);
  void fillConverted(Decoder& decoder, Decoding& d, Block& b, int want);
};

void AudioEngine::Feed::run(const Opener& opener, const QString& path) {
  pthread_setname_np(pthread_self(), "vv-feeder");
  std::unique_ptr<Decoder> decoder;
  std::string error;
  ErrorKind errorKind = ErrorKind::Other;
  try {
    decoder = opener(path);
  } catch (const EngineError& e) {
    error = e.what();
    errorKind = e.kind();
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
    openErrorKind = errorKind;
    if (decoder) {
      rate = decoder->rate();
      channels = decoder->channels();
      length = decoder->length();
    }
  }
  openState.store(decoder ? 1 : -1, std::memory_order_release);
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

bool AudioEngine::Feed::takeRequest(Decoder& decoder, Decoding& d) {
  std::int64_t frame = 0;
  int rate = 0;
  {
    std::lock_guard lock(requestMutex);
    if (requestGen == d.gen) return false;
    d.gen = requestGen;
    frame = requestFrame;
    rate = requestRate;
  }
  const int channels = decoder.channels();
  d.at = decoder.seek(frame);  // may take long on a stalled disk: only this thread waits
  if (rate != d.outRate) {
    if (d.convert) SDL_FreeAudioStream(d.convert);
    d.convert = nullptr;
    d.outRate = rate;
    if (rate != decoder.rate() || channels > kOutputChannels)
      d.convert =
          SDL_NewAudioStream(AUDIO_F32SYS, Uint8(channels), decoder.rate(), AUDIO_F32SYS, kOutputChannels, rate);
  } else if (d.convert) {
    SDL_AudioStreamClear(d.convert);
  }
  d.pushed = 0;
  d.ahead = std::int64_t(kAheadSeconds * d.outRate);
  d.refill = std::int64_t(kRefillSeconds * d.outRate);
  d.ended = d.inputDone = false;
  d.refilling = d.first = true;
  readyFrames.store(0, std::memory_order_relaxed);
  readyEnd.store(false, std::memory_order_relaxed);
  readyGen.store(d.gen, std::memory_order_release);
  return true;
}

bool AudioEngine::Feed::wantsBlock(Decoding& d) {
  if (d.ended) return false;
  const std::int64_t taken =
      takenGen.load(std::memory_order_acquire) == d.gen ? takenFrames.load(std::memory_order_acquire) : 0;
  const std::int64_t level = d.pushed - taken;
  // Decoded in bursts: from below the refill mark up to the ahead mark.
  if (level < d.refill) d.refilling = true;
  if (level >= d.ahead) d.refilling = false;
  return d.refilling;
}

void AudioEngine::Feed::fillConverted(Decoder& decoder, Decoding& d, Block& b, int want) {
  const int channels = decoder.channels();
  // Input in pieces of about one block's output, until some comes out.
  const int in = int(std::clamp<std::int64_t>(std::int64_t(want) * decoder.rate() / d.outRate, 64, kBlockFrames));
  for (;;) {
    const int got = SDL_AudioStreamGet(d.convert, b.data.data(), want * kFrameBytes);
    if (got > 0) {
      b.frames = got / kFrameBytes;
      return;
    }
    if (d.inputDone) return;
    const int n = decoder.read(d.scratch.data(), in);
    if (n > 0) {
      d.at += n;
      if (SDL_AudioStreamPut(d.convert, d.scratch.data(), n * channels * int(sizeof(float))) != 0) d.inputDone = true;
    } else {
      SDL_AudioStreamFlush(d.convert);  // what the converter holds plays out
      d.inputDone = true;
    }
  }
}

void AudioEngine::Feed::fill(Decoder& decoder, Decoding& d, Block& b) {
  const int channels = decoder.channels();
  b.gen = d.gen;
  b.rate = d.outRate;
  b.frame = d.at;
  b.frames = 0;
  b.end = false;
  const int want = d.first ? kFirstFrames : kBlockFrames;
  d.first = false;
  if (d.convert) {
    fillConverted(decoder, d, b, want);
  } else if (d.outRate != decoder.rate() || channels > kOutputChannels) {
    b.end = true;  // SDL can't convert to this rate: the track can't play here
  } else {
    const int n = decoder.read(channels == 1 ? d.scratch.data() : b.data.data(), want);
    if (n > 0 && channels == 1) {
      for (size_t i = 0; i < size_t(n); ++i) b.data[2 * i] = b.data[2 * i + 1] = d.scratch[i];
    }
    b.frames = std::max(n, 0);
    d.at += b.frames;
  }
  if (b.frames == 0) b.end = d.ended = true;
}

void AudioEngine::Feed::feed(Decoder& decoder) {
  Decoding d;
  d.scratch.resize(size_t(kBlockFrames) * size_t(decoder.channels()));
  while (!quit.load(std::memory_order_acquire)) {
    const std::uint32_t seen = wake.load(std::memory_order_acquire);
    if (takeRequest(decoder, d)) continue;  // a newer request may be waiting already
    Block* b = wantsBlock(d) ? free->pop() : nullptr;
    if (!b) {
      wake.wait(seen, std::memory_order_acquire);
      continue;
    }
    fill(decoder, d, *b);
    d.pushed += b->frames;
    full->push(b);
    readyFrames.store(d.pushed, std::memory_order_release);
    if (d.ended) readyEnd.store(true, std::memory_order_release);
  }
  if (d.convert) SDL_FreeAudioStream(d.convert);
}

namespace {

// Starts a feeder thread opening `path` into `feed`.
template <typename FeedT, typename OpenerT>
void startFeeder(const std::shared_ptr<FeedT>& feed, const OpenerT& opener, const QString& path, int timeoutMs) {
  feed->running = true;
  feed->deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::thread([feed, opener, path] { feed->run(opener, path); }).detach();
}

}  // namespace

AudioEngine::AudioEngine(std::unique_ptr<AudioOutput> output, Opener opener, int openTimeoutMs)
    : output_(std::move(output)),
      opener_(std::move(opener)),
      openTimeoutMs_(openTimeoutMs),
      watcher_(std::make_unique<QTimer>()) {
  if (!opener_) opener_ = [](const QString& path) { return openDecoder(path); };
  watcher_->setSingleShot(true);
  watcher_->setTimerType(Qt::PreciseTimer);
  QObject::connect(watcher_.get(), &QTimer::timeout, [this] { watch(); });
  if (QCoreApplication::instance()) {
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ >= 0) {
      wakeNote_ = std::make_unique<QSocketNotifier>(wakeFd_, QSocketNotifier::Read);
      QObject::connect(wakeNote_.get(), &QSocketNotifier::activated, [this] {
        std::uint64_t n = 0;
        (void)!::read(wakeFd_, &n, sizeof n);
        wakePending_.store(false, std::memory_order_release);
        watch();
      });
    }
  }
  output_->setWake([this] { wakeWatcher(); });
}

AudioEngine::~AudioEngine() {
  output_->setWake({});
  output_->stop();
  std::shared_ptr<Feed> last = feed_;
  closeFile();
  output_.reset();
  wakeNote_.reset();
  if (wakeFd_ >= 0) ::close(wakeFd_);
  // A feeder decoding a block finishes it first; one stuck in a stalled
  // read is left behind.
  for (int i = 0; last && last->running.load() && i < 200; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// ---- the caller's thread: state, derived by the getters -----------------

bool AudioEngine::lost() const { return feed_ && mode_ == Mode::Playing && output_->failed(); }

bool AudioEngine::endHeard() const {
  if (!output_->drained()) return false;
  // A successor that can't join still follows, in a session of its own.
  return !queued_ || queued_->failedOpen();
}

QString AudioEngine::fileName() const { return lost() ? QString() : fileName_; }

double AudioEngine::duration() const { return lost() ? 0 : duration_; }

std::int64_t AudioEngine::heardPosition() const {
  const std::int64_t heard = output_->heardFrames();
  // Past a join not taken over yet: the ending track is heard to its end.
  if (joined_.load(std::memory_order_acquire) && heard >= joinAt_.load(std::memory_order_relaxed)) return length_;
  const double frames = double(heard - trackStart_);
  const auto at = base_ + std::int64_t(std::llround(frames * trackRate_ / std::max(sessionRate_, 1)));
  return std::clamp<std::int64_t>(at, 0, length_);
}

double AudioEngine::currentPosition() const {
  if (!feed_ || lost()) return 0;
  std::int64_t at = pos_;
  if (mode_ == Mode::Playing) at = endHeard() ? length_ : heardPosition();
  return double(at) / trackRate_;
}

bool AudioEngine::isPlaying() const { return feed_ && mode_ == Mode::Playing && !lost() && !endHeard(); }

// ---- the watcher --------------------------------------------------------

void AudioEngine::setEvents(const EngineEvents& events) {
  events_ = events;
  if (mode_ == Mode::Playing) armHold();
}

void AudioEngine::armHold() {
  holdEnd_ = events_.successorStarted && output_->waitsForSource();
  holdHeard_ = -1;
}

void AudioEngine::post(std::function<void()> event) {
  if (!event || !QCoreApplication::instance()) return;
  QMetaObject::invokeMethod(watcher_.get(), std::move(event), Qt::QueuedConnection);
}

void AudioEngine::scheduleWatch(int ms) {
  if (!QCoreApplication::instance()) return;
  ms = std::max(ms, 1);
  if (watcher_->isActive() && watcher_->remainingTime() <= ms) return;
  watcher_->start(ms);
}

void AudioEngine::wakeWatcher() noexcept {
  if (wakeFd_ < 0 || wakePending_.exchange(true, std::memory_order_acq_rel)) return;
  const std::uint64_t one = 1;
  (void)!::write(wakeFd_, &one, sizeof one);
}

void AudioEngine::update() { watch(); }

void AudioEngine::watch() {
  if (!feed_) return;
  if (mode_ == Mode::Paused && held_ && output_->failed()) {
    // The server went away with the paused stream: the next play starts a
    // new one from the paused position.
    held_ = false;
    output_->stop();
    return;
  }
  if (mode_ != Mode::Playing) return;
  if (output_->failed()) {
    // The device or the sound server went away: the track can't go on, and
    // the file reads back as closed, as after a failed play.
    closeFile();
    if (auto lostEvent = events_.deviceLost)
      post([lostEvent] { lostEvent(QStringLiteral("el dispositivo de sonido se ha ido")); });
    return;
  }
  std::int64_t heard = output_->heardFrames();
  if (joined_.load(std::memory_order_acquire) && heard >= joinAt_.load(std::memory_order_relaxed))
    takeJoinedSuccessor();
  if (announceStart_ && heard > 0) {
    announceStart_ = false;
    if (auto started = events_.successorStarted) post([started, path = fileName_] { started(path); });
  }
  if (queued_ && !failureSaid_ && queued_->failedOpen() && !joined_) {
    failureSaid_ = true;
    std::string why;
    {
      std::lock_guard lock(queued_->openMutex);
      why = queued_->openDone ? queued_->openError : "el archivo no responde";
    }
    if (auto failed = events_.successorFailed) post([failed, why] { failed(QString::fromStdString(why)); });
  }
  if (output_->drained()) {
    trackHeardOut();
    return;
  }
  // When to look again: at the join, or as the end comes near.
  const int rate = std::max(sessionRate_, 1);
  heard = output_->heardFrames();
  const std::int64_t rendered = sessionFrames_.load(std::memory_order_acquire);
  if (joined_.load(std::memory_order_acquire)) {
    scheduleWatch(int((joinAt_.load() - heard) * 1000 / rate));
  } else if (announceStart_) {
    scheduleWatch(2);
  } else if (endReached_.load(std::memory_order_acquire)) {
    const std::int64_t left = rendered - heard, margin = std::int64_t(kHoldMs) * rate / 1000;
    // The end is held for a late successor until its last frames are nearly
    // heard. An output whose heard position stops short of that (a sound
    // server that counts its sink's own buffer in its latency) ends the hold
    // too, once the position has stood still near the end for a while.
    const auto now = std::chrono::steady_clock::now();
    if (heard != holdHeard_) {
      holdHeard_ = heard;
      holdMovedAt_ = now;
    }
    const bool near = left <= std::int64_t(kStillNearMs) * rate / 1000;
    const auto stillFor = std::chrono::duration_cast<std::chrono::milliseconds>(now - holdMovedAt_).count();
    if (holdEnd_ && left > margin && !(near && stillFor >= kStillMs)) {
      std::int64_t ms = (left - margin) * 1000 / rate;
      if (near) ms = std::min<std::int64_t>(ms, kStillMs - stillFor);
      scheduleWatch(int(ms));
    } else {
      holdEnd_ = false;  // nothing came in time: the track ends
      scheduleWatch(std::max<int>(2, int(left * 1000 / rate)));
    }
  }
}

void AudioEngine::takeJoinedSuccessor() {
  const std::int64_t at = joinAt_.load(std::memory_order_relaxed);
  adoptQueued();
  base_ = 0;
  trackStart_ = at;
  // The new track's end waits for a late successor again, also after the
  // track before gave up waiting (its successor came once it was heard).
  armHold();
  joined_.store(false, std::memory_order_release);
  if (auto started = events_.successorStarted) post([started, path = fileName_] { started(path); });
}

void AudioEngine::adoptQueued() {
  feed_->quit = true;  // the ending track's feeder goes
  feed_->nudge();
  feed_ = std::move(queued_);
  fileName_ = std::exchange(queuedPath_, QString());
  failureSaid_ = false;
  trackRate_ = feed_->rate;
  length_ = feed_->length;
  duration_ = double(length_) / trackRate_;
}

void AudioEngine::trackHeardOut() {
  if (queued_ && !queued_->failedOpen()) {
    if (queued_->openState.load(std::memory_order_acquire) == 0) {
      scheduleWatch(2);  // still opening: it follows once open
      return;
    }
    // A successor at another rate: a session of its own, at its rate.
    output_->stop();
    {
      std::lock_guard lock(joinMutex_);
      joinFeed_ = nullptr;
    }
    adoptQueued();
    renderFeed_ = feed_.get();
    current_ = nullptr;
    pos_ = 0;
    announceStart_ = true;
    try {
      startSession();
    } catch (const EngineError& e) {
      if (auto lostEvent = events_.deviceLost) post([lostEvent, why = QString::fromUtf8(e.what())] { lostEvent(why); });
      return;
    }
    scheduleWatch(2);
    return;
  }
  if (queued_) dropQueued();
  // Every frame has been heard: the track has ended, and reports its full
  // length until something else happens.
  mode_ = Mode::Ended;
  pos_ = length_;
  output_->stop();
  if (auto ended = events_.ended) post(ended);
}

// ---- the caller's thread: commands ----------------------------------------

void AudioEngine::setFileName(const QString& path) {
  closeFile();
  if (path.isEmpty()) return;

  auto feed = std::make_shared<Feed>();
  startFeeder(feed, opener_, path, openTimeoutMs_);
  {
    std::unique_lock lock(feed->openMutex);
    if (!feed->opened.wait_for(lock, std::chrono::milliseconds(openTimeoutMs_), [&] { return feed->openDone; })) {
      // The file doesn't answer (a hung mount): the feeder is left to give up
      // by itself whenever the open returns.
      feed->abandoned = true;
      feed->quit = true;
      throw EngineError(ErrorKind::NotResponding,
                        "no se puede abrir " + path.toStdString() + ": el archivo no responde");
    }
    if (!feed->openError.empty()) {
      const std::string why = feed->openError;
      const ErrorKind kind = feed->openErrorKind;
      if (why.rfind("no se puede", 0) == 0) throw EngineError(kind, why);
      throw EngineError(kind, "no se puede abrir " + path.toStdString() + ": " + why);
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
  dropQueued();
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
  announceStart_ = false;
}

void AudioEngine::dropQueued(bool release) {
  {
    std::lock_guard lock(joinMutex_);
    joinFeed_ = nullptr;
  }
  if (joined_.exchange(false)) {
    // Its first frames were handed out: the output is stopped by now, and
    // the ending track is what it plays again.
    renderFeed_ = feed_.get();
    current_ = nullptr;
  }
  if (queued_) {
    queued_->quit = true;
    queued_->nudge();
  }
  queued_.reset();
  queuedPath_.clear();
  failureSaid_ = false;
  if (release) holdEnd_ = false;
}

void AudioEngine::feedFrom(Feed& f, std::int64_t frame, int rate) {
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
    f.wantRate.store(rate, std::memory_order_relaxed);
    f.wantGen.store(gen + 1, std::memory_order_release);
  }
  f.nudge();
}

void AudioEngine::queueNext(const QString& path) {
  // Queued already and not failed: its open and what it decoded go on. The
  // watcher's turn is left for later, so the caller still reads it queued
  // even when its first sample is being heard this moment.
  if (queued_ && path == queuedPath_ && !queued_->failedOpen()) return;
  watch();
  if (!feed_ || path.isEmpty()) return;
  if (joined_.load(std::memory_order_acquire)) {
    // A successor is handed out but not heard yet: it is what follows.
    return;
  }
  dropQueued(false);
  auto feed = std::make_shared<Feed>();
  // Its start is decoded at once, at the rate the session runs at.
  const int rate = output_->rate() > 0 ? output_->rate() : trackRate_;
  feed->requestGen = 1;
  feed->requestRate = rate;
  feed->wantRate = rate;
  feed->wantGen = 1;
  startFeeder(feed, opener_, path, openTimeoutMs_);
  queued_ = feed;
  queuedPath_ = path;
  {
    std::lock_guard lock(joinMutex_);
    joinFeed_ = feed.get();
    joinRate_ = trackRate_;
  }
  if (mode_ == Mode::Playing) {
    output_->kick();                     // an output waiting at the track's end takes it now
    scheduleWatch(openTimeoutMs_ + 10);  // an open that fails is said
  }
}

void AudioEngine::cancelQueued() {
  watch();
  if (!queued_) return;
  {
    std::lock_guard lock(joinMutex_);
    joinFeed_ = nullptr;
  }
  if (!joined_.load(std::memory_order_acquire)) {
    dropQueued();
    return;
  }
  // Handed out but not heard: the ending track is played on from the
  // sample heard now, in a new session.
  pos_ = heardPosition();
  output_->stop();
  dropQueued();
  if (mode_ == Mode::Playing) {
    try {
      startSession();
    } catch (const EngineError&) {
      // The device went away: the file reads back closed, as a failed play.
    }
  }
}

void AudioEngine::setCurrentPosition(double seconds) {
  watch();
  if (!feed_ || !std::isfinite(seconds)) return;
  const auto frame = std::min(length_, std::int64_t(std::llround(std::clamp(seconds, 0.0, duration_) * trackRate_)));
  const bool playing = mode_ == Mode::Playing;
  if (playing || held_) output_->stop();  // what was buffered is dropped at once
  dropQueued();
  held_ = false;
  pos_ = frame;
  if (mode_ == Mode::Ended) mode_ = Mode::Stopped;
  if (playing) {
    try {
      startSession();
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
    throw EngineError(ErrorKind::NoOutput, e.what());
  }
}

void AudioEngine::startSession() {
  const int rateBefore = output_->rate() > 0 ? output_->rate() : trackRate_;
  feedFrom(pos_, rateBefore);
  base_ = pos_;
  trackStart_ = 0;
  sessionFrames_ = 0;
  endReached_ = false;
  endWoke_ = false;
  mode_ = Mode::Playing;
  startOutput(trackRate_);
  sessionRate_ = output_->rate();
  armHold();
  // A device at another rate: the frames queued so far were made for the
  // old one and are dropped by render().
  if (sessionRate_ != rateBefore) feedFrom(pos_, sessionRate_);
  if (queued_) feedFrom(*queued_, 0, sessionRate_);
  {
    std::lock_guard lock(joinMutex_);
    joinRate_ = trackRate_;
  }
}

void AudioEngine::play() {
  watch();
  if (!feed_ || mode_ == Mode::Playing) return;
  if (mode_ == Mode::Paused && held_) {
    held_ = false;
    if (!output_->failed()) {
      mode_ = Mode::Playing;
      holdHeard_ = -1;  // a held end looks afresh from the resume
      startOutput(sessionRate_);
      return;
    }
    // The server went away during the pause, and what it held with it: a
    // new session from the paused position.
    output_->stop();
  }
  if (mode_ == Mode::Ended) pos_ = 0;
  if (mode_ == Mode::Stopped || mode_ == Mode::Ended) {
    snapGain_ = true;
    framesRendered_ = 0;
  }
  startSession();
}

void AudioEngine::pause() {
  watch();
  if (!feed_ || mode_ != Mode::Playing) return;
  pos_ = heardPosition();
  {
    std::lock_guard lock(joinMutex_);
    joinFeed_ = nullptr;  // render() can't take it from here on
  }
  if (joined_.load(std::memory_order_acquire)) {
    // The successor's first frames were handed out: what the output holds
    // is not what plays on.
    output_->stop();
    held_ = false;
  } else {
    held_ = output_->pause();
  }
  dropQueued(false);
  mode_ = Mode::Paused;
  if (!held_) feedFrom(pos_, sessionRate_);
}

void AudioEngine::stop() {
  output_->stop();
  dropQueued();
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

// ---- the output's thread --------------------------------------------------

bool AudioEngine::joinSuccessor(int rate, std::int64_t at, bool& wait) noexcept {
  std::unique_lock lock(joinMutex_, std::try_to_lock);
  if (!lock.owns_lock()) {
    wait = true;  // the caller is changing it this very moment
    return false;
  }
  Feed* next = joinFeed_;
  if (next) {
    const int state = next->openState.load(std::memory_order_acquire);
    if (state == 0 && !next->failedOpen()) {
      wait = true;  // still opening
      return false;
    }
    if (state > 0 && next->rate == joinRate_ && next->wantRate.load(std::memory_order_relaxed) == rate) {
      // The successor goes on from the next frame, on the same stream.
      if (current_) renderFeed_->free->push(current_);
      current_ = nullptr;
      renderFeed_ = next;
      joinFeed_ = nullptr;
      endReached_.store(false, std::memory_order_relaxed);
      endWoke_ = false;
      joinAt_.store(at, std::memory_order_relaxed);
      joined_.store(true, std::memory_order_release);
      wakeWatcher();
      return true;
    }
  } else {
    wait = holdEnd_.load(std::memory_order_acquire);  // one may still come
  }
  endReached_.store(true, std::memory_order_release);
  if (!endWoke_) {
    endWoke_ = true;
    wakeWatcher();
  }
  return false;
}

int AudioEngine::render(float* out, int frames, int rate, bool withGain) noexcept {
  int filled = 0;
  bool end = false, dropped = false;
  Feed* f = nullptr;
  std::uint32_t want = 0;
  const auto begin = [&] {
    f = renderFeed_;
    if (!f) return;
    want = f->wantGen.load(std::memory_order_acquire);
    if (f->takenGen.load(std::memory_order_relaxed) != want) {
      f->takenFrames.store(0, std::memory_order_relaxed);
      f->takenGen.store(want, std::memory_order_release);
    }
  };
  begin();
  if (!f) return -1;
  int fromFeed = 0;  // filled from `f`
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
      f->takenFrames.fetch_add(fromFeed, std::memory_order_release);
      fromFeed = 0;
      bool wait = false;
      if (joinSuccessor(rate, sessionFrames_.load(std::memory_order_relaxed) + filled, wait)) {
        begin();
        continue;
      }
      end = !wait;
      break;  // the end block is kept: every later call ends here too
    }
    const int n = std::min(frames - filled, b.frames - currentAt_);
    std::memcpy(out + size_t(filled) * kOutputChannels, b.data.data() + size_t(currentAt_) * kOutputChannels,
                size_t(n) * kFrameBytes);
    filled += n;
    fromFeed += n;
    currentAt_ += n;
    if (currentAt_ == b.frames) {
      f->nextFrame.store(b.frame + b.frames, std::memory_order_relaxed);
      f->free->push(current_);
      current_ = nullptr;
    } else {
      f->nextFrame.store(b.frame + currentAt_, std::memory_order_relaxed);
    }
  }
  if (fromFeed > 0) f->takenFrames.fetch_add(fromFeed, std::memory_order_release);
  if (filled > 0) {
    sessionFrames_.fetch_add(filled, std::memory_order_release);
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
  frames = std::min(frames, kBlockFrames);
  // Whether `f` has `frames` ready for the output, or its end.
  const auto ready = [frames](Feed& f, bool& end) {
    const std::uint32_t want = f.wantGen.load(std::memory_order_acquire);
    if (f.readyGen.load(std::memory_order_acquire) != want) return false;
    const std::int64_t taken = f.takenGen.load() == want ? f.takenFrames.load() : 0;
    end = f.readyEnd.load();
    return end || f.readyFrames.load() - taken >= frames;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < deadline) {
    Feed* f = renderFeed_;
    if (!f) return;
    bool end = false;
    if (ready(*f, end)) {
      if (!end) return;
      // At the end: a queued successor is waited for too, until it is open
      // and has its first frames.
      std::lock_guard lock(joinMutex_);
      Feed* next = joinFeed_;
      if (!next || next->failedOpen()) return;
      if (next->openState.load() > 0) {
        bool nextEnd = false;
        if (ready(*next, nextEnd)) return;
        next->nudge();
      }
    } else {
      f->nudge();
    }
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}

}  // namespace engine
