// Form1's transport: the play (Image2), pause (Image3) and stop (Image4)
// buttons and the list's double-click, and how the window shows what the
// Player says about them.
#include <QLineEdit>

#include "platform/AppFolder.h"
#include "platform/Messages.h"
#include "windows/main/MainWindow.h"

namespace {

QString pic(const char* file) { return platform::pixPath(QString::fromLatin1(file)); }

}  // namespace

void Form1::followPlayer() {
  player::Player& p = *player_;
  connect(&p, &player::Player::trackChanged, this, [this] { TenerNombre(); });
  connect(&p, &player::Player::durationChanged, this, [this](int seconds) { Slider1->setMaximum(seconds); });
  connect(&p, &player::Player::lampChanged, this, &Form1::showLamp);
  connect(&p, &player::Player::playRequested, this, [this] {
    Timer1.wake();
    Timer6.wake();
  });
  connect(&p, &player::Player::started, this, [this] {
    Timer6.setEnabled(true);
    Timer1.setEnabled(true);
    Timer5.setEnabled(true);
  });
  connect(&p, &player::Player::paused, this, [this] {
    Timer1.setEnabled(false);
    Timer6.setEnabled(false);
  });
  connect(&p, &player::Player::resumed, this, [this] {
    Timer1.setEnabled(true);
    Timer6.setEnabled(true);
  });
  connect(&p, &player::Player::stopped, this, &Form1::showStop);
  connect(&p, &player::Player::volumeSwept, this, &Form1::sweepVolume);
  connect(&p, &player::Player::nothingLeft, this, [this] {
    TiempO->setText(QStringLiteral("00:00"));
    Timer5.setEnabled(false);
  });
  // A successor joined on the track that ended: its first tick comes at
  // once, so a track too short to reach a second has its end (and the
  // choice of what follows it) while it is still being heard.
  connect(&p, &player::Player::joined, this, [this] { Timer1_Timer(); });
  connect(&p, &player::Player::failed, this,
          [this](player::Failure kind, const QString& text) { showFailure(text, player::failureDetail(kind)); });
}

void Form1::showLamp(player::Lamp lamp, bool lit) {
  switch (lamp) {
    case player::Lamp::Play: Image2->setPicture(pic(lit ? "play_on.jpg" : "play_off.jpg")); break;
    case player::Lamp::Pause: Image3->setPicture(pic(lit ? "pausa_on.jpg" : "pausa_off.jpg")); break;
    case player::Lamp::Stop: Image4->setPicture(pic(lit ? "stop_on.jpg" : "stop_off.jpg")); break;
  }
}

void Form1::showStop(const player::StopTail& how) {
  if (!how.keepPolling) Timer1.setEnabled(false);
  Timer6.setEnabled(false);
  if (how.clearTime) TiempO->setText(QStringLiteral("00:00"));
  Slider1->setValueQuiet(0);
}

// The first play brings the volume slider up to its top, one unit at a time
// (the Player then sets the engine to the loudest level, which the top
// stands for). The steps move the slider only; it is drawn once, at the end.
void Form1::sweepVolume() {
  Slider2->setUpdatesEnabled(false);
  for (int v = 0; v <= Slider2->maximum(); ++v) Slider2->setValue(v);
  Slider2->setUpdatesEnabled(true);
}

// The failure message, with the reason behind its details button.
void Form1::showFailure(const QString& text, const QString& detail) { platform::errorBox(this, text, detail); }

void Form1::Reproducir() { player_->play(); }

void Form1::Image2_MouseUp(int button) {
  if (button == platform::kLeftButton) Reproducir();
}

void Form1::Image3_MouseUp(int) { player_->pauseOrResume(); }

void Form1::Image4_MouseUp(int button) {
  if (button != platform::kLeftButton) return;
  Timer1.wake();  // its next tick finds the engine without a file
  Timer5.setEnabled(false);
  player_->stopButton();
  // Timer1 stays on, polling an engine that now has no file.
}

void Form1::List1_DblClick() { player_->playSelected(); }
