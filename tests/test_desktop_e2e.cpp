// The real program as the desktop around it sees it: driven by playerctl
// over a private session bus, started a second time with a folder, and
// installed into a prefix of its own.
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

#include "support/Desktop.h"
#include "support/TestApp.h"
#include "support/core/Files.h"
#include "support/core/Tone.h"
#include "support/core/Wait.h"

namespace {
constexpr int kLeft = 78, kTop = 102;  // the main window's client area on the screen
const QString kTitle = QStringLiteral("Vinelo's VEvuzuz");

// The RMS of the float samples the disk device wrote after `offset` bytes,
// over about `ms` milliseconds from now.
double loudnessAfter(const QString& capture, int ms) {
  // The file's present size marks the start, so sound written before the call stays out of the
  // measure.
  const qint64 from = QFileInfo(capture).size();
  QThread::msleep(ms);
  QFile f(capture);
  // The device may have been in the middle of a sample, so the start is rounded down to a multiple
  // of 4 bytes: 4098 becomes 4096. From an odd offset every float after it would be read wrong.
  if (!f.open(QIODevice::ReadOnly) || !f.seek(from - from % 4)) return 0;
  const QByteArray raw = f.readAll();
  const auto* s = reinterpret_cast<const float*>(raw.constData());
  // The division drops an incomplete sample at the end of the file.
  const qsizetype n = raw.size() / 4;
  double sum = 0;
  for (qsizetype i = 0; i < n; ++i) sum += double(s[i]) * s[i];
  // Squares are summed so that the two halves of a wave don't cancel out: 0.3 and -0.3 give the
  // root of 0.18 / 2, which is 0.3. With no samples the division is skipped and the result is 0.
  return n ? std::sqrt(sum / n) : 0;
}

// Whether the button at `area` (client pixels) shows the picture `on`
// rather than `off` on the screen.
bool shows(const XDisplay& x, const QString& pixFolder, const QRect& area, const char* on, const char* off) {
  const QImage shot = x.screenshot().copy(area.translated(kLeft, kTop));
  // Sums the differences in grey, pixel by pixel, over the area the picture and the shot have in
  // common. The comparison is between two sums, so no threshold is needed and small differences in
  // drawing do no harm.
  auto distance = [&](const char* file) {
    // Both pictures must be in the folder: one that can't be loaded has no pixels, and its
    // distance is 0, the best there is.
    const QImage pic = QImage(pixFolder + QLatin1Char('/') + QLatin1String(file)).convertToFormat(QImage::Format_RGB32);
    double d = 0;
    for (int y = 0; y < pic.height() && y < shot.height(); ++y)
      for (int x = 0; x < pic.width() && x < shot.width(); ++x)
        d += std::abs(qGray(pic.pixel(x, y)) - qGray(shot.pixel(x, y)));
    return d;
  };
  // A tie counts as off.
  return distance(on) < distance(off);
}

bool playButtonLit(const XDisplay& x, const QString& pixFolder) {
  // The button's place in client pixels; shows() moves it by kLeft and kTop to find it on the
  // screen.
  return shows(x, pixFolder, QRect(208, 48, 113, 27), "play_on.jpg", "play_off.jpg");
}

// SALIR, then OK in its question: the list is saved and the program ends.
void exitSaving(const XDisplay& x) {
  // The middle of the button in screen pixels: 78 + 280 + 56 = 414 across and 102 + 8 + 13 = 123
  // down.
  x.click(kLeft + 280 + 56, kTop + 8 + 13);
  const QString box = x.waitForWindow(QStringLiteral("Salir?"));
  // A failed ASSERT leaves this helper only. The caller goes on and notices at its own wait for
  // the program's end.
  ASSERT_FALSE(box.isEmpty()) << "the exit question did not show";
  x.key(box, QStringLiteral("Return"));
}
}  // namespace

// The display and the bus are declared before the program, so they are destroyed after it and are
// still there while it is being taken down.
class DesktopE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    ASSERT_TRUE(bus.ok()) << "dbus-daemon did not start";
    // Has to be set before program.start(), since a process takes its environment with it when it
    // starts. Without it the player would look for the bus of whoever runs the tests.
    program.environment().insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
  }
  // Callers take a null result as a failed command and an empty one as an empty answer. The
  // newline playerctl prints is trimmed so that answers compare directly.
  QByteArray ctl(const QStringList& args) {
    return bus.run(QStringLiteral("playerctl"), QStringList{QStringLiteral("-p"), QStringLiteral("vevuzuz")} + args)
        .trimmed();
  }
  // The window can be up before the player has its name on the bus, so tests wait here before the
  // first ctl().
  bool onTheBus() {
    return pollUntil([&] { return bus.run(QStringLiteral("playerctl"), {QStringLiteral("-l")}).contains("vevuzuz"); });
  }

  XDisplay x;
  SessionBus bus;
  InstalledProgram program;
};

