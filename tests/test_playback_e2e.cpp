// The player on the real engine (SDL's dummy device): a playlist of three
// short tones plays through by itself under each play mode.
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>

#include "engine/MediaEngine.h"
#include "platform/VbTimer.h"
#include "support/Dialogs.h"
#include "support/TestApp.h"
#include "support/core/Tone.h"
#include "support/core/Wait.h"
#include "windows/main/MainWindow.h"

namespace {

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
      app->write(rel, toneWav(lengths[i], 330 + 110 * i, 22050, 1, 0.25));
      tracks << app->file(rel);
    }
    formWith(tracks, Shown::No, engine::createMediaEngine());
    form->player().azar.seed(4, {});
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
    return !form->player().flags().Playing && form->player().flags().Paro && !form->Timer1.enabled() &&
           !form->player().hearingTrackOut();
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
  ASSERT_TRUE(f.player().flags().Playing) << "the engine did not play " << tracks[0].toStdString();
  ASSERT_TRUE(waitUntil([&] { return stoppedAtEnd(); }, 15000));
  EXPECT_EQ(played, tracks);
  EXPECT_EQ(f.List1->ListIndex(), 2);
  EXPECT_EQ(f.Slider1->value(), 0);
  // Nothing further starts.
  EXPECT_TRUE(nothingHappensFor(300, [&] { return played != tracks || f.player().flags().Playing; }));
  EXPECT_TRUE(modal.boxes.isEmpty());
}

TEST_F(PlaybackE2eTest, WithRepeatTheListWrapsToItsFirstEntry) {
  Form1& f = *form;
  press(&Form1::Image9_MouseDown);
  ASSERT_TRUE(f.player().flags().Replay);
  f.List1->setListIndex(1);
  f.List1_DblClick();
  ASSERT_TRUE(waitUntil([&] { return played.size() >= 4; }, 15000));
  EXPECT_EQ(played.mid(0, 4), (QStringList{tracks[1], tracks[2], tracks[0], tracks[1]}));
  f.Image4_MouseUp(1);
  EXPECT_FALSE(f.player().flags().Playing);
  EXPECT_EQ(f.MediaPlayer1().fileName(), "");
  EXPECT_TRUE(modal.boxes.isEmpty());
}

TEST_F(PlaybackE2eTest, ShuffleVisitsEveryEntryOnceThenStops) {
  Form1& f = *form;
  press(&Form1::Image12_MouseDown);
  ASSERT_TRUE(f.player().flags().Shuffle);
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
