// The about box `Form3`: building its frame, labels and icon, and the slide
// (`Bajadita`) that opens it.
#include "windows/AboutBox.h"

#include <QCloseEvent>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <qdrawutil.h>

#include "platform/AppFolder.h"
#include "platform/Fonts.h"
#include "platform/Regions.h"
#include "platform/Windows.h"

namespace {

const QColor kFrameFace(192, 192, 192);
const QColor kInactiveBorder(192, 192, 192);

// The client area paints the about box's lines under its labels.
class ClientArea : public QWidget {
 public:
  ClientArea(QWidget* parent, const QLine* lines) : QWidget(parent), lines_(lines) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(QPen(QColor(0, 255, 0), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (int i = 0; i < 6; ++i) p.drawLine(lines_[i]);
  }

 private:
  const QLine* lines_;
};

QLabel* label(QWidget* parent, const QString& text, const QColor& color) {
  auto* l = new QLabel(text, parent);
  l->setFont(platform::designFont(QStringLiteral("Arial"), 18, true));
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, color);
  l->setPalette(pal);
  return l;  // no background of its own: the client area shows through
}

// The icon at the standard size (32 x 32 pixels) where the file holds
// several, else its first image. On a screen of `ratio` device pixels per
// pixel the standard size is that many times as many device pixels: the image
// of that side, else the next larger one scaled down to it.
QPixmap loadIcon(const QString& path, qreal ratio) {
  const int wanted = qRound(32 * ratio);
  QImageReader reader(path);
  QImage first, exact, larger;
  for (int i = 0, n = std::max(1, reader.imageCount()); i < n; ++i) {
    if (i > 0 && !reader.jumpToImage(i)) break;
    const QImage img = reader.read();
    if (img.isNull()) continue;
    if (first.isNull()) first = img;
    if (img.size() == QSize(wanted, wanted)) {
      exact = img;
      break;
    }
    if (img.width() > wanted && img.width() == img.height() && (larger.isNull() || img.width() < larger.width()))
      larger = img;
  }
  if (exact.isNull() && ratio > 1 && !larger.isNull())
    exact = larger.scaled(wanted, wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (exact.isNull()) return QPixmap::fromImage(first);
  exact.setDevicePixelRatio(qreal(wanted) / 32);
  return QPixmap::fromImage(exact);
}

}  // namespace

// One list of the design's controls in their order, kept whole: split up it
// would only scatter the layout.
Form3::Form3() : QWidget(nullptr) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setWindowTitle(QStringLiteral("Acercade Vinelo's VEvuzuz"));
  setFixedSize(kClientWidth + 2 * kBorder, kClientHeight + 2 * kBorder + kCaption);
  move(214 - kBorder, 158 - kBorder - kCaption);  // client area at 214, 158
  QPalette framePal = palette();
  framePal.setColor(QPalette::Window, kFrameFace);
  setPalette(framePal);
  setAutoFillBackground(true);

  // Frame: 5 top, 4 right, 3 bottom, 2 left; rules below the version and
  // below the contact line.
  Line1[5] = QLine(8, 8, 376, 8);
  Line1[4] = QLine(376, 8, 376, 256);
  Line1[3] = QLine(376, 256, 8, 256);
  Line1[2] = QLine(8, 256, 8, 8);
  Line1[1] = QLine(8, 72, 376, 72);
  Line1[0] = QLine(8, 120, 376, 120);

  client = new ClientArea(this, Line1);
  client->setGeometry(kBorder, kBorder + kCaption, kClientWidth, kClientHeight);
  QPalette clientPal = client->palette();
  clientPal.setColor(QPalette::Window, QColor(255, 255, 0));
  client->setPalette(clientPal);
  client->setAutoFillBackground(true);

  lblTitle = label(client, QStringLiteral("Vinelo's VEvuzuz"), QColor(255, 0, 0));
  lblTitle->setGeometry(63, 8, 259, 32);
  lblTitle->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

  lblVersion = label(client, QStringLiteral("5.0"), QColor(0, 0, 255));
  lblVersion->move(176, 40);
  lblVersion->adjustSize();

  Label1 = label(client, QStringLiteral("vinelo@vv.example"), QColor(0, 0, 0));
  Label1->setGeometry(63, 80, 259, 32);
  Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

  picIcon = new QLabel(client);
  picIcon->move(158, 128);
  QPalette iconPal = picIcon->palette();
  iconPal.setColor(QPalette::Window, QPalette().color(QPalette::Base));  // the desktop's window colour
  picIcon->setPalette(iconPal);
  picIcon->setAutoFillBackground(true);
  picIcon->hide();  // until it has a picture

  cmdOK = new QPushButton(QStringLiteral("Acept&ar"), client);
  cmdOK->setGeometry(152, 208, 79, 37);
  cmdOK->setDefault(true);
  QPalette okPal = cmdOK->palette();
  okPal.setColor(QPalette::Button, kInactiveBorder);
  cmdOK->setPalette(okPal);
  cmdOK->setFocus();
  connect(cmdOK, &QPushButton::clicked, this, &Form3::cmdOK_Click);
  connect(&Bajadita, &platform::VbTimer::Timer, this, &Form3::Bajadita_Timer);

  Form_Load();
}

void Form3::Form_Load() {
  platform::setWindowShape(this, platform::rectRegion(0, 0, 0, 0));
  Altura = 0;
  Bajadita.setEnabled(true);
  // A missing or unreadable icon leaves the picture box out; the slide runs.
  const QPixmap icon = loadIcon(platform::pixPath(QStringLiteral("icono.ico")), devicePixelRatioF());
  picIcon->setPixmap(icon);
  picIcon->resize(icon.deviceIndependentSize().toSize());
  picIcon->setVisible(!icon.isNull());
}

void Form3::Bajadita_Timer() {
  platform::setWindowShape(this, platform::rectRegion(5, 0, 384, Altura));
  Altura += 4;
  if (Altura >= 286) Bajadita.setEnabled(false);
}

void Form3::cmdOK_Click() { close(); }

void Form3::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect outer = rect();
  // Raised border: two bevelled pixels and one of face (the background).
  qDrawWinPanel(&p, outer, palette(), false);
  // Caption bar: a gradient, brighter towards the right, with the title.
  const QRect bar(kBorder, kBorder, width() - 2 * kBorder, kCaption - 1);
  const bool active = isActiveWindow();
  QLinearGradient g(bar.topLeft(), bar.topRight());
  g.setColorAt(0, active ? QColor(0, 0, 128) : QColor(128, 128, 128));
  g.setColorAt(1, active ? QColor(16, 132, 208) : QColor(192, 192, 192));
  p.fillRect(bar, g);
  p.setFont(platform::designFont(QStringLiteral("MS Sans Serif"), 8.25, true));
  p.setPen(active ? Qt::white : QColor(212, 208, 200));
  p.drawText(bar.adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter, windowTitle());
}

void Form3::keyPressEvent(QKeyEvent* e) {
  // cmdOK is the default button: Enter presses it wherever the focus is.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    cmdOK->click();
    return;
  }
  QWidget::keyPressEvent(e);
}

void Form3::changeEvent(QEvent* e) {
  if (e->type() == QEvent::ActivationChange) update();  // caption colours
  QWidget::changeEvent(e);
}

void Form3::closeEvent(QCloseEvent* e) {
  // Unloading ends the slide at once, before the deferred delete.
  Bajadita.setEnabled(false);
  e->accept();
}
