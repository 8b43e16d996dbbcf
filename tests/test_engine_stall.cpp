// The engine on a file system that stops answering (a hung network or FUSE
// mount): a decoder whose reads, seeks or open block until the test lets
// them go. The caller's calls must return at once all the same. The engine
// plays through a private sound server, as on a desktop.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "engine/AudioEngine.h"
#include "engine/Decoder.h"
#include "engine/PulseOutput.h"
#include "support/core/SoundServer.h"
#include "support/core/StallingDecoder.h"
#include "support/core/Wait.h"

using namespace std::chrono_literals;
using engine::AudioEngine;
using engine::Decoder;
using engine::EngineError;

namespace {

QString fixture(const char* name) { return QStringLiteral(VV_SOURCE_DIR "/tests/fixtures/audio/") + name; }

// Calls `f` and says how long it took.
std::chrono::milliseconds timed(const std::function<void()>& f) {
  const auto t = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t);
}

class EngineStall : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.ok()) << "pulseaudio did not start"; }
  void TearDown() override { gate->set(false); }  // let the feeder go

  std::unique_ptr<AudioEngine> engine(bool stallOpen = false, int openTimeoutMs = 3000) {
    auto opener = [gate = gate, stallOpen](const QString& path) -> std::unique_ptr<Decoder> {
      if (stallOpen) gate->pass();
      return std::make_unique<StallingDecoder>(engine::openDecoder(path), gate);
    };
    return std::make_unique<AudioEngine>(std::make_unique<engine::PulseOutput>(), opener, openTimeoutMs);
  }

  SoundServer server;
  std::shared_ptr<Gate> gate = std::make_shared<Gate>();
};

// A long track: 40 s of MP3 frames, far more than is decoded ahead.
QString longTrack(const QString& dir) {
  QFile in(fixture("vbr_noxing.mp3"));
  EXPECT_TRUE(in.open(QIODevice::ReadOnly));
  const QByteArray one = in.readAll();
  const QString path = dir + "/long.mp3";
  QFile out(path);
  EXPECT_TRUE(out.open(QIODevice::WriteOnly));
  for (int i = 0; i < 20; ++i) out.write(one);
  return path;
}

TEST_F(EngineStall, CallsReturnAtOnceWhileTheDiskIsStalled) {
  QTemporaryDir dir;
  auto e = engine();
  e->setFileName(longTrack(dir.path()));
  e->play();
  ASSERT_TRUE(pollUntil([&] { return e->currentPosition() > 0; })) << "it never played";
  gate->set(true);
  // Wait until the feeder is stuck in a read: what it decoded ahead has run
  // out and the sound with it.
  (void)pollUntil([&] { return gate->held() > 0; }, 5000, 10);
  ASSERT_EQ(gate->held(), 1) << "the feeder never reached the disk";
  const double stuckAt = e->currentPosition();
  std::this_thread::sleep_for(300ms);

  const struct {
    const char* what;
    std::function<void()> call;
  } calls[] = {
      {"position", [&] { (void)e->currentPosition(); }},
      {"pause", [&] { e->pause(); }},
      {"resume", [&] { e->play(); }},
      {"seek", [&] { e->setCurrentPosition(20); }},
      {"volume", [&] { e->setVolume(-1000); }},
      {"balance", [&] { e->setBalance(2000); }},
      {"mute", [&] { e->setMute(true); }},
      {"stop", [&] { e->stop(); }},
      {"play", [&] { e->play(); }},
      {"another file", [&] { e->setFileName(fixture("pcm16_stereo_22k.wav")); }},
      {"close", [&] { e->setFileName(QString()); }},
  };
  for (const auto& c : calls) EXPECT_LT(timed(c.call), 100ms) << c.what;
  EXPECT_LT(stuckAt, 4.0) << "the position ran on without sound";
}

TEST_F(EngineStall, AnOpenThatDoesNotAnswerGivesUp) {
  gate->set(true);
  auto e = engine(/*stallOpen=*/true, /*openTimeoutMs=*/300);
  const QString path = fixture("cbr192.mp3");
  std::string reason;
  engine::ErrorKind kind = engine::ErrorKind::Other;
  const auto took = timed([&] {
    try {
      e->setFileName(path);
    } catch (const EngineError& err) {
      reason = err.what();
      kind = err.kind();
    }
  });
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 2000ms);
  EXPECT_NE(reason.find("no se puede abrir " + path.toStdString() + ": el archivo no responde"), std::string::npos)
      << reason;
  EXPECT_EQ(kind, engine::ErrorKind::NotResponding);
  EXPECT_EQ(e->fileName(), QString());
  EXPECT_LT(timed([&] { e->play(); }), 100ms);
  EXPECT_EQ(e->currentPosition(), 0);
  // The open that returns late is dropped; the next one works.
  gate->set(false);
  e->setFileName(fixture("pcm16_stereo_22k.wav"));
  EXPECT_EQ(e->fileName(), fixture("pcm16_stereo_22k.wav"));
}

}  // namespace
