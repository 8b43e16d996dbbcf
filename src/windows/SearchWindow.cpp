// The song search window.
#include "windows/SearchWindow.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>

#include "platform/AppFolder.h"
#include "platform/Focus.h"
#include "platform/Fonts.h"
#include "platform/Messages.h"
#include "platform/Regions.h"
#include "platform/Windows.h"
#include "windows/controls/ImageButton.h"
#include "windows/controls/ListBox.h"
#include "windows/main/MainWindow.h"

using platform::designFont;

namespace {
const QString kTitle = QStringLiteral("Buscar canción");
const QString kSansSerif = QStringLiteral("MS Sans Serif");

// Where the client area's top-left corner stands on the screen.
constexpr int kClientLeft = 97;
constexpr int kClientTop = 208;

void messageBox(QWidget* parent, const QString& text, const QString& title) {
  platform::messageBox(parent, text, title, platform::MsgIcon::None, platform::MsgButtons::Ok);
}
}  // namespace

// The window has a fixed single border and a caption bar but no control box,
// and the user can't move it. Window managers here offer no such frame, so
// the window is frameless and draws its own border and caption bar: the
// widget's top-left corner is then the window's outer corner, which is what
// the unroll's shape coordinates are relative to. The client area sits inside
// a 3-pixel border under a caption bar that ends 22 pixels from the top (the
// frame the shapes were drawn for), and the window is placed so that the
// client area stands at 97, 208 on the screen. With no frame from the window
// manager, nothing offers to move the window.
Form4::Form4(Form1* owner)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), owner_(owner), index_(owner->List1) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(kTitle);
  setFixedSize(kClientWidth + 2 * kBorder, kCaption + kClientHeight + kBorder);
  move(kClientLeft - kBorder, kClientTop - kCaption);
  setFocusPolicy(Qt::NoFocus);

  client = new QWidget(this);
  client->setGeometry(kBorder, kCaption, kClientWidth, kClientHeight);
  QPalette yellow = client->palette();
  yellow.setColor(QPalette::Window, QColor(255, 255, 0));
  client->setPalette(yellow);
  client->setAutoFillBackground(true);

  Label1 = new QLabel(QStringLiteral("Buscar:"), client);
  Label1->setGeometry(8, 8, 57, 17);
  Label1->setFont(designFont(kSansSerif, 9.75, true));
  QPalette blue = Label1->palette();
  blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
  blue.setColor(QPalette::Window, QColor(255, 255, 0));
  Label1->setPalette(blue);
  Label1->setAutoFillBackground(true);

  Text1 = new QLineEdit(client);
  Text1->setGeometry(72, 8, 160, 19);
  Text1->setFont(designFont(kSansSerif, 8.25, false));
  Text1->setAccessibleName(QStringLiteral("Texto a buscar"));
  Text1->installEventFilter(this);

  Image3 = new controls::ImageButton(client, 8, 32, 121, 25, QStringLiteral("Buscar siguiente"));
  Image2 = new controls::ImageButton(client, 16, 64, 105, 25, QStringLiteral("Cancelar"));
  // The text box has the focus; Tab goes on to the two buttons.
  platform::setTabChain({Text1, Image3, Image2});
  Text1->setFocus();

  Image3->setPressedPicture(QStringLiteral("searchn_on.jpg"));
  Image2->setPressedPicture(QStringLiteral("can_on.jpg"));
  connect(Image3, &controls::ImageButton::MouseUp, this, &Form4::Image3_MouseUp);
  connect(Image2, &controls::ImageButton::MouseUp, this, &Form4::Image2_MouseUp);
  connect(&Timer1, &platform::VbTimer::Timer, this, &Form4::Timer1_Timer);

  // Load: nothing of the window shows until the unroll begins.
  platform::setWindowShape(this, platform::rectRegion(0, 0, 0, 0));
  Rayar = 0;
  Timer1.setEnabled(true);
  Image2->setPicture(platform::pixPath(QStringLiteral("can_off.jpg")));
  Image3->setPicture(platform::pixPath(QStringLiteral("searchn_off.jpg")));
}