// Follows each command to three places: the status on the bus, the picture of the play button on
// the screen, and the samples that reach the sound device.
TEST_F(DesktopE2e, PlayerctlDrivesTheWindowAndTheSound) {
  QStringList songs;
  for (int i = 0; i < 3; ++i) {
    songs << program.file(QStringLiteral("tono%1.wav").arg(i));
    ASSERT_TRUE(writeFile(songs.last(), toneWav(30, 330 + 110 * i, 22050, 1, 0.3)));
  }
  program.writeDefaultList(songs);
  const QString capture = program.file(QStringLiteral("salida.raw"));
  // What reaches the sound device is written to a file: SDL's disk device.
  program.environment().insert(QStringLiteral("VEVUZUZ_AUDIO"), QStringLiteral("sdl"));
  // The disk driver writes raw samples to the file named in SDL_DISKAUDIOFILE, which
  // loudnessAfter() reads while the program is still writing.
  program.environment().insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk"));
  program.environment().insert(QStringLiteral("SDL_DISKAUDIOFILE"), capture);
  ASSERT_TRUE(program.start(x));
  ASSERT_FALSE(x.waitForWindow(kTitle).isEmpty());
  ASSERT_TRUE(onTheBus()) << "no MPRIS player on the bus";

  // Started ahead of the commands because it shows just the signals sent while it listens. The
  // pause after it lets it connect to the bus, which a started process need not have done yet.
  QProcess monitor;
  monitor.start(QStringLiteral("dbus-monitor"), {QStringLiteral("--address"), bus.address(),
                                                 QStringLiteral("type='signal',path='/org/mpris/MediaPlayer2'")});
  ASSERT_TRUE(monitor.waitForStarted(5000));
  QThread::msleep(300);

  EXPECT_EQ(ctl({QStringLiteral("status")}), "Stopped");
  // The title is there before anything has played: the file's name in capitals, without its
  // extension.
  EXPECT_EQ(ctl({QStringLiteral("metadata"), QStringLiteral("title")}), "TONO0");
  EXPECT_EQ(ctl({QStringLiteral("metadata"), QStringLiteral("xesam:url")}), QUrl::fromLocalFile(songs[0]).toEncoded());

  enum class Sound { Tone, Silence };
  struct Step {
    QStringList command;
    const char* status;
    const char* title;
    bool playLit;
    Sound sound;
  };
  // The rows build on one another: the second play-pause finds the player playing and pauses it,
  // and "next" goes on from TONO0. The order can't be changed without changing what is expected.
  const Step steps[] = {
      {{QStringLiteral("play-pause")}, "Playing", "TONO0", true, Sound::Tone},
      {{QStringLiteral("play-pause")}, "Paused", "TONO0", false, Sound::Silence},
      {{QStringLiteral("play")}, "Playing", "TONO0", true, Sound::Tone},
      {{QStringLiteral("next")}, "Playing", "TONO1", true, Sound::Tone},
      {{QStringLiteral("position"), QStringLiteral("12")}, "Playing", "TONO1", true, Sound::Tone},
      {{QStringLiteral("stop")}, "Stopped", "TONO1", false, Sound::Silence},
  };
  const QString pix = program.file(QStringLiteral("Pix"));
  for (const Step& step : steps) {
    SCOPED_TRACE(step.command.join(QLatin1Char(' ')).toStdString());
    ASSERT_FALSE(ctl(step.command).isNull()) << "playerctl failed";
    EXPECT_TRUE(pollUntil([&] { return ctl({QStringLiteral("status")}) == step.status; }, 5000))
        << "status " << ctl({QStringLiteral("status")}).constData();
    EXPECT_EQ(ctl({QStringLiteral("metadata"), QStringLiteral("title")}), step.title);
    // The picture is polled for as well, since the window may repaint a little after the bus
    // reports the new status.
    EXPECT_TRUE(pollUntil([&] { return playButtonLit(x, pix) == step.playLit; }, 3000)) << "the play button's picture";
    QThread::msleep(300);  // what the device had queued before the command
    const double rms = loudnessAfter(capture, 600);
    // The tones are written at 0.3, far above the 0.05 asked for; silence has to stay under 0.001.
    // The gap leaves room for the volume and for parts of the 600 ms that are quieter.
    if (step.sound == Sound::Tone)
      EXPECT_GT(rms, 0.05) << "no tone reached the device";
    else
      EXPECT_LT(rms, 0.001) << "sound went on";
    if (step.command.first() == QLatin1String("position")) {
      const double at = ctl({QStringLiteral("position")}).toDouble();
      EXPECT_GE(at, 12.0);
      // The track plays on during the polls and the 900 ms of waiting and listening, so the
      // position has moved past 12 by now. Three seconds of margin cover that.
      EXPECT_LT(at, 15.0);
      // MPRIS gives lengths in microseconds: 30 s are 30000000.
      EXPECT_EQ(ctl({QStringLiteral("metadata"), QStringLiteral("mpris:length")}), "30000000");
    }
  }

  // The volume slider's full range is 1.0; half of it is quieter by the
  // slider's mapping onto the engine.
  ASSERT_FALSE(ctl({QStringLiteral("play")}).isNull());
  // The last step left the player stopped, and a loudness can only be compared while it plays.
  ASSERT_TRUE(pollUntil([&] { return ctl({QStringLiteral("status")}) == "Playing"; }, 5000));
  EXPECT_EQ(ctl({QStringLiteral("volume")}).toDouble(), 1.0);
  QThread::msleep(300);
  const double loud = loudnessAfter(capture, 600);
  ASSERT_FALSE(ctl({QStringLiteral("volume"), QStringLiteral("0.5")}).isNull());
  EXPECT_TRUE(pollUntil([&] { return ctl({QStringLiteral("volume")}).toDouble() == 0.5; }, 3000));
  QThread::msleep(400);
  const double quiet = loudnessAfter(capture, 600);
  EXPECT_GT(quiet, 0.0);
  // Measured against the loudness just before, not a fixed value: if full volume gave 0.2, half
  // the slider must give less than 0.1. The check above it makes sure that half is not silence.
  EXPECT_LT(quiet, loud * 0.5) << "half the volume slider left the sound as loud";

  // Every change was published, and the seek as well.
  monitor.terminate();
  monitor.waitForFinished(3000);
  // Read after the monitor has ended, so that whatever it printed during the whole test is
  // searched at once.
  const QByteArray seen = monitor.readAllStandardOutput();
  EXPECT_TRUE(seen.contains("member=PropertiesChanged"));
  EXPECT_TRUE(seen.contains("string \"Paused\""));
  EXPECT_TRUE(seen.contains("member=Seeked"));
  EXPECT_TRUE(seen.contains("string \"Volume\""));
}

