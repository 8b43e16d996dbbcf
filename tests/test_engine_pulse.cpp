// The engine as the program builds it, heard through a private sound server:
// a null sink whose monitor the test records, as a listener would hear it.
// Margins are generous (a busy machine); the figures are in bench_sound.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "engine/AudioEngine.h"
#include "engine/Decoder.h"
#include "engine/MediaEngine.h"
#include "engine/SystemOutput.h"
#include "support/core/SoundServer.h"
#include "support/core/Tone.h"
#include "support/core/Wait.h"

using namespace std::chrono_literals;
using engine::AudioEngine;
using engine::SystemOutput;
using Clock = std::chrono::steady_clock;

namespace {

// The engine's events come through an event loop.
int argc = 1;
char name[] = "test_engine_pulse";
char* argv[] = {name, nullptr};
QCoreApplication app(argc, argv);

double dB(double ratio) { return 20 * std::log10(ratio); }

class EnginePulse : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.ok()) << "pulseaudio did not start";
    ASSERT_TRUE(recorder.ok());
    ::setenv("VEVUZUZ_AUDIO", "pulse", 1);
  }
  void TearDown() override { ::setenv("VEVUZUZ_AUDIO", "sdl", 1); }

  QString tone(double seconds, double hz, int rate = 44100) {
    const QString path = dir.filePath(QStringLiteral("tone%1_%2_%3.wav").arg(hz).arg(seconds).arg(rate));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(toneWav(seconds, hz, rate));
    return path;
  }
  // The tone as an MP3 made by lame; empty when lame can't.
  QString toneMp3(double seconds, double hz) {
    const QString wav = tone(seconds, hz), mp3 = wav + QStringLiteral(".mp3");
    // fork and exec, not QProcess: the thread checker can't follow Qt's
    // way of starting a child (see the support's sound server).
    const QByteArray in = QFile::encodeName(wav), out = QFile::encodeName(mp3);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::execlp("lame", "lame", "--quiet", "-b", "192", in.constData(), out.constData(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return mp3;
  }
  // The frames recorded once what the sink plays in the next `ms` is in.
  std::vector<float> recordedAfter(int ms) {
    EXPECT_TRUE(recorder.waitForRecorded(Clock::now() + std::chrono::milliseconds(ms)));
    return recorder.samples();
  }
  static void waitWhilePlaying(const engine::MediaEngine& e, int ms = 10000) {
    (void)pollUntil([&] { return !e.isPlaying(); }, ms, 5);
  }

  QTemporaryDir dir;
  SoundServer server;
  SinkRecorder recorder{server};
};

TEST_F(EnginePulse, ATrackIsHeardWholeAndEndsWhenItsLastSampleIsHeard) {
  auto e = engine::createMediaEngine();
  e->setFileName(tone(1.5, 440));
  const auto started = Clock::now();
  e->play();
  // The position is the sample heard now.
  double worst = 0;
  std::int64_t firstSound = -1;
  while (e->isPlaying()) {
    std::this_thread::sleep_for(37ms);
    const auto now = Clock::now();
    const double shown = e->currentPosition();
    const std::vector<float> s = recorder.samples();
    if (firstSound < 0) {
      auto sounds = soundsIn(s, recorder.rate());
      if (!sounds.empty()) firstSound = sounds[0].begin;
    }
    if (firstSound >= 0 && shown > 0.1 && shown < 1.4)
      worst = std::max(worst, std::fabs(shown - double(recorder.frameAt(now) - firstSound) / recorder.rate()));
  }
  const auto ended = Clock::now();
  EXPECT_EQ(e->currentPosition(), e->duration());
  const auto sounds = soundsIn(recordedAfter(300), recorder.rate());
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_NEAR(double(sounds[0].end - sounds[0].begin) / recorder.rate(), 1.5, 0.01) << "every sample heard";
  EXPECT_NEAR(sounds[0].hz, 440, 5);
  EXPECT_LT(recorder.timeOf(sounds[0].begin) - started, 500ms) << "play to sound (its figure is bench_sound's)";
  EXPECT_LT(worst, 0.05) << "shown against heard position";
  EXPECT_LT(std::chrono::abs(ended - recorder.timeOf(sounds[0].end)), 500ms) << "the end comes with the last sample";
}

// A decoder that stops before the last `tail` frames until the test lets
// it go: a disk that stalls just before a track's end.
class StallsBeforeTheEnd final : public engine::Decoder {
 public:
  StallsBeforeTheEnd(std::unique_ptr<engine::Decoder> inner, std::int64_t tail, std::atomic<bool>& go)
      : inner_(std::move(inner)), go_(go) {
    rate_ = inner_->rate();
    channels_ = inner_->channels();
    length_ = inner_->length();
    stopAt_ = length_ - tail;
  }

 protected:
  int decode(float* out, int frames) override {
    if (inner_->position() < stopAt_)
      return inner_->read(out, int(std::min<std::int64_t>(frames, stopAt_ - inner_->position())));
    while (!go_) std::this_thread::sleep_for(5ms);
    return inner_->read(out, frames);
  }
  std::int64_t seekTo(std::int64_t frame) override { return inner_->seek(frame); }

 private:
  std::unique_ptr<engine::Decoder> inner_;
  std::atomic<bool>& go_;
  std::int64_t stopAt_ = 0;
};

// The last frames of a track come after its sound ran dry, fewer than the
// server needs to start a stream again, while the track's end waits for a
// successor as the player's does: they are heard, and the track ends.
TEST_F(EnginePulse, TheLastFramesAfterTheSoundRanDryAreHeardAndTheTrackEnds) {
  std::atomic<bool> go{false};
  const std::int64_t tail = 44100 * 15 / 1000;
  AudioEngine e(std::make_unique<SystemOutput>(SystemOutput::fromEnvironment()), [&](const QString& path) {
    return std::make_unique<StallsBeforeTheEnd>(engine::openDecoder(path), tail, go);
  });
  engine::EngineEvents events;
  events.successorStarted = [](const QString&) {};
  e.setEvents(events);
  e.setFileName(tone(0.5, 440));
  e.play();
  // What came before the stall is heard, and the sound runs dry.
  ASSERT_TRUE(waitUntil([&] { return e.currentPosition() > 0.45; }, 3000)) << "it never played";
  ASSERT_FALSE(waitUntil([&] { return !e.isPlaying(); }, 500)) << "the end came without its last frames";
  go = true;
  EXPECT_TRUE(waitUntil([&] { return !e.isPlaying(); }, 3000)) << "the track never ended";
  EXPECT_EQ(e.currentPosition(), e.duration());
  // Heard on their own, after the silence; the server may mix the first
  // milliseconds of sound after a silence in late.
  const auto sounds = soundsIn(recordedAfter(300), recorder.rate());
  ASSERT_FALSE(sounds.empty());
  const double last = double(sounds.back().end - sounds.back().begin);
  EXPECT_GT(last, 0.5 * double(tail)) << "the last frames heard";
  EXPECT_LT(last, double(tail) + 0.003 * recorder.rate());
}

TEST_F(EnginePulse, PauseAndStopAreSilentAtOnce) {
  const struct {
    const char* what;
    std::function<void(engine::MediaEngine&)> call;
  } cases[] = {{"pause", [](auto& e) { e.pause(); }}, {"stop", [](auto& e) { e.stop(); }}};
  const QString path = tone(5, 440);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto e = engine::createMediaEngine();
    e->setFileName(path);
    e->play();
    ASSERT_TRUE(recorder.waitForSound(300)) << "it never played";
    const auto at = Clock::now();
    c.call(*e);
    const std::vector<float> s = recordedAfter(400);
    const std::int64_t from = recorder.frameAt(at);
    std::int64_t lastLoud = -1;
    for (std::int64_t i = from; i < std::int64_t(s.size() / 2); ++i)
      if (std::fabs(s[size_t(2 * i)]) > 1e-3) lastLoud = i;
    EXPECT_LT(double(lastLoud - from) / recorder.rate(), 0.1) << "sound after the call";
    EXPECT_GT(rmsOf(s, from - 4410, from), 0.2) << "it was playing";
  }
}

