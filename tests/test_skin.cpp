// The skin pictures in the source tree's Pix folder: every file the windows
// ask for is there, decodes, and has the size its button is laid out for.
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QSet>
#include <QSize>
#include <gtest/gtest.h>

namespace {

QString pix(const QString& file) { return QStringLiteral(VV_SOURCE_DIR "/Pix/") + file; }

struct Pair {
  const char* name;
  int w, h;
};

const Pair kPairs[] = {
    {"abrir", 113, 27}, {"play", 113, 27}, {"pausa", 132, 27}, {"stop", 113, 27},   {"salir", 113, 27},
    {"cont", 96, 23},   {"clear", 114, 27}, {"rem", 113, 27},  {"loop", 97, 23},    {"shuffle", 96, 23},
    {"save", 112, 23},  {"load", 102, 23},  {"ok", 61, 30},    {"can", 98, 30},     {"searchn", 121, 25},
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
