// make_skin: paints the player's skin -- every button picture and the
// program's icon -- and writes it into a folder.
//
//   make_skin [FOLDER]
//   make_skin --icons FOLDER
//
// FOLDER receives the thirty button pictures (NAME_off.jpg released,
// NAME_on.jpg pressed; for the three mode switches "_on" is the mode on), each
// also painted at twice the size for screens of two device pixels per pixel
// (NAME_off@2x.jpg, NAME_on@2x.jpg), and icono.ico; without it, the Pix folder of the source tree. --icons writes
// only the desktop's icons instead, as a hicolor theme tree:
// FOLDER/SxS/apps/vevuzuz.png for S = 16, 24, 32, 48, 64, 128 and 256 (the
// build does this into build/icons).
//
// The look is the main window's: yellow on black. Buttons are dark, bevelled
// keys with a yellow rim and a yellow caption; a pressed key sinks (inverted
// bevel, darker face, content one pixel down and right). A mode switch that
// is on is lit: a yellow face with a black caption and a green lamp; off, it
// is a dark key with a grey lamp. Captions are Liberation Sans Bold at fixed
// pixel sizes, so the pictures are the same on every screen. A 2x picture is
// the same drawing in the same layout on a finer grid: the captions and edges
// are painted at that grid, not scaled up.
#include <QBuffer>
#include <QByteArray>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

constexpr int kJpegQuality = 95;
const QString kFamily = QStringLiteral("Liberation Sans");

// ---------------------------------------------------------------- palette

const QColor kBlack(0, 0, 0);
const QColor kYellow(255, 255, 0);

// What a button sits on: the main window is black, the import and search
// windows are yellow.
enum class Ground { Black, Yellow };

enum class Kind { Push, Switch };

enum class Glyph { None, Eject, Play, Pause, Stop, Power, Cross, Minus, Lens };

struct ButtonLook {
  const char* name;
  int w, h;
  const char* caption;  // UTF-8
  Kind kind;
  Ground ground;
  Glyph glyph;
};

// Every picture pair, at the size its button is laid out for. The import and
// search windows' buttons (ok, can, searchn) sit on yellow, the rest on the
// main window's black.
const ButtonLook kButtons[] = {
    {"abrir", 113, 27, "ABRIR", Kind::Push, Ground::Black, Glyph::Eject},
    {"play", 113, 27, "REPRODUCIR", Kind::Push, Ground::Black, Glyph::Play},
    {"pausa", 132, 27, "PAUSA", Kind::Push, Ground::Black, Glyph::Pause},
    {"stop", 113, 27, "DETENER", Kind::Push, Ground::Black, Glyph::Stop},
    {"salir", 113, 27, "SALIR", Kind::Push, Ground::Black, Glyph::Power},
    {"cont", 96, 23, "CONTINUO", Kind::Switch, Ground::Black, Glyph::None},
    {"clear", 114, 27, "BORRAR LISTA", Kind::Push, Ground::Black, Glyph::Cross},
    {"rem", 113, 27, "REMOVER", Kind::Push, Ground::Black, Glyph::Minus},
    {"loop", 97, 23, "REPETIR", Kind::Switch, Ground::Black, Glyph::None},
    {"shuffle", 96, 23, "AL AZAR", Kind::Switch, Ground::Black, Glyph::None},
    {"save", 112, 23, "GUARDAR LISTA", Kind::Push, Ground::Black, Glyph::None},
    {"load", 102, 23, "CARGAR LISTA", Kind::Push, Ground::Black, Glyph::None},
    {"ok", 61, 30, "ACEPTAR", Kind::Push, Ground::Yellow, Glyph::None},
    {"can", 98, 30, "CANCELAR", Kind::Push, Ground::Yellow, Glyph::Cross},
    {"searchn", 121, 25, "SIGUIENTE", Kind::Push, Ground::Yellow, Glyph::Lens},
};

