// The real program on a virtual display, used as a person uses it: a
// double-click plays the entry through the sound device, and the save button
// writes the list under a typed name.
#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <gtest/gtest.h>
#include <utility>

#include "support/Desktop.h"
#include "support/core/Tone.h"
#include "support/core/Wait.h"

namespace {
constexpr int kLeft = 78, kTop = 102;  // the main window's client area on the screen

// How much of a raw capture is not silence (bytes not zero), from its first
// sound on: a busy machine may let the device start before the first
// decoded block is there, which is a late start, not silence.
double loudFraction(const QByteArray& raw) {
  qsizetype from = 0;
  while (from < raw.size() && raw[from] == 0) ++from;
  if (from == raw.size()) return 0;
  qsizetype loud = 0;
  for (qsizetype i = from; i < raw.size(); ++i) loud += raw[i] != 0;
  return double(loud) / (raw.size() - from);
}
}  // namespace

TEST(EndToEnd, DoubleClickPlaysTheEntryThroughTheSoundDevice) {
  XDisplay x;
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  InstalledProgram program;
  const QString song = program.file("tono.wav");
  QFile f(song);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(toneWav(3.0, 440, 44100, 2, 0.37));
  f.close();
  program.writeDefaultList({song});
  const QString capture = program.file("salida.raw");
  program.environment().insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk"));
  program.environment().insert(QStringLiteral("SDL_DISKAUDIOFILE"), capture);
  ASSERT_TRUE(program.start(x));
  const QString window = x.waitForWindow(QStringLiteral("Vinelo's VEvuzuz"));
  ASSERT_FALSE(window.isEmpty());
  ASSERT_TRUE(x.waitUntilDrawn(window));
  EXPECT_TRUE(nothingHappensPollingFor(300, [&] { return QFile::exists(capture); }))
      << "the sound device was opened before anything played";

  // Double-click the first entry of the list (client 184, 120).
  x.run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(kLeft + 184 + 60), QString::number(kTop + 120 + 7),
         QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
         QStringLiteral("60"), QStringLiteral("1")});
  // Wait (ten seconds at most) for a second of sound to reach the device.
  QByteArray raw;
  pollUntil(
      [&] {
        QFile out(capture);
        if (out.open(QIODevice::ReadOnly)) raw = out.readAll();
        return raw.size() >= 44100 * 4;
      },
      10000, 100);
  ASSERT_FALSE(raw.isEmpty()) << "nothing reached the sound device";
  EXPECT_GT(raw.size(), 10000);
  EXPECT_GT(loudFraction(raw), 0.5) << "the device got silence";
}

TEST(EndToEnd, SaveButtonWritesTheListUnderATypedName) {
  XDisplay x;
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  InstalledProgram program;
  program.writeDefaultList({"/música/uno.mp3", "/música/dos.wav"});
  ASSERT_TRUE(program.start(x));
  const QString window = x.waitForWindow(QStringLiteral("Vinelo's VEvuzuz"));
  ASSERT_FALSE(window.isEmpty());
  ASSERT_TRUE(x.waitUntilDrawn(window));
  // GUARDAR LISTA: client 488+24, 113+24 (the frame's origin plus the button's), 112 x 23.
  x.click(kLeft + 488 + 24 + 56, kTop + 113 + 24 + 11);
  QString dialog;
  pollUntil(
      [&] {
        const QByteArray ids =
            x.run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                              QStringLiteral("--class"), QStringLiteral("vevuzuz")});
        for (const QByteArray& id : ids.trimmed().split('\n')) {
          const QByteArray name =
              x.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), QString::fromLatin1(id)});
          if (!id.isEmpty() && !name.trimmed().isEmpty() && !name.startsWith("Vinelo"))
            dialog = QString::fromLatin1(id);
        }
        return !dialog.isEmpty();
      },
      10000, 100);
  ASSERT_FALSE(dialog.isEmpty()) << "the save dialog did not show";
  ASSERT_TRUE(x.waitUntilDrawn(dialog));
  const QString target = program.file("mi lista.ply");
  x.run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog});
  x.run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), target});
  x.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
  QByteArray saved;
  pollUntil(
      [&] {
        saved = program.read(QStringLiteral("mi lista.ply"));
        return !saved.isEmpty();
      },
      10000, 100);
  EXPECT_EQ(saved, QByteArray("/m\xc3\xbasica/uno.mp3\r\n/m\xc3\xbasica/dos.wav\r\n"));
}

