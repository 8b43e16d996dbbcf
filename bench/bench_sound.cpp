// What is heard, through a PulseAudio server the benchmark starts itself (a
// null sink whose monitor is recorded, as a listener would hear it), beside
// the same run's mpg123 (-o pulse, driven through its remote-control mode)
// and the decoder's own floor. Every figure is a counter:
//
//   BM_ThreeTones*       continuous play over three 2 s tones: seconds heard
//                        of each, the silence between them, clicks inside them
//   BM_PlayToSound*      milliseconds from play to the first sound at the sink
//   BM_PauseStop*        milliseconds from pause / stop to silence
//                        (BM_TransportEngine/sdl:1: the SDL output through
//                        SDL's PulseAudio driver on the same server)
//   BM_GainHeard*        milliseconds from a change of volume, balance or mute
//                        to its being heard (the level half-way in dB)
//   BM_PositionVsHeard   the engine's position against the sample being heard,
//                        over a 60 s track (largest difference, ms)
//   BM_Player60sMp3      the whole player (window shown) playing a 60 s MP3:
//                        CPU seconds and wake-ups a second, its own and its
//                        sound server's (a server of its own); BM_Mpg123_60sMp3
//                        (the same on a server of its own) and
//                        BM_DecodeFloor60sMp3 beside it
//   BM_Joins             the engine joining two tracks (WAV-WAV, WAV-MP3,
//                        MP3-MP3, a short track, a rate change), the successor
//                        queued at the window's end trigger: the longest
//                        silence at the join, frames lost or added, the
//                        largest step between samples
//   BM_FirstFrames       the frames the engine hands the server first, at a
//                        fresh play, after a seek and after a pause, against
//                        the file's own: frames missing
//   BM_ShortTracks       continuous play of 0.25-2 s tracks for a few minutes,
//                        each successor queued at the end trigger: silences
//                        longer than a join
//   BM_JoinsPlayer       the same joins through the whole program (the
//                        window's continuous play); BM_JoinsMpg123 beside it
//                        (mpg123 playing the MP3-MP3 pair as a list)
//   BM_ShortTracksPlayer the whole program in continuous play with repeat of
//                        0.25-2 s tracks: silences longer than a join, the
//                        share of the time its flags and its published
//                        (MPRIS) state said Stopped
//   BM_CallsWithDiskStalled  the longest pause, stop, seek and volume call
//                        while every read of the file hangs
//
// Times at the sink are when the null sink renders a sample, which its
// monitor passes on at once; the recorder dates them from the earliest
// arrival of its 5 ms pieces, so they carry an error of a few milliseconds
// (the same for the player and for mpg123: compare the two).
//
//   QT_QPA_PLATFORM=offscreen ./bench_sound   (needs pulseaudio, mpg123, lame)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/AudioEngine.h"
#include "engine/Decoder.h"
#include "engine/MediaEngine.h"
#include "engine/PulseOutput.h"
#include "engine/SystemOutput.h"
#include "support/TestApp.h"
#include "support/core/SoundServer.h"
#include "support/core/StallingDecoder.h"
#include "windows/main/MainWindow.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// One server for the whole run; a recorder for each benchmark that listens
// (none where the process's own CPU and wake-ups are measured: recording in
// 5 ms pieces costs far more than playing).
SoundServer& server() {
  static SoundServer s;
  return s;
}
SinkRecorder* current = nullptr;
SinkRecorder& recorder() { return *current; }
struct Listening {
  Listening() : r(server()) { current = &r; }
  ~Listening() { current = nullptr; }
  SinkRecorder r;
};

QTemporaryDir& workDir() {
  static QTemporaryDir d;
  return d;
}