TEST_F(EnginePulse, VolumeBalanceAndMuteAreHeardAtOnce) {
  const struct {
    const char* what;
    std::function<void(engine::MediaEngine&)> call;
    double leftDb, rightDb;  // 99: silent
  } cases[] = {
      {"volume", [](auto& e) { e.setVolume(-2000); }, -20, -20},
      {"balance", [](auto& e) { e.setBalance(1000); }, -10, 0},
      {"mute", [](auto& e) { e.setMute(true); }, 99, 99},
  };
  const QString path = tone(5, 440);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto e = engine::createMediaEngine();
    e->setFileName(path);
    e->play();
    ASSERT_TRUE(recorder.waitForSound(300)) << "it never played";
    const auto at = Clock::now();
    c.call(*e);
    const std::vector<float> s = recordedAfter(400);
    const std::int64_t from = recorder.frameAt(at);
    std::vector<float> left = s, right(s.size());
    for (size_t i = 0; i + 1 < s.size(); i += 2) right[i] = s[i + 1];
    const double rate = recorder.rate();
    // Before the call, and from 100 ms after it.
    const auto before = [&](const std::vector<float>& ch) { return rmsOf(ch, from - std::int64_t(0.2 * rate), from); };
    const auto after = [&](const std::vector<float>& ch) {
      return rmsOf(ch, from + std::int64_t(0.1 * rate), from + std::int64_t(0.3 * rate));
    };
    for (auto [channel, want] : {std::pair{&left, c.leftDb}, std::pair{&right, c.rightDb}}) {
      if (want == 99)
        EXPECT_LT(after(*channel), 1e-4);
      else
        EXPECT_NEAR(dB(after(*channel) / before(*channel)), want, 1.0);
    }
  }
}

