// The PulseAudio output: the connection, the stream fed from libpulse's thread,
// cork, flush, the stream's volume and the heard position.
#include "engine/PulseOutput.h"

#include <pulse/rtclock.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/MediaEngine.h"

namespace engine {

namespace {

constexpr pa_usec_t kConnectTimeout = 1000 * PA_USEC_PER_MSEC;
// When the decoder is late: the next look comes soon, then less and less
// often while it stays late (a stalled disk).
constexpr pa_usec_t kFirstRetry = 2 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kLastRetry = 40 * PA_USEC_PER_MSEC;
// The server starts playing (and starts again after running dry) once this
// much is buffered: the first block the decoder makes is enough.
constexpr pa_usec_t kPrebuffer = 20 * PA_USEC_PER_MSEC;
// Frames go to the server as 16-bit samples: half the bytes of floats, so
// each request fits the one shared-memory block the server hands back with
// one message, and the player wakes half as often.
constexpr int kFrameBytes = int(sizeof(std::int16_t)) * kOutputChannels;

// Holds libpulse's lock for a scope.
class Locked {
 public:
  explicit Locked(pa_threaded_mainloop* loop) : loop_(loop) {
    if (loop_) pa_threaded_mainloop_lock(loop_);
  }
  ~Locked() {
    if (loop_) pa_threaded_mainloop_unlock(loop_);
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};

void dropOperation(pa_operation* op) {
  if (op) pa_operation_unref(op);
}

void onTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* flag) {
  *static_cast<bool*>(flag) = true;
}

}  // namespace

PulseOutput::~PulseOutput() {
  if (!loop_) return;
  {
    Locked lock(loop_);
    disconnectLocked();
  }
  pa_threaded_mainloop_stop(loop_);
  pa_threaded_mainloop_free(loop_);
}

void PulseOutput::onContextState(pa_context* c, void* self) {
  auto* out = static_cast<PulseOutput*>(self);
  const pa_context_state_t state = pa_context_get_state(c);
  if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
    out->failed_ = true;
    if (out->stream_) out->wakeLocked();
  }
  pa_threaded_mainloop_signal(out->loop_, 0);
}

void PulseOutput::onStreamState(pa_stream* s, void* self) {
  auto* out = static_cast<PulseOutput*>(self);
  if (s != out->stream_) return;
  const pa_stream_state_t state = pa_stream_get_state(s);
  if (state == PA_STREAM_FAILED) {
    out->failed_ = true;
    out->wakeLocked();
  }
  if (state == PA_STREAM_READY) {
    // What changed while the server was setting the stream up, before any
    // frame of it is heard: a pause, the first play's volume.
    if (out->corked_) dropOperation(pa_stream_cork(s, 1, nullptr, nullptr));
    out->setVolumeLocked();
  }
}

void PulseOutput::disconnectLocked() {
  dropStreamLocked();
  if (context_) {
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
  }
}