// The colours of one face.
struct Face {
  QColor rim;          // outer edge line
  QColor light, dark;  // bevel: top-left and bottom-right edge
  QColor top, bottom;  // face gradient
  QColor ink;          // caption and glyph
  QColor inkShadow;    // one pixel below the caption; invalid for none
  bool gloss;          // a soft sheen over the upper half
};

Face darkKey(Ground g, bool pressed) {
  Face f;
  f.rim = g == Ground::Black ? QColor(210, 190, 0) : QColor(20, 18, 0);
  if (!pressed) {
    f.light = QColor(150, 140, 60);
    f.dark = QColor(0, 0, 0);
    f.top = QColor(72, 70, 34);
    f.bottom = QColor(14, 14, 4);
    f.ink = kYellow;
    f.inkShadow = QColor(0, 0, 0);
    f.gloss = true;
  } else {
    f.light = QColor(0, 0, 0);
    f.dark = QColor(96, 88, 30);
    f.top = QColor(4, 4, 0);
    f.bottom = QColor(30, 29, 10);
    f.ink = QColor(255, 236, 0);
    f.inkShadow = QColor();
    f.gloss = false;
  }
  return f;
}

Face switchFace(bool on) {
  if (!on) {
    Face f = darkKey(Ground::Black, false);
    f.ink = QColor(200, 190, 80);
    return f;
  }
  Face f;
  f.rim = QColor(150, 128, 0);
  f.light = QColor(255, 255, 210);
  f.dark = QColor(150, 130, 0);
  f.top = QColor(255, 255, 120);
  f.bottom = QColor(225, 196, 0);
  f.ink = QColor(20, 18, 0);
  f.inkShadow = QColor(255, 255, 170);
  f.gloss = true;
  return f;
}

// ---------------------------------------------------------------- drawing

QPainterPath rounded(const QRectF& r, qreal radius) {
  QPainterPath p;
  p.addRoundedRect(r, radius, radius);
  return p;
}

// The key body: rim, bevel edges and face, filling the whole picture.
void paintBody(QPainter& p, int w, int h, const Face& f) {
  const qreal radius = std::min<qreal>(5.0, h / 5.0);
  const QRectF outer(0, 0, w, h);
  p.fillPath(rounded(outer, radius), f.rim);
  const QRectF inner = outer.adjusted(1, 1, -1, -1);
  p.fillPath(rounded(inner, radius - 1), f.light);
  p.fillPath(rounded(inner.adjusted(1, 1, 0, 0), radius - 1), f.dark);
  const QRectF face = inner.adjusted(1, 1, -1, -1);
  QLinearGradient grad(face.topLeft(), face.bottomLeft());
  grad.setColorAt(0, f.top);
  grad.setColorAt(1, f.bottom);
  const QPainterPath facePath = rounded(face, radius - 2);
  p.fillPath(facePath, grad);
  if (f.gloss) {
    QLinearGradient sheen(face.topLeft(), QPointF(face.left(), face.center().y()));
    sheen.setColorAt(0, QColor(255, 255, 255, 60));
    sheen.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillPath(facePath.intersected(rounded(face.adjusted(0, 0, 0, -face.height() / 2), radius - 2)), sheen);
  } else {
    // A sunken key: a little shade under its top edge.
    QLinearGradient shade(face.topLeft(), face.topLeft() + QPointF(0, 5));
    shade.setColorAt(0, QColor(0, 0, 0, 160));
    shade.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillPath(facePath, shade);
  }
}