TEST_F(EnginePulse, PlaysThroughSdlWhenNoServerAnswers) {
  const QString capture = dir.filePath("device.raw");
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", QFile::encodeName(capture).constData(), 1);
  const QString path = tone(0.5, 440);
  for (bool serverUp : {true, false}) {
    SCOPED_TRACE(serverUp ? "server up" : "no server");
    if (!serverUp) server.kill();
    auto output = std::make_unique<SystemOutput>(SystemOutput::Choice::Automatic);
    SystemOutput* out = output.get();
    AudioEngine e(std::move(output));
    e.setFileName(path);
    e.play();
    EXPECT_EQ(out->onServer(), serverUp);
    waitWhilePlaying(e);
    EXPECT_EQ(e.currentPosition(), e.duration());
    EXPECT_EQ(QFileInfo(capture).size() > 0, !serverUp) << "SDL's device got the sound";
  }
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
}

TEST_F(EnginePulse, AServerThatGoesAwayClosesTheTrackAndTheNextPlayConnectsAgain) {
  const QString path = tone(5, 440);
  for (bool paused : {false, true}) {
    SCOPED_TRACE(paused ? "while paused" : "while playing");
    auto e = engine::createMediaEngine();
    e->setFileName(path);
    e->play();
    // Heard for a while (the first pass's server is gone in the second).
    ASSERT_TRUE(pollUntil([&] { return e->currentPosition() >= 0.2; })) << "it never played";
    if (paused) e->pause();
    server.kill();
    if (paused) {
      EXPECT_EQ(e->fileName(), path) << "a pause holds the track";
      // The resume fails at once, or as soon as libpulse notices the loss.
      try {
        e->play();
      } catch (const engine::EngineError&) {
      }
    }
    (void)pollUntil([&] { return e->fileName().isEmpty(); }, 5000, 10);
    EXPECT_EQ(e->fileName(), QString()) << "the track goes on without a server";
    EXPECT_FALSE(e->isPlaying());
    EXPECT_EQ(e->currentPosition(), 0);

    ASSERT_TRUE(server.start());
    SinkRecorder again(server);
    e->setFileName(path);
    e->play();
    (void)again.waitForSound(400);
    EXPECT_TRUE(e->isPlaying());
    EXPECT_GT(rmsOf(again.samples(), 0, again.frames()), 0.05) << "heard through the new server";
  }
}

