// The skin pictures in the source tree's Pix folder: every file the windows
// ask for is there, decodes, and has the size its button is laid out for,
// also in its 2x form; a picture button shows the form of the screen's
// density (the build runs these tests also at QT_SCALE_FACTOR 2 and 1.5).
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QSet>
#include <QSize>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "windows/controls/ImageButton.h"

namespace {

QString pix(const QString& file) { return QStringLiteral(VV_SOURCE_DIR "/Pix/") + file; }

struct Pair {
  const char* name;
  int w, h;
};

const Pair kPairs[] = {
    {"abrir", 113, 27}, {"play", 113, 27},  {"pausa", 132, 27}, {"stop", 113, 27}, {"salir", 113, 27},
    {"cont", 96, 23},   {"clear", 114, 27}, {"rem", 113, 27},   {"loop", 97, 23},  {"shuffle", 96, 23},
    {"save", 112, 23},  {"load", 102, 23},  {"ok", 61, 30},     {"can", 98, 30},   {"searchn", 121, 25},
};

QImage readJpeg(const QString& path, QByteArray* format) {
  QImageReader reader(path);
  *format = reader.format();
  return reader.read();
}

}  // namespace

TEST(Skin, EveryButtonPictureIsAJpegOfItsDesignSize) {
  for (const Pair& p : kPairs) {
    for (const char* state : {"_off.jpg", "_on.jpg"}) {
      const QString file = QString::fromLatin1(p.name) + QString::fromLatin1(state);
      SCOPED_TRACE(file.toStdString());
      ASSERT_TRUE(QFileInfo::exists(pix(file)));
      QByteArray format;
      const QImage img = readJpeg(pix(file), &format);
      ASSERT_FALSE(img.isNull());
      EXPECT_EQ(format, "jpeg");
      EXPECT_EQ(img.size(), QSize(p.w, p.h));
    }
  }
}

TEST(Skin, PressedAndReleasedPicturesDiffer) {
  for (const Pair& p : kPairs) {
    SCOPED_TRACE(p.name);
    const QImage off(pix(QString::fromLatin1(p.name) + QStringLiteral("_off.jpg")));
    const QImage on(pix(QString::fromLatin1(p.name) + QStringLiteral("_on.jpg")));
    ASSERT_FALSE(off.isNull());
    ASSERT_FALSE(on.isNull());
    EXPECT_NE(off, on);
  }
}

TEST(Skin, IconHoldsTheUsualSizesWithAModestFirstImage) {
  const QString path = pix(QStringLiteral("icono.ico"));
  ASSERT_TRUE(QFileInfo::exists(path));
  QImageReader reader(path);
  EXPECT_EQ(reader.format(), "ico");
  // The about box sizes its picture box to the first image read.
  const QImage first = reader.read();
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(first.size(), QSize(48, 48));

  QSet<int> sides;
  QImageReader all(path);
  for (int i = 0; i < all.imageCount(); ++i) {
    ASSERT_TRUE(all.jumpToImage(i));
    const QImage img = all.read();
    ASSERT_FALSE(img.isNull()) << "image " << i;
    EXPECT_EQ(img.width(), img.height());
    EXPECT_TRUE(img.hasAlphaChannel());
    sides.insert(img.width());
  }
  for (int side : {16, 32, 48, 256}) EXPECT_TRUE(sides.contains(side)) << side;

  const QIcon icon(path);
  EXPECT_FALSE(icon.isNull());
  EXPECT_GE(icon.availableSizes().size(), 4);
}

TEST(Skin, DesktopIconsComeInEveryThemeSize) {
  for (int side : {16, 24, 32, 48, 64, 128, 256}) {
    const QImage png(QStringLiteral(VV_BINARY_DIR "/icons/%1x%1/apps/vevuzuz.png").arg(side));
    ASSERT_FALSE(png.isNull()) << side;
    EXPECT_EQ(png.size(), QSize(side, side));
    EXPECT_TRUE(png.hasAlphaChannel()) << side;
    // Painted for its size: the corner is see-through, the middle is not.
    EXPECT_LT(qAlpha(png.pixel(0, 0)), 32) << side;
    EXPECT_EQ(qAlpha(png.pixel(side / 2, side / 2)), 255) << side;
  }
}

TEST(Skin, EveryPictureComesAlsoAtTwiceTheSize) {
  for (const Pair& p : kPairs) {
    for (const char* state : {"_off", "_on"}) {
      const QString file = QString::fromLatin1(p.name) + QString::fromLatin1(state) + QStringLiteral("@2x.jpg");
      SCOPED_TRACE(file.toStdString());
      QByteArray format;
      const QImage img = readJpeg(pix(file), &format);
      ASSERT_FALSE(img.isNull());
      EXPECT_EQ(format, "jpeg");
      EXPECT_EQ(img.size(), QSize(2 * p.w, 2 * p.h));
      EXPECT_EQ(img.devicePixelRatio(), 2) << "read as a 2x picture by its name";
    }
  }
  // The about box's 32 x 32 icon at 2x.
  QImageReader reader(pix(QStringLiteral("icono.ico")));
  QSet<int> sides;
  for (int i = 0; i < reader.imageCount() && reader.jumpToImage(i); ++i) sides.insert(reader.read().width());
  EXPECT_TRUE(sides.contains(64));
}