bool PulseOutput::connect(std::string& why) {
  if (!loop_) {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_ || pa_threaded_mainloop_start(loop_) < 0) {
      if (loop_) pa_threaded_mainloop_free(loop_);
      loop_ = nullptr;
      why = "libpulse no arranca";
      return false;
    }
  }
  Locked lock(loop_);
  if (context_ && pa_context_get_state(context_) == PA_CONTEXT_READY && !failed_) return true;
  // A server that went away: start over with a new connection.
  disconnectLocked();
  failed_ = false;
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
  pa_proplist* props = pa_proplist_new();
  pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Vinelo's VEvuzuz");
  pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "vevuzuz");
  pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "vevuzuz");
  context_ = pa_context_new_with_proplist(api, "Vinelo's VEvuzuz", props);
  pa_proplist_free(props);
  if (!context_) {
    why = "libpulse no arranca";
    return false;
  }
  pa_context_set_state_callback(context_, &PulseOutput::onContextState, this);
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    why = pa_strerror(pa_context_errno(context_));
    disconnectLocked();
    return false;
  }
  bool timedOut = false;
  pa_time_event* timer = pa_context_rttime_new(context_, pa_rtclock_now() + kConnectTimeout, &onTimeout, &timedOut);
  for (;;) {
    const pa_context_state_t state = pa_context_get_state(context_);
    if (state == PA_CONTEXT_READY) break;
    if (!PA_CONTEXT_IS_GOOD(state) || timedOut) {
      why = timedOut ? "el servidor de sonido no responde" : pa_strerror(pa_context_errno(context_));
      if (timer) api->time_free(timer);
      disconnectLocked();
      return false;
    }
    pa_threaded_mainloop_wait(loop_);
  }
  // Which server answers: PipeWire's service serves the sink latency a
  // stream asks for as its graph's period, and has no rewind to silence a
  // pause at once with a long one.
  onPipeWire_ = false;
  bool known = false;
  struct Asked {
    PulseOutput* out;
    bool* known;
  } asked{this, &known};
  pa_operation* info = pa_context_get_server_info(
      context_,
      [](pa_context*, const pa_server_info* i, void* data) {
        auto* a = static_cast<Asked*>(data);
        a->out->onPipeWire_ = i && i->server_name && std::strstr(i->server_name, "PipeWire");
        *a->known = true;
        pa_threaded_mainloop_signal(a->out->loop_, 0);
      },
      &asked);
  while (info && !known && !timedOut && PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)))
    pa_threaded_mainloop_wait(loop_);
  if (info) {
    pa_operation_cancel(info);
    pa_operation_unref(info);
  }
  if (timer) api->time_free(timer);
  return true;
}

pa_cvolume PulseOutput::volumeNow() const {
  float left = 1, right = 1;
  if (source_) source_->gains(left, right);
  pa_cvolume v;
  pa_cvolume_init(&v);
  v.channels = 2;
  v.values[0] = pa_sw_volume_from_linear(left);
  v.values[1] = pa_sw_volume_from_linear(right);
  return v;
}

void PulseOutput::start(int rate, RenderSource& source) {
  std::string why;
  if (!context_ || failed_ || !stream_) {
    if (!connect(why)) throw EngineError(ErrorKind::NoOutput, "no se puede conectar con el servidor de sonido: " + why);
  }
  Locked lock(loop_);
  if (stream_ && source_ == &source) {
    if (corked_) {
      if (pa_stream_get_state(stream_) == PA_STREAM_READY) dropOperation(pa_stream_cork(stream_, 0, nullptr, nullptr));
      corked_ = false;
    }
    return;
  }
  dropStreamLocked();
  source_ = &source;
  pa_sample_spec spec{PA_SAMPLE_S16NE, uint32_t(std::clamp(rate, 1, int(PA_RATE_MAX))), kOutputChannels};
  pa_channel_map map;
  pa_channel_map_init_stereo(&map);
  pa_proplist* props = pa_proplist_new();
  pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "music");
  stream_ = pa_stream_new_with_proplist(context_, "Reproducción", &spec, &map, props);
  pa_proplist_free(props);
  if (!stream_)
    throw EngineError(ErrorKind::NoOutput, std::string("no se puede abrir el dispositivo de sonido: ") +
                                               pa_strerror(pa_context_errno(context_)));
  rate_ = int(spec.rate);
  retryDelay_ = kFirstRetry;
  written_ = 0;
  heard_ = 0;
  dry_ = false;
  drainDone_ = false;
  corked_ = false;
  triggered_ = false;
  // The server asks for more in pieces of one shared-memory block (64 KiB,
  // about 370 ms at 44.1 kHz), each answered by one write and released by
  // one message: the fewer pieces, the fewer times the player wakes. At low
  // rates the piece is held to the same duration.
  const pa_usec_t request = std::min<pa_usec_t>(kRequestMs * PA_USEC_PER_MSEC, pa_bytes_to_usec(kRequestBytes, &spec));
  pa_buffer_attr attr;
  attr.maxlength = uint32_t(-1);
  // The server keeps two pieces for the client and gives the sink half of
  // what is asked beyond them (its "adjust latency" rule): the longer the
  // sink's latency, the less often it wakes. PulseAudio takes back what its
  // sink holds (a rewind) at a pause, a stop or a new stream, so silence
  // and sound stay prompt; PipeWire's graph cannot, so it gets a short one.
  const pa_usec_t sink = (onPipeWire_ ? kPipeWireLatencyMs : kSinkLatencyMs) * PA_USEC_PER_MSEC;
  attr.tlength = uint32_t(pa_usec_to_bytes(2 * request + 2 * sink, &spec));
  attr.prebuf = uint32_t(pa_usec_to_bytes(kPrebuffer, &spec));
  attr.minreq = uint32_t(pa_usec_to_bytes(request, &spec));
  attr.fragsize = uint32_t(-1);
  pa_stream_set_state_callback(stream_, &PulseOutput::onStreamState, this);
  pa_stream_set_write_callback(stream_, &PulseOutput::onWrite, this);
  const pa_cvolume volume = volumeNow();
  const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                       PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_UNMUTED);
  if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, &volume, nullptr) < 0) {
    const std::string reason = pa_strerror(pa_context_errno(context_));
    dropStreamLocked();
    throw EngineError(ErrorKind::NoOutput, "no se puede abrir el dispositivo de sonido: " + reason);
  }
  // Not waited for: the server makes the stream ready and asks for the
  // first frames on its own; a stream it refuses fails the session.
  sentVolume_ = volume;
}

