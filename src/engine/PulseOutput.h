// The PulseAudio output: the desktop's sound server (PipeWire too), one
// playback stream per session.
#pragma once
#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/AudioOutput.h"

namespace engine {

// Output to the desktop's sound server through the PulseAudio client library
// (PipeWire desktops serve the same protocol). One playback stream per
// session, fed from libpulse's own thread when the server asks for more.
//
// - The stream's buffer holds about 0.75 s, asked for in two large pieces,
//   so the player wakes a few times a second while it plays; on top of the
//   two pieces it asks for more, which the server gives its sink (100 ms,
//   20 ms on PipeWire), so the sink wakes seldom instead of running at its
//   smallest latency, and a pause or stop (cork, flush) is still silent at
//   once: the server takes back what its sink holds.
// - What is heard comes from the server's timing (the stream's latency,
//   interpolated between updates), so the position follows the speaker.
// - Pause corks the stream (silent at once, the buffer kept for the resume);
//   stop and seek drop the stream and what it buffered.
// - Volume, balance and mute are the stream's own volume on the server,
//   which applies them to what is already buffered too: heard at once.
// - A server that goes away marks the session failed and wakes the engine;
//   the next start() connects again.
//
// Threads: start/pause/stop and the queries come from the caller's thread
// and take libpulse's lock only for as long as its thread runs a callback,
// which never blocks (the source's render() only copies decoded frames).
// Only the first connection to the server is waited for (a second at most);
// a new stream is not: the server sets it up while the caller goes on.
class PulseOutput final : public AudioOutput {
 public:
  PulseOutput() = default;
  ~PulseOutput() override;

  // Connects to the server unless connected; false (with the reason) when
  // no server answers within a second.
  bool connect(std::string& why);

  void start(int rate, RenderSource& source) override;
  bool pause() override;
  void stop() override;
  int rate() const override { return rate_; }
  std::int64_t heardFrames() const override;
  bool drained() const override;
  bool failed() const override { return failed_; }
  void gainsChanged() override;
  void setWake(const std::function<void()>& wake) override;
  bool waitsForSource() const override { return true; }
  void kick() override;

  // The piece of sound the server asks for at a time, at most; it buffers
  // two pieces.
  static constexpr int kRequestMs = 370;
  static constexpr size_t kRequestBytes = 65000;
  // The latency asked of the server's sink, besides the two pieces: long on
  // PulseAudio, which rewinds its sink; short on PipeWire, which does not.
  static constexpr int kSinkLatencyMs = 100;
  static constexpr int kPipeWireLatencyMs = 20;

 private:
  static void onContextState(pa_context* c, void* self);
  static void onStreamState(pa_stream* s, void* self);
  static void onWrite(pa_stream* s, size_t bytes, void* self);
  static void onDrained(pa_stream* s, int ok, void* self);
  static void onRetry(pa_mainloop_api* api, pa_time_event* e, const struct timeval* tv, void* self);
  void disconnectLocked();
  void dropStreamLocked();
  void writeLocked(size_t bytes);
  void retryLater();
  pa_cvolume volumeNow() const;
  void setVolumeLocked();  // the stream's volume to the source's gains
  void wakeLocked();

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  pa_time_event* retry_ = nullptr;
  pa_usec_t retryDelay_ = 0;
  RenderSource* source_ = nullptr;
  std::function<void()> wake_;  // set under the lock
  std::vector<float> scratch_;  // what render() gives, before it becomes 16-bit
  bool corked_ = false;
  bool triggered_ = false;   // asked to play what it holds while the source waits
  bool onPipeWire_ = false;  // the server is PipeWire's PulseAudio service
  pa_cvolume sentVolume_{};  // the stream's volume as last told the server

  std::atomic<int> rate_{0};
  std::atomic<bool> failed_{false};
  std::atomic<bool> dry_{false};
  std::atomic<bool> drainDone_{false};
  std::chrono::steady_clock::time_point drainedAt_;  // when the last frame is heard
  std::atomic<std::int64_t> written_{0};             // frames of this session given to the server
  mutable std::atomic<std::int64_t> heard_{0};
};

}  // namespace engine