// Glyphs sit on a square of side s whose top-left corner is at o; they are
// drawn as filled shapes so they stay crisp at a few pixels.
void paintGlyph(QPainter& p, Glyph g, QPointF o, qreal s, const QColor& ink) {
  p.save();
  p.translate(o);
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  switch (g) {
    case Glyph::None: break;
    case Glyph::Play: {
      QPolygonF t{{s * 0.1, 0}, {s * 0.95, s / 2}, {s * 0.1, s}};
      p.drawPolygon(t);
      break;
    }
    case Glyph::Pause:
      p.drawRect(QRectF(s * 0.12, 0, s * 0.28, s));
      p.drawRect(QRectF(s * 0.6, 0, s * 0.28, s));
      break;
    case Glyph::Stop: p.drawRect(QRectF(s * 0.06, s * 0.06, s * 0.88, s * 0.88)); break;
    case Glyph::Eject: {
      QPolygonF t{{0, s * 0.62}, {s / 2, 0}, {s, s * 0.62}};
      p.drawPolygon(t);
      p.drawRect(QRectF(0, s * 0.78, s, s * 0.22));
      break;
    }
    case Glyph::Power: {
      const qreal pw = std::max<qreal>(1.6, s * 0.17);
      QPen pen(ink, pw, Qt::SolidLine, Qt::FlatCap);
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      const QRectF ring(pw / 2, pw / 2, s - pw, s - pw);
      p.drawArc(ring, 55 * 16, -290 * 16);
      p.drawLine(QPointF(s / 2, -0.5), QPointF(s / 2, s * 0.45));
      break;
    }
    case Glyph::Cross: {
      const qreal pw = std::max<qreal>(1.8, s * 0.2);
      p.setPen(QPen(ink, pw, Qt::SolidLine, Qt::SquareCap));
      const qreal a = pw / 2, b = s - pw / 2;
      p.drawLine(QPointF(a, a), QPointF(b, b));
      p.drawLine(QPointF(b, a), QPointF(a, b));
      break;
    }
    case Glyph::Minus: p.drawRect(QRectF(0, s * 0.4, s, s * 0.22)); break;
    case Glyph::Lens: {
      // A magnifying glass: ring up left, handle down right.
      const qreal pw = std::max<qreal>(1.4, s * 0.13);
      p.setPen(QPen(ink, pw));
      p.setBrush(Qt::NoBrush);
      const qreal d = s * 0.74;
      p.drawEllipse(QRectF(pw / 2, pw / 2, d - pw, d - pw));
      p.setPen(QPen(ink, pw * 1.6, Qt::SolidLine, Qt::FlatCap));
      const qreal h0 = d * 0.82;
      p.drawLine(QPointF(h0, h0), QPointF(s + 0.5, s + 0.5));
      break;
    }
  }
  p.restore();
}

// A mode switch's lamp: a small round light at centre c.
void paintLamp(QPainter& p, QPointF c, qreal r, bool lit) {
  p.save();
  p.setPen(Qt::NoPen);
  if (lit) {
    QRadialGradient halo(c, r * 2.2);
    halo.setColorAt(0, QColor(120, 255, 90, 150));
    halo.setColorAt(1, QColor(120, 255, 90, 0));
    p.setBrush(halo);
    p.drawEllipse(c, r * 2.2, r * 2.2);
  }
  p.setBrush(lit ? QColor(0, 70, 0) : QColor(0, 0, 0));
  p.drawEllipse(c, r + 1, r + 1);
  QRadialGradient bulb(c - QPointF(r * 0.35, r * 0.35), r * 1.3);
  if (lit) {
    bulb.setColorAt(0, QColor(230, 255, 220));
    bulb.setColorAt(0.35, QColor(70, 240, 60));
    bulb.setColorAt(1, QColor(0, 150, 0));
  } else {
    bulb.setColorAt(0, QColor(150, 150, 150));
    bulb.setColorAt(0.4, QColor(90, 90, 90));
    bulb.setColorAt(1, QColor(45, 45, 45));
  }
  p.setBrush(bulb);
  p.drawEllipse(c, r, r);
  p.restore();
}

QFont captionFont(int pixels, qreal spacing) {
  QFont f(kFamily);
  f.setPixelSize(pixels);
  f.setBold(true);
  f.setStyleHint(QFont::SansSerif);
  // Vertical hinting only: crisp stems and baseline, natural letter spacing.
  f.setHintingPreference(QFont::PreferVerticalHinting);
  f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
  return f;
}

