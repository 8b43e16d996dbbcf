// The engine as the program builds it, heard through a private sound server:
// a null sink whose monitor the test records, as a listener would hear it.
// Margins are generous (a busy machine); the figures are in bench_sound.
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "engine/MediaEngine.h"
#include "engine/AudioEngine.h"
#include "engine/SystemOutput.h"
#include "support/core/Tone.h"
#include "support/core/SoundServer.h"
#include "support/core/Wait.h"

using namespace std::chrono_literals;
using engine::AudioEngine;
using engine::SystemOutput;
using Clock = std::chrono::steady_clock;

namespace {

double dB(double ratio) { return 20 * std::log10(ratio); }

class EnginePulse : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.ok()) << "pulseaudio did not start";
    ASSERT_TRUE(recorder.ok());
    ::setenv("VEVUZUZ_AUDIO", "pulse", 1);
  }
  void TearDown() override { ::setenv("VEVUZUZ_AUDIO", "sdl", 1); }

  QString tone(double seconds, double hz) {
    const QString path = dir.filePath(QStringLiteral("tone%1.wav").arg(hz));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(toneWav(seconds, hz));
    return path;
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

}  // namespace
