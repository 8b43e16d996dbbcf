/*
 * Runs a private PulseAudio server with a null sink, records what that sink plays, and measures
 * the recording. The server is started as a child process and probed until it answers; the
 * recorder then reads the sink's monitor on its own thread, sharing samples and a time origin with
 * its callers under a mutex. The free functions work on interleaved stereo and find levels,
 * separate sounds and runs of known tones.
 */
#include "support/core/SoundServer.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QStringList>
#include <QThread>
#include <pulse/simple.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "support/core/Wait.h"

SoundServer::SoundServer() { start(); }

SoundServer::~SoundServer() {
  kill();
  ::unsetenv("PULSE_SERVER");
}

namespace {

// Starts a program with fork and exec. Not QProcess: Qt starts children with
// a clone the thread checker can't follow, after which it loses track of
// this process's locks. `dieWithParent`: the child goes with the test, also
// when the test is killed.
pid_t spawn(const QString& program, const QStringList& args, const QStringList& env, bool dieWithParent) {
  // These vectors own the bytes that argv and envp point into, so they must be complete before the
  // pointers are taken. It is all done before fork, because in the child of a threaded process
  // allocating could block on a lock another thread held.
  std::vector<QByteArray> bytes{program.toLocal8Bit()};
  for (const QString& a : args) bytes.push_back(a.toLocal8Bit());
  std::vector<QByteArray> envBytes;
  for (const QString& e : env) envBytes.push_back(e.toLocal8Bit());
  std::vector<char*> argv, envp;
  for (QByteArray& b : bytes) argv.push_back(b.data());
  argv.push_back(nullptr);
  for (QByteArray& b : envBytes) envp.push_back(b.data());
  envp.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (dieWithParent) ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

// Whether `pid` ended with status 0 within `ms` (killed otherwise).
bool endsWell(pid_t pid, int ms) {
  // A failed fork gives -1, which must not go further: waitpid would take it as any child, and
  // kill as every process it may signal.
  if (pid < 0) return false;
  int status = 0;
  for (int waited = 0; waited < ms; waited += 5) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    QThread::msleep(5);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return false;
}

}  // namespace

bool SoundServer::start() {
  if (!dir_.isValid()) return false;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Everything the server keeps lives in the test's folder.
  env.insert(QStringLiteral("HOME"), dir_.path());
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
  env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), dir_.filePath(QStringLiteral("runtime")));
  env.insert(QStringLiteral("PULSE_STATE_PATH"), dir_.filePath(QStringLiteral("state")));
  env.remove(QStringLiteral("PULSE_SERVER"));
  env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
  env.remove(QStringLiteral("DISPLAY"));
  // Run as root (a container), the server only warns that it shouldn't.
  pid_ = spawn(
      QStringLiteral("pulseaudio"),
      {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--system=false"),
       QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"), QStringLiteral("--use-pid-file=false"),
       QStringLiteral("--log-level=error"), QStringLiteral("--realtime=false"), QStringLiteral("--high-priority=false"),
       QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=out rate=44100"), QStringLiteral("-L"),
       QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + dir_.filePath("native")},
      env.toStringList(), true);
  // Stays false until a probe succeeds, so a restart doesn't inherit the previous result.
  ok_ = false;
  if (pid_ < 0) return false;
  const QStringList probeEnv = QProcessEnvironment::systemEnvironment().toStringList();
  for (int i = 0; i < 200 && !ok_; ++i) {
    int status = 0;
    // This waitpid also reaps the child, so pid_ is cleared to keep kill() from signalling a
    // number the system may reuse.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {  // the server could not start
      pid_ = -1;
      return false;
    }
    // A running process may not be listening yet, so readiness means that pactl got a reply over
    // the socket. One probe may take 2 s before it is killed.
    ok_ = endsWell(
        spawn(QStringLiteral("pactl"), {QStringLiteral("-s"), address(), QStringLiteral("info")}, probeEnv, true),
        2000);
    if (!ok_) QThread::msleep(20);
  }
  ::setenv("PULSE_SERVER", address().toLocal8Bit().constData(), 1);
  return ok_;
}

void SoundServer::kill() {
  if (pid_ < 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  // SIGKILL leaves the server no chance to clean up, so its socket file is removed here.
  QFile::remove(dir_.filePath(QStringLiteral("native")));
  ok_ = false;
}

SinkRecorder::SinkRecorder(const SoundServer& server, int rate) : rate_(rate) {
  pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, uint32_t(rate), 2};
  int err = 0;
  const QByteArray address = server.address().toLocal8Bit();
  pa_buffer_attr attr{};
  attr.maxlength = uint32_t(-1);
  // At 44100 Hz this is 220 whole frames, or 1760 bytes at 8 bytes a frame. run() reads pieces of
  // the same length.
  attr.fragsize = uint32_t(pa_usec_to_bytes(5000, &spec));  // pieces of 5 ms
  simple_ = pa_simple_new(address.constData(), "recorder", PA_STREAM_RECORD, "out.monitor", "monitor", &spec, nullptr,
                          &attr, &err);
  ok_ = simple_ != nullptr;
  if (ok_) thread_ = std::thread(&SinkRecorder::run, this);
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
}

