// The player on the real engine (SDL's dummy device): a playlist of three
// short tones plays through by itself under each play mode.
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>

#include "platform/MediaEngine.h"
#include "platform/VbTimer.h"
#include "shell/Form1.h"
#include "support/Dialogs.h"
#include "support/TestApp.h"
#include "support/core/Wait.h"

namespace {

// A 16-bit mono PCM WAV file of a sine tone.
QByteArray toneWav(double seconds, double hz) {
  const int rate = 22050;
  const int frames = int(seconds * rate);
  QByteArray pcm;
  pcm.reserve(frames * 2);
  for (int i = 0; i < frames; ++i) {
    const auto s = qint16(8000 * std::sin(2 * M_PI * hz * i / rate));
    pcm.append(char(s & 0xff)).append(char((s >> 8) & 0xff));
  }
  auto u32 = [](quint32 v) {
    QByteArray b(4, 0);
    for (int i = 0; i < 4; ++i) b[i] = char((v >> (8 * i)) & 0xff);
    return b;
  };
  auto u16 = [](quint16 v) {
    QByteArray b(2, 0);
    b[0] = char(v & 0xff);
    b[1] = char(v >> 8);
    return b;
  };
  QByteArray wav = "RIFF" + u32(36 + pcm.size()) + "WAVE";
  wav += "fmt " + u32(16) + u16(1) + u16(1) + u32(rate) + u32(rate * 2) + u16(2) + u16(16);
  wav += "data" + u32(pcm.size()) + pcm;
  return wav;
}

qint64 g_now = 0;

}  // namespace

class PlaybackE2eTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    g_now = 1000;
    platform::CaptureTimer::setClock([] { return g_now; });
    const double lengths[] = {1.0, 1.2, 1.4};
    for (int i = 0; i < 3; ++i) {
      const QString rel = QStringLiteral("audio/tono%1.wav").arg(i);
      app->write(rel, toneWav(lengths[i], 330 + 110 * i));
      tracks << app->file(rel);
    }
    formWith(tracks, Shown::No, platform::createMediaEngine());
    form->azar.seed(4, {});
    form->show();
    // Every file played, in order, as the engine took it.
    QObject::connect(&sampler, &QTimer::timeout, [this] {
      const QString now = form->MediaPlayer1().fileName();
      if (!now.isEmpty() && (played.isEmpty() || played.last() != now)) played << now;
    });
    sampler.start(5);
  }
  void TearDown() override {
    sampler.stop();
    FormTest::TearDown();
  }

  // The window has stopped, and the last track has been heard to its end
  // with nothing to follow.
  bool stoppedAtEnd() const {
    return !form->Playing && form->Paro && !form->Timer1.enabled() && !form->hearingTrackOut();
  }
  void press(void (Form1::*mode)(int)) {
    g_now += 20;  // the capture timer has ticked
    (form.get()->*mode)(1);
  }

  QStringList tracks;
  QStringList played;
  QTimer sampler;
  ModalAnswerer modal;
};

TEST_F(PlaybackE2eTest, ContinuousPlayRunsThroughTheListAndStopsAfterTheLast) {
  Form1& f = *form;
  f.List1->setListIndex(0);
  f.List1_DblClick();
  ASSERT_TRUE(f.Playing) << "the engine did not play " << tracks[0].toStdString();
  ASSERT_TRUE(waitUntil([&] { return stoppedAtEnd(); }, 15000));
  EXPECT_EQ(played, tracks);
  EXPECT_EQ(f.List1->ListIndex(), 2);
  EXPECT_EQ(f.Slider1->value(), 0);
  // Nothing further starts.
  EXPECT_TRUE(nothingHappensFor(300, [&] { return played != tracks || f.Playing; }));
  EXPECT_TRUE(modal.boxes.isEmpty());
}

TEST_F(PlaybackE2eTest, WithRepeatTheListWrapsToItsFirstEntry) {
  Form1& f = *form;
  press(&Form1::Image9_MouseDown);
  ASSERT_TRUE(f.Replay);
  f.List1->setListIndex(1);
  f.List1_DblClick();
  ASSERT_TRUE(waitUntil([&] { return played.size() >= 4; }, 15000));
  EXPECT_EQ(played.mid(0, 4), (QStringList{tracks[1], tracks[2], tracks[0], tracks[1]}));
  f.Image4_MouseUp(1);
  EXPECT_FALSE(f.Playing);
  EXPECT_EQ(f.MediaPlayer1().fileName(), "");
  EXPECT_TRUE(modal.boxes.isEmpty());
}

TEST_F(PlaybackE2eTest, ShuffleVisitsEveryEntryOnceThenStops) {
  Form1& f = *form;
  press(&Form1::Image12_MouseDown);
  ASSERT_TRUE(f.Shuffle);
  f.List1->setListIndex(0);
  f.List1_DblClick();
  ASSERT_TRUE(waitUntil([&] { return stoppedAtEnd(); }, 15000));
  QStringList sorted = played;
  sorted.sort();
  EXPECT_EQ(sorted, tracks);  // each once
  EXPECT_EQ(played.first(), tracks[0]);
  // All played: the round ends with nothing playing and the time at 00:00.
  EXPECT_EQ(f.TiempO->text(), "00:00");
  EXPECT_FALSE(f.Timer5.enabled());
  EXPECT_TRUE(nothingHappensFor(300, [&] { return played.size() != 3; }));
  EXPECT_TRUE(modal.boxes.isEmpty());
}