QByteArray wavOf(const std::vector<qint16>& stereo, int rate) {
  auto le = [](quint32 v, int n) {
    QByteArray b(n, 0);
    for (int i = 0; i < n; ++i) b[i] = char((v >> (8 * i)) & 0xff);
    return b;
  };
  const QByteArray pcm(reinterpret_cast<const char*>(stereo.data()), qsizetype(stereo.size() * 2));
  return "RIFF" + le(36 + quint32(pcm.size()), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(2, 2) + le(rate, 4) +
         le(rate * 4, 4) + le(4, 2) + le(16, 2) + "data" + le(quint32(pcm.size()), 4) + pcm;
}

// A stereo tone of `seconds` at `hz`, as WAV, or as MP3 (made with lame).
QString toneFile(const QString& name, double seconds, double hz, bool mp3, int rate = 44100) {
  const auto frames = size_t(std::lround(seconds * rate));
  std::vector<qint16> s(frames * 2);
  for (size_t i = 0; i < frames; ++i)
    s[2 * i] = s[2 * i + 1] = qint16(16000 * std::sin(2 * M_PI * hz * double(i) / rate));
  const QString wav = workDir().filePath(name + ".wav");
  QFile f(wav);
  if (!f.open(QIODevice::WriteOnly)) return {};
  f.write(wavOf(s, rate));
  f.close();
  if (!mp3) return wav;
  const QString out = workDir().filePath(name + ".mp3");
  if (QProcess::execute(QStringLiteral("lame"),
                        {QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("192"), wav, out}) != 0)
    return {};
  return out;
}

// The first frame at or after `from` louder than the floor.
std::int64_t firstSound(const std::vector<float>& s, std::int64_t from) {
  for (std::int64_t i = std::max<std::int64_t>(from, 0); i < std::int64_t(s.size() / 2); ++i)
    if (std::fabs(s[size_t(2 * i)]) > 1e-3f || std::fabs(s[size_t(2 * i + 1)]) > 1e-3f) return i;
  return -1;
}

// The last frame after `from` louder than the floor, -1 when none (callers
// start before the call, where the sound still plays).
std::int64_t lastSound(const std::vector<float>& s, std::int64_t from, int channel = -1) {
  std::int64_t last = -1;
  for (std::int64_t i = std::max<std::int64_t>(from, 0); i < std::int64_t(s.size() / 2); ++i)
    for (int c = 0; c < 2; ++c)
      if ((channel < 0 || channel == c) && std::fabs(s[size_t(2 * i + c)]) > 1e-3f) last = i;
  return last;
}

// The first frame after `from` where the channel's peak over the next half
// cycle (at 440 Hz) falls below `factor` of its peak before `from`.
std::int64_t levelFalls(const std::vector<float>& s, std::int64_t from, int channel, double factor) {
  const std::int64_t half = 50;
  auto peak = [&](std::int64_t a, std::int64_t b) {
    float p = 0;
    for (std::int64_t i = std::max<std::int64_t>(a, 0); i < b && i < std::int64_t(s.size() / 2); ++i)
      p = std::max(p, std::fabs(s[size_t(2 * i + channel)]));
    return p;
  };
  const double before = peak(from - 4410, from);
  for (std::int64_t i = from; i + half < std::int64_t(s.size() / 2); ++i)
    if (peak(i, i + half) < before * factor) return i;
  return -1;
}

void waitFor(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < timeoutMs) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(2);
  }
}

// mpg123 in remote-control mode on the benchmark's server.
class Mpg123 {
 public:
  Mpg123() {
    proc_.setProcessChannelMode(QProcess::MergedChannels);
    proc_.start(QStringLiteral("mpg123"),
                {QStringLiteral("-q"), QStringLiteral("-o"), QStringLiteral("pulse"), QStringLiteral("-R")});
    ok_ = proc_.waitForStarted(5000);
    if (ok_) {
      say("SILENCE");
      QThread::msleep(200);
    }
  }
  ~Mpg123() {
    say("QUIT");
    if (!proc_.waitForFinished(2000)) proc_.kill();
    proc_.waitForFinished(2000);
  }
  bool ok() const { return ok_; }
  void say(const QString& command) {
    proc_.write((command + QLatin1Char('\n')).toUtf8());
    proc_.waitForBytesWritten(1000);
  }

 private:
  QProcess proc_;
  bool ok_ = false;
};