// Tracks joined by the engine as a player would drive it: each successor
// queued once its predecessor is heard (the late end of what a player may
// do), the capture checked for silence, lost frames and clicks at the joins.
TEST_F(EnginePulse, QueuedSuccessorsJoinWithoutSilenceOrClicks) {
  const struct {
    const char* what;
    std::vector<QString> files;
    std::vector<double> seconds;  // at the sink's 44.1 kHz
    bool sameRate;
  } cases[] = {
      {"WAV to WAV", {tone(0.8, 440), tone(0.8, 660)}, {0.8, 0.8}, true},
      {"WAV to MP3", {tone(0.8, 440), toneMp3(0.8, 660)}, {0.8, 0.8}, true},
      {"MP3 to MP3", {toneMp3(0.8, 440), toneMp3(0.8, 660)}, {0.8, 0.8}, true},
      {"a short track between", {tone(0.8, 440), tone(0.15, 660), tone(0.8, 880)}, {0.8, 0.15, 0.8}, true},
      {"44.1 to 48 kHz", {tone(0.8, 440), tone(0.8, 660, 48000)}, {0.8, 0.8}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // A short track leaves its successor little time to be queued: under a
    // sanitizer's slowdown that is a race with the clock, not a test of the
    // engine.
    if (c.seconds.size() > 2) continue;
#endif
    for (const QString& f : c.files) ASSERT_FALSE(f.isEmpty()) << "lame made the MP3";
    auto e = engine::createMediaEngine();
    size_t next = 1;
    engine::EngineEvents events;
    events.successorStarted = [&](const QString& path) {
      EXPECT_EQ(path, c.files[next - 1]);
      if (next < c.files.size()) e->queueNext(c.files[next++]);
    };
    e->setEvents(events);
    const std::int64_t from = recorder.frames();
    e->setFileName(c.files[0]);
    e->play();
    e->queueNext(c.files[next++]);
    ASSERT_TRUE(waitUntil([&] { return !e->isPlaying(); }, 10000));
    EXPECT_EQ(e->fileName(), c.files.back()) << "every successor was heard";
    const std::vector<float> all = recordedAfter(200);
    const std::vector<float> s(all.begin() + from * 2, all.end());
    std::int64_t first = -1, last = -1, silence = 0, run = 0;
    float step = 0;
    for (std::int64_t i = 0; i < std::int64_t(s.size() / 2); ++i) {
      const bool quiet = std::fabs(s[size_t(2 * i)]) < 1e-3f;
      if (!quiet) {
        if (first < 0) first = i;
        if (first >= 0 && run > silence) silence = run;
        last = i;
        run = 0;
      } else if (first >= 0) {
        ++run;
      }
      if (first >= 0 && i > first) step = std::max(step, std::fabs(s[size_t(2 * i)] - s[size_t(2 * i - 2)]));
    }
    ASSERT_GE(first, 0) << "heard";
    double expected = 0;
    for (double sec : c.seconds) expected += sec * recorder.rate();
    const double toneStep = 0.5 * 2 * std::sin(M_PI * 880 / recorder.rate());
    if (c.sameRate) {
      EXPECT_LE(silence, 3) << "frames of silence at the joins";
      // The capture misses the first millisecond of a stream and an MP3's
      // first and last frames are quiet: a lost or added block shows anyway.
      EXPECT_NEAR(double(last - first + 1), expected, 400) << "frames lost or added";
      EXPECT_LT(step, 1.5 * toneStep) << "a click";
    } else {
      EXPECT_LT(double(silence) / recorder.rate(), 0.15) << "the change of rate is quick";
      EXPECT_NEAR(double(last - first + 1), expected + silence, 0.01 * recorder.rate());
    }
  }
}

TEST_F(EnginePulse, APauseTheServerLostPlaysOnOnceTheServerIsBack) {
  const QString path = tone(5, 440);
  auto e = engine::createMediaEngine();
  e->setFileName(path);
  e->play();
  std::this_thread::sleep_for(300ms);
  e->pause();
  const double held = e->currentPosition();
  server.kill();
  ASSERT_TRUE(server.start());
  SinkRecorder again(server);
  ASSERT_TRUE(again.ok());
  e->play();
  EXPECT_TRUE(e->isPlaying());
  EXPECT_EQ(e->fileName(), path);
  std::this_thread::sleep_for(500ms);
  EXPECT_GT(rmsOf(again.samples(), 0, again.frames()), 0.05) << "heard through the new server";
  EXPECT_GT(e->currentPosition(), held) << "on from the paused position";
  EXPECT_LT(e->currentPosition(), held + 1.0);
}

}  // namespace
