// Progress, end of track and the time display.
#include <QLineEdit>
#include <QTimer>

#include "platform/Rounding.h"
#include "rules/Advance.h"
#include "rules/Display.h"
#include "windows/main/MainWindow.h"

#include <algorithm>
#include <climits>

namespace {

int roundedInt(double v) {
  return static_cast<int>(std::clamp<long long>(platform::roundHalfEven(v), INT_MIN, INT_MAX));
}

}  // namespace

void Form1::Timer1_Timer() {
  wireTimer1Wakes();
  inTimer1Tick_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{inTimer1Tick_};
  if (Playing && MediaPlayer1().fileName().isEmpty()) {
    soundLost();
    return;
  }
  followTrack();
  if (Slider1->value() == Slider1->maximum()) endOfTrack();
}

void Form1::followTrack() {
  engine::MediaEngine& mp = MediaPlayer1();
  Slider1->setValueQuiet(roundedInt(mp.currentPosition()));
  Slider3->setValueQuiet(mp.balance());
  mp.setMute(Slider2->value() <= 0);
  if (Slider1->value() == Slider1->maximum()) return;
  // With no file open every further tick would do exactly this again;
  // sleep until one of the values it reads changes. While a track plays,
  // the next change comes with the position's next whole second.
  if (mp.fileName().isEmpty())
    Timer1.sleep();
  else if (Playing)
    Timer1.pace(mp.currentPosition());
}

// The end of a track, in its steps: the player stops, the play modes may
// start an entry of their own, then the shuffle choice may pick one. The
// window stops when the rounded position reaches the rounded duration, up to
// half a second before the real end; what follows waits until the track has
// been heard to its last sample, so no track loses its end.
void Form1::endOfTrack() {
  trackEnded();
  engine::MediaEngine& mp = MediaPlayer1();
  if (!mp.isPlaying()) {
    afterTrack();
    return;
  }
  endingFile_ = mp.fileName();
  waitForTrackOut();
}

void Form1::waitForTrackOut() {
  engine::MediaEngine& mp = MediaPlayer1();
  // A play (a double-click), the stop button, clearing or removing the
  // playing entry came in between: that has taken over.
  if (Playing || mp.fileName() != endingFile_) return;
  if (mp.isPlaying()) {
    if (!trackOut_) {
      trackOut_ = new QTimer(this);
      trackOut_->setSingleShot(true);
      connect(trackOut_, &QTimer::timeout, this, &Form1::waitForTrackOut);
    }
    // Asleep until just before the end, then a look every few milliseconds.
    const double left = mp.duration() - mp.currentPosition();
    trackOut_->start(left > 0.05 ? int((left - 0.03) * 1000) : 3);
    return;
  }
  afterTrack();
}

bool Form1::hearingTrackOut() const { return trackOut_ && trackOut_->isActive(); }

void Form1::afterTrack() {
  const rules::AfterTrack next =
      rules::afterTrack(Continuar, Replay, Shuffle, List1->ListIndex(), List1->ListCount());
  if (next.play >= 0) playEntry(next.play);
  if (next.askShuffle) askShuffle();
}

void Form1::soundLost() {
  // As the stop button, then the play routine's message for a sound card
  // that can't be used.
  Image4_MouseUp(platform::kLeftButton);
  reportPlayFailure();
}

void Form1::trackEnded() {
  SeDetuvo = true;
  // The engine is left to play the track out.
  stopPlayer({.closeFile = false, .keepTimer1 = false, .clearTime = false});
  Pausa = false;
}

void Form1::playEntry(int index) {
  List1->setListIndex(index);
  List1_DblClick();
}

void Form1::askShuffle() {
  if (!SeDetuvo) return;  // a successor has started already
  SigPlay = true;
  alAzar();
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
  if (Playing && !MediaPlayer1().fileName().isEmpty()) Timer6.pace(MediaPlayer1().currentPosition());
}

void Form1::MostrarTiempo() {
  const QString text =
      Playing || Pausa ? rules::timeText(MediaPlayer1().currentPosition()) : QStringLiteral("00:00");
  // Called every few milliseconds: only a new text is drawn.
  if (TiempO->text() != text) TiempO->setText(text);
}

void Form1::Slider1_Scroll() {
  MediaPlayer1().setCurrentPosition(static_cast<double>(Slider1->value()));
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