// A 0-byte MP3 double-clicked while a track plays: one box, the program's
// message with the reason behind its details button, and nothing after it.
TEST(EndToEnd, AnEmptyFileShowsOneBoxWithItsReason) {
  XDisplay x;
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  InstalledProgram program;
  const QString song = program.file("tono.wav");
  const QString empty = program.file("vacio.mp3");
  for (const auto& [path, bytes] : {std::pair{song, toneWav(8.0, 440)}, std::pair{empty, QByteArray()}}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  program.writeDefaultList({song, empty});
  const QString capture = program.file("salida.raw");
  program.environment().insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk"));
  program.environment().insert(QStringLiteral("SDL_DISKAUDIOFILE"), capture);
  ASSERT_TRUE(program.start(x));
  const QString window = x.waitForWindow(QStringLiteral("Vinelo's VEvuzuz"));
  ASSERT_FALSE(window.isEmpty());
  ASSERT_TRUE(x.waitUntilDrawn(window));
  const auto doubleClickRow = [&](int row) {
    x.run(QStringLiteral("xdotool"),
          {QStringLiteral("mousemove"), QString::number(kLeft + 184 + 60), QString::number(kTop + 120 + 7 + 13 * row),
           QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
           QStringLiteral("60"), QStringLiteral("1")});
  };
  const auto errorBoxes = [&] {
    const QByteArray ids = x.run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                             QStringLiteral("--name"), QStringLiteral("^Error$")});
    QStringList found;
    for (const QByteArray& id : ids.trimmed().split('\n'))
      if (!id.isEmpty()) found << QString::fromLatin1(id);
    return found;
  };
  const auto heightOf = [&](const QString& id) {
    const QByteArray shell =
        x.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
    for (const QByteArray& line : shell.split('\n'))
      if (line.startsWith("HEIGHT=")) return line.mid(7).toInt();
    return 0;
  };

  doubleClickRow(0);
  ASSERT_TRUE(pollUntil([&] { return QFileInfo(capture).size() > 44100; }, 10000, 50)) << "the tone didn't play";
  doubleClickRow(1);
  ASSERT_TRUE(pollUntil([&] { return !errorBoxes().isEmpty(); }, 10000, 50)) << "no box came";
  EXPECT_TRUE(nothingHappensPollingFor(
      1500, [&] { return errorBoxes().size() > 1; }, 100))
      << "a second box came";
  const QStringList boxes = errorBoxes();
  ASSERT_EQ(boxes.size(), 1);
  const QString box = boxes[0];
  ASSERT_TRUE(x.waitUntilDrawn(box));

  // Its details button (next to Aceptar, which has the focus) opens the
  // reason below the message.
  const int closed = heightOf(box);
  x.key(box, QStringLiteral("Tab"));
  x.key(box, QStringLiteral("space"));
  EXPECT_TRUE(pollUntil([&] { return heightOf(box) > closed + 40; }, 5000, 50)) << "no details opened";

  // Closed, it leaves nothing behind.
  x.key(box, QStringLiteral("Escape"));
  EXPECT_TRUE(pollUntil([&] { return errorBoxes().isEmpty(); }, 5000, 50));
  EXPECT_TRUE(nothingHappensPollingFor(
      1000, [&] { return !errorBoxes().isEmpty(); }, 100))
      << "a box came after";
}
