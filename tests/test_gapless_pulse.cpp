// Continuous play through the main window on the real engine, heard through a
// private sound server whose sink the test records: tracks joined to the
// sample, the window following what is heard, and the commands that come
// between the end of a track and its successor. Margins are generous (a busy
// machine); the figures are in bench_sound.
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/MediaEngine.h"
#include "support/Dialogs.h"
#include "support/TestApp.h"
#include "support/core/SoundServer.h"
#include "support/core/Tone.h"
#include "windows/main/MainWindow.h"

namespace {

using rules::PlaybackState;

// Under a sanitizer the program runs several times slower: on a small
// machine its feeder can then miss the server's buffer, which is heard as
// silence inside a track. What the capture holds is checked only in plain
// builds; the sanitized ones run the same paths for what they check.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kHeardTimed = false;
#else
constexpr bool kHeardTimed = true;
#endif

// What the capture holds from the first sound on: the longest silence
// between sounds, all the silences longer than a tone's zero crossing
// together, the frames from the first sound to the last, and the largest
// step from one sample to the next.
struct Heard {
  std::int64_t silence = 0, gaps = 0, frames = 0;
  float step = 0;
};

Heard listen(const std::vector<float>& s, int rate) {
  Heard h;
  std::int64_t first = -1, last = -1, run = 0;
  for (std::int64_t i = 0; i < std::int64_t(s.size() / 2); ++i) {
    const bool quiet = std::fabs(s[size_t(2 * i)]) < 1e-3f;
    if (!quiet) {
      if (first < 0) first = i;
      h.silence = std::max(h.silence, run);
      if (run > 3) h.gaps += run;
      last = i;
      run = 0;
    } else if (first >= 0) {
      ++run;
    }
    // The first play's volume sweep ends a few milliseconds in: steps
    // are counted from a tenth of a second on.
    if (first >= 0 && i > first + rate / 10)
      h.step = std::max(h.step, std::fabs(s[size_t(2 * i)] - s[size_t(2 * i - 2)]));
  }
  if (first >= 0) h.frames = last - first + 1;
  return h;
}

}  // namespace

class GaplessPulse : public FormTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.ok()) << "pulseaudio did not start";
    ASSERT_TRUE(recorder.ok());
    ::setenv("VEVUZUZ_AUDIO", "pulse", 1);
    FormTest::SetUp();
  }
  void TearDown() override {
    form.reset();
    FormTest::TearDown();
    ::setenv("VEVUZUZ_AUDIO", "sdl", 1);
  }
  QString tone(double seconds, double hz, int rate = 44100) {
    const QString rel = QStringLiteral("audio/tone%1_%2_%3.wav").arg(hz).arg(seconds).arg(rate);
    app->write(rel, toneWav(seconds, hz, rate));
    return app->file(rel);
  }
  // The tone as an MP3 made by lame; empty when lame can't.
  QString toneMp3(double seconds, double hz) {
    const QString wav = tone(seconds, hz);
    QString mp3 = wav + QStringLiteral(".mp3");
    if (QProcess::execute(QStringLiteral("lame"),
                          {QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("192"), wav, mp3}) != 0)
      return {};
    return mp3;
  }
  Form1& formOn(const QStringList& tracks) {
    form.reset();
    return formWith(tracks, Shown::Yes, engine::createMediaEngine());
  }
  static bool runUntil(const std::function<bool()>& done, int ms = 15000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QTest::qWait(5);
    return done();
  }
  std::vector<float> recordedFrom(std::int64_t from) const {
    std::vector<float> s = recorder.samples();
    s.erase(s.begin(), s.begin() + std::min<std::int64_t>(from * 2, std::int64_t(s.size())));
    return s;
  }

  SoundServer server;
  SinkRecorder recorder{server};
  ModalAnswerer modal;
};