// The second process must pass its folder on and end, while the first one imports it. The list the
// first saves on its way out shows what arrived and in which order.
TEST_F(DesktopE2e, SecondStartHandsItsFolderToTheRunningPlayer) {
  // A real MP3 file from the fixtures; if it can't be read the array stays empty and the next
  // check stops the test.
  const QByteArray mp3 = [] {
    QFile f(QStringLiteral(VV_SOURCE_DIR "/tests/fixtures/audio/cbr192.mp3"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  ASSERT_FALSE(mp3.isEmpty());
  const QString folder = program.file(QStringLiteral("música"));
  // Written with b before a, so the order expected in the saved list can't come from the order of
  // creation.
  for (const char* rel : {"b.mp3", "a.mp3", "sub/c.mp3"}) ASSERT_TRUE(writeFile(folder + "/" + rel, mp3));
  ASSERT_TRUE(writeFile(folder + "/notas.txt", "no"));
  ASSERT_TRUE(program.start(x));
  ASSERT_FALSE(x.waitForWindow(kTitle).isEmpty());
  ASSERT_TRUE(onTheBus());

  QProcess second;
  QProcessEnvironment env = program.process().processEnvironment();
  // The first player's environment carries the address of the private bus, which is how the second
  // start can find it. The copy is used again further down for a start with no player running.
  second.setProcessEnvironment(env);
  second.start(program.file(QStringLiteral("vevuzuz")), {folder});
  ASSERT_TRUE(second.waitForFinished(5000)) << "the second start did not end";
  EXPECT_EQ(second.exitCode(), 0);
  // The first player began without songs, so a file URL in its metadata means that the handed
  // folder has begun to take effect.
  EXPECT_TRUE(pollUntil([&] {
    return ctl({QStringLiteral("metadata"), QStringLiteral("xesam:url")}).startsWith("file://");
  }));

  // Saved by the first player's exit: the folder's MP3 files in walk order.
  QThread::msleep(500);
  // The half second before this lets the rest of the import finish; saving earlier could write a
  // list with files still to come.
  exitSaving(x);
  ASSERT_TRUE(program.waitForEnd(10000));
  EXPECT_EQ(program.read(QStringLiteral("DefaultList/Dlist.ply")),
            crlfLines({folder + "/a.mp3", folder + "/b.mp3", folder + "/sub/c.mp3"}));

  // A start with no arguments, with nothing running, is the player itself.
  QProcess alone;
  alone.setProcessEnvironment(env);
  alone.start(program.file(QStringLiteral("vevuzuz")), {});
  // The same program ended by itself when another was running. Here the first player is gone, so
  // still running after 1.5 s is the success, and the test has to kill it.
  EXPECT_FALSE(alone.waitForFinished(1500)) << "with no player running, a start must stay";
  alone.kill();
  alone.waitForFinished(3000);
}

TEST_F(DesktopE2e, ModeSwitchesOpenAndQuitActAsTheWindowsControls) {
  const QString tono0 = program.file(QStringLiteral("tono0.wav")), tono1 = program.file(QStringLiteral("tono1.wav"));
  ASSERT_TRUE(writeFile(tono0, toneWav(20, 440, 22050, 1, 0.3)));
  ASSERT_TRUE(writeFile(tono1, toneWav(20, 550, 22050, 1, 0.3)));
  // tono1 is kept out of the list on purpose: it is the file opened later, and its absence from
  // the saved list is the proof at the end.
  program.writeDefaultList({tono0});
  ASSERT_TRUE(program.start(x));
  ASSERT_FALSE(x.waitForWindow(kTitle).isEmpty());
  ASSERT_TRUE(onTheBus());
  const QString pix = program.file(QStringLiteral("Pix"));

  struct Switch {
    QStringList command;
    const char* readBack;
    QRect button;
    const char *on, *off;
    bool lit;
  };
  const QRect shuffle(192, 88, 96, 23), repeat(390, 88, 97, 23);
  // Each switch goes on and then off again, so the second command also has something to change and
  // both are off when the file is opened.
  const Switch switches[] = {
      {{"shuffle", "On"}, "On", shuffle, "shuffle_on.jpg", "shuffle_off.jpg", true},
      {{"shuffle", "Off"}, "Off", shuffle, "shuffle_on.jpg", "shuffle_off.jpg", false},
      // Repeat with continuous play (on from the start) repeats the list.
      {{"loop", "Playlist"}, "Playlist", repeat, "loop_on.jpg", "loop_off.jpg", true},
      {{"loop", "None"}, "None", repeat, "loop_on.jpg", "loop_off.jpg", false},
  };
  for (const Switch& s : switches) {
    SCOPED_TRACE(s.command.join(QLatin1Char(' ')).toStdString());
    ASSERT_FALSE(ctl(s.command).isNull());
    // The command's first word without a value asks for the setting: after "loop Playlist", "loop"
    // alone must answer "Playlist".
    EXPECT_TRUE(pollUntil([&] { return ctl({s.command.first()}) == s.readBack; }, 3000));
    EXPECT_TRUE(pollUntil([&] { return shows(x, pix, s.button, s.on, s.off) == s.lit; }, 3000))
        << "the switch's picture";
  }

  // OpenUri: as a file given on the command line, appended and played.
  ASSERT_FALSE(ctl({QStringLiteral("open"), QUrl::fromLocalFile(tono1).toString()}).isNull());
  EXPECT_TRUE(pollUntil([&] { return ctl({QStringLiteral("status")}) == "Playing"; }, 5000));
  // The player now holds two entries in memory, while the list on disk still names tono0 alone.
  EXPECT_EQ(ctl({QStringLiteral("metadata"), QStringLiteral("title")}), "TONO1");

  // A start without arguments raises the running player and ends.
  QProcess second;
  second.setProcessEnvironment(program.process().processEnvironment());
  // Same bus address as the running player, so this start finds it. With no paths to hand over it
  // must still end, with status 0, and not open a player of its own.
  second.start(program.file(QStringLiteral("vevuzuz")), {});
  ASSERT_TRUE(second.waitForFinished(5000));
  EXPECT_EQ(second.exitCode(), 0);

  // Quit ends the program as the window system's close does: unsaved.
  ASSERT_FALSE(bus.run(QStringLiteral("dbus-send"),
                       {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                        QStringLiteral("--dest=org.mpris.MediaPlayer2.vevuzuz"),
                        QStringLiteral("/org/mpris/MediaPlayer2"), QStringLiteral("org.mpris.MediaPlayer2.Quit")})
                   .isNull());
  EXPECT_TRUE(program.waitForEnd(10000));
  // tono1 was appended while running; a list file that still has one line shows that Quit wrote
  // nothing.
  EXPECT_EQ(program.read(QStringLiteral("DefaultList/Dlist.ply")), crlfLines({tono0}));
}

// Nothing is played here. The tags, the cover and the loop setting are read while the player is
// stopped, and each step checks that it still is.
TEST_F(DesktopE2e, TagsPreviousAndLoopAsPlayerctlSeesThem) {
  const QString mp3 = program.file(QStringLiteral("canción.mp3")), wav = program.file(QStringLiteral("nana.wav"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(VV_SOURCE_DIR "/tests/fixtures/audio/tags_utf16.mp3"), mp3));
  ASSERT_TRUE(QFile::copy(QStringLiteral(VV_SOURCE_DIR "/tests/fixtures/audio/tags_info.wav"), wav));
  const QString cache = program.file(QStringLiteral("caché"));
  // Puts the cache inside the program's own folder, so that the test leaves the user's cache alone
  // and finds the cover where it looks for it. The accent in its name takes the path through URL
  // encoding too.
  program.environment().insert(QStringLiteral("XDG_CACHE_HOME"), cache);
  program.writeDefaultList({mp3, wav});
  ASSERT_TRUE(program.start(x));
  ASSERT_FALSE(x.waitForWindow(kTitle).isEmpty());
  ASSERT_TRUE(onTheBus());
  auto meta = [&](const char* key) {
    return QString::fromUtf8(ctl({QStringLiteral("metadata"), QString::fromLatin1(key)}));
  };

  // The tags, read off the window's thread, and the cover written to the cache.
  ASSERT_TRUE(pollUntil([&] { return meta("artist") == QStringLiteral("Niño José Peña"); }, 5000))
      << meta("artist").toStdString();
  // From the tag: without one the title would be made from the file's name, as with TONO0. The
  // artist was waited for first; once it is there the other tags can be read without polling.
  EXPECT_EQ(meta("title"), QStringLiteral("Canción de cuna"));
  EXPECT_EQ(meta("album"), QStringLiteral("Música ñoña"));
  EXPECT_EQ(meta("xesam:trackNumber"), "3");
  EXPECT_EQ(meta("xesam:genre"), "Folk");
  // The URL has its accents percent-encoded; toLocalFile turns it back into the path that can be
  // compared with the cache folder.
  const QString art = QUrl(meta("mpris:artUrl")).toLocalFile();
  EXPECT_TRUE(art.startsWith(cache + "/vevuzuz/")) << art.toStdString();
  // A missing file has size 0 as well, so this checks both that the cover exists and that it has
  // content.
  EXPECT_TRUE(QFileInfo(art).size() > 0);

  // (The tagged files are short: playing, they would end within a step.)
  struct Step {
    QStringList command;
    int track;  // xesam:trackNumber afterwards: which file is current
    const char* loop;
  };
  // The list is a ring for "previous": from canción.mp3, track 3, it goes to nana.wav, track 4,
  // and the next one comes back to 3. The loop commands must leave the current track as it is.
  const Step steps[] = {
      {{"previous"}, 4, "None"},  // from the first, the last
      {{"previous"}, 3, "None"},       {{"loop", "Track"}, 3, "Track"}, {{"loop", "Playlist"}, 3, "Playlist"},
      {{"loop", "Track"}, 3, "Track"}, {{"loop", "None"}, 3, "None"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.command.join(QLatin1Char(' ')).toStdString());
    ASSERT_FALSE(ctl(step.command).isNull()) << "playerctl failed";
    EXPECT_TRUE(pollUntil([&] { return meta("xesam:trackNumber").toInt() == step.track; }, 5000))
        << meta("xesam:trackNumber").toStdString();
    EXPECT_TRUE(pollUntil([&] { return ctl({QStringLiteral("loop")}) == step.loop; }, 3000))
        << ctl({QStringLiteral("loop")}).constData();
    // Moving through the list or setting the loop while stopped must not start the sound.
    EXPECT_EQ(ctl({QStringLiteral("status")}), "Stopped");
  }
  EXPECT_EQ(ctl({QStringLiteral("metadata"), QStringLiteral("title")}), "Canción de cuna");
}

// Without its decoders' and tag reader's modules beside it, the player still
// comes up: the play of the file it was given ends in the play routine's
// failure box, the track has no tags, and the player stays up.
TEST_F(DesktopE2e, WithoutItsDecoderAndTagModulesAPlayFailsAndThePlayerStaysUp) {
  // Done before the start, so the program finds neither module at any time during its run.
  for (const char* module : {"vevuzuz-decoders.so", "vevuzuz-tags.so"})
    ASSERT_TRUE(QFile::remove(program.file(QLatin1String(module)))) << module;
  const QString mp3 = program.file(QStringLiteral("canción.mp3"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(VV_SOURCE_DIR "/tests/fixtures/audio/tags_utf16.mp3"), mp3));
  // The path on the command line is added and played at once, which is what brings up the failure
  // with no further command.
  ASSERT_TRUE(program.start(x, {mp3}));
  ASSERT_FALSE(x.waitForWindow(kTitle).isEmpty());
  ASSERT_TRUE(onTheBus());
  const QString box = x.waitForWindow(QStringLiteral("Error"));
  ASSERT_FALSE(box.isEmpty()) << "the failed play showed no failure box";
  // Asked while the box is still open: the bus has to be answered from behind it.
  EXPECT_EQ(ctl({QStringLiteral("status")}), "Stopped");
  EXPECT_EQ(ctl({QStringLiteral("metadata"), QStringLiteral("xesam:url")}), QUrl::fromLocalFile(mp3).toEncoded());
  // This fixture does carry an artist, read in the test above, so the empty answer comes from the
  // missing tag module and not from the file.
  EXPECT_EQ(ctl({QStringLiteral("metadata"), QStringLiteral("artist")}), "");
  x.key(box, QStringLiteral("Return"));
  // waitForEnd gives false when the time runs out, so false means that the program is still
  // running after the box was closed.
  EXPECT_FALSE(program.waitForEnd(500)) << "the player ended";
  EXPECT_EQ(ctl({QStringLiteral("status")}), "Stopped");
}

// What dbus-monitor sees: each change announced by the properties that
// changed, and those alone; a jump by Seeked, a new track not.
TEST_F(DesktopE2e, EachChangeIsAnnouncedWithWhatChanged) {
  QStringList songs;
  for (int i = 0; i < 2; ++i) {
    songs << program.file(QStringLiteral("tono%1.wav").arg(i));
    ASSERT_TRUE(writeFile(songs.last(), toneWav(30, 330 + 110 * i, 22050, 1, 0.3)));
  }
  program.writeDefaultList(songs);
  ASSERT_TRUE(program.start(x));
  ASSERT_FALSE(x.waitForWindow(kTitle).isEmpty());
  ASSERT_TRUE(onTheBus());
  QProcess monitor;
  monitor.start(QStringLiteral("dbus-monitor"), {QStringLiteral("--address"), bus.address(),
                                                 QStringLiteral("type='signal',path='/org/mpris/MediaPlayer2'")});
  ASSERT_TRUE(monitor.waitForStarted(5000));
  // Any output at all shows that the monitor is connected. It is then thrown away, so the first
  // row starts with nothing seen.
  ASSERT_TRUE(pollUntil([&] { return monitor.bytesAvailable() > 0 || monitor.waitForReadyRead(100); }, 5000));
  monitor.readAllStandardOutput();

  // The names looked for in the monitor's output. A change in a property that is not listed here
  // would go unnoticed.
  const QStringList names = {"PlaybackStatus", "Metadata", "Volume",    "Shuffle",       "LoopStatus", "CanPlay",
                             "CanPause",       "CanSeek",  "CanGoNext", "CanGoPrevious", "Position"};
  QByteArray seen;
  // The properties named by the signals seen since the last call, and whether a Seeked came.
  auto announced = [&](bool* seeked) {
    // Adds to what the row has seen so far, because the signals of one command can arrive in
    // several reads. Each call searches the whole of it again.
    seen += monitor.readAllStandardOutput();
    QStringList props;
    // The whole trimmed line must be the quoted name. dbus-monitor prints a property's name on a
    // line of its own, while a string value follows the word "variant" and so doesn't match.
    for (const QByteArray& part : seen.split('\n'))
      for (const QString& n : names)
        if (part.trimmed() == "string \"" + n.toUtf8() + "\"" && !props.contains(n)) props << n;
    props.sort();
    *seeked = seen.contains("member=Seeked");
    return props;
  };
  struct Row {
    QStringList command;
    QStringList changed;
    bool seeked;
  };
  // Each row starts from the state the one before left. "play" and "stop" are the two that change
  // whether pausing and seeking are possible; "next" while playing keeps the status, so the
  // metadata alone is announced. "3-" goes back three seconds from the present position.
  const Row rows[] = {
      // The first play also sweeps the volume up, as in the window.
      // The length is known from the start: the metadata stays as it was.
      {{"play"}, {"CanPause", "CanSeek", "PlaybackStatus", "Volume"}, false},
      {{"position", "12"}, {}, true},
      {{"next"}, {"Metadata"}, false},
      {{"previous"}, {"Metadata"}, false},
      {{"pause"}, {"PlaybackStatus"}, false},
      {{"volume", "0.5"}, {"Volume"}, false},
      {{"shuffle", "On"}, {"Shuffle"}, false},
      {{"loop", "Track"}, {"LoopStatus"}, false},
      {{"position", "3-"}, {}, true},
      {{"stop"}, {"CanPause", "CanSeek", "PlaybackStatus"}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.command.join(QLatin1Char(' ')).toStdString());
    // Signals of the previous row must not count for this one; its last wait has already collected
    // them.
    seen.clear();
    ASSERT_FALSE(ctl(r.command).isNull());
    QStringList expected = r.changed;
    expected.sort();
    bool seeked = false;
    // First half of the check: wait until everything expected has come. Extra properties are let
    // through here and caught by the exact comparison below, once late signals have had their
    // time.
    EXPECT_TRUE(pollUntil(
        [&] {
          // No event loop runs in this test; this call is what lets QProcess take in the monitor's
          // output.
          monitor.waitForReadyRead(50);
          const QStringList got = announced(&seeked);
          return std::all_of(expected.begin(), expected.end(), [&](const QString& n) { return got.contains(n); }) &&
                 seeked == r.seeked;
        },
        5000))
        << announced(&seeked).join(' ').toStdString();
    // A read answered from the window's thread: whatever it published before is out.
    ctl({QStringLiteral("status")});
    monitor.waitForReadyRead(200);
    // Both lists are sorted, so the order of the signals plays no part. One property too many
    // fails the row just as a missing one does.
    EXPECT_EQ(announced(&seeked), expected);
    EXPECT_EQ(seeked, r.seeked);
    if (r.command.first() == QLatin1String("previous")) {
      EXPECT_EQ(ctl({QStringLiteral("metadata"), QStringLiteral("title")}), "TONO0") << "playing, the entry before";
    }
  }
  monitor.terminate();
  monitor.waitForFinished(3000);
}

// Installs the build into an empty prefix with cmake, checks the files with the desktop's own
// tools, and then runs the installed program to see where it reads and writes.
TEST(DesktopInstall, PrefixInstallValidatesAndKeepsItsListInTheDataFolder) {
  XDisplay x;
  ASSERT_TRUE(x.ok());
  QTemporaryDir root;
  const QString prefix = root.filePath(QStringLiteral("prefijo"));
  QProcess install;
  install.start(QStringLiteral("cmake"),
                {QStringLiteral("--install"), QStringLiteral(VV_BINARY_DIR), QStringLiteral("--prefix"), prefix});
  ASSERT_TRUE(install.waitForFinished(60000));
  ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().constData();

  // Two modules, the pictures, and what the desktop reads: the menu entry, the MIME type and the
  // icons in three sizes. Each missing file is reported by name.
  for (const char* rel :
       {"bin/vevuzuz", "lib/vevuzuz/decoders/vevuzuz-decoders.so", "lib/vevuzuz/tags/vevuzuz-tags.so",
        "share/vevuzuz/Pix/play_off.jpg", "share/vevuzuz/Pix/icono.ico", "share/applications/vevuzuz.desktop",
        "share/mime/packages/vevuzuz.xml", "share/icons/hicolor/16x16/apps/vevuzuz.png",
        "share/icons/hicolor/24x24/apps/vevuzuz.png", "share/icons/hicolor/256x256/apps/vevuzuz.png"})
    EXPECT_TRUE(QFileInfo::exists(prefix + "/" + rel)) << rel;

  QProcess validate;
  validate.setProcessChannelMode(QProcess::MergedChannels);
  validate.start(QStringLiteral("desktop-file-validate"), {prefix + "/share/applications/vevuzuz.desktop"});
  ASSERT_TRUE(validate.waitForFinished(10000));
  EXPECT_EQ(validate.exitCode(), 0);
  // The validator can print hints and still end with status 0, so its output must be empty too.
  // Both channels are merged to catch them wherever they are printed.
  EXPECT_EQ(validate.readAll(), QByteArray()) << "desktop-file-validate has remarks";

  // The playlist type as the desktop's MIME database reads it.
  QProcess mime;
  mime.start(QStringLiteral("update-mime-database"), {prefix + "/share/mime"});
  ASSERT_TRUE(mime.waitForFinished(30000));
  EXPECT_EQ(mime.exitCode(), 0) << mime.readAllStandardError().constData();
  QFile globs(prefix + "/share/mime/globs2");
  ASSERT_TRUE(globs.open(QIODevice::ReadOnly));
  // Lines in globs2 have the form weight:type:pattern. The text looked for starts at the first
  // colon, so the weight is left open.
  EXPECT_TRUE(globs.readAll().contains(":application/x-vevuzuz-playlist:*.ply"));

  // Run from the prefix: pictures from share/, the list in XDG_DATA_HOME.
  const QString data = root.filePath(QStringLiteral("datos"));
  const QString song = root.filePath(QStringLiteral("tono.wav"));
  ASSERT_TRUE(writeFile(song, toneWav(5, 440, 22050, 1, 0.3)));
  QProcess player;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), x.display());
  // Together with the removal of WAYLAND_DISPLAY this keeps the window on the test's own X
  // display, even when the tests are run from a Wayland session.
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
  env.insert(QStringLiteral("XDG_DATA_HOME"), data);
  // An address where no bus answers. On the real session bus a player already running there could
  // be handed the song, and this one would end without a window.
  env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/vevuzuz-test-bus"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  player.setProcessEnvironment(env);
  player.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  player.start(prefix + "/bin/vevuzuz", {song});
  ASSERT_TRUE(player.waitForStarted(5000));
  ASSERT_FALSE(x.waitForWindow(kTitle).isEmpty());
  // The lit button proves two things: the song given as argument is playing, and the pictures of
  // the prefix are the ones on the screen.
  EXPECT_TRUE(pollUntil([&] { return playButtonLit(x, prefix + "/share/vevuzuz/Pix"); }, 5000))
      << "the song did not start, or the pictures were not found";
  exitSaving(x);
  ASSERT_TRUE(player.waitForFinished(10000));

  QFile saved(data + "/vevuzuz/DefaultList/Dlist.ply");
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << "no list in the data folder";
  EXPECT_EQ(saved.readAll(), crlfLines({song}));
  // The prefix may be a place the user can't write, so nothing of the user's may appear in it,
  // neither beside the program nor beside the pictures.
  EXPECT_FALSE(QFileInfo::exists(prefix + "/bin/DefaultList"));
  EXPECT_FALSE(QFileInfo::exists(prefix + "/share/vevuzuz/DefaultList"));
}

TEST(ProgramStart, OptionsAndAMissingDisplayEndWithTheirStatus) {
  struct Case {
    QStringList args;
    const char* display;  // "" unset
    int status;
    const char* out;  // start of the standard output (ASCII)
    const char* err;  // start of the standard error
  };
  // Status 0 goes with the options that print and end, which must work with no display at all; 2
  // with an option that is not known; 1 with a display that is not named or can't be reached.
  const Case cases[] = {
      {{"--help"}, "", 0, "Uso: vevuzuz", ""},
      {{"--version"}, "", 0, "Vinelo's VEvuzuz ", ""},
      {{"--aleatorio"}, "", 2, "", "vevuzuz: opción desconocida: «--aleatorio»"},
      {{}, "", 1, "", "vevuzuz: no hay pantalla"},
      // A display named but not there: Qt's platform plugin fails.
      {{}, ":9731", 1, "", "vevuzuz: no se pudo conectar con la pantalla «:9731»"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.args.join(' ') + " DISPLAY=" + c.display).toStdString());
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // XDG_RUNTIME_DIR goes as well: a wayland-0 socket in it would count as a display, and the
    // rows that expect none would open a window.
    for (const char* k : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"}) env.remove(k);
    if (*c.display) env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(c.display));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/vevuzuz-test-bus"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VV_PROGRAM), c.args);
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "ended by a signal (an abort?)";
    EXPECT_EQ(p.exitCode(), c.status);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // An empty expectation compares nothing with nothing, so those rows leave that channel open.
    // strlen counts bytes, which equals characters as long as the text is ASCII.
    EXPECT_EQ(out.left(int(strlen(c.out))), QString::fromUtf8(c.out));
    // The length is taken after decoding: « and ó are two bytes each in UTF-8 but one character in
    // the QString, and a count of bytes would cut too late.
    EXPECT_EQ(err.left(QString::fromUtf8(c.err).size()), QString::fromUtf8(c.err));
    if (c.status == 1) {
      // Exactly one newline: the program's own message stands alone, without lines from Qt about
      // its platform plugin around it.
      EXPECT_EQ(err.count(QLatin1Char('\n')), 1) << "one line: " << err.toStdString();
    }
  }
}
