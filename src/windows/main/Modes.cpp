// Form1's play modes and track advance: the continuous-play (Image6), repeat
// (Image9) and shuffle (Image12) switches and the next-track button (Command2).
#include <QLineEdit>

#include "platform/AppFolder.h"
#include "windows/main/MainWindow.h"

namespace {

// One mode button: its mode, and its pictures and tool tips, on and off.
struct ModeLook {
  player::Mode mode;
  const char* onPicture;
  const char* offPicture;
  const char* onTip;
  const char* offTip;
};

constexpr ModeLook kContinuar{player::Mode::Continuar, "cont_on.jpg", "cont_off.jpg",
                              "Desactivar reproducción continua", "Activar reproducción continua"};
constexpr ModeLook kReplay{player::Mode::Replay, "loop_on.jpg", "loop_off.jpg", "Desactivar repetición",
                           "Activar repetición"};
constexpr ModeLook kShuffle{player::Mode::Shuffle, "shuffle_on.jpg", "shuffle_off.jpg",
                            "Desactivar reproducción al azar", "Activar reproducción al azar"};

void showLook(controls::ImageButton* b, const char* picture, const char* tip) {
  b->setPicture(platform::pixPath(QString::fromLatin1(picture)));
  b->setToolTip(QString::fromUtf8(tip));
}

// A mode button switches on when it still shows the picture its capture
// timer last saw (the timer runs only while the mode is off), and off
// otherwise; switching on stops the timer and loads a new picture, so the
// next press finds them different. The Player switches the mode as the
// press does (with its effect on the played history).
void pressMode(int button, controls::ImageButton* b, platform::CaptureTimer& capture, player::Player& p,
               const ModeLook& look) {
  if (button != platform::kLeftButton) return;
  const bool on = b->pictureId() == capture.value();
  if (on) {
    capture.setEnabled(false);
    showLook(b, look.onPicture, look.onTip);
  } else {
    showLook(b, look.offPicture, look.offTip);
    capture.setEnabled(true);
  }
  p.switchMode(look.mode, on);
}

}  // namespace

void Form1::Image6_MouseDown(int button) { pressMode(button, Image6, Timer2, *player_, kContinuar); }
void Form1::Image9_MouseDown(int button) { pressMode(button, Image9, Timer3, *player_, kReplay); }
void Form1::Image12_MouseDown(int button) { pressMode(button, Image12, Timer4, *player_, kShuffle); }

void Form1::Command2_Click() { irSiguiente(); }

void Form1::irSiguiente() { player_->next(); }

void Form1::alAzar() { player_->alAzar(); }