// Each pair of formats, a short track and a change of rate, played through
// the window with continuous play: the joins leave no silence, lose no
// sample and add no click; the window takes each track up when its first
// sample is heard, and the published state never says Stopped in between.
// A duration whose fraction is just above a half (1.52 s, 1.505 s) puts the
// end-of-track trigger milliseconds before the end, and one of exactly 1.5 s
// at its last sample: its successor is queued ahead, and still joins when the
// trigger is late. Tones of whole cycles: a join makes no step of its own.
TEST_F(GaplessPulse, ContinuousPlayJoinsTracksAndTheWindowFollowsWhatIsHeard) {
  const struct {
    const char* what;
    QStringList files;
    std::vector<double> seconds;  // of the tracks heard, at the sink's 44.1 kHz
    bool seamless;                // on one stream; otherwise a new one may come between
    bool ahead;                   // a successor is seen queued ahead of its trigger
    // Done once a successor has been queued ahead, before its trigger.
    std::function<void(Form1&)> atAhead = {};
    std::vector<int> order = {};  // the entries heard, when not the list in its order
  } cases[] = {
      {"WAV to WAV", {tone(1.2, 440), tone(1.2, 660)}, {1.2, 1.2}, true, false},
      {"WAV to MP3", {tone(1.2, 440), toneMp3(1.2, 660)}, {1.2, 1.2}, true, false},
      {"MP3 to MP3", {toneMp3(1.2, 440), toneMp3(1.2, 660)}, {1.2, 1.2}, true, false},
      {"short tracks between",
       {tone(0.8, 440), tone(0.15, 660), tone(0.3, 880), tone(0.8, 660)},
       {0.8, 0.15, 0.3, 0.8},
       true,
       false},
      {"44.1 to 48 kHz", {tone(1.2, 440), tone(1.2, 660, 48000)}, {1.2, 1.2}, false, false},
      {"trigger 20 ms before the end", {tone(1.52, 625), tone(1.2, 660)}, {1.52, 1.2}, true, true},
      {"trigger 5 ms before the end", {tone(1.505, 600), tone(1.2, 660)}, {1.505, 1.2}, true, true},
      {"trigger at the last sample", {tone(1.5, 440), tone(1.2, 660)}, {1.5, 1.2}, true, true},
      {"shuffle switched on after the queue ahead: the trigger's draw plays",
       {tone(1.52, 625), tone(1.2, 660), tone(1.2, 440)},
       {1.52, 1.52, 1.2, 1.2},
       false,
       true,
       [](Form1& f) { f.pressShuffle(); },
       {0, 0, 2, 1}},  // a new round: the draw may repeat the first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A late trigger leaves the window a few milliseconds: under a
    // sanitizer's slowdown that is a race with the clock, not a test of the
    // queue ahead.
    if (!kHeardTimed && c.ahead) continue;
    for (const QString& file : c.files) ASSERT_FALSE(file.isEmpty()) << "lame made the MP3";
    QStringList order = c.files;
    if (!c.order.empty()) {
      order.clear();
      for (int i : c.order) order << c.files[i];
    }
    Form1& f = formOn(c.files);
    player::Player& p = f.player();
    p.azar.seed(3, [] { return qint64(11); });
    // Where each track was when the window took it up, and which it was.
    std::vector<double> takenAt;
    QStringList taken;
    QObject::connect(&p, &player::Player::started, &p, [&] {
      takenAt.push_back(f.MediaPlayer1().currentPosition());
      taken << p.currentFile();
    });
    QSignalSpy heard(&p, &player::Player::heardStateChanged);
    bool saidStopped = false;
    QString ahead;  // the first successor queued ahead
    const std::int64_t from = recorder.frames();
    f.List1->setListIndex(0);
    f.List1_DblClick();
    ASSERT_TRUE(runUntil([&] {
      // Up to the last track: its end is followed by nothing.
      if (p.currentFile() != order.last() && f.MediaPlayer1().isPlaying() && p.heardState() != PlaybackState::Running)
        saidStopped = true;
      if (ahead.isEmpty() && !p.queuedAhead().isEmpty()) {
        ahead = p.queuedAhead();
        if (c.atAhead) c.atAhead(f);
      }
      return taken.size() >= order.size() && !p.flags().Playing && !f.MediaPlayer1().isPlaying();
    })) << "taken up: "
        << taken.size() << " of " << order.size() << ", Playing " << p.flags().Playing << ", the engine playing "
        << f.MediaPlayer1().isPlaying() << " at " << f.MediaPlayer1().currentPosition() << " of "
        << f.MediaPlayer1().duration() << " s, " << recorder.frames() - from << " frames heard";
    EXPECT_EQ(taken, order) << "what was heard";
    if (c.ahead) {
      EXPECT_FALSE(ahead.isEmpty()) << "a successor queued ahead";
    }
    if (c.atAhead) {
      EXPECT_EQ(ahead, c.files[1]) << "queued ahead by the modes before the switch";
    }
    QTest::qWait(200);
    EXPECT_FALSE(saidStopped) << "the published state while a track was heard";
    ASSERT_GE(heard.count(), 1);
    for (int i = 0; i + 1 < heard.count(); ++i)
      EXPECT_EQ(heard.at(i).at(0).value<PlaybackState>(), PlaybackState::Running);
    EXPECT_EQ(heard.last().at(0).value<PlaybackState>(), PlaybackState::Stopped) << "once the last track was heard";
    ASSERT_EQ(takenAt.size(), size_t(order.size())) << "each track taken up once";
    for (size_t i = 1; i < takenAt.size(); ++i)
      EXPECT_LT(takenAt[i], 0.05) << "track " << i << " taken up when its first sample was heard";
    // The shuffle choice shows the candidate it found played at the end.
    if (c.order.empty()) {
      EXPECT_EQ(p.currentFile(), order.last());
    }
    EXPECT_EQ(f.Slider1->maximum(), int(std::lround(c.seconds.back())));
    EXPECT_EQ(p.history().text().count(QLatin1Char('|')), QSet<QString>(c.files.begin(), c.files.end()).size());

    EXPECT_TRUE(modal.boxes.isEmpty());
    if (!kHeardTimed) continue;
    const Heard h = listen(recordedFrom(from), recorder.rate());
    double expected = 0;
    for (double sec : c.seconds) expected += sec * recorder.rate();
    const double toneStep = 0.5 * 2 * std::sin(M_PI * 880 / recorder.rate());
    if (c.seamless) {
      EXPECT_LE(h.silence, 3) << "frames of silence at the joins";
      // The capture misses the first millisecond of a stream and an MP3's
      // first and last frames are quiet: a lost or added block shows anyway.
      EXPECT_NEAR(double(h.frames), expected, 400) << "frames lost or added";
      EXPECT_LT(h.step, 1.5 * toneStep) << "a click";
    } else {
      EXPECT_LT(double(h.silence) / recorder.rate(), 0.15) << "the new stream comes quickly";
      // Each new stream adds its gap, and nothing else is lost or added.
      EXPECT_NEAR(double(h.frames), expected + double(h.gaps), 0.01 * recorder.rate());
    }
  }
}