// Where caption and glyph go in a content box.
struct Layout {
  QFont font;
  qreal glyphSize = 0;
  QPointF glyphAt;
  QPointF textAt;  // start of the caption's baseline
};

// Fits caption and glyph into the box: the caption starts at `pixels` with a
// little tracking, loses the tracking first, then shrinks a pixel at a time.
Layout layOut(const QRectF& box, const QString& caption, Glyph glyph, int pixels) {
  const qreal gap = 5;
  Layout l;
  qreal total = 0;
  for (int px = pixels;; --px) {
    bool fits = false;
    for (qreal spacing : {0.5, 0.0}) {
      l.font = captionFont(px, spacing);
      QFontMetricsF fm(l.font);
      const qreal textW = fm.horizontalAdvance(caption) - spacing;
      // Glyphs stand as tall as the capitals; the lens needs a little more.
      l.glyphSize = glyph == Glyph::None ? 0 : std::round(fm.capHeight()) + (glyph == Glyph::Lens ? 3 : 0);
      total = textW + (glyph == Glyph::None ? 0 : l.glyphSize + gap);
      if (total <= box.width()) {
        fits = true;
        break;
      }
    }
    if (fits || px <= 9) break;
  }
  QFontMetricsF fm(l.font);
  const qreal left = std::round(box.left() + (box.width() - total) / 2);
  // Capitals centred on the box, the baseline on a whole pixel.
  const qreal baseline = std::round(box.top() + (box.height() + fm.capHeight()) / 2);
  l.glyphAt = QPointF(left, baseline - l.glyphSize + (glyph == Glyph::Lens ? 1 : 0));
  l.textAt = QPointF(left + (glyph == Glyph::None ? 0 : l.glyphSize + gap), baseline);
  return l;
}

void paintInk(QPainter& p, const Layout& l, const QString& caption, Glyph glyph, const QColor& ink) {
  if (glyph != Glyph::None) paintGlyph(p, glyph, l.glyphAt, l.glyphSize, ink);
  p.setFont(l.font);
  p.setPen(ink);
  p.drawText(l.textAt, caption);
}

// A box blur of a premultiplied image, run twice each way.
QImage blurred(const QImage& src, int radius) {
  QImage img = src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int w = img.width(), h = img.height();
  auto pass = [&](bool horizontal) {
    const int n = horizontal ? w : h, lines = horizontal ? h : w;
    std::vector<QRgb> line(n);
    for (int k = 0; k < lines; ++k) {
      auto at = [&](int i) -> QRgb& {
        return horizontal ? reinterpret_cast<QRgb*>(img.scanLine(k))[i] : reinterpret_cast<QRgb*>(img.scanLine(i))[k];
      };
      for (int i = 0; i < n; ++i) line[i] = at(i);
      for (int i = 0; i < n; ++i) {
        int a = 0, r = 0, g = 0, b = 0;
        for (int j = i - radius; j <= i + radius; ++j) {
          if (j < 0 || j >= n) continue;
          a += qAlpha(line[j]), r += qRed(line[j]), g += qGreen(line[j]), b += qBlue(line[j]);
        }
        const int d = 2 * radius + 1;
        at(i) = qRgba(r / d, g / d, b / d, a / d);
      }
    }
  };
  for (int i = 0; i < 2; ++i) pass(true), pass(false);
  return img;
}

