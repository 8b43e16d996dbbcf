#pragma once
#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

// A private PulseAudio server for one test: a null sink named "out" and a
// socket in a folder of its own, no system service, nothing shared with a
// desktop's server. While it lives, PULSE_SERVER points the process (and the
// programs it starts) at it.
class SoundServer {
 public:
  SoundServer();
  ~SoundServer();
  // Whether the server answers (false when pulseaudio isn't installed).
  bool ok() const { return ok_; }
  QString address() const { return QStringLiteral("unix:") + dir_.filePath(QStringLiteral("native")); }
  // The server goes away at once (killed), and comes back.
  void kill();
  bool start();
  // The server's process id; -1 when it isn't running.
  pid_t pid() const { return pid_; }

 private:
  QTemporaryDir dir_;
  pid_t pid_ = -1;
  bool ok_ = false;
};

// Records what the sink plays, from its monitor, stereo float at `rate`,
// with the time each sample was played at the sink (estimated from when the
// pieces arrive: the earliest arrival bounds the delay).
//
// A fresh null sink renders two seconds of silence ahead before any client
// asks for a lower latency, and every stream would wait behind it (a
// desktop's sound card starts at the latency its clients ask for). The
// recorder asks for a low one and waits two seconds, until what the sink
// rendered before it has been played.
class SinkRecorder {
 public:
  using Clock = std::chrono::steady_clock;
  explicit SinkRecorder(const SoundServer& server, int rate = 44100);
  ~SinkRecorder();
  bool ok() const { return ok_; }
  int rate() const { return rate_; }
  // Everything recorded so far (interleaved stereo).
  std::vector<float> samples() const;
  // When stereo frame `i` of the recording was played.
  Clock::time_point timeOf(std::int64_t frame) const;
  // The first frame recorded at or after `t`.
  std::int64_t frameAt(Clock::time_point t) const;
  std::int64_t frames() const;
  // Waits until the recording holds what the sink played up to `t`, at most
  // `timeoutMs` past it.
  bool waitForRecorded(Clock::time_point t, int timeoutMs = 5000) const;
  // Waits until the last `ms` recorded are all sound (every 10 ms of them
  // with an RMS of at least `rms`), at most `timeoutMs`.
  bool waitForSound(int ms, double rms = 0.1, int timeoutMs = 10000) const;

 private:
  void run();
  int rate_;
  bool ok_ = false;
  void* simple_ = nullptr;
  mutable std::mutex mutex_;
  std::vector<float> data_;
  double originNs_ = 1e300;  // frame 0's time, steady clock ns
  std::atomic<bool> quit_{false};
  std::thread thread_;
};

// A stretch of sound in a recording: where it starts and ends (frames) and
// its frequency, from zero crossings of the left channel.
struct Sound {
  std::int64_t begin = 0, end = 0;
  double hz = 0;
  double rms = 0;
};
// The sounds of a recording, split where it is silent for at least `gapMs`.
std::vector<Sound> soundsIn(const std::vector<float>& stereo, int rate, double gapMs = 5);
// RMS of the left channel over frames [from, to).
double rmsOf(const std::vector<float>& stereo, std::int64_t from, std::int64_t to);

// Stretches of one tone in a recording, to the half cycle: each half cycle
// between zero crossings of the left channel is given the tone (an index
// into `tones`, within 12%) its length belongs to; stretches shorter than
// 10 ms (the joins) are left out.
struct ToneRun {
  int tone = -1;
  std::int64_t begin = 0, end = 0;
  double worstJump = 0;  // largest step between samples against a clean sine's
};
std::vector<ToneRun> toneRuns(const std::vector<float>& stereo, int rate, const std::vector<double>& tones);