// Tracks of a tenth of a second to a second, round after round with repeat
// on: each follows the one before at once, on the same stream, and nothing
// stalls. A successor is decided when the rounded position reaches the
// rounded duration: at the first sample heard for a track under half a
// second. Each track here leaves the window 140 ms or more to queue it; a few
// tens of milliseconds would be a race with a busy machine's scheduler.
TEST_F(GaplessPulse, ShortTracksFollowAtOnceRoundAfterRound) {
  const QStringList files = {tone(0.25, 440), tone(0.15, 660), tone(0.7, 880), tone(1.1, 660), tone(0.3, 440)};
  Form1& f = formOn(files);
  // The repeat button switches on once its capture timer has seen it.
  ASSERT_TRUE(runUntil([&] {
    if (!f.player().flags().Replay) f.pressRepeat();
    return f.player().flags().Replay;
  }));
  QSignalSpy started(&f.player(), &player::Player::started);
  const std::int64_t from = recorder.frames();
  f.List1->setListIndex(0);
  f.List1_DblClick();
  // Three rounds.
  ASSERT_TRUE(runUntil([&] { return started.count() >= 3 * files.size() + 1; }, 30000));
  const std::vector<float> s = recordedFrom(from);
  f.Image4_MouseUp(platform::kLeftButton);
  // A track followed through a new stream leaves 20 ms or more.
  if (kHeardTimed) {
    EXPECT_LT(1000.0 * double(listen(s, recorder.rate()).silence) / recorder.rate(), 10.0)
        << "ms of silence between tracks";
  }
  EXPECT_TRUE(modal.boxes.isEmpty());
}

