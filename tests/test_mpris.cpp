// The media player interface's reading and acting, on a real window with a
// stand-in engine (the bus itself is exercised by test_desktop_e2e).
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <climits>
#include <gtest/gtest.h>

#include "desktop/Mpris.h"
#include "platform/FileNames.h"
#include "platform/VbTimer.h"
#include "rules/Display.h"
#include "support/Dialogs.h"
#include "support/TestApp.h"
#include "support/core/Wait.h"
#include "windows/main/MainWindow.h"

// Calls the media player commands on a session attached to a real window, then compares the
// player's flags, the widgets and the engine's log with what the session reports. Commands are
// queued rather than run at once, so a test calls settle() between a command and its checks; that
// also moves the clock on which the mode switches depend. start() builds the window before
// attaching the session, and TearDown detaches it before the base class cleans up. Later tests
// keep the queue waiting behind a message box, or before any window exists, to check what is
// merged, refused or held.
class MprisTest : public FormTest {
 protected:
  void TearDown() override {
    session.attach(nullptr);
    FormTest::TearDown();
  }
  // The list is written before the window is made, so that the window finds it when it starts. The
  // durations are in seconds, and the engine has them before the session is attached.
  Form1& start(const QStringList& list) {
    app->writeDefaultList(list);
    // The mode switches' capture timers run on a clock the test moves.
    now = 1000;
    // The lambda reads `now` through the fixture, so adding to the member is all it takes to move
    // the timers on.
    platform::CaptureTimer::setClock([this] { return now; });
    Form1& f = makeForm();
    engine->durations = {{"/m/uno.mp3", 200.4}, {"/m/dos.wav", 100}, {"/m/tres.mp3", 50}};
    session.attach(&f);
    return f;
  }
  // Lets the queued commands run, some time later.
  void settle() {
    // Without this step a second press of a mode switch would come before its capture tick and be
    // compared with the old picture.
    now += 20;
    // Several rounds, because handling one event may post another.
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
  // Kept to show that the id belongs to the track: it stays the same when play starts and differs
  // after next().
  const QDBusObjectPath first = session.trackId();
  EXPECT_TRUE(first.path().startsWith("/com/vinelo/VEvuzuz/pista/"));

  session.play();
  settle();
  EXPECT_EQ(status(), "Playing");
  EXPECT_TRUE(f.player().flags().Playing);
  m = session.metadata();
  // Microseconds: 200.4 s * 1,000,000 = 200,400,000.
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
  // 12.5 s, as before the pause; a restart by the play button would have put it at 0.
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
  // The track id is the single key left: no url, title or length for a list without entries.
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
  // Counted before the second play(), so that a second opening of the same file would show up as a
  // difference.
  const int opens = engine->log.filter("open:").size();
  session.play();
  settle();
  EXPECT_EQ(engine->log.filter("open:").size(), opens) << "the play button would start it again";
  // The 30 s advanced above are still there, which rules out a restart that reused the open file.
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
  // setPosition carries the id of the track it is meant for; a call with some other id is ignored,
  // as one of the cases shows.
  const QDBusObjectPath track = session.trackId();
  // The cases share one window and a track of 100 s, so each starts where the one before ended: 10
  // s, then 15, 0, 40 and so on. Reordering them changes the expected positions. A seek is
  // relative and is held between 0 and 100, whereas setPosition beyond the end does nothing. The
  // offset of 2^32+3 s is chosen so that cutting it to 32 bits would leave 3 and land on 43
  // instead of 100.
  const Case cases[] = {
      {"forward 5 s", [&] { session.seek(5000000); }, 15, true},
      {"back past the start", [&] { session.seek(-100000000); }, 0, true},
      {"to 40 s", [&] { session.setPosition(track, 40000000); }, 40, true},
      {"another track's id", [&] { session.setPosition(QDBusObjectPath("/otra/pista"), 20000000); }, 40, false},
      {"past the end by SetPosition", [&] { session.setPosition(track, 101000000); }, 40, false},
      {"past the end by Seek", [&] { session.seek(500000000); }, 100, true},
      // Far jumps, held within the track in 64 bits, not wrapped.
      {"-2^62 us", [&] { session.seek(-(qlonglong(1) << 62)); }, 0, true},
      {"+2^31 s", [&] { session.seek((qlonglong(1) << 31) * 1000000); }, 100, true},
      {"back to 40 s", [&] { session.setPosition(track, 40000000); }, 40, true},
      {"+(2^32+3) s", [&] { session.seek(((qlonglong(1) << 32) + 3) * 1000000); }, 100, true},
      {"the most negative offset", [&] { session.seek(LLONG_MIN); }, 0, true},
      {"the largest offset", [&] { session.seek(LLONG_MAX); }, 100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seeked.clear();
    c.call();
    settle();
    EXPECT_DOUBLE_EQ(engine->currentPosition(), c.at);
    // The slider counts whole seconds.
    EXPECT_EQ(f.Slider1->value(), int(c.at));
    // One signal for a move and none for an ignored call, since clients rely on it to correct the
    // position they show.
    ASSERT_EQ(seeked.size(), c.seeks ? 1 : 0);
    if (c.seeks) {
      EXPECT_EQ(seeked.first().first().toLongLong(), qlonglong(c.at * 1e6));
    }
  }
  // The user's own drag of the slider is announced as well.
  seeked.clear();
  // setValue places the slider and the signal sent by hand stands for the user's drag. Exactly one
  // announcement may come from the two, and it comes without settle(), so it doesn't pass through
  // the queue.
  f.Slider1->setValue(33);
  emit f.Slider1->Scroll();
  ASSERT_EQ(seeked.size(), 1);
  EXPECT_EQ(seeked.first().first().toLongLong(), 33000000);
}

TEST_F(MprisTest, VolumeShuffleAndLoopGoThroughTheWindowsControls) {
  Form1& f = start({"/m/uno.mp3"});
  session.setVolume(0.4);
  settle();
  // The slider runs from 0 to 2500, so 0.4 * 2500 = 1000; the engine takes the same value shifted
  // down by 2500, here -1500.
  EXPECT_EQ(f.Slider2->value(), 1000);
  EXPECT_EQ(engine->volume(), 1000 - 2500);
  EXPECT_DOUBLE_EQ(session.volume(), 0.4);
  session.setVolume(3.0);
  settle();
  // A volume above 1.0 is held at the top of the slider, not refused.
  EXPECT_EQ(f.Slider2->value(), 2500);

  session.setShuffle(true);
  settle();
  EXPECT_TRUE(f.player().flags().Shuffle);
  EXPECT_TRUE(f.Image12->picturePath().endsWith("shuffle_on.jpg"));
  session.setShuffle(true);  // already on: the switch is not pressed again
  settle();
  EXPECT_TRUE(f.player().flags().Shuffle);

  // Each status reads back as set, with only the switches that differ pressed.
  struct Loop {
    const char* set;
    bool replay, continuar;
    const char* readBack;
  };
  // The rows build on each other, starting with repeat off and continuous on. "Track" is repeat
  // without continuous and "Playlist" is both. "None" only needs repeat off and leaves continuous
  // alone, so it ends with continuous off after "Track" and on after "Playlist". The unknown word
  // "Nada" changes nothing.
  const Loop loops[] = {
      {"Track", true, false, "Track"},      {"Playlist", true, true, "Playlist"}, {"Nada", true, true, "Playlist"},
      {"Track", true, false, "Track"},      {"None", false, false, "None"},       {"Playlist", true, true, "Playlist"},
      {"Playlist", true, true, "Playlist"}, {"None", false, true, "None"},
  };
  for (const Loop& l : loops) {
    SCOPED_TRACE(l.set);
    // A press of repeat empties the history: it tells whether it was pressed.
    f.player().history().record("/m/marca.mp3");
    // Worked out before the command runs, while the flag still has its old value.
    const bool repeatPressed = f.player().flags().Replay != l.replay;
    session.setLoopStatus(QString::fromLatin1(l.set));
    settle();
    EXPECT_EQ(f.player().flags().Replay, l.replay);
    EXPECT_EQ(f.player().flags().Continuar, l.continuar);
    EXPECT_EQ(session.loopStatus(), l.readBack);
    // The entry recorded above survives exactly when repeat was not pressed. Going from "Track" to
    // "Playlist" presses just continuous, so the history stays.
    EXPECT_EQ(f.player().history().isEmpty(), repeatPressed);
    EXPECT_TRUE(f.Image9->picturePath().endsWith(l.replay ? "loop_on.jpg" : "loop_off.jpg"));
  }
}

TEST_F(MprisTest, PreviousMirrorsTheNextTrackButton) {
  struct Case {
    const char* what;
    bool playing, shuffle;
    QStringList played;  // the history, in play order; the last one plays now
    int selected;
    int presses;
    int selectedAfter;
    const char* current;  // the current file afterwards
    int opens;            // files the engine opened for it
  };
  // Merged calls still count in full, wrapping round the three entries: five back from index 0 is
  // -5, which is index 1, and four back is -4, which is index 2.
  const Case cases[] = {
      {"stopped: the entry before", false, false, {}, 1, 1, 0, "/m/uno.mp3", 0},
      {"stopped at the first: the last", false, false, {}, 0, 1, 2, "/m/tres.mp3", 0},
      {"playing: the entry before plays", true, false, {"/m/dos.wav"}, 1, 1, 0, "/m/uno.mp3", 1},
      {"playing at the first: the last plays", true, false, {"/m/uno.mp3"}, 0, 1, 2, "/m/tres.mp3", 1},
      {"shuffle: the one played before",
       true,
       true,
       {"/m/uno.mp3", "/m/tres.mp3", "/m/dos.wav"},
       1,
       1,
       2,
       "/m/tres.mp3",
       1},
      {"shuffle, twice: two back", true, true, {"/m/uno.mp3", "/m/tres.mp3", "/m/dos.wav"}, 1, 2, 0, "/m/uno.mp3", 2},
      {"shuffle, nothing before: the entry before", true, true, {"/m/tres.mp3"}, 2, 1, 1, "/m/dos.wav", 1},
      // Calls that come together make one move, and one track opened.
      {"five at once, stopped", false, false, {}, 0, 5, 1, "/m/dos.wav", 0},
      {"four at once, playing", true, false, {"/m/uno.mp3"}, 0, 4, 2, "/m/tres.mp3", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Gives every case a fresh window and engine. The first call undoes the SetUp made by
    // googletest, and the last SetUp is undone by it, so the pairs stay balanced.
    TearDown();
    SetUp();
    Form1& f = start({"/m/uno.mp3", "/m/dos.wav", "/m/tres.mp3"});
    EXPECT_TRUE(session.canGoPrevious());
    // Set before the entries are played, because switching shuffle on empties the history that the
    // loop below builds.
    session.setShuffle(c.shuffle);
    settle();
    ASSERT_EQ(f.player().flags().Shuffle, c.shuffle);
    for (const QString& p : c.played) {
      f.playEntry(int(f.List1->items().indexOf(p)));
      settle();
    }
    if (!c.playing) f.pressStop();
    // Playing the entries moved the selection, so the case's own start is set only afterwards.
    f.List1->setListIndex(c.selected);
    settle();
    // An empty history comes back as a list with one empty string, not as an empty list.
    ASSERT_EQ(f.player().history().paths(), c.played.isEmpty() ? QStringList{""} : c.played);
    // Taken after the preparation, so that only files opened by previous() are counted.
    const qsizetype opens = engine->log.filter("open:").size();
    // Shuffled, each call is a step back through the history: one at a time.
    for (int i = 0; i < c.presses; ++i) {
      // With shuffle off the calls are left to pile up and merge; with shuffle on each one is
      // carried out before the next is made.
      session.previous();
      if (c.shuffle) settle();
    }
    settle();
    EXPECT_EQ(f.List1->ListIndex(), c.selectedAfter);
    EXPECT_EQ(f.player().currentFile(), c.current);
    EXPECT_EQ(f.player().flags().Playing, c.playing);
    EXPECT_EQ(engine->log.filter("open:").size() - opens, c.opens);
  }
}

TEST_F(MprisTest, TagsFillTheMetadataOnceReadAndNeverAnotherTracks) {
  QTemporaryDir cache;
  // Sends the extracted cover picture to a temporary directory. It is set before the window and
  // its tag reading start.
  qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
  const QString mp3 = QStringLiteral(VV_SOURCE_DIR "/tests/fixtures/audio/tags_utf16.mp3");
  const QString wav = QStringLiteral(VV_SOURCE_DIR "/tests/fixtures/audio/tags_info.wav");
  const QString bare = QStringLiteral(VV_SOURCE_DIR "/tests/fixtures/audio/cbr192.mp3");
  Form1& f = start({mp3, wav, bare});
  engine->openAnything = true;
  EXPECT_EQ(session.metadata().value("xesam:title").toString(), f.Label1->text()) << "before the tags are in";
  // The tags arrive some time after the window is up, so the test polls for them instead of
  // reading at once.
  ASSERT_TRUE(waitUntil([&] { return session.metadata().contains("xesam:artist"); }));
  QVariantMap m = session.metadata();
  EXPECT_EQ(m.value("xesam:title").toString(), QStringLiteral("Canción de cuna"));
  EXPECT_EQ(m.value("xesam:artist").toStringList(), QStringList{QStringLiteral("Niño José Peña")});
  EXPECT_EQ(m.value("xesam:album").toString(), QStringLiteral("Música ñoña"));
  EXPECT_EQ(m.value("xesam:trackNumber").toInt(), 3);
  EXPECT_EQ(m.value("xesam:genre").toStringList(), QStringList{"Folk"});
  // The cover is given as a file URL, so it is turned back into a path before its place and
  // existence are checked.
  const QString art = QUrl(m.value("mpris:artUrl").toString()).toLocalFile();
  EXPECT_TRUE(art.startsWith(cache.path() + "/vevuzuz/")) << art.toStdString();
  EXPECT_TRUE(QFileInfo::exists(art));
  // Until the engine has the file open, the tags' own length.
  EXPECT_GT(m.value("mpris:length").toLongLong(), 500000);
  EXPECT_EQ(f.Label1->text(), rules::titleOf(mp3).label) << "the window keeps its title";

  // Another track: none of the last one's tags at any moment (its own may
  // already be in: both files name the same album, not the same number).
  session.next();
  ASSERT_TRUE(waitUntil([&] { return session.metadata().value("xesam:url") == platform::fileUrlOf(wav); }));
  m = session.metadata();
  // Either no number yet, which reads as 0, or the new file's 4 may be seen here; 3 would be left
  // over from the track before.
  EXPECT_NE(m.value("xesam:trackNumber").toInt(), 3);
  EXPECT_FALSE(m.contains("mpris:artUrl"));
  ASSERT_TRUE(waitUntil([&] { return session.metadata().value("xesam:trackNumber").toInt() == 4; }));
  EXPECT_EQ(session.metadata().value("xesam:title").toString(), QStringLiteral("Canción de cuna"));
  EXPECT_FALSE(session.metadata().contains("mpris:artUrl"));

  // A file without tags: the window's title, nothing else.
  session.next();
  ASSERT_TRUE(waitUntil([&] { return session.metadata().value("xesam:url") == platform::fileUrlOf(bare); }));
  // Its read finds nothing: no tag ever comes.
  EXPECT_TRUE(nothingHappensFor(200, [&] { return session.metadata().contains("xesam:artist"); }));
  m = session.metadata();
  EXPECT_EQ(m.value("xesam:title").toString(), rules::titleOf(bare).label);
  for (const char* key : {"xesam:artist", "xesam:album", "xesam:trackNumber", "xesam:genre", "mpris:artUrl"})
    EXPECT_FALSE(m.contains(key)) << key;
  // The temporary directory goes away with this test, so later ones must not be pointed at it.
  qunsetenv("XDG_CACHE_HOME");
}

TEST_F(MprisTest, EachChangeReportsExactlyWhatChanged) {
  Form1& f = start({});
  // takeChanges() hands over what changed since its last call and starts afresh; nothing has
  // changed yet on an empty list.
  EXPECT_TRUE(session.takeChanges().isEmpty());
  using Keys = QStringList;
  struct Row {
    const char* change;
    std::function<void()> act;
    Keys changed;
  };
  // Each row's changes are counted from the row before, so the order matters. With one entry the
  // next and previous commands are already possible, hence a second entry reports nothing. The
  // continuous switch goes off while repeat is on, which turns "Playlist" into "Track".
  const Row rows[] = {
      {"an entry into the empty list", [&] { f.addFile("/m/uno.mp3"); },
       Keys{"CanGoNext", "CanGoPrevious", "CanPlay", "Metadata"}},
      {"a second entry", [&] { f.addFile("/m/dos.wav"); }, Keys{}},
      // The first play sweeps the volume control up, as it does in the window.
      {"play", [&] { session.play(); }, Keys{"CanPause", "CanSeek", "Metadata", "PlaybackStatus", "Volume"}},
      {"the position goes on", [&] { engine->advance(3); }, Keys{}},
      {"a seek", [&] { session.seek(10000000); }, Keys{}},
      {"pause", [&] { session.pause(); }, Keys{"PlaybackStatus"}},
      {"play again", [&] { session.play(); }, Keys{"PlaybackStatus"}},
      {"next", [&] { session.next(); }, Keys{"Metadata"}},
      {"previous", [&] { session.previous(); }, Keys{"Metadata"}},
      {"the volume", [&] { session.setVolume(0.5); }, Keys{"Volume"}},
      {"the same volume", [&] { session.setVolume(0.5); }, Keys{}},
      {"the user's volume slider", [&] { f.moveVolume(100); }, Keys{"Volume"}},
      {"shuffle", [&] { session.setShuffle(true); }, Keys{"Shuffle"}},
      {"loop Track", [&] { session.setLoopStatus("Track"); }, Keys{"LoopStatus"}},
      {"loop Playlist", [&] { session.setLoopStatus("Playlist"); }, Keys{"LoopStatus"}},
      {"the user's continuous switch", [&] { f.pressContinuous(); }, Keys{"LoopStatus"}},
      {"stop", [&] { session.stop(); }, Keys{"CanPause", "CanSeek", "Metadata", "PlaybackStatus"}},
      // The window still shows the last title: so does the metadata.
      {"the list cleared", [&] { f.List1->Clear(); }, Keys{"CanGoNext", "CanGoPrevious", "CanPlay"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.change);
    r.act();
    settle();
    Keys changed = session.takeChanges().keys();
    // The expected lists are written in alphabetical order, and the comparison takes order into
    // account.
    changed.sort();
    EXPECT_EQ(changed, r.changed);
    // Position moves all the time while playing, so it is never among the changes; jumps have the
    // Seeked signal.
    EXPECT_FALSE(changed.contains("Position"));
  }
}

TEST_F(MprisTest, CallsBehindABoxAreBoundedAndCoalesced) {
  Form1& f = start({"/m/uno.mp3", "/m/dos.wav"});
  session.play();
  settle();
  // Shown with show() and not exec(), so the test keeps control and can go on calling the session
  // while the box blocks the window.
  QMessageBox box(QMessageBox::Information, "Salir?", "espera", QMessageBox::Ok, &f);
  box.setWindowModality(Qt::ApplicationModal);
  box.show();
  ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() != nullptr; }));
  // Runs of the same command make one: presses counted, seeks summed, the
  // latest value kept.
  for (int i = 0; i < 1000; ++i) EXPECT_FALSE(session.next());
  // The calls returned a false Refusal, meaning accepted, yet they take up a single place in the
  // queue.
  EXPECT_EQ(session.queued(), 1);
  for (int i = 0; i < 1000; ++i) EXPECT_FALSE(session.seek(1000));
  for (int i = 0; i <= 100; ++i) EXPECT_FALSE(session.setVolume(i / 100.0));
  // One place each for the merged next, seek and volume commands.
  EXPECT_EQ(session.queued(), 3);
  // Commands that can't join the one before stop at the limit.
  int refused = 0;
  for (int i = 0; i < 200; ++i) {
    // The two kinds alternate so that no call can join the one queued just before it, and each
    // takes a place until the queue is full.
    const desktop::Session::Refusal r = i % 2 ? session.setShuffle(true) : session.setLoopStatus("Track");
    if (r) {
      EXPECT_EQ(r.type, QDBusError::LimitsExceeded);
      ++refused;
    }
  }
  EXPECT_EQ(session.queued(), desktop::Session::kMaxQueued);
  // Once full, a call like the last one queued still joins it; the others are refused.
  EXPECT_EQ(refused, (200 - (desktop::Session::kMaxQueued - 3) + 1) / 2);
  // No URI that long names a file: refused on arrival, nothing kept.
  const desktop::Session::Refusal longUri = session.openUri("file:///" + QString(70000, 'a') + ".mp3");
  // A different error from the full queue's, which shows that the address was turned down for its
  // length and not for lack of room.
  EXPECT_EQ(longUri.type, QDBusError::InvalidArgs);
  EXPECT_EQ(session.queued(), desktop::Session::kMaxQueued);

  const qsizetype opens = engine->log.filter("open:").size();
  box.close();
  // Closing the box is enough to set the queue going; no further command is needed.
  ASSERT_TRUE(waitUntil([&] { return session.queued() == 0; }));
  // 1000 presses on two entries land where 1000 would: the first again,
  // opened once.
  EXPECT_EQ(f.List1->ListIndex(), 0);
  EXPECT_EQ(engine->log.filter("open:").size() - opens, 1);
  // 1000 * 1000 microseconds make 1 s, measured from the start of the newly opened track, so the
  // seeks ran after the next command, in the order they were queued.
  EXPECT_DOUBLE_EQ(engine->currentPosition(), 1.0) << "a thousand 1 ms seeks";
  // The last of the merged volume values was 1.0, the top of the slider.
  EXPECT_EQ(f.Slider2->value(), 2500);
  EXPECT_TRUE(f.player().flags().Shuffle);
  EXPECT_EQ(session.loopStatus(), "Track");
}

TEST_F(MprisTest, CommandsWaitWhileAMessageBoxWaitsForTheUser) {
  Form1& f = start({"/m/falta.mp3"});
  // The file has no entry in the engine's durations either.
  engine->openAnything = false;  // the engine can't open it: play says so
  ModalAnswerer modal;
  const int volumeBefore = f.Slider2->value();
  // Runs while the box is up. Even with events processed inside it, the volume command must stay
  // queued.
  modal.onNext([&](QWidget*) {
    session.setVolume(0.2);
    settle();
    EXPECT_EQ(f.Slider2->value(), volumeBefore) << "the slider moved under the message box";
  });
  // Both the callback and the answer are in place before play(), because the box comes up while
  // settle() runs the command.
  modal.answerBox(QMessageBox::Ok);
  session.play();
  settle();
  ASSERT_EQ(modal.boxes.size(), 1) << engine->log.join(',').toStdString() << " playing=" << f.player().flags().Playing;
  (void)waitUntil([&] { return f.Slider2->value() == 500; });
  // 0.2 * 2500 = 500.
  EXPECT_EQ(f.Slider2->value(), 500) << "the held command ran after the box";
}

TEST_F(MprisTest, ACommandThatComesBeforeTheWindowWaitsForIt) {
  // A session of its own, since the fixture's is attached by start(), which this test doesn't use.
  desktop::Session early;
  early.open({app->file("tono.wav")});
  settle();
  // Written only after open() was called, so the command must be held with its path and carried
  // out later.
  app->write("tono.wav", "x");
  Form1& f = makeForm();
  // Set before attach(), which releases the held command: by then the engine must be able to open
  // the file.
  engine->openAnything = true;
  early.attach(&f);
  EXPECT_TRUE(waitUntil([&] { return f.player().flags().Playing; }));
  EXPECT_EQ(f.List1->items(), QStringList{app->file("tono.wav")});
  // TearDown detaches only the fixture's session, so this one is detached by hand before it goes
  // out of scope.
  early.attach(nullptr);
}