bool ready(benchmark::State& state) {
  if (!server().ok() || (current && !current->ok())) {
    state.SkipWithError("pulseaudio did not start");
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------

void reportRuns(benchmark::State& state, const std::vector<ToneRun>& runs, int rate) {
  state.counters["tones_heard"] = double(runs.size());
  for (size_t i = 0; i < runs.size() && i < 3; ++i) {
    state.counters["tone" + std::to_string(i + 1) + "_s"] = double(runs[i].end - runs[i].begin) / rate;
    state.counters["tone" + std::to_string(i + 1) + "_worst_step"] = runs[i].worstJump;
    if (i > 0)
      state.counters["gap" + std::to_string(i) + "_ms"] = 1000.0 * double(runs[i].begin - runs[i - 1].end) / rate;
  }
  bool order = runs.size() == 3;
  for (size_t i = 0; order && i < 3; ++i) order = runs[i].tone == int(i);
  state.counters["in_order"] = order;
}

const std::vector<double> kTones = {440, 660, 880};

void BM_ThreeTonesPlayer(benchmark::State& state) {
  Listening listening;
  if (!ready(state)) return;
  QStringList files;
  for (size_t i = 0; i < kTones.size(); ++i)
    files << toneFile(QStringLiteral("three%1").arg(i), 2.0, kTones[i], state.range(0) != 0);
  for (auto _ : state) {
    TempAppFolder app;
    app.writeDefaultList(files);
    Form1 form(engine::createMediaEngine());
    form.endProgram = [] {};
    form.show();
    QApplication::processEvents();
    const std::int64_t from = recorder().frames();
    form.List1->setListIndex(0);
    form.List1_DblClick();
    waitFor(
        [&] {
          return form.List1->ListIndex() == 2 && !form.player().flags().Playing && !form.MediaPlayer1().isPlaying();
        },
        15000);
    QThread::msleep(300);
    const std::vector<float> all = recorder().samples();
    const std::vector<float> s(all.begin() + from * 2, all.end());
    reportRuns(state, toneRuns(s, recorder().rate(), kTones), recorder().rate());
  }
}
BENCHMARK(BM_ThreeTonesPlayer)->Arg(0)->Arg(1)->ArgName("mp3")->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_ThreeTonesMpg123(benchmark::State& state) {
  Listening listening;
  if (!ready(state)) return;
  QStringList files;
  for (size_t i = 0; i < kTones.size(); ++i) files << toneFile(QStringLiteral("three%1").arg(i), 2.0, kTones[i], true);
  for (auto _ : state) {
    const std::int64_t from = recorder().frames();
    QProcess::execute(QStringLiteral("mpg123"),
                      QStringList{QStringLiteral("-q"), QStringLiteral("-o"), QStringLiteral("pulse")} + files);
    QThread::msleep(300);
    const std::vector<float> all = recorder().samples();
    const std::vector<float> s(all.begin() + from * 2, all.end());
    reportRuns(state, toneRuns(s, recorder().rate(), kTones), recorder().rate());
  }
}
BENCHMARK(BM_ThreeTonesMpg123)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// ---------------------------------------------------------------------------
// Play to sound, pause and stop to silence, gains heard: the engine, and
// mpg123 through its remote control, each ten times.

struct Stats {
  std::vector<double> v;
  void add(double x) { v.push_back(x); }
  void report(benchmark::State& state, const std::string& name) {
    if (v.empty()) return;
    std::sort(v.begin(), v.end());
    state.counters[name + "_median_ms"] = v[v.size() / 2];
    state.counters[name + "_max_ms"] = v.back();
  }
};

constexpr int kRounds = 10;

void BM_TransportEngine(benchmark::State& state) {
  Listening listening;
  if (!ready(state)) return;
  const QString file = toneFile(QStringLiteral("long"), 30, 440, false);
  Stats play, resume, pause, stop, volume, balance, mute;
  // Arg 1: the SDL output, through SDL's PulseAudio driver on the same server.
  const bool sdl = state.range(0) == 1;
  const QByteArray audio = qgetenv("VEVUZUZ_AUDIO"), driver = qgetenv("SDL_AUDIODRIVER");
  if (sdl) {
    qputenv("VEVUZUZ_AUDIO", "sdl");
    qputenv("SDL_AUDIODRIVER", "pulseaudio");
  }
  for (auto _ : state) {
    auto e = engine::createMediaEngine();
    e->setFileName(file);
    for (int round = 0; round < kRounds; ++round) {
      QThread::msleep(150);
      auto at = Clock::now();
      e->play();
      QThread::msleep(300);
      auto s = recorder().samples();
      play.add(ms(recorder().timeOf(firstSound(s, recorder().frameAt(at) - 4410)) - at));

      at = Clock::now();
      e->pause();
      QThread::msleep(200);
      s = recorder().samples();
      pause.add(ms(recorder().timeOf(lastSound(s, recorder().frameAt(at) - 4410)) - at));

      at = Clock::now();
      e->play();
      QThread::msleep(300);
      s = recorder().samples();
      resume.add(ms(recorder().timeOf(firstSound(s, recorder().frameAt(at) - 4410)) - at));

      const struct {
        Stats* stats;
        std::function<void()> set, reset;
        int channel;
        double factor;
      } gains[] = {
          {&volume, [&] { e->setVolume(-2000); }, [&] { e->setVolume(0); }, 0, 0.316},
          {&balance, [&] { e->setBalance(2000); }, [&] { e->setBalance(0); }, 0, 0.316},
          {&mute, [&] { e->setMute(true); }, [&] { e->setMute(false); }, 1, 0.316},
      };
      for (const auto& g : gains) {
        at = Clock::now();
        g.set();
        QThread::msleep(200);
        s = recorder().samples();
        const std::int64_t fell = levelFalls(s, recorder().frameAt(at), g.channel, g.factor);
        if (fell >= 0) g.stats->add(ms(recorder().timeOf(fell) - at));
        g.reset();
        QThread::msleep(200);
      }

      at = Clock::now();
      e->stop();
      QThread::msleep(200);
      s = recorder().samples();
      stop.add(ms(recorder().timeOf(lastSound(s, recorder().frameAt(at) - 4410)) - at));
    }
  }
  play.report(state, "play_to_sound");
  resume.report(state, "resume_to_sound");
  pause.report(state, "pause_to_silence");
  stop.report(state, "stop_to_silence");
  volume.report(state, "volume_heard");
  balance.report(state, "balance_heard");
  mute.report(state, "mute_heard");
  qputenv("VEVUZUZ_AUDIO", audio);
  if (driver.isEmpty())
    qunsetenv("SDL_AUDIODRIVER");
  else
    qputenv("SDL_AUDIODRIVER", driver);
}
BENCHMARK(BM_TransportEngine)->Arg(0)->Arg(1)->ArgName("sdl")->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_TransportMpg123(benchmark::State& state) {
  Listening listening;
  if (!ready(state)) return;
  const QString file = toneFile(QStringLiteral("longmp3"), 30, 440, true);
  Stats play, resume, pause, stop, volume;
  for (auto _ : state) {
    Mpg123 m;
    if (!m.ok()) {
      state.SkipWithError("mpg123 did not start");
      return;
    }
    for (int round = 0; round < kRounds; ++round) {
      QThread::msleep(150);
      auto at = Clock::now();
      m.say("LOAD " + file);
      QThread::msleep(300);
      auto s = recorder().samples();
      play.add(ms(recorder().timeOf(firstSound(s, recorder().frameAt(at) - 4410)) - at));

      at = Clock::now();
      m.say("PAUSE");
      QThread::msleep(200);
      s = recorder().samples();
      pause.add(ms(recorder().timeOf(lastSound(s, recorder().frameAt(at) - 4410)) - at));

      at = Clock::now();
      m.say("PAUSE");
      QThread::msleep(300);
      s = recorder().samples();
      resume.add(ms(recorder().timeOf(firstSound(s, recorder().frameAt(at) - 4410)) - at));

      at = Clock::now();
      m.say("VOLUME 10");
      QThread::msleep(200);
      s = recorder().samples();
      const std::int64_t fell = levelFalls(s, recorder().frameAt(at), 0, 0.316);
      if (fell >= 0) volume.add(ms(recorder().timeOf(fell) - at));
      m.say("VOLUME 100");
      QThread::msleep(200);

      at = Clock::now();
      m.say("STOP");
      QThread::msleep(200);
      s = recorder().samples();
      stop.add(ms(recorder().timeOf(lastSound(s, recorder().frameAt(at) - 4410)) - at));
    }
  }
  play.report(state, "play_to_sound");
  resume.report(state, "resume_to_sound");
  pause.report(state, "pause_to_silence");
  stop.report(state, "stop_to_silence");
  volume.report(state, "volume_heard");
}
BENCHMARK(BM_TransportMpg123)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// ---------------------------------------------------------------------------

void BM_PositionVsHeard(benchmark::State& state) {
  Listening listening;
  if (!ready(state)) return;
  const QString file = toneFile(QStringLiteral("sixty"), 60, 440, true);
  for (auto _ : state) {
    auto e = engine::createMediaEngine();
    e->setFileName(file);
    const std::int64_t from = recorder().frames();
    e->play();
    std::int64_t start = -1;
    double worst = 0, sum = 0;
    int samples = 0;
    while (e->isPlaying()) {
      QThread::msleep(23);
      const auto now = Clock::now();
      const double shown = e->currentPosition();
      if (start < 0) {
        const auto s = recorder().samples();
        start = firstSound(s, from);
        continue;
      }
      if (shown < 0.2 || shown > e->duration() - 0.2) continue;
      const double heard = double(recorder().frameAt(now) - start) / recorder().rate();
      worst = std::max(worst, std::fabs(shown - heard));
      sum += std::fabs(shown - heard);
      ++samples;
    }
    state.counters["worst_ms"] = worst * 1000;
    state.counters["mean_ms"] = samples ? 1000 * sum / samples : 0;
    state.counters["readings"] = samples;
  }
}
BENCHMARK(BM_PositionVsHeard)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// ---------------------------------------------------------------------------
// Continuous play at the engine, as the window's end-of-track sequence will
// drive it: the successor is queued when the rounded position reaches the
// rounded duration. An engine without a queue (an earlier build) is driven
// as the window drives it today: the next file is set and played once the
// track has been heard out.

template <typename E>
class Continuous {
 public:
  Continuous(E& e, QStringList files, int plays) : e_(e), files_(std::move(files)), plays_(plays) {
    if constexpr (requires { e.setEvents(engine::EngineEvents{}); }) {
      engine::EngineEvents events;
      events.successorStarted = [this](const QString&) { ++started_; };
      e_.setEvents(events);
    }
  }
  void start() {
    e_.setFileName(files_[0]);
    e_.play();
    started_ = 1;
  }
  // One look; false once the last track has been heard out.
  bool tick() {
    if constexpr (requires { e_.queueNext(QString()); }) {
      if (queuedFor_ != started_ && started_ < plays_ &&
          std::nearbyint(e_.currentPosition()) == std::nearbyint(e_.duration())) {
        queuedFor_ = started_;
        e_.queueNext(files_[started_ % files_.size()]);
      }
      return e_.isPlaying();
    } else {
      if (e_.isPlaying()) return true;
      if (started_ >= plays_) return false;
      e_.setFileName(files_[started_ % files_.size()]);
      e_.play();
      ++started_;
      return true;
    }
  }
  int started() const { return started_; }

 private:
  E& e_;
  QStringList files_;
  int plays_;
  int started_ = 0;
  int queuedFor_ = -1;
};

// The longest run of silent frames between the first and the last sound of
// `s`, and the largest step between two samples there.
struct Joined {
  std::int64_t first = -1, last = -1, longestSilence = 0, silences = 0;
  double largestStep = 0;
};
Joined joinedIn(const std::vector<float>& s, int longerThan) {
  Joined j;
  j.first = firstSound(s, 0);
  j.last = lastSound(s, 0);
  std::int64_t run = 0;
  for (std::int64_t i = std::max<std::int64_t>(j.first, 0); i <= j.last; ++i) {
    const float l = s[size_t(2 * i)], r = s[size_t(2 * i + 1)];
    if (std::fabs(l) < 1e-3f && std::fabs(r) < 1e-3f) {
      ++run;
    } else {
      if (run > longerThan) ++j.silences;
      j.longestSilence = std::max(j.longestSilence, run);
      run = 0;
    }
    if (i > j.first) j.largestStep = std::max(j.largestStep, double(std::fabs(l - s[size_t(2 * i - 2)])));
  }
  return j;
}

// The tracks of a join's case: 0 WAV-WAV, 1 WAV-MP3, 2 MP3-MP3, 3 a 50 ms
// track between two, 4 a change from 44.1 to 48 kHz; `expected` gets their
// frames at the sink's 44.1 kHz, `lastHz` the last one's tone.
QStringList joinFiles(int which, double& expected, double& lastHz) {
  struct Track {
    double seconds, hz;
    bool mp3;
    int rate;
  };
  std::vector<Track> tracks;
  switch (which) {
    case 0: tracks = {{1.3, 440, false, 44100}, {1.3, 660, false, 44100}}; break;
    case 1: tracks = {{1.3, 440, false, 44100}, {1.3, 660, true, 44100}}; break;
    case 2: tracks = {{1.3, 440, true, 44100}, {1.3, 660, true, 44100}}; break;
    case 3: tracks = {{1.3, 440, false, 44100}, {0.05, 660, false, 44100}, {1.3, 880, false, 44100}}; break;
    default: tracks = {{1.3, 440, false, 44100}, {1.3, 660, false, 48000}}; break;
  }
  QStringList files;
  expected = 0;
  for (size_t i = 0; i < tracks.size(); ++i) {
    const Track& t = tracks[i];
    files << toneFile(QStringLiteral("join%1_%2").arg(which).arg(i), t.seconds, t.hz, t.mp3, t.rate);
    expected += std::round(t.seconds * t.rate) * 44100.0 / t.rate;
  }
  lastHz = tracks.back().hz;
  return files;
}

void reportJoin(benchmark::State& state, std::int64_t from, double expected, double lastHz) {
  const std::vector<float> all = recorder().samples();
  const std::vector<float> s(all.begin() + from * 2, all.end());
  const Joined j = joinedIn(s, 2);
  state.counters["longest_silence_frames"] = double(j.longestSilence);
  state.counters["frames_added"] = double(j.last - j.first + 1) - expected;
  state.counters["largest_step"] = j.largestStep;
  state.counters["tones_own_step"] = 0.488 * 2 * std::sin(M_PI * lastHz / 44100);
}

// The engine joining tracks, on the cases of joinFiles.
void BM_Joins(benchmark::State& state) {
  Listening listening;
  if (!ready(state)) return;
  double expected = 0, lastHz = 0;
  const QStringList files = joinFiles(int(state.range(0)), expected, lastHz);
  for (auto _ : state) {
    auto e = engine::createMediaEngine();
    const std::int64_t from = recorder().frames();
    Continuous run(*e, files, int(files.size()));
    run.start();
    waitFor([&] { return !run.tick(); }, 20000);
    QThread::msleep(300);
    reportJoin(state, from, expected, lastHz);
  }
}
BENCHMARK(BM_Joins)->DenseRange(0, 4)->ArgName("case")->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// Continuous play with repeat of short tracks (0.25 to 2 s) for
// `state.range(0)` seconds: silences longer than a join (3 frames).
void BM_ShortTracks(benchmark::State& state) {
  Listening listening;
  if (!ready(state)) return;
  const double lengths[] = {0.25, 0.6, 1.1, 0.4, 2.0, 0.3, 1.4};
  QStringList files;
  double total = 0;
  for (size_t i = 0; i < std::size(lengths); ++i) {
    files << toneFile(QStringLiteral("short%1").arg(i), lengths[i], 300 + 100 * double(i), i % 2 == 1);
    total += lengths[i];
  }
  const double seconds = double(state.range(0));
  const int plays = int(seconds / total * double(files.size()));
  for (auto _ : state) {
    auto e = engine::createMediaEngine();
    const std::int64_t from = recorder().frames();
    Continuous run(*e, files, plays);
    run.start();
    waitFor([&] { return !run.tick(); }, int(seconds * 1000 * 3));
    QThread::msleep(300);
    const std::vector<float> all = recorder().samples();
    const std::vector<float> s(all.begin() + from * 2, all.end());
    const Joined j = joinedIn(s, 3);
    state.counters["tracks"] = run.started();
    state.counters["silences"] = double(j.silences);
    state.counters["longest_silence_ms"] = 1000.0 * double(j.longestSilence) / recorder().rate();
  }
}
BENCHMARK(BM_ShortTracks)->Arg(120)->ArgName("seconds")->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// ---------------------------------------------------------------------------
// The whole program joining tracks: the window's continuous play, on the
// cases of joinFiles; mpg123 beside it on its own list (`mpg123 -o pulse a
// b`, MP3-MP3).

void BM_JoinsPlayer(benchmark::State& state) {
  Listening listening;
  if (!ready(state)) return;
  double expected = 0, lastHz = 0;
  const QStringList files = joinFiles(int(state.range(0)), expected, lastHz);
  for (auto _ : state) {
    TempAppFolder app;
    app.writeDefaultList(files);
    Form1 form(engine::createMediaEngine());
    form.endProgram = [] {};
    form.show();
    // The first play's volume sweep is heard as a step: it comes before.
    form.List1->setListIndex(0);
    form.List1_DblClick();
    form.Image4_MouseUp(platform::kLeftButton);
    QThread::msleep(300);
    QApplication::processEvents();
    const std::int64_t from = recorder().frames();
    form.List1->setListIndex(0);
    form.List1_DblClick();
    const int last = int(files.size()) - 1;
    waitFor(
        [&] {
          return form.List1->ListIndex() == last && !form.player().flags().Playing && !form.MediaPlayer1().isPlaying();
        },
        20000);
    QThread::msleep(300);
    reportJoin(state, from, expected, lastHz);
  }
}
BENCHMARK(BM_JoinsPlayer)->DenseRange(0, 4)->ArgName("case")->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_JoinsMpg123(benchmark::State& state) {
  Listening listening;
  if (!ready(state)) return;
  double expected = 0, lastHz = 0;
  const QStringList files = joinFiles(2, expected, lastHz);
  for (auto _ : state) {
    const std::int64_t from = recorder().frames();
    QProcess::execute(QStringLiteral("mpg123"),
                      QStringList{QStringLiteral("-q"), QStringLiteral("-o"), QStringLiteral("pulse")} + files);
    QThread::msleep(300);
    reportJoin(state, from, expected, lastHz);
  }
}
BENCHMARK(BM_JoinsMpg123)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// The whole program in continuous play with repeat over the tracks of
// BM_ShortTracks (0.25 to 2 s, WAV and MP3) for `state.range(0)` seconds:
// silences longer than a join (3 frames), and the share of the time the
// player's flags, and its published state, said Stopped.
void BM_ShortTracksPlayer(benchmark::State& state) {
  Listening listening;
  if (!ready(state)) return;
  const double lengths[] = {0.25, 0.6, 1.1, 0.4, 2.0, 0.3, 1.4};
  QStringList files;
  for (size_t i = 0; i < std::size(lengths); ++i)
    files << toneFile(QStringLiteral("short%1").arg(i), lengths[i], 300 + 100 * double(i), i % 2 == 1);
  const double seconds = double(state.range(0));
  for (auto _ : state) {
    TempAppFolder app;
    app.writeDefaultList(files);
    Form1 form(engine::createMediaEngine());
    form.endProgram = [] {};
    form.show();
    waitFor(
        [&] {
          if (!form.player().flags().Replay) form.pressRepeat();
          return form.player().flags().Replay;
        },
        5000);
    int tracks = 0;
    QObject::connect(&form.player(), &player::Player::started, [&] { ++tracks; });
    form.List1->setListIndex(0);
    form.List1_DblClick();
    QThread::msleep(200);
    QApplication::processEvents();
    const std::int64_t from = recorder().frames();
    QElapsedTimer t, stopped;
    t.start();
    // Stopped by the flags (the window's steps: from the end-of-track
    // trigger on) and as published (what is heard).
    QElapsedTimer heardStopped;
    double stoppedMs = 0, heardStoppedMs = 0;
    bool wasStopped = false, wasHeardStopped = false;
    while (t.elapsed() < seconds * 1000) {
      QApplication::processEvents(QEventLoop::AllEvents, 5);
      const bool now = !form.player().flags().Playing;
      if (now && !wasStopped) stopped.start();
      if (!now && wasStopped) stoppedMs += double(stopped.elapsed());
      wasStopped = now;
      const bool heardNow = form.player().heardState() != rules::PlaybackState::Running;
      if (heardNow && !wasHeardStopped) heardStopped.start();
      if (!heardNow && wasHeardStopped) heardStoppedMs += double(heardStopped.elapsed());
      wasHeardStopped = heardNow;
      QThread::msleep(1);
    }
    const std::vector<float> all = recorder().samples();
    form.Image4_MouseUp(platform::kLeftButton);
    const std::vector<float> s(all.begin() + from * 2, all.end());
    const Joined j = joinedIn(s, 3);
    state.counters["tracks"] = tracks;
    state.counters["silences"] = double(j.silences);
    state.counters["longest_silence_ms"] = 1000.0 * double(j.longestSilence) / recorder().rate();
    state.counters["flags_stopped_share"] = stoppedMs / double(t.elapsed());
    state.counters["published_stopped_share"] = heardStoppedMs / double(t.elapsed());
  }
}
BENCHMARK(BM_ShortTracksPlayer)->Arg(150)->ArgName("seconds")->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// The frames the engine hands its output first, against the file's own.
class TapOutput final : public engine::AudioOutput, private engine::RenderSource {
 public:
  explicit TapOutput(std::unique_ptr<engine::AudioOutput> inner) : inner_(std::move(inner)) {}
  void start(int rate, engine::RenderSource& source) override {
    if (!held_) {
      std::lock_guard lock(m_);
      first_.clear();
    }
    held_ = false;
    source_ = &source;
    inner_->start(rate, *this);
  }
  bool pause() override { return held_ = inner_->pause(); }
  void stop() override {
    held_ = false;
    inner_->stop();
  }
  int rate() const override { return inner_->rate(); }
  std::int64_t heardFrames() const override { return inner_->heardFrames(); }
  bool drained() const override { return inner_->drained(); }
  bool failed() const override { return inner_->failed(); }
  void gainsChanged() override { inner_->gainsChanged(); }
  // The session's first frames (stereo), once it has some.
  std::vector<float> first() const {
    std::lock_guard lock(m_);
    return first_;
  }

 private:
  int render(float* out, int frames, int rate, bool applyGain) noexcept override {
    const int got = source_->render(out, frames, rate, applyGain);
    std::lock_guard lock(m_);
    for (int i = 0; i < got && first_.size() < 2 * 256; ++i) first_.insert(first_.end(), out + 2 * i, out + 2 * i + 2);
    return got;
  }
  void gains(float& l, float& r) const noexcept override { source_->gains(l, r); }
  void waitForFrames(int frames, int ms) noexcept override { source_->waitForFrames(frames, ms); }

  std::unique_ptr<engine::AudioOutput> inner_;
  engine::RenderSource* source_ = nullptr;
  bool held_ = false;
  mutable std::mutex m_;
  std::vector<float> first_;
};

// Frames of the file's own, from `at`, missing at the start of `got`: the
// shift (0..255) at which `got` matches the file best.
int framesMissing(const QString& path, std::int64_t at, const std::vector<float>& got) {
  auto d = engine::openDecoder(path);
  d->seek(at);
  std::vector<float> ref(size_t(512) * size_t(d->channels()));
  const int n = d->read(ref.data(), 512);
  int best = -1;
  double bestErr = 1e9;
  for (int shift = 0; shift < 256 && shift + 64 <= n; ++shift) {
    double err = 0;
    for (int i = 0; i < 64 && 2 * i < int(got.size()); ++i)
      err += std::fabs(got[size_t(2 * i)] - ref[size_t((shift + i) * d->channels())]);
    if (err < bestErr) bestErr = err, best = shift;
  }
  return best;
}

void BM_FirstFrames(benchmark::State& state) {
  if (!ready(state)) return;
  const QString file = toneFile(QStringLiteral("first"), 5, 440, false);
  for (auto _ : state) {
    auto tap = std::make_unique<TapOutput>(std::make_unique<engine::SystemOutput>(engine::SystemOutput::Choice::Pulse));
    TapOutput* t = tap.get();
    engine::AudioEngine e(std::move(tap));
    e.setFileName(file);
    e.play();
    QThread::msleep(300);
    state.counters["missing_at_play"] = framesMissing(file, 0, t->first());
    e.setCurrentPosition(2.0);
    QThread::msleep(300);
    state.counters["missing_after_seek"] = framesMissing(file, 88200, t->first());
    e.stop();
    e.play();
    QThread::msleep(300);
    state.counters["missing_after_stop"] = framesMissing(file, 0, t->first());
  }
}
BENCHMARK(BM_FirstFrames)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// ---------------------------------------------------------------------------
// CPU and wake-ups of a 60 s MP3.

struct Usage {
  double cpu = 0;
  long switches = 0;  // voluntary context switches: the threads' wake-ups
};
Usage usage(int who) {
  rusage u{};
  getrusage(who, &u);
  return {double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec),
          u.ru_nvcsw};
}

// Every thread of this process: its name, CPU seconds and voluntary
// context switches.
std::map<int, std::pair<std::string, Usage>> threadUsage() {
  std::map<int, std::pair<std::string, Usage>> out;
  for (const QString& tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QString base = QStringLiteral("/proc/self/task/") + tid + QLatin1Char('/');
    QFile comm(base + QStringLiteral("comm")), sched(base + QStringLiteral("schedstat")),
        status(base + QStringLiteral("status"));
    if (!comm.open(QIODevice::ReadOnly) || !sched.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly))
      continue;
    Usage u;
    u.cpu = sched.readAll().split(' ').value(0).toDouble() * 1e-9;
    for (const QByteArray& line : status.readAll().split('\n'))
      if (line.startsWith("voluntary_ctxt_switches:")) u.switches = line.mid(24).trimmed().toLong();
    out[tid.toInt()] = {comm.readAll().trimmed().toStdString(), u};
  }
  return out;
}

