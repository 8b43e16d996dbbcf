// Form1's start-up, the exit button (Image5) and the title (Label1, Timer5).
#include "platform/AppFolder.h"
#include "platform/FileNames.h"
#include "platform/Messages.h"
#include "rules/Display.h"
#include "windows/main/MainWindow.h"

#include <QLabel>
#include <QTimer>
#include <utility>

using platform::MsgAnswer;

void Form1::Form_Load() {
  Formar();
  Slider2_Scroll();
  player_->start();
  CD2.InitDir = platform::appFolder() + QChar(platform::kSeparator);
  Entrada = true;
  CargarLista();
  if (List1->ListCount() >= 1) {
    List1->setListIndex(0);
    player_->setCurrentFile(List1->List(List1->ListIndex()));
  }
  CargarImagenes();
}

void Form1::Image5_MouseUp(int button) {
  if (button != platform::kLeftButton) return;
  Image5->setPicture(platform::pixPath(QStringLiteral("salir_off.jpg")));
  const MsgAnswer answer =
      platform::messageBox(this, QStringLiteral("En realidad quieres salir?"), QStringLiteral("Salir?"),
                           platform::MsgIcon::Question, platform::MsgButtons::OkCancel);
  if (answer != MsgAnswer::Ok) return;
  Salida = true;
  GuardarLista();
  // End at once: no timer of ours ticks again, the windows close, and the
  // engine is released with the window.
  ended_ = true;
  Timer1.setEnabled(false);
  Timer5.setEnabled(false);
  Timer6.setEnabled(false);
  closeSecondaryWindows();
  hide();
  if (endProgram) endProgram();
}

void Form1::TenerNombre() {
  const QString& current = player_->currentFile();
  if (current.isEmpty()) return;
  const rules::Title title = rules::titleOf(current);
  Eslabon = title.eslabon;
  Label = title.label;
  Label1->setText(platform::readableName(Label));
}

void Form1::RefrescarNombre() {
  Timer5.setEnabled(false);
  player_->setCurrentFile(List1->List(List1->ListIndex()));
  Timer5.setEnabled(true);
}

void Form1::Timer5_Timer() { player_->refreshTitle(); }

void Form1::afterFirstFrame(std::function<void()> f) {
  if (firstFramePainted_) {
    QTimer::singleShot(0, this, std::move(f));
    return;
  }
  afterFirstFrame_.push_back(std::move(f));
}

void Form1::paintEvent(QPaintEvent* e) {
  QWidget::paintEvent(e);
  if (std::exchange(firstFramePainted_, true)) return;
  // On the next turn, once this frame has gone to the screen.
  QTimer::singleShot(0, this, [this] { runAfterFirstFrame(); });
}

void Form1::runAfterFirstFrame() {
  firstFramePainted_ = true;
  for (std::function<void()>& f : std::exchange(afterFirstFrame_, {})) f();
}

void Form1::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // A window the screen does not expose (covered, on another desktop) is not
  // painted: what waits for its first frame runs a second after it shows.
  if (!firstFramePainted_) QTimer::singleShot(1000, this, [this] { runAfterFirstFrame(); });
  if (startupNotice_.isEmpty()) return;
  // Once, after the window has come up on the screen.
  QTimer::singleShot(0, this, [this] {
    const QString text = std::exchange(startupNotice_, QString());
    if (!text.isEmpty()) platform::errorBox(this, text);
  });
}
