// The engine as the program builds it, through real SDL. SDL's disk driver
// stands in for the sound card: every frame handed to the "device" lands in
// a file, written as fast as the engine makes it (no real-time wait).
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <utility>

#include "engine/Decoder.h"
#include "engine/MediaEngine.h"
#include "support/core/Wait.h"

namespace {

QString fixture(const char* name) { return QStringLiteral(VV_SOURCE_DIR "/tests/fixtures/audio/") + name; }

struct Energy {
  double left = 0, right = 0;
};

Energy energyOf(const std::vector<float>& stereo) {
  Energy e;
  for (size_t i = 0; i + 1 < stereo.size(); i += 2) {
    e.left += double(stereo[i]) * stereo[i];
    e.right += double(stereo[i + 1]) * stereo[i + 1];
  }
  return e;
}

// The file's own samples, as stereo.
std::vector<float> decoded(const QString& path) {
  auto d = engine::openDecoder(path);
  std::vector<float> frames(size_t(d->length()) * size_t(d->channels()));
  size_t at = 0;
  while (int n = d->read(frames.data() + at, int((frames.size() - at) / size_t(d->channels()))))
    at += size_t(n) * size_t(d->channels());
  if (d->channels() == 2) return frames;
  std::vector<float> stereo;
  for (size_t i = 0; i < at; ++i) stereo.insert(stereo.end(), {frames[i], frames[i]});
  return stereo;
}

double dB(double energy, double reference) { return 10 * std::log10(energy / reference); }

class EngineSdl : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    capture_ = dir_.filePath("device.raw");
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", QFile::encodeName(capture_).constData(), 1);
    ::setenv("SDL_DISKAUDIODELAY", "0", 1);
  }

  // Waits until the engine reports the end of its track.
  static bool waitForEnd(engine::MediaEngine& engine) {
    return pollUntil([&] { return engine.currentPosition() >= engine.duration(); }, 10000, 1);
  }

  // Plays `file` to its end with the given settings; returns what the device
  // received (stereo float frames).
  std::vector<float> capture(const char* file, int volume, int balance, bool mute) {
    {
      auto engine = engine::createMediaEngine();
      engine->setFileName(fixture(file));
      engine->setVolume(volume);
      engine->setBalance(balance);
      engine->setMute(mute);
      engine->play();
      EXPECT_TRUE(waitForEnd(*engine));
      EXPECT_EQ(engine->currentPosition(), engine->duration());
    }
    QFile f(capture_);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    std::vector<float> frames(size_t(bytes.size()) / sizeof(float));
    std::memcpy(frames.data(), bytes.constData(), frames.size() * sizeof(float));
    return frames;
  }

  QTemporaryDir dir_;
  QString capture_;
};

class EngineSdlLevels : public EngineSdl, public ::testing::WithParamInterface<const char*> {};

TEST_P(EngineSdlLevels, FollowVolumeBalanceAndMute) {
  const Energy own = energyOf(decoded(fixture(GetParam())));
  const Energy full = energyOf(capture(GetParam(), 0, 0, false));
  EXPECT_NEAR(full.left / own.left, 1, 1e-4) << "every sample reaches the device unchanged";
  EXPECT_NEAR(full.right / own.right, 1, 1e-4);

  struct {
    int volume, balance;
    double leftDb, rightDb;
  } cases[] = {{-2500, 0, -25, -25}, {0, 5000, -50, 0}, {0, -5000, 0, -50}, {-1000, 2000, -30, -10}};
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << "volume " << c.volume << " balance " << c.balance);
    Energy e = energyOf(capture(GetParam(), c.volume, c.balance, false));
    EXPECT_NEAR(dB(e.left, full.left), c.leftDb, 0.01);
    EXPECT_NEAR(dB(e.right, full.right), c.rightDb, 0.01);
  }
  Energy muted = energyOf(capture(GetParam(), 0, 0, true));
  EXPECT_EQ(muted.left, 0);
  EXPECT_EQ(muted.right, 0);
}

INSTANTIATE_TEST_SUITE_P(Files, EngineSdlLevels, ::testing::Values("pcm16_stereo_22k.wav", "cbr192.mp3"),
                         [](const auto& info) {
                           std::string n = info.param;
                           return n.substr(n.find('.') + 1);
                         });

TEST_F(EngineSdl, DeviceIsLetGoAtTheEndOfTheTrack) {
  // An open device on the disk driver writes silence without pause, so a
  // capture that stops growing means the device was closed.
  auto engine = engine::createMediaEngine();
  engine->setFileName(fixture("mpeg2_mono.mp3"));
  engine->play();
  ASSERT_TRUE(waitForEnd(*engine));
  // The driver runs flat out here, so how much silence it writes before the
  // background close lands depends on how busy the machine is; what matters
  // is that the capture stops growing.
  qint64 size = -1;
  const bool stopped = pollUntil(
      [&] {
        const qint64 now = QFileInfo(capture_).size();
        return std::exchange(size, now) == now;
      },
      5000, 100);
  ASSERT_TRUE(stopped) << "the device keeps running after the end";
  EXPECT_EQ(engine->fileName(), fixture("mpeg2_mono.mp3"));
  EXPECT_EQ(engine->currentPosition(), engine->duration());
}

TEST_F(EngineSdl, NoSoundDeviceFailsAtPlay) {
  ::setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
  auto engine = engine::createMediaEngine();
  engine->setFileName(fixture("cbr192.mp3"));
  EXPECT_GT(engine->duration(), 0) << "opening a file needs no device";
  try {
    engine->play();
    FAIL() << "played without a device";
  } catch (const engine::EngineError& e) {
    EXPECT_NE(std::string(e.what()).find("no_such_driver"), std::string::npos) << e.what();
  }
  EXPECT_EQ(engine->fileName(), QString());
  engine->play();
  EXPECT_EQ(engine->currentPosition(), 0);
}

}  // namespace
