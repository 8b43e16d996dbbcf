// Play modes and track advance.
#include <QLineEdit>

#include <optional>

#include "platform/AppFolder.h"
#include "playback/Advance.h"
#include "shell/Form1.h"

namespace {

// One mode button's look: its pictures and tool tips, on and off.
struct ModeLook {
  const char* onPicture;
  const char* offPicture;
  const char* onTip;
  const char* offTip;
};

constexpr ModeLook kContinuar{"cont_on.jpg", "cont_off.jpg", "Desactivar reproducción continua",
                              "Activar reproducción continua"};
constexpr ModeLook kReplay{"loop_on.jpg", "loop_off.jpg", "Desactivar repetición", "Activar repetición"};
constexpr ModeLook kShuffle{"shuffle_on.jpg", "shuffle_off.jpg", "Desactivar reproducción al azar",
                            "Activar reproducción al azar"};

void showLook(shell::ImageButton* b, const char* picture, const char* tip) {
  b->setPicture(platform::pixPath(QString::fromLatin1(picture)));
  b->setToolTip(QString::fromUtf8(tip));
}

}  // namespace

// A mode button switches on when it still shows the picture its capture
// timer last saw (the timer runs only while the mode is off), and off
// otherwise; switching on stops the timer and loads a new picture, so the
// next press finds them different.
void Form1::Image6_MouseDown(int button) {
  if (button != 1) return;
  if (Image6->pictureId() == FirstImage()) {
    Timer2.setEnabled(false);
    showLook(Image6, kContinuar.onPicture, kContinuar.onTip);
    Continuar = true;
  } else {
    showLook(Image6, kContinuar.offPicture, kContinuar.offTip);
    Continuar = false;
    Timer2.setEnabled(true);
  }
}

void Form1::Image9_MouseDown(int button) {
  if (button != 1) return;
  if (Image9->pictureId() == SecondImage()) {
    Timer3.setEnabled(false);
    showLook(Image9, kReplay.onPicture, kReplay.onTip);
    Replay = true;
  } else {
    showLook(Image9, kReplay.offPicture, kReplay.offTip);
    Replay = false;
    Timer3.setEnabled(true);
  }
  Module1::Reproducidos.clear();
}

void Form1::Image12_MouseDown(int button) {
  if (button != 1) return;
  if (Image12->pictureId() == ThirdImage()) {
    Timer4.setEnabled(false);
    showLook(Image12, kShuffle.onPicture, kShuffle.onTip);
    Shuffle = true;
    Module1::Reproducidos.clear();  // a new round: every entry may come
  } else {
    showLook(Image12, kShuffle.offPicture, kShuffle.offTip);
    Timer4.setEnabled(true);
    Shuffle = false;
  }
}

void Form1::Command2_Click() { irSiguiente(); }

void Form1::irSiguiente() {
  if (List1->ListCount() == 0) return;
  if (Shuffle) {
    if (Playing) {
      SigPlay = true;
      alAzar();
    }
    SigPlay = false;
    return;
  }
  List1->setListIndex(playback::nextIndex(List1->ListIndex(), List1->ListCount()));
  Module1::ArchivoActual = List1->Text();
  TenerNombre();
  if (Playing) List1_DblClick();
}

void Form1::alAzar() {
  if (!Shuffle) return;
  const int n = List1->ListCount();
  if (n == 0) return;  // no index can be drawn from an empty list

  // The history cannot change while the attempts run: it is split once, when
  // a candidate first has to be judged.
  std::optional<playback::ShuffleRound> round;
  for (;;) {
    const int k = playback::azarDraw(azar, n);
    if (n > 1)
      List1->setListIndex(k);
    else if (List1->ListIndex() < 0)
      List1->setListIndex(0);  // the only entry is the only candidate

    if (Replay) {
      List1_DblClick();
      if (Playing) SeDetuvo = false;
      return;
    }
    if (Module1::Reproducidos.isEmpty()) {
      List1_DblClick();
      return;
    }
    if (!round) round.emplace(Module1::Reproducidos, n, [this] { return List1->items(); });
    switch (round->judge(List1->Text())) {
      case playback::Candidate::Played: continue;  // a new attempt
      case playback::Candidate::AllPlayed:
        // Nothing plays; the candidate stays selected and shown.
        TiempO->setText(QStringLiteral("00:00"));
        Timer5.setEnabled(false);
        Module1::ArchivoActual = List1->Text();
        TenerNombre();
        return;
      case playback::Candidate::Unplayed:
        if (SigPlay) {
          List1_DblClick();
          if (Playing) SeDetuvo = false;
        }
        return;
    }
  }
}
