// The media player interface's reading and acting, on a real window with a
// stand-in engine (the bus itself is exercised by test_desktop_e2e).
#include <QCoreApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "desktop/Mpris.h"
#include "platform/VbTimer.h"
#include "support/Dialogs.h"
#include "support/TestApp.h"
#include "support/core/Wait.h"
#include "windows/main/MainWindow.h"

class MprisTest : public FormTest {
 protected:
  void TearDown() override {
    session.attach(nullptr);
    FormTest::TearDown();
  }
  Form1& start(const QStringList& list) {
    app->writeDefaultList(list);
    // The mode switches' capture timers run on a clock the test moves.
    now = 1000;
    platform::CaptureTimer::setClock([this] { return now; });
    Form1& f = makeForm();
    engine->durations = {{"/m/uno.mp3", 200.4}, {"/m/dos.wav", 100}};
    session.attach(&f);
    return f;
  }
  // Lets the queued commands run, some time later.
  void settle() {
    now += 20;
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  QString status() const { return session.playbackStatus(); }

  desktop::Session session;
  qint64 now = 0;
};

TEST_F(MprisTest, StatusMetadataAndCapabilitiesFollowThePlayer) {
  Form1& f = start({"/m/uno.mp3", "/m/dos.wav"});
  EXPECT_EQ(status(), "Stopped");
  QVariantMap m = session.metadata();
  EXPECT_EQ(m.value("xesam:url").toString(), "file:///m/uno.mp3");
  EXPECT_EQ(m.value("xesam:title").toString(), "UNO");
  EXPECT_FALSE(m.contains("mpris:length")) << "the length is known once the file is open";
  EXPECT_TRUE(session.canPlay());
  EXPECT_TRUE(session.canGoNext());
  EXPECT_FALSE(session.canSeek());
  const QDBusObjectPath first = session.trackId();
  EXPECT_TRUE(first.path().startsWith("/com/vinelo/VEvuzuz/pista/"));

  session.play();
  settle();
  EXPECT_EQ(status(), "Playing");
  EXPECT_TRUE(f.player().flags().Playing);
  m = session.metadata();
  EXPECT_EQ(m.value("mpris:length").toLongLong(), 200400000);
  EXPECT_EQ(session.trackId(), first);
  engine->advance(12.5);
  EXPECT_EQ(session.position(), 12500000);
  EXPECT_TRUE(session.canSeek());

  session.pause();
  settle();
  EXPECT_EQ(status(), "Paused");
  EXPECT_TRUE(session.canPause());
  session.pause();  // the pause button would resume; Pause does not
  settle();
  EXPECT_EQ(status(), "Paused");
  session.playPause();
  settle();
  EXPECT_EQ(status(), "Playing");
  EXPECT_EQ(session.position(), 12500000) << "resumed where it was";

  session.next();
  settle();
  EXPECT_EQ(session.metadata().value("xesam:title").toString(), "DOS");
  EXPECT_NE(session.trackId(), first);

  session.stop();
  settle();
  EXPECT_EQ(status(), "Stopped");
  EXPECT_EQ(session.position(), 0);
  EXPECT_FALSE(session.canSeek());
  // Stopped, the title is the selected entry's, as the window shows.
  EXPECT_EQ(session.metadata().value("xesam:title").toString(), f.Label1->text());
}

TEST_F(MprisTest, AnEmptyListHasNoTrackAndNothingToPlay) {
  start({});
  const QVariantMap m = session.metadata();
  EXPECT_EQ(m.size(), 1);
  EXPECT_EQ(m.value("mpris:trackid").value<QDBusObjectPath>().path(), "/org/mpris/MediaPlayer2/TrackList/NoTrack");
  EXPECT_FALSE(session.canPlay());
  EXPECT_FALSE(session.canGoNext());
}

TEST_F(MprisTest, PlayWhilePlayingLeavesTheTrackAlone) {
  start({"/m/uno.mp3"});
  session.play();
  settle();
  engine->advance(30);
  const int opens = engine->log.filter("open:").size();
  session.play();
  settle();
  EXPECT_EQ(engine->log.filter("open:").size(), opens) << "the play button would start it again";
  EXPECT_EQ(session.position(), 30000000);
}

TEST_F(MprisTest, SeeksMoveThePositionSliderWithinTheTrack) {
  Form1& f = start({"/m/dos.wav"});
  session.play();
  settle();
  engine->advance(10);
  QSignalSpy seeked(&session, &desktop::Session::Seeked);
  struct Case {
    const char* what;
    std::function<void()> call;
    double at;  // seconds afterwards
    bool seeks;
  };
  const QDBusObjectPath track = session.trackId();
  const Case cases[] = {
      {"forward 5 s", [&] { session.seek(5000000); }, 15, true},
      {"back past the start", [&] { session.seek(-100000000); }, 0, true},
      {"to 40 s", [&] { session.setPosition(track, 40000000); }, 40, true},
      {"another track's id", [&] { session.setPosition(QDBusObjectPath("/otra/pista"), 20000000); }, 40, false},
      {"past the end by SetPosition", [&] { session.setPosition(track, 101000000); }, 40, false},
      {"past the end by Seek", [&] { session.seek(500000000); }, 100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seeked.clear();
    c.call();
    settle();
    EXPECT_DOUBLE_EQ(engine->currentPosition(), c.at);
    EXPECT_EQ(f.Slider1->value(), int(c.at));
    ASSERT_EQ(seeked.size(), c.seeks ? 1 : 0);
    if (c.seeks) {
      EXPECT_EQ(seeked.first().first().toLongLong(), qlonglong(c.at * 1e6));
    }
  }
  // The user's own drag of the slider is announced as well.
  seeked.clear();
  f.Slider1->setValue(33);
  emit f.Slider1->Scroll();
  ASSERT_EQ(seeked.size(), 1);
  EXPECT_EQ(seeked.first().first().toLongLong(), 33000000);
}

TEST_F(MprisTest, VolumeShuffleAndLoopGoThroughTheWindowsControls) {
  Form1& f = start({"/m/uno.mp3"});
  session.setVolume(0.4);
  settle();
  EXPECT_EQ(f.Slider2->value(), 1000);
  EXPECT_EQ(engine->volume(), 1000 - 2500);
  EXPECT_DOUBLE_EQ(session.volume(), 0.4);
  session.setVolume(3.0);
  settle();
  EXPECT_EQ(f.Slider2->value(), 2500);

  session.setShuffle(true);
  settle();
  EXPECT_TRUE(f.player().flags().Shuffle);
  EXPECT_TRUE(f.Image12->picturePath().endsWith("shuffle_on.jpg"));
  session.setShuffle(true);  // already on: the switch is not pressed again
  settle();
  EXPECT_TRUE(f.player().flags().Shuffle);

  struct Loop {
    const char* set;
    bool replay;
    const char* readBack;
  };
  for (const Loop& l : {Loop{"Track", true, "Playlist"}, Loop{"Playlist", true, "Playlist"}, Loop{"Nada", true, "Playlist"},
                        Loop{"None", false, "None"}}) {
    SCOPED_TRACE(l.set);
    session.setLoopStatus(QString::fromLatin1(l.set));
    settle();
    EXPECT_EQ(f.player().flags().Replay, l.replay);
    EXPECT_EQ(session.loopStatus(), l.readBack);
  }
  // Without continuous play, repeat repeats the track.
  emit f.Image6->MouseDown(1);
  settle();
  session.setLoopStatus("Track");
  settle();
  EXPECT_FALSE(f.player().flags().Continuar);
  EXPECT_EQ(session.loopStatus(), "Track");
}

TEST_F(MprisTest, EveryChangeIsReportedOnce) {
  Form1& f = start({"/m/uno.mp3", "/m/dos.wav"});
  EXPECT_TRUE(session.takeChanges().isEmpty());
  session.play();
  settle();
  QVariantMap c = session.takeChanges();
  EXPECT_EQ(c.value("PlaybackStatus").toString(), "Playing");
  EXPECT_TRUE(c.contains("Metadata")) << "the length became known";
  EXPECT_TRUE(c.value("CanSeek").toBool());
  EXPECT_TRUE(session.takeChanges().isEmpty());
  // Changes made by the user in the window count the same.
  f.Slider2->setValue(500);
  emit f.Slider2->Scroll();
  settle();
  emit f.Image9->MouseDown(1);
  c = session.takeChanges();
  EXPECT_DOUBLE_EQ(c.value("Volume").toDouble(), 0.2);
  EXPECT_EQ(c.value("LoopStatus").toString(), "Playlist");
  EXPECT_FALSE(c.contains("PlaybackStatus"));
}

TEST_F(MprisTest, CommandsWaitWhileAMessageBoxWaitsForTheUser) {
  Form1& f = start({"/m/falta.mp3"});
  engine->openAnything = false;  // the engine can't open it: play says so
  ModalAnswerer modal;
  const int volumeBefore = f.Slider2->value();
  modal.onNext([&](QWidget*) {
    session.setVolume(0.2);
    settle();
    EXPECT_EQ(f.Slider2->value(), volumeBefore) << "the slider moved under the message box";
  });
  modal.answerBox(QMessageBox::Ok);
  session.play();
  settle();
  ASSERT_EQ(modal.boxes.size(), 1) << engine->log.join(',').toStdString() << " playing=" << f.player().flags().Playing;
  (void)waitUntil([&] { return f.Slider2->value() == 500; });
  EXPECT_EQ(f.Slider2->value(), 500) << "the held command ran after the box";
}

TEST_F(MprisTest, ACommandThatComesBeforeTheWindowWaitsForIt) {
  desktop::Session early;
  early.open({app->file("tono.wav")});
  settle();
  app->write("tono.wav", "x");
  Form1& f = makeForm();
  engine->openAnything = true;
  early.attach(&f);
  EXPECT_TRUE(waitUntil([&] { return f.player().flags().Playing; }));
  EXPECT_EQ(f.List1->items(), QStringList{app->file("tono.wav")});
  early.attach(nullptr);
}