// Caption and glyph, with an optional glow behind them (a lit key).
void paintContent(QPainter& p, const QRectF& box, const QString& caption, Glyph glyph, int pixels, const Face& f,
                  const QColor& glow = QColor()) {
  const Layout l = layOut(box, caption, glyph, pixels);
  if (glow.isValid()) {
    // The glow is blurred on the picture's own grid, by the same width in
    // pixels of the 1x picture.
    const qreal scale = p.device()->devicePixelRatioF();
    QImage layer(p.device()->width(), p.device()->height(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(scale);
    layer.fill(Qt::transparent);
    QPainter lp(&layer);
    lp.setRenderHint(QPainter::Antialiasing);
    paintInk(lp, l, caption, glyph, glow);
    lp.end();
    for (int radius : {1, 2}) {
      QImage halo = blurred(layer, int(std::lround(radius * scale)));
      halo.setDevicePixelRatio(scale);
      p.drawImage(0, 0, halo);
    }
  }
  if (f.inkShadow.isValid()) {
    p.save();
    p.translate(0, 1);
    paintInk(p, l, caption, glyph, f.inkShadow);
    p.restore();
  }
  paintInk(p, l, caption, glyph, f.ink);
}

// The picture of a button at `scale` device pixels per pixel (1 or 2).
QImage paintButton(const ButtonLook& b, bool on, int scale) {
  QImage img(b.w * scale, b.h * scale, QImage::Format_RGB32);
  img.setDevicePixelRatio(scale);
  img.fill(b.ground == Ground::Black ? kBlack : kYellow);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QString caption = QString::fromUtf8(b.caption);
  const int pixels = b.h >= 27 ? 12 : 11;
  if (b.kind == Kind::Push) {
    const Face f = darkKey(b.ground, on);
    paintBody(p, b.w, b.h, f);
    const int pad = b.w < 80 ? 5 : 7;
    QRectF box(pad, 3, b.w - 2 * pad, b.h - 6);
    if (on) box.translate(1, 1);
    // A pressed key glows faintly: play and pause stay pressed while they hold.
    paintContent(p, box, caption, b.glyph, pixels, f, on ? QColor(255, 220, 0, 150) : QColor());
  } else {
    const Face f = switchFace(on);
    paintBody(p, b.w, b.h, f);
    const qreal r = 3.5;
    const QPointF lamp(10.5, b.h / 2.0);
    paintLamp(p, lamp, r, on);
    const QRectF box(lamp.x() + r + 4, 3, b.w - (lamp.x() + r + 4) - 5, b.h - 6);
    paintContent(p, box, caption, Glyph::None, pixels, f);
  }
  p.end();
  return img;
}

// ---------------------------------------------------------------- icon

// The sizes of the desktop's icon theme the program's icon comes in.
constexpr int kDesktopIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// The program's mark: a yellow V before a yellow ring, like a speaker's cone
// or a disc, on a black tile rimmed in yellow. Each size is painted on its own
// so that the small ones keep sharp edges; 16 x 16 shows the V alone.
QImage paintIcon(int s) {
  QImage img(s, s, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal u = s / 16.0;  // one pixel of the 16 x 16 design
  const qreal rim = std::max<qreal>(1.0, std::round(s / 24.0));
  const QRectF tile(0, 0, s, s);
  const qreal radius = s * 0.2;
  p.fillPath(rounded(tile, radius), kYellow);
  const QRectF inner = tile.adjusted(rim, rim, -rim, -rim);
  const QPainterPath innerPath = rounded(inner, std::max<qreal>(0, radius - rim));
  QLinearGradient bg(inner.topLeft(), inner.bottomLeft());
  bg.setColorAt(0, QColor(64, 62, 26));
  bg.setColorAt(1, QColor(0, 0, 0));
  p.fillPath(innerPath, s >= 32 ? QBrush(bg) : QBrush(kBlack));

  if (s >= 32) {
    const QPointF c(8 * u, 8.2 * u);
    const qreal r = 5.4 * u;
    p.setPen(QPen(QColor(255, 230, 0), std::max<qreal>(1.5, 0.9 * u)));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r, r);
    if (s >= 48) {
      p.setPen(QPen(QColor(255, 230, 0, 150), std::max<qreal>(1.0, 0.4 * u)));
      p.drawEllipse(c, r - 1.6 * u, r - 1.6 * u);
    }
  }

  const qreal top = 3 * u, bottom = 13.2 * u;
  QPainterPath v;
  v.moveTo(2.5 * u, top);
  v.lineTo(5.6 * u, top);
  v.lineTo(8 * u, 9.4 * u);
  v.lineTo(10.4 * u, top);
  v.lineTo(13.5 * u, top);
  v.lineTo(9.6 * u, bottom);
  v.lineTo(6.4 * u, bottom);
  v.closeSubpath();
  if (s >= 32) {
    // A black outline parts the V from the ring behind it.
    p.setPen(QPen(kBlack, 1.4 * u, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(v);
    QLinearGradient gold(0, top, 0, bottom);
    gold.setColorAt(0, QColor(255, 255, 160));
    gold.setColorAt(0.4, kYellow);
    gold.setColorAt(1, QColor(235, 190, 0));
    p.fillPath(v, gold);
    // A sheen across the tile's upper part.
    QLinearGradient sheen(0, 0, 0, s * 0.5);
    sheen.setColorAt(0, QColor(255, 255, 255, 60));
    sheen.setColorAt(1, QColor(255, 255, 255, 0));
    QPainterPath upper;
    upper.addEllipse(QRectF(-s * 0.3, -s * 0.62, s * 1.6, s * 1.05));
    p.fillPath(innerPath.intersected(upper), sheen);
  } else {
    p.fillPath(v, kYellow);
  }
  p.end();
  return img.convertToFormat(QImage::Format_ARGB32);
}

QByteArray pngBytes(const QImage& img) {
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return bytes;
}

// An icon image in the icon file's bitmap form: a 32-bit BGRA device
// independent bitmap, bottom row first, followed by its 1-bit AND mask.
QByteArray dibBytes(const QImage& src) {
  const QImage img = src.convertToFormat(QImage::Format_ARGB32);
  const int w = img.width(), h = img.height();
  const int maskStride = ((w + 31) / 32) * 4;
  QByteArray out;
  auto u16 = [&](quint16 v) { out.append(char(v & 0xff)).append(char(v >> 8)); };
  auto u32 = [&](quint32 v) {
    for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xff));
  };
  u32(40);     // header size
  u32(w);      // width
  u32(2 * h);  // height of colour and mask together
  u16(1);      // planes
  u16(32);     // bits per pixel
  u32(0);      // no compression
  u32(w * h * 4 + maskStride * h);
  u32(0), u32(0), u32(0), u32(0);
  for (int y = h - 1; y >= 0; --y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      out.append(char(qBlue(line[x]))).append(char(qGreen(line[x])));
      out.append(char(qRed(line[x]))).append(char(qAlpha(line[x])));
    }
  }
  for (int y = h - 1; y >= 0; --y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    QByteArray row(maskStride, '\0');
    for (int x = 0; x < w; ++x)
      if (qAlpha(line[x]) == 0) row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
    out.append(row);
  }
  return out;
}

// An icon file holding the given images in this order: the small ones as
// bitmaps, 256 x 256 as PNG, as icon files usually carry them.
QByteArray icoBytes(const std::vector<QImage>& images) {
  std::vector<QByteArray> payloads;
  for (const QImage& img : images) payloads.push_back(img.width() >= 256 ? pngBytes(img) : dibBytes(img));
  QByteArray out;
  auto u8 = [&](int v) { out.append(char(v & 0xff)); };
  auto u16 = [&](quint16 v) { u8(v), u8(v >> 8); };
  auto u32 = [&](quint32 v) { u16(quint16(v)), u16(quint16(v >> 16)); };
  u16(0);  // reserved
  u16(1);  // an icon
  u16(quint16(images.size()));
  quint32 offset = 6 + 16 * quint32(images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    u8(images[i].width() >= 256 ? 0 : images[i].width());  // 0 means 256
    u8(images[i].height() >= 256 ? 0 : images[i].height());
    u8(0);    // no palette
    u8(0);    // reserved
    u16(1);   // planes
    u16(32);  // bits per pixel
    u32(quint32(payloads[i].size()));
    u32(offset);
    offset += quint32(payloads[i].size());
  }
  for (const QByteArray& b : payloads) out.append(b);
  return out;
}

// ---------------------------------------------------------------- output

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
    std::fprintf(stderr, "make_skin: can't write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

bool writeJpeg(const QString& path, const QImage& img) {
  QImageWriter w(path, "jpeg");
  w.setQuality(kJpegQuality);
  w.setOptimizedWrite(true);
  if (!w.write(img)) {
    std::fprintf(stderr, "make_skin: can't write %s: %s\n", qPrintable(path), qPrintable(w.errorString()));
    return false;
  }
  return true;
}

// The caption font comes from Debian's fonts-liberation2; register the file
// itself as well, in case fontconfig does not know it.
void loadCaptionFont() {
  for (const char* file : {"/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
                           "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf"}) {
    if (QFileInfo::exists(QString::fromLatin1(file))) {
      QFontDatabase::addApplicationFont(QString::fromLatin1(file));
      break;
    }
  }
  if (!QFontDatabase::families().contains(kFamily))
    std::fprintf(stderr, "make_skin: warning: %s not found, captions use a substitute\n", qPrintable(kFamily));
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QCommandLineParser cli;
  cli.setApplicationDescription(QStringLiteral("Paints the player's skin pictures and icon."));
  cli.addHelpOption();
  QCommandLineOption iconsOption(QStringLiteral("icons"),
                                 QStringLiteral("Write only the desktop icons, as a hicolor tree under <folder>."),
                                 QStringLiteral("folder"));
  cli.addOption(iconsOption);
  cli.addPositionalArgument(QStringLiteral("folder"),
                            QStringLiteral("Where to write (default: the source tree's Pix)."));
  cli.process(app);

  if (cli.isSet(iconsOption)) {
    const QDir tree(cli.value(iconsOption));
    bool ok = true;
    for (int s : kDesktopIconSizes) {
      const QString sub = QStringLiteral("%1x%1/apps").arg(s);
      ok = tree.mkpath(sub) && paintIcon(s).save(tree.filePath(sub + QStringLiteral("/vevuzuz.png")), "PNG") && ok;
    }
    if (!ok) std::fprintf(stderr, "make_skin: can't write the icons under %s\n", qPrintable(tree.path()));
    return ok ? 0 : 1;
  }

  const std::filesystem::path source = std::filesystem::path(__FILE__).parent_path().parent_path();
  const QString folder = cli.positionalArguments().isEmpty() ? QString::fromStdString((source / "Pix").string())
                                                             : cli.positionalArguments().constFirst();
  if (!QDir().mkpath(folder)) {
    std::fprintf(stderr, "make_skin: can't create %s\n", qPrintable(folder));
    return 1;
  }
  loadCaptionFont();

  bool ok = true;
  const QDir dir(folder);
  for (const ButtonLook& b : kButtons) {
    for (bool on : {false, true}) {
      for (int scale : {1, 2}) {
        const QString file = QString::fromLatin1(b.name) + (on ? QStringLiteral("_on") : QStringLiteral("_off")) +
                             (scale == 2 ? QStringLiteral("@2x.jpg") : QStringLiteral(".jpg"));
        ok = writeJpeg(dir.filePath(file), paintButton(b, on, scale)) && ok;
      }
    }
  }
  // 48 x 48 first: a reader that takes one image of the file takes that one.
  // 64 x 64 is the about box's 32 x 32 picture on a 2x screen.
  std::vector<QImage> icons;
  for (int s : {48, 16, 32, 64, 256}) icons.push_back(paintIcon(s));
  ok = writeFile(dir.filePath(QStringLiteral("icono.ico")), icoBytes(icons)) && ok;
  if (ok) std::printf("make_skin: wrote %s\n", qPrintable(QDir::cleanPath(folder)));
  return ok ? 0 : 1;
}