// A 60 s stereo MP3 of a chord with a slow tremolo.
QString chordMp3() {
  static QString made;
  if (!made.isEmpty()) return made;
  const int rate = 44100, frames = rate * 60;
  std::vector<qint16> s(size_t(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    const double t = double(i) / rate, env = 0.6 + 0.4 * std::sin(2 * M_PI * 0.5 * t);
    s[size_t(2 * i)] = qint16(6000 * env * (std::sin(2 * M_PI * 220 * t) + 0.5 * std::sin(2 * M_PI * 277.2 * t)));
    s[size_t(2 * i + 1)] = qint16(6000 * env * (std::sin(2 * M_PI * 329.6 * t) + 0.5 * std::sin(2 * M_PI * 440 * t)));
  }
  const QString wav = workDir().filePath("chord.wav"), mp3 = workDir().filePath("chord.mp3");
  QFile f(wav);
  if (!f.open(QIODevice::WriteOnly)) return {};
  f.write(wavOf(s, rate));
  f.close();
  if (QProcess::execute(QStringLiteral("lame"),
                        {QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("192"), wav, mp3}) != 0)
    return {};
  return made = mp3;
}

// CPU seconds and voluntary context switches of every thread of process `pid`.
Usage processUsage(pid_t pid) {
  Usage total;
  const QString base = QStringLiteral("/proc/%1/task").arg(pid);
  for (const QString& tid : QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile sched(base + QLatin1Char('/') + tid + QStringLiteral("/schedstat")),
        status(base + QLatin1Char('/') + tid + QStringLiteral("/status"));
    if (!sched.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly)) continue;
    total.cpu += sched.readAll().split(' ').value(0).toDouble() * 1e-9;
    for (const QByteArray& line : status.readAll().split('\n'))
      if (line.startsWith("voluntary_ctxt_switches:")) total.switches += line.mid(24).trimmed().toLong();
  }
  return total;
}

