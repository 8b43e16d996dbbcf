// The player as a listener hears it: the main window on the real engine,
// through a private sound server whose sink the test records.
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

#include "engine/MediaEngine.h"
#include "platform/AppFolder.h"
#include "support/Dialogs.h"
#include "support/TestApp.h"
#include "support/core/SoundServer.h"
#include "support/core/Wait.h"
#include "windows/main/MainWindow.h"

namespace {

// A 16-bit mono WAV file of a sine tone at 44.1 kHz.
QByteArray toneWav(double seconds, double hz) {
  const int rate = 44100;
  const int frames = int(std::lround(seconds * rate));
  // The low byte goes first, as WAV wants it: 44100 is 0xAC44, so le(44100, 2) gives 44 AC.
  auto le = [](quint32 v, int n) {
    QByteArray b(n, 0);
    for (int i = 0; i < n; ++i) b[i] = char((v >> (8 * i)) & 0xff);
    return b;
  };
  QByteArray pcm;
  // The step through qint16 keeps the sign, so a negative sample goes out as its two's complement
  // bytes. A peak of 16000 is about half of full scale and can't overflow.
  for (int i = 0; i < frames; ++i) pcm += le(quint16(qint16(16000 * std::sin(2 * M_PI * hz * i / rate))), 2);
  // The RIFF size counts what follows it: 36 bytes of headers plus the samples. Two seconds are
  // 88200 frames, so 176400 bytes of data and a size of 176436.
  return "RIFF" + le(36 + quint32(pcm.size()), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(rate, 4) +
         le(rate * 2, 4) + le(2, 2) + le(16, 2) + "data" + le(quint32(pcm.size()), 4) + pcm;
}

// A tone's place here is also its row in the playlist, which lets the test compare a heard tone's
// index with the order of play.
const std::vector<double> kTones = {440, 660, 880};

}  // namespace

class PlaybackPulse : public FormTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.ok()) << "pulseaudio did not start";
    ::setenv("VEVUZUZ_AUDIO", "pulse", 1);
    FormTest::SetUp();
    for (size_t i = 0; i < kTones.size(); ++i) {
      const QString rel = QStringLiteral("audio/tono%1.wav").arg(i);
      app->write(rel, toneWav(2.0, kTones[i]));
      tracks << app->file(rel);
    }
    // The tests add no entries themselves, so the list has to be on disk before the form is built.
    app->writeDefaultList(tracks);
    form = std::make_unique<Form1>(engine::createMediaEngine());
    form->endProgram = [this] { ++programEnds; };
    form->show();
  }
  void TearDown() override {
    FormTest::TearDown();
    ::setenv("VEVUZUZ_AUDIO", "sdl", 1);
  }
  static bool runUntil(const std::function<bool()>& done, int ms = 15000) { return waitUntil(done, ms); }

  // Declared before the recorder, which is built from it and so has to be destroyed first.
  SoundServer server;
  SinkRecorder recorder{server};
  QStringList tracks;
  ModalAnswerer modal;
};

TEST_F(PlaybackPulse, ContinuousPlayIsHeardInFullAndInOrder) {
  Form1& f = *form;
  // Where the recording stands before the play; what came earlier is cut off below.
  const std::int64_t from = recorder.frames();
  f.List1->setListIndex(0);
  f.List1_DblClick();
  ASSERT_TRUE(f.player().flags().Playing);
  // The window's flag drops at the end-of-track trigger, while the last tone can still be
  // sounding, so the engine has to have stopped too.
  ASSERT_TRUE(runUntil(
      [&] { return f.List1->ListIndex() == 2 && !f.player().flags().Playing && !f.MediaPlayer1().isPlaying(); }));
  ASSERT_TRUE(recorder.waitForRecorded(SinkRecorder::Clock::now() + std::chrono::milliseconds(300)));
  std::vector<float> s = recorder.samples();
  // Frames become samples at two channels each: from frame 1000 on, 2000 floats are dropped.
  s.erase(s.begin(), s.begin() + from * 2);
  const std::vector<ToneRun> runs = toneRuns(s, recorder.rate(), kTones);
  ASSERT_EQ(runs.size(), 3u);
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(runs[i].tone, int(i)) << "in the list's order";
    EXPECT_NEAR(double(runs[i].end - runs[i].begin) / recorder.rate(), 2.0, 0.1) << "the whole tone is heard";
    // The first tone has no predecessor to measure a gap from.
    if (i > 0) {
      EXPECT_LT(double(runs[i].begin - runs[i - 1].end) / recorder.rate(), 0.1) << "silence between";
    }
  }
  EXPECT_TRUE(modal.boxes.isEmpty());
}

TEST_F(PlaybackPulse, AServerThatGoesAwayStopsTheTrackWithTheSoundCardMessageAndItsReason) {
  Form1& f = *form;
  f.List1->setListIndex(0);
  f.List1_DblClick();
  ASSERT_TRUE(f.player().flags().Playing);
  ASSERT_TRUE(recorder.waitForSound(150)) << "it never played";
  // The answer is set before the server dies, as the box comes up while the test is waiting.
  modal.answerBox(QMessageBox::Ok);
  server.kill();
  ASSERT_TRUE(runUntil([&] { return !modal.boxes.isEmpty(); }, 5000)) << "nothing told the user";
  EXPECT_EQ(modal.boxes.at(0).text, QStringLiteral("La tarjeta de sonido esta siendo utilizada por otra aplicación!,") +
                                        QChar(u'\r') + QStringLiteral("o la direccion del archivo no es valida!"));
  EXPECT_EQ(modal.boxes.at(0).title, QStringLiteral("Error"));
  EXPECT_EQ(modal.boxes.at(0).detail, QStringLiteral("el servidor de sonido se cerró"));
  EXPECT_FALSE(f.player().flags().Playing);
  EXPECT_TRUE(f.player().flags().Paro);
  EXPECT_EQ(f.Image2->picturePath(), platform::pixPath(QStringLiteral("play_off.jpg")));
  EXPECT_EQ(f.MediaPlayer1().fileName(), QString());

  // A play while no server answers: the same message, no output as its reason.
  modal.answerBox(QMessageBox::Ok);
  f.Reproducir();
  ASSERT_EQ(modal.boxes.size(), 2);
  EXPECT_EQ(modal.boxes.at(1).text, modal.boxes.at(0).text);
  EXPECT_EQ(modal.boxes.at(1).detail, QStringLiteral("no hay salida de sonido"));
  EXPECT_FALSE(f.player().flags().Playing);

  // The next play connects to the server that came back.
  ASSERT_TRUE(server.start());
  // The first recorder was attached to the server that was killed, so the new one gets its own.
  SinkRecorder again(server);
  f.Reproducir();
  EXPECT_TRUE(f.player().flags().Playing);
  (void)waitUntil([&] { return rmsOf(again.samples(), 0, again.frames()) > 0.05; });
  // The file's tone has an RMS near 0.35 of full scale, so 0.05 tells it clearly from silence.
  EXPECT_GT(rmsOf(again.samples(), 0, again.frames()), 0.05) << "heard through the new server";
  EXPECT_EQ(modal.boxes.size(), 2);
  EXPECT_EQ(modal.unexpected, 0);
}