// A command in the last half second of a track, after the end-of-track
// trigger has queued its successor: the queued successor goes, and the
// command ends as it does with nothing queued.
TEST_F(GaplessPulse, ACommandBeforeTheJoinActsAsWithNothingQueued) {
  enum class After { Nothing, Successor, Chosen };
  const struct {
    const char* what;
    std::function<void(Form1&)> command;
    After after;
    int selected;  // the list's selection once it has played out
  } cases[] = {
      {"stop", [](Form1& f) { f.Image4_MouseUp(platform::kLeftButton); }, After::Nothing, 0},
      {"pause (nothing to pause: the track plays out)", [](Form1& f) { f.Image3_MouseUp(platform::kLeftButton); },
       After::Successor, 1},
      {"clear", [](Form1& f) { f.Image7_MouseUp(platform::kLeftButton); }, After::Nothing, -1},
      {"remove the playing entry", [](Form1& f) { f.Image8_MouseUp(platform::kLeftButton); }, After::Nothing, 0},
      {"double-click on the third",
       [](Form1& f) {
         f.List1->setListIndex(2);
         f.List1_DblClick();
       },
       After::Chosen, 2},
      {"seek to the start (the track plays again, then its successor)", [](Form1& f) { f.movePosition(0); },
       After::Successor, 1},
      {"next", [](Form1& f) { f.Command2_Click(); }, After::Successor, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QStringList files = {tone(1.8, 440), tone(1.8, 660), tone(1.8, 880)};
    Form1& f = formOn(files);
    player::Player& p = f.player();
    engine::MediaEngine& e = f.MediaPlayer1();
    f.List1->setListIndex(0);
    f.List1_DblClick();
    ASSERT_TRUE(runUntil([&] { return !p.flags().Playing && e.queued() == files[1]; }, 5000)) << "the trigger";
    ASSERT_TRUE(e.isPlaying());
    ASSERT_GT(e.duration() - e.currentPosition(), 0.1) << "the track is still being heard";
    QElapsedTimer sinceCommand;
    sinceCommand.start();
    c.command(f);
    EXPECT_TRUE(e.queued().isEmpty()) << "the queued successor is dropped";
    switch (c.after) {
      case After::Nothing:
        QTest::qWait(700);
        EXPECT_EQ(p.state(), PlaybackState::Stopped);
        EXPECT_TRUE(e.fileName().isEmpty());
        EXPECT_FALSE(e.isPlaying());
        EXPECT_EQ(f.TiempO->text(), QStringLiteral("00:00"));
        EXPECT_EQ(f.Slider1->value(), 0);
        EXPECT_EQ(p.heardState(), PlaybackState::Stopped);
        break;
      case After::Successor:
        ASSERT_TRUE(runUntil([&] { return p.flags().Playing; }, 5000));
        EXPECT_EQ(e.fileName(), files[1]);
        EXPECT_EQ(p.currentFile(), files[1]);
        EXPECT_LT(e.currentPosition(), 0.3) << "from its start";
        break;
      case After::Chosen:
        EXPECT_TRUE(p.flags().Playing);
        EXPECT_EQ(e.fileName(), files[2]);
        QTest::qWait(700);
        EXPECT_EQ(e.fileName(), files[2]) << "the chosen entry plays on";
        break;
    }
    if (c.after == After::Successor && c.command) {
      // Only a seek makes the ending track last longer.
      const bool seek = QString::fromLatin1(c.what).startsWith(QLatin1String("seek"));
      if (seek)
        EXPECT_GT(sinceCommand.elapsed(), 1000);
      else
        EXPECT_LT(sinceCommand.elapsed(), 1000);
    }
    EXPECT_EQ(f.List1->ListIndex(), c.selected);
    EXPECT_TRUE(modal.boxes.isEmpty());
    f.Image4_MouseUp(platform::kLeftButton);
  }
}

// A successor that can't be opened when its turn comes: the track ends, and
// the play routine's message says so, as with nothing queued.
TEST_F(GaplessPulse, ASuccessorThatCannotBeOpenedEndsAsBefore) {
  const QStringList files = {tone(1.2, 440), tone(1.2, 660)};
  Form1& f = formOn(files);
  f.List1->setListIndex(0);
  f.List1_DblClick();
  ASSERT_TRUE(runUntil([&] { return f.MediaPlayer1().currentPosition() > 0.2; }));
  // Gone before the trigger queues it.
  QFile::remove(files[1]);
  ASSERT_TRUE(runUntil([&] { return !modal.boxes.isEmpty(); }, 5000));
  EXPECT_EQ(modal.boxes.first().text, player::failureText(player::Failure::MissingFile));
  EXPECT_TRUE(f.MediaPlayer1().fileName().isEmpty());
  EXPECT_FALSE(f.player().flags().Playing);
  EXPECT_EQ(f.List1->ListIndex(), 1);
}
