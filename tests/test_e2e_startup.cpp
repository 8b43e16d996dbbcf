// The real program on a virtual display: it starts with the default playlist
// of the last run, shows its first title, and the exit button saves the list.
#include <QFile>
#include <QLabel>
#include <gtest/gtest.h>

#include "support/Desktop.h"
#include "support/TestApp.h"
#include "support/core/Wait.h"
#include "windows/RunState.h"
#include "windows/main/MainWindow.h"

namespace {
// Where the main window's client area is placed on the screen.
constexpr int kLeft = 78, kTop = 102;

// Mean difference per channel between two images of the same size.
double difference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return 255;
  double sum = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
    }
  return sum / (3.0 * a.width() * a.height());
}

// The title label as this build draws it for `path`.
QImage titleAsDrawn(const QString& path) {
  TempAppFolder app;
  app.writeDefaultList({path});
  windows::resetRunState();
  Form1 form(std::make_unique<FakeEngine>());
  QImage img = form.Label1->grab().toImage().convertToFormat(QImage::Format_RGB32);
  windows::resetRunState();
  return img;
}
}  // namespace

TEST(EndToEnd, StartsWithTheDefaultPlaylistAndExitSavesIt) {
  XDisplay x;
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  InstalledProgram program;
  // Written by hand: a lone CR and an empty line, which the program's own
  // write turns into one entry per CR LF line.
  QFile list(program.file("DefaultList/Dlist.ply"));
  ASSERT_TRUE(list.open(QIODevice::WriteOnly));
  list.write("/home/ana/M\xc3\xbasica/canci\xc3\xb3n uno.mp3\r\n\r\n/home/ana/dos.wav\r/home/ana/tres.mp3");
  list.close();

  ASSERT_TRUE(program.start(x));
  const QString window = x.waitForWindow(QStringLiteral("Vinelo's VEvuzuz"));
  ASSERT_FALSE(window.isEmpty()) << "the main window did not show";
  // The title label shows entry 0's title, as this build draws it. The
  // window may take a moment to paint on a busy machine: look again until
  // it shows or ten seconds have passed.
  const QImage expected = titleAsDrawn(QStringLiteral("/home/ana/Música/canción uno.mp3"));
  const QImage wrong = titleAsDrawn(QStringLiteral("/home/ana/dos.wav"));
  QImage shown;
  double right = 255;
  pollUntil(
      [&] {
        const QImage screen = x.screenshot();
        if (screen.isNull()) return false;
        shown = screen.copy(kLeft + 152, kTop + 302, 357, 38);
        right = difference(shown, expected);
        return right < 2.0;
      },
      10000, 200);
  ASSERT_FALSE(shown.isNull()) << "no screenshot";
  EXPECT_LT(right, 2.0) << "the title shown is not CANCIÓN UNO";
  EXPECT_LT(right, difference(shown, wrong) / 4);

  // Exit button (client 280, 8; 113 x 27), then OK in the question.
  x.click(kLeft + 280 + 56, kTop + 8 + 13);
  const QString question = x.waitForWindow(QStringLiteral("Salir?"));
  ASSERT_FALSE(question.isEmpty()) << "the exit question did not show";
  x.key(question, QStringLiteral("Return"));
  ASSERT_TRUE(program.waitForEnd(10000)) << "the program did not end";
  EXPECT_EQ(program.process().exitCode(), 0);
  EXPECT_EQ(
      program.read("DefaultList/Dlist.ply"),
      QByteArray("/home/ana/M\xc3\xbasica/canci\xc3\xb3n uno.mp3\r\n/home/ana/dos.wav\r\n/home/ana/tres.mp3\r\n"));
}

TEST(EndToEnd, ExitCancelledKeepsThePlayerRunningAndTheListUntouched) {
  XDisplay x;
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  InstalledProgram program;
  program.writeDefaultList({"/a/uno.mp3"});
  const QByteArray before = program.read("DefaultList/Dlist.ply");
  ASSERT_TRUE(program.start(x));
  const QString window = x.waitForWindow(QStringLiteral("Vinelo's VEvuzuz"));
  ASSERT_FALSE(window.isEmpty());
  ASSERT_TRUE(x.waitUntilDrawn(window));
  x.click(kLeft + 280 + 56, kTop + 8 + 13);
  const QString question = x.waitForWindow(QStringLiteral("Salir?"));
  ASSERT_FALSE(question.isEmpty());
  x.key(question, QStringLiteral("Escape"));
  EXPECT_FALSE(program.waitForEnd(1500)) << "Cancel ended the program";
  // Closing it any other way does not save the list.
  program.process().terminate();
  program.waitForEnd(5000);
  EXPECT_EQ(program.read("DefaultList/Dlist.ply"), before);
}
