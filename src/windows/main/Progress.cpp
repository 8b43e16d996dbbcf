// Form1's progress: the position slider (Slider1) and its poll (Timer1), the
// time display (TiempO) and its timer (Timer6). The end of a track is the
// Player's; the window shows it.
#include <QLineEdit>

#include "rules/Display.h"
#include "windows/main/MainWindow.h"

void Form1::Timer1_Timer() {
  wireTimer1Wakes();
  inTimer1Tick_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{inTimer1Tick_};
  if (player_->soundGone()) {
    soundLost();
    return;
  }
  followTrack();
  if (player_->atTrackEnd()) player_->endOfTrack();
}

void Form1::followTrack() {
  player::Player& p = *player_;
  Slider1->setValueQuiet(p.roundedPosition());
  Slider3->setValueQuiet(p.balance());
  p.setMute(Slider2->value() <= 0);
  if (p.atTrackEnd()) return;
  // With no file open every further tick would do exactly this again;
  // sleep until one of the values it reads changes. While a track plays,
  // the next change comes with the position's next whole second.
  if (p.engine().fileName().isEmpty())
    Timer1.sleep();
  else if (p.flags().Playing)
    Timer1.pace(p.position());
}

void Form1::soundLost() {
  // As the stop button, then the play routine's message for a sound card
  // that can't be used.
  Timer1.wake();
  Timer5.setEnabled(false);
  player_->soundLost();
}

void Form1::wireTimer1Wakes() {
  if (timer1WakeWired_) return;
  // Everything a tick reads that can change between two ticks. The tick's
  // own settings wake nothing.
  timer1WakeWired_ = true;
  const auto wake = [this] {
    if (!inTimer1Tick_) Timer1.wake();
  };
  connect(Slider1, &QAbstractSlider::valueChanged, this, wake);
  connect(Slider1, &QAbstractSlider::rangeChanged, this, wake);
  connect(Slider2, &QAbstractSlider::valueChanged, this, wake);
  connect(Slider3, &QAbstractSlider::valueChanged, this, wake);
}

void Form1::Timer6_Timer() {
  MostrarTiempo();
  const player::Player& p = *player_;
  if (p.flags().Playing && !p.engine().fileName().isEmpty()) Timer6.pace(p.position());
}

void Form1::MostrarTiempo() {
  const player::Flags& f = player_->flags();
  const QString text = f.Playing || f.Pausa ? rules::timeText(player_->position()) : QStringLiteral("00:00");
  // Called every few milliseconds: only a new text is drawn.
  if (TiempO->text() != text) TiempO->setText(text);
}

void Form1::Slider1_Scroll() {
  player_->seek(static_cast<double>(Slider1->value()));
  Timer6.wake();  // the time display follows the seek at once
}

// The pressed look of the position slider: tick marks below (value 2) while
// the left button holds it, none (0) otherwise.
void Form1::Slider1_MouseDown(int button) {
  if (button == platform::kLeftButton) Slider1->setTickPosition(static_cast<QSlider::TickPosition>(2));
}

void Form1::Slider1_MouseUp(int button) {
  if (button == platform::kLeftButton) Slider1->setTickPosition(static_cast<QSlider::TickPosition>(0));
}

void Form1::TiempO_Click() { Slider1->setFocus(); }