// A sound server for one benchmark alone, so its load is the player's only;
// the run's own server is the default again afterwards.
struct OwnServer {
  OwnServer() = default;
  ~OwnServer() {
    s.kill();
    ::setenv("PULSE_SERVER", server().address().toLocal8Bit().constData(), 1);
  }
  Usage usage() const { return processUsage(s.pid()); }
  SoundServer s;
};

void reportServer(benchmark::State& state, const Usage& before, const Usage& after, double seconds) {
  state.counters["server_cpu_s"] = after.cpu - before.cpu;
  state.counters["server_wakeups_per_s"] = double(after.switches - before.switches) / seconds;
}

void BM_Player60sMp3(benchmark::State& state) {
  if (!ready(state)) return;
  OwnServer own;
  const QString mp3 = chordMp3();
  for (auto _ : state) {
    TempAppFolder app;
    app.writeDefaultList({mp3});
    Form1 form(engine::createMediaEngine());
    form.endProgram = [] {};
    form.player().setMode(player::Mode::Continuar, false);
    form.show();
    QApplication::processEvents();
    const Usage before = usage(RUSAGE_SELF);
    const auto threadsBefore = threadUsage();
    const Usage serverBefore = own.usage();
    const auto t0 = Clock::now();
    form.List1_DblClick();
    // Until the window's end of track, half a second before the last sample.
    while (form.player().flags().Playing) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = ms(Clock::now() - t0) / 1000;
    const Usage after = usage(RUSAGE_SELF);
    const auto threadsAfter = threadUsage();
    reportServer(state, serverBefore, own.usage(), seconds);
    waitFor([&] { return !form.MediaPlayer1().isPlaying(); }, 5000);
    state.counters["cpu_s"] = after.cpu - before.cpu;
    state.counters["wakeups_per_s"] = double(after.switches - before.switches) / seconds;
    state.counters["audio_s"] = form.MediaPlayer1().duration();
    // Each thread's share: the window's, the decoder's, libpulse's.
    std::map<std::string, Usage> by;
    for (const auto& [tid, u] : threadsAfter) {
      Usage d = u.second;
      if (auto it = threadsBefore.find(tid); it != threadsBefore.end()) {
        d.cpu -= it->second.second.cpu;
        d.switches -= it->second.second.switches;
      }
      by[tid == getpid() ? "ui" : u.first].cpu += d.cpu;
      by[tid == getpid() ? "ui" : u.first].switches += d.switches;
    }
    for (const auto& [name, u] : by) {
      if (u.cpu < 0.0005 && u.switches == 0) continue;
      state.counters["cpu_s_" + name] = u.cpu;
      state.counters["wakeups_per_s_" + name] = double(u.switches) / seconds;
    }
  }
}
BENCHMARK(BM_Player60sMp3)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_Mpg123_60sMp3(benchmark::State& state) {
  if (!ready(state)) return;
  const QString mp3 = chordMp3();
  OwnServer own;
  for (auto _ : state) {
    const Usage before = usage(RUSAGE_CHILDREN);
    const Usage serverBefore = own.usage();
    const auto t0 = Clock::now();
    QProcess::execute(QStringLiteral("mpg123"),
                      {QStringLiteral("-q"), QStringLiteral("-o"), QStringLiteral("pulse"), mp3});
    const double seconds = ms(Clock::now() - t0) / 1000;
    reportServer(state, serverBefore, own.usage(), seconds);
    const Usage after = usage(RUSAGE_CHILDREN);
    state.counters["cpu_s"] = after.cpu - before.cpu;
    state.counters["wakeups_per_s"] = double(after.switches - before.switches) / seconds;
  }
}
BENCHMARK(BM_Mpg123_60sMp3)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_DecodeFloor60sMp3(benchmark::State& state) {
  const QString mp3 = chordMp3();
  for (auto _ : state) {
    const Usage before = usage(RUSAGE_SELF);
    auto d = engine::openDecoder(mp3);
    std::vector<float> buf(size_t(4096) * size_t(d->channels()));
    while (d->read(buf.data(), 4096) > 0) {
    }
    state.counters["cpu_s"] = usage(RUSAGE_SELF).cpu - before.cpu;
  }
}
BENCHMARK(BM_DecodeFloor60sMp3)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// ---------------------------------------------------------------------------
// The disk stalls: every read and seek of the file hangs for 10 s.