void PulseOutput::writeLocked(size_t bytes) {
  if (!stream_ || dry_) return;
  while (bytes >= size_t(kFrameBytes)) {
    void* buffer = nullptr;
    size_t size = bytes;
    if (pa_stream_begin_write(stream_, &buffer, &size) < 0 || !buffer) return;
    const int frames = int(size / size_t(kFrameBytes));
    if (scratch_.size() < size_t(frames) * kOutputChannels) scratch_.resize(size_t(frames) * kOutputChannels);
    const int got = source_->render(scratch_.data(), frames, rate_, false);
    if (got <= 0) {
      pa_stream_cancel_write(stream_);
      if (got < 0) {
        // Nothing more: the server plays out what it holds, then says so.
        dry_ = true;
        dropOperation(pa_stream_drain(stream_, &PulseOutput::onDrained, this));
      } else {
        // A track's end waits for its successor: what the server holds
        // plays meanwhile. After running dry, the server would wait for its
        // prebuffer to fill before it plays again, and an end that waits for
        // its last frames to be heard would wait for ever. (A late decoder
        // is left to the prebuffer, which starts again cleanly.)
        if (!triggered_ && source_->holdingEnd()) {
          dropOperation(pa_stream_trigger(stream_, nullptr, nullptr));
          triggered_ = true;
        }
        retryLater();
      }
      return;
    }
    triggered_ = false;
    auto* out = static_cast<std::int16_t*>(buffer);
    for (size_t i = 0; i < size_t(got) * kOutputChannels; ++i)
      out[i] = std::int16_t(std::clamp(scratch_[i], -1.f, 1.f) * 32767.f + (scratch_[i] < 0 ? -0.5f : 0.5f));
    pa_stream_write(stream_, buffer, size_t(got) * size_t(kFrameBytes), nullptr, 0, PA_SEEK_RELATIVE);
    written_.fetch_add(got, std::memory_order_release);
    bytes -= size_t(got) * size_t(kFrameBytes);
    if (got < frames) {
      retryLater();
      return;
    }
    retryDelay_ = kFirstRetry;
  }
}

void PulseOutput::retryLater() {
  if (retry_) return;
  retry_ = pa_context_rttime_new(context_, pa_rtclock_now() + retryDelay_, &PulseOutput::onRetry, this);
  retryDelay_ = std::min(retryDelay_ * 2, kLastRetry);
}

void PulseOutput::onWrite(pa_stream* s, size_t bytes, void* self) {
  auto* out = static_cast<PulseOutput*>(self);
  if (s == out->stream_) out->writeLocked(bytes);
}

void PulseOutput::onRetry(pa_mainloop_api* api, pa_time_event* e, const struct timeval*, void* self) {
  auto* out = static_cast<PulseOutput*>(self);
  api->time_free(e);
  out->retry_ = nullptr;
  if (!out->stream_) return;
  const size_t room = pa_stream_writable_size(out->stream_);
  if (room != size_t(-1) && room > 0) out->writeLocked(room);
}