SinkRecorder::~SinkRecorder() {
  quit_ = true;
  // The thread sees quit_ only between reads, and it must be finished before the connection it
  // reads from is freed.
  if (thread_.joinable()) thread_.join();
  if (simple_) pa_simple_free(static_cast<pa_simple*>(simple_));
}

void SinkRecorder::run() {
  std::vector<float> piece(size_t(rate_ / 200) * 2);
  while (!quit_) {
    int err = 0;
    if (pa_simple_read(static_cast<pa_simple*>(simple_), piece.data(), piece.size() * sizeof(float), &err) < 0) break;
    // Taken before the lock, so time spent waiting for the mutex doesn't count as delay.
    const double now = double(Clock::now().time_since_epoch().count());
    std::lock_guard lock(mutex_);
    data_.insert(data_.end(), piece.begin(), piece.end());
    const double frames = double(data_.size() / 2);
    // Each read suggests when frame 0 was recorded: now minus the length of the data so far. Late
    // delivery can only push that guess later, so the smallest is kept. If one second of data
    // arrives 3 ms late and a later piece only 1 ms late, the origin moves from 3 ms to 1 ms past
    // the true start.
    originNs_ = std::min(originNs_, now - frames * 1e9 / rate_);
  }
}

std::vector<float> SinkRecorder::samples() const {
  std::lock_guard lock(mutex_);
  return data_;
}

std::int64_t SinkRecorder::frames() const {
  std::lock_guard lock(mutex_);
  return std::int64_t(data_.size() / 2);
}

SinkRecorder::Clock::time_point SinkRecorder::timeOf(std::int64_t frame) const {
  std::lock_guard lock(mutex_);
  return Clock::time_point(Clock::duration(std::int64_t(originNs_ + double(frame) * 1e9 / rate_)));
}

std::int64_t SinkRecorder::frameAt(Clock::time_point t) const {
  std::lock_guard lock(mutex_);
  // Rounds up to the first frame at or after `t`: at 44100 Hz, 10 ms past the origin is frame 441,
  // and 10.01 ms (441.44) is frame 442.
  return std::int64_t(std::ceil((double(t.time_since_epoch().count()) - originNs_) * rate_ / 1e9));
}

bool SinkRecorder::waitForRecorded(Clock::time_point t, int timeoutMs) const {
  // The timeout counts from `t` when that is in the future: 300 ms ahead with a timeout of 1000
  // waits up to 1300 ms. A past `t` adds nothing.
  const auto ahead = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
  return pollUntil(
      [&] {
        const std::int64_t n = frames();
        return n > 0 && timeOf(n - 1) >= t;
      },
      int(std::max<std::int64_t>(ahead, 0)) + timeoutMs, 5);
}

bool SinkRecorder::waitForSound(int ms, double rms, int timeoutMs) const {
  // Pieces of 10 ms, at least one. With `ms` 50 at 44100 Hz, the newest 5 pieces of 441 frames
  // must each reach `rms`, so a short gap can't hide in a loud average.
  const std::int64_t piece = rate_ / 100, pieces = std::max(1, ms / 10);
  return pollUntil(
      [&] {
        const std::vector<float> s = samples();
        const std::int64_t n = std::int64_t(s.size() / 2);
        if (n < pieces * piece) return false;
        for (std::int64_t i = 1; i <= pieces; ++i)
          if (rmsOf(s, n - i * piece, n - (i - 1) * piece) < rms) return false;
        return true;
      },
      timeoutMs, 10);
}

double rmsOf(const std::vector<float>& stereo, std::int64_t from, std::int64_t to) {
  from = std::max<std::int64_t>(from, 0);
  to = std::min<std::int64_t>(to, std::int64_t(stereo.size() / 2));
  if (to <= from) return 0;
  double sum = 0;
  // Only the left channel is measured, over [from, to) after clamping to the recording.
  for (std::int64_t i = from; i < to; ++i) sum += double(stereo[size_t(2 * i)]) * stereo[size_t(2 * i)];
  return std::sqrt(sum / double(to - from));
}