void Form4::Timer1_Timer() {
  // One step of the unroll: 6 more pixels of the window show, from its left.
  platform::setWindowShape(this, platform::rectRegion(5, 5, Rayar + 5, 120));
  update();
  Rayar += 6;
  if (Rayar >= kClientWidth) Timer1.setEnabled(false);
}

bool Form4::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Text1 && event->type() == QEvent::KeyPress)
    Text1_KeyDown(platform::vbKeyCode(static_cast<QKeyEvent*>(event)->key()));
  return QWidget::eventFilter(watched, event);
}

void Form4::Text1_KeyDown(int keyCode) {
  if (keyCode == platform::kKeyEnter) {
    if (!Text1->text().isEmpty())
      BuscarCancion();
    else
      messageBox(this, QStringLiteral("Ingrese el nombre de una canción, o una sus palabras para buscar"),
                 QStringLiteral("Error"));
  }
  if (keyCode == platform::kKeyEscape) close();
}

void Form4::Image3_MouseUp(int button) {
  if (button != platform::kLeftButton) return;
  Image3->setPicture(platform::pixPath(QStringLiteral("searchn_off.jpg")));
  BuscarCancion();
}

void Form4::Image2_MouseUp(int button) {
  // Any button closes the window; only the left one swaps the picture back.
  if (button == platform::kLeftButton) Image2->setPicture(platform::pixPath(QStringLiteral("can_off.jpg")));
  close();
}

void Form4::BuscarCancion() {
  controls::ListBox* list = owner_->List1;
  if (list->ListCount() == 0) {
    messageBox(this, QStringLiteral("La lista de reproduccion esta vacia!"), QStringLiteral("Error"));
    return;
  }
  const QString text = Text1->text();
  if (text.isEmpty()) return;
  if (list->ListIndex() == 0) Saltar = 1;
  const int found = index_.find(text, UltimoHallado + Saltar);
  if (found >= 0) {
    list->setListIndex(found);
    owner_->player().setCurrentFile(list->List(list->ListIndex()));
    UltimoHallado = list->ListIndex();
    Saltar = 1;
    return;
  }
  messageBox(this, QStringLiteral("No se encontró una palabra que concordará con su busqueda"),
             QStringLiteral("Busqueda finalizada"));
  UltimoHallado = 0;
  Saltar = 0;
}

void Form4::paintEvent(QPaintEvent*) {
  // The frame: a raised 3D border and an active caption bar with the title.
  QPainter p(this);
  const QRect r = rect();
  const QColor face(212, 208, 200), light(255, 255, 255), shadow(128, 128, 128), dark(64, 64, 64);
  p.fillRect(r, face);
  auto edge = [&p](const QRect& b, const QColor& topLeft, const QColor& bottomRight) {
    p.setPen(topLeft);
    p.drawLine(b.topLeft(), b.topRight());
    p.drawLine(b.topLeft(), b.bottomLeft());
    p.setPen(bottomRight);
    p.drawLine(b.bottomLeft(), b.bottomRight());
    p.drawLine(b.topRight(), b.bottomRight());
  };
  edge(r, face, dark);
  edge(r.adjusted(1, 1, -1, -1), light, shadow);

  const QRect bar(kBorder, kBorder, kClientWidth, kCaption - kBorder - 1);
  QLinearGradient g(bar.topLeft(), bar.topRight());
  g.setColorAt(0, QColor(10, 36, 106));
  g.setColorAt(1, QColor(166, 202, 240));
  p.fillRect(bar, g);
  p.setPen(Qt::white);
  p.setFont(designFont(kSansSerif, 8.25, true));
  // The title stands in the rows the window's shape keeps (from y 5).
  p.drawText(bar.adjusted(3, 2, -3, 0), Qt::AlignLeft | Qt::AlignVCenter, kTitle);
}