void PulseOutput::onDrained(pa_stream* s, int ok, void* self) {
  auto* out = static_cast<PulseOutput*>(self);
  if (s != out->stream_ || !ok) return;
  // The server's buffer is empty; what the sound card holds still plays.
  pa_usec_t latency = 0;
  int negative = 0;
  if (pa_stream_get_latency(s, &latency, &negative) < 0 || negative) latency = 0;
  out->drainedAt_ = std::chrono::steady_clock::now() + std::chrono::microseconds(latency);
  out->drainDone_ = true;
  out->wakeLocked();
}

void PulseOutput::wakeLocked() {
  if (wake_) wake_();
}

void PulseOutput::setWake(const std::function<void()>& wake) {
  if (!loop_) {
    wake_ = wake;
    return;
  }
  Locked lock(loop_);
  wake_ = wake;
}

void PulseOutput::kick() {
  if (!loop_) return;
  Locked lock(loop_);
  if (!stream_ || dry_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return;
  const size_t room = pa_stream_writable_size(stream_);
  if (room != size_t(-1) && room > 0) writeLocked(room);
}

bool PulseOutput::pause() {
  Locked lock(loop_);
  if (!stream_) return false;
  if (!corked_) {
    // The server is told to hold the stream; what it buffered stays. A
    // stream still being set up is held once it is ready.
    if (pa_stream_get_state(stream_) == PA_STREAM_READY) dropOperation(pa_stream_cork(stream_, 1, nullptr, nullptr));
    corked_ = true;
  }
  return true;
}

void PulseOutput::dropStreamLocked() {
  if (retry_) {
    pa_threaded_mainloop_get_api(loop_)->time_free(retry_);
    retry_ = nullptr;
  }
  if (!stream_) return;
  pa_stream_set_state_callback(stream_, nullptr, nullptr);
  pa_stream_set_write_callback(stream_, nullptr, nullptr);
  pa_stream_disconnect(stream_);
  pa_stream_unref(stream_);
  stream_ = nullptr;
  corked_ = false;
}

void PulseOutput::stop() {
  if (!loop_) return;
  Locked lock(loop_);
  dropStreamLocked();
}

std::int64_t PulseOutput::heardFrames() const {
  if (!loop_) return 0;
  Locked lock(loop_);
  if (!stream_) return heard_;
  const std::int64_t written = written_.load(std::memory_order_acquire);
  if (drainDone_ && std::chrono::steady_clock::now() >= drainedAt_) return heard_ = written;
  pa_usec_t latency = 0;
  int negative = 0;
  if (pa_stream_get_latency(stream_, &latency, &negative) < 0) return heard_;  // no timing yet
  const std::int64_t queued = negative ? 0 : std::int64_t(std::llround(double(latency) * rate_ / 1e6));
  // Never backwards: a fresh timing update may move the estimate back a little.
  const std::int64_t heard = std::clamp<std::int64_t>(written - queued, heard_.load(), written);
  heard_ = heard;
  return heard;
}

bool PulseOutput::drained() const {
  if (!dry_) return false;
  Locked lock(loop_);
  // The server acknowledges the drain once its buffer is empty; the sound
  // card may still be playing the last of it then.
  return drainDone_ && std::chrono::steady_clock::now() >= drainedAt_;
}

void PulseOutput::gainsChanged() {
  if (!loop_) return;
  Locked lock(loop_);
  setVolumeLocked();
}

void PulseOutput::setVolumeLocked() {
  // A stream still being set up gets the volume once it is ready.
  if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return;
  const pa_cvolume volume = volumeNow();
  if (pa_cvolume_equal(&volume, &sentVolume_)) return;
  sentVolume_ = volume;
  dropOperation(pa_context_set_sink_input_volume(context_, pa_stream_get_index(stream_), &volume, nullptr, nullptr));
}

}  // namespace engine

// The entry point of the output module (vevuzuz-pulse.so) SystemOutput loads
// when it first plays through the sound server.
extern "C" __attribute__((visibility("default"))) engine::AudioOutput* vv_create_pulse_output() {
  return new engine::PulseOutput();
}

// PulseOutput::connect for an output the module made.
extern "C" __attribute__((visibility("default"))) bool vv_connect_pulse_output(engine::AudioOutput* output,
                                                                               std::string* why) {
  return static_cast<engine::PulseOutput*>(output)->connect(*why);
}