std::vector<Sound> soundsIn(const std::vector<float>& stereo, int rate, double gapMs) {
  const std::int64_t n = std::int64_t(stereo.size() / 2);
  const std::int64_t gap = std::int64_t(gapMs * rate / 1000);
  const float floor = 1e-3f;
  std::vector<Sound> out;
  std::int64_t quietSince = -1;
  for (std::int64_t i = 0; i < n; ++i) {
    const bool loud = std::fabs(stereo[size_t(2 * i)]) > floor || std::fabs(stereo[size_t(2 * i + 1)]) > floor;
    if (loud) {
      // Silence shorter than the gap stays inside the current sound. With gapMs 20 at 44100 Hz, a
      // new sound needs 882 quiet frames before it.
      if (out.empty() || (quietSince >= 0 && i - quietSince >= gap)) out.push_back({i, i + 1, 0, 0});
      // Moves only on loud frames, so trailing silence is left out of the sound's length and
      // level.
      out.back().end = i + 1;
      quietSince = -1;
    } else if (quietSince < 0) {
      quietSince = i;
    }
  }
  for (Sound& s : out) {
    int crossings = 0;
    for (std::int64_t i = s.begin + 1; i < s.end; ++i)
      crossings += (stereo[size_t(2 * i - 2)] < 0) != (stereo[size_t(2 * i)] < 0);
    // A tone changes sign twice a cycle: 880 crossings in one second give 440 Hz. The length is
    // never zero, as a sound holds at least one frame.
    s.hz = crossings / 2.0 / (double(s.end - s.begin) / rate);
    s.rms = rmsOf(stereo, s.begin, s.end);
  }
  return out;
}

// Splits the left channel into loud stretches, cuts these into half cycles at the sign changes,
// and names each half cycle after the tone its length fits. Neighbours of the same tone merge into
// runs, and short or unmatched runs are dropped at the end.
std::vector<ToneRun> toneRuns(const std::vector<float>& s, int rate, const std::vector<double>& tones) {
  const std::int64_t n = std::int64_t(s.size() / 2);
  std::vector<ToneRun> runs;
  auto left = [&](std::int64_t i) { return s[size_t(2 * i)]; };
  std::int64_t i = 0;
  while (i < n) {
    if (std::fabs(left(i)) <= 1e-3f) {
      ++i;
      continue;
    }
    // A loud stretch: ends at ten quiet samples in a row.
    std::int64_t end = i, quiet = 0;
    for (std::int64_t j = i; j < n && quiet < 10; ++j) {
      if (std::fabs(left(j)) > 1e-3f) {
        end = j + 1;
        quiet = 0;
      } else {
        ++quiet;
      }
    }
    std::int64_t from = i;
    for (std::int64_t j = i + 1; j <= end; ++j) {
      // A half cycle closes at a sign change or at the end of the stretch; j == end must be tested
      // first so that nothing past the stretch is compared.
      if (j < end && (left(j - 1) < 0) == (left(j) < 0)) continue;
      // At 44100 Hz a half cycle of 50 samples reads as 441 Hz. Whole-sample lengths make this
      // coarse, hence the 12% tolerance below: 440 accepts about 387 to 493 Hz.
      const double hz = rate / (2.0 * double(j - from));
      float peak = 0, jump = 0;
      for (std::int64_t k = from; k < j; ++k) {
        peak = std::max(peak, std::fabs(left(k)));
        if (k > from) jump = std::max(jump, std::fabs(left(k) - left(k - 1)));
      }
      int tone = -1;
      for (size_t t = 0; t < tones.size(); ++t)
        if (std::fabs(hz - tones[t]) < 0.12 * tones[t]) tone = int(t);
      // The steepest step between samples of an undisturbed sine with this peak: about 0.031 for
      // peak 0.5 at 440 Hz and 44100 Hz. Dividing the measured jump by it gives around 1 for a
      // smooth tone and far more for a click.
      const double clean = peak * 2 * M_PI * (tone >= 0 ? tones[size_t(tone)] : hz) / rate;
      if (!runs.empty() && runs.back().tone == tone && runs.back().end == from) {
        runs.back().end = j;
        if (tone >= 0) runs.back().worstJump = std::max(runs.back().worstJump, jump / std::max(clean, 1e-9));
      } else {
        runs.push_back({tone, from, j, 0});
      }
      from = j;
    }
    // `end` lies past `i`, because the stretch began on a loud sample, so the outer loop always
    // advances.
    i = end;
  }
  // Half cycles at the joins and edges are no tone's: fold them away.
  std::vector<ToneRun> kept;
  // A run must last over 10 ms to be kept. Two kept runs of one tone less than 5 ms apart become
  // one.
  for (const ToneRun& r : runs)
    if (r.tone >= 0 && r.end - r.begin > rate / 100) {
      if (!kept.empty() && kept.back().tone == r.tone && r.begin - kept.back().end < rate / 200)
        kept.back().end = r.end;
      else
        kept.push_back(r);
    }
  return kept;
}