void BM_CallsWithDiskStalled(benchmark::State& state) {
  if (!ready(state)) return;
  const QString mp3 = chordMp3();
  auto gate = std::make_shared<Gate>();
  for (auto _ : state) {
    engine::AudioEngine e(std::make_unique<engine::PulseOutput>(), [gate](const QString& p) {
      return std::make_unique<StallingDecoder>(engine::openDecoder(p), gate);
    });
    e.setFileName(mp3);
    e.play();
    QThread::msleep(300);
    gate->set(true);
    const auto stalledUntil = Clock::now() + 10s;
    std::map<std::string, double> worst;
    auto call = [&](const char* name, const std::function<void()>& f) {
      const auto t = Clock::now();
      f();
      worst[name] = std::max(worst[name], ms(Clock::now() - t));
    };
    double seekTo = 5;
    while (Clock::now() < stalledUntil) {
      call("pause", [&] { e.pause(); });
      call("play", [&] { e.play(); });
      call("seek", [&] { e.setCurrentPosition(seekTo += 1); });
      call("volume", [&] { e.setVolume(-500); });
      call("position", [&] { (void)e.currentPosition(); });
      call("stop", [&] { e.stop(); });
      call("play", [&] { e.play(); });
      QThread::msleep(200);
    }
    gate->set(false);
    for (auto& [name, value] : worst) state.counters[name + "_max_ms"] = value;
  }
}
BENCHMARK(BM_CallsWithDiskStalled)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("VEVUZUZ_AUDIO", "pulse");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  server();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