// What a picture button shows on this run's screen: the 1x picture at one
// device pixel per pixel, the 2x picture as it is at two, the 2x picture
// fitted to the screen in between; always at the 1x picture's size, and the
// 1x picture where the 2x one is missing.
TEST(Skin, PictureButtonsShowThePictureOfTheScreensDensity) {
  const qreal ratio = qApp->devicePixelRatio();
  SCOPED_TRACE(testing::Message() << "device pixels per pixel: " << ratio);
  controls::ImageButton b(nullptr, 0, 0, 10, 10, QStringLiteral("REPRODUCIR"));
  b.setPicture(pix(QStringLiteral("play_off.jpg")));
  ASSERT_TRUE(b.hasPicture());
  EXPECT_EQ(b.size(), QSize(113, 27));
  EXPECT_EQ(b.picture().deviceIndependentSize().toSize(), QSize(113, 27));
  EXPECT_DOUBLE_EQ(b.picture().devicePixelRatio(), ratio);
  const QString shown = ratio == 1 ? pix(QStringLiteral("play_off.jpg")) : pix(QStringLiteral("play_off@2x.jpg"));
  if (ratio == 1 || ratio == 2) {
    EXPECT_EQ(b.picture().toImage().convertToFormat(QImage::Format_RGB32),
              QImage(shown).convertToFormat(QImage::Format_RGB32));
  } else {
    EXPECT_EQ(b.picture().size(), QSize(qRound(113 * ratio), qRound(27 * ratio)));
  }

  QTemporaryDir dir;
  ASSERT_TRUE(QFile::copy(pix(QStringLiteral("play_on.jpg")), dir.filePath(QStringLiteral("play_on.jpg"))));
  b.setPicture(dir.filePath(QStringLiteral("play_on.jpg")));
  ASSERT_TRUE(b.hasPicture());
  EXPECT_EQ(b.size(), QSize(113, 27));
  EXPECT_EQ(b.picture().devicePixelRatio(), 1);
  EXPECT_EQ(b.picture().size(), QSize(113, 27));
}

// The committed pictures are the skin tool's: painted afresh they are the
// same bytes, the 2x ones included.
TEST(Skin, ThePixFolderIsWhatTheSkinToolPaints) {
  QTemporaryDir dir;
  QProcess tool;
  tool.start(QStringLiteral(VV_BINARY_DIR "/make_skin"), {dir.path()});
  ASSERT_TRUE(tool.waitForFinished(60000));
  ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
  const QStringList painted = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
  EXPECT_EQ(painted, QDir(pix(QString())).entryList(QDir::Files, QDir::Name));
  EXPECT_EQ(painted.size(), 61);
  for (const QString& file : painted) {
    QFile a(dir.filePath(file)), b(pix(file));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly)) << file.toStdString();
    EXPECT_TRUE(a.readAll() == b.readAll()) << file.toStdString() << " differs from a fresh painting";
  }
}

// Pictures decoded ahead are what the file shows, taken by the first load of
// each file only: a later load reads the file as it is then. A file missing
// when it was decoded ahead leaves the button without a picture, as a
// missing file does.
TEST(Skin, PicturesDecodedAheadAreTakenByTheFirstLoadOnly) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("boton.jpg"));
  const QString missing = dir.filePath(QStringLiteral("falta.jpg"));
  ASSERT_TRUE(QFile::copy(pix(QStringLiteral("play_off.jpg")), file));
  controls::ImageButton::decodeAhead({file, missing});

  controls::ImageButton b(nullptr, 0, 0, 10, 10, QStringLiteral("BOTON"));
  b.setPicture(file);
  ASSERT_TRUE(b.hasPicture());
  EXPECT_EQ(b.picture().toImage().convertToFormat(QImage::Format_RGB32),
            QImage(pix(QStringLiteral("play_off.jpg"))).convertToFormat(QImage::Format_RGB32));
  ASSERT_TRUE(QFile::remove(file));
  ASSERT_TRUE(QFile::copy(pix(QStringLiteral("pausa_off.jpg")), file));
  b.setPicture(file);
  EXPECT_EQ(b.size(), QSize(132, 27));

  controls::ImageButton c(nullptr, 0, 0, 10, 10, QStringLiteral("OTRO"));
  c.setPicture(missing);
  EXPECT_FALSE(c.hasPicture());
  EXPECT_EQ(c.size(), QSize(10, 10));
}
