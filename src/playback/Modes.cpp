// Play modes and track advance.
#include <QLineEdit>
#include <QSet>

#include "platform/AppFolder.h"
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
  if (List1->ListIndex() == List1->ListCount() - 1)
    List1->setListIndex(0);
  else
    List1->setListIndex(List1->ListIndex() + 1);  // entry 0 when none is selected
  Module1::ArchivoActual = List1->Text();
  TenerNombre();
  if (Playing) List1_DblClick();
}

void Form1::alAzar() {
  if (!Shuffle) return;
  // No index can be drawn from an empty list.
  if (List1->ListCount() == 0) return;

  // The history, as alAzar compares it; it cannot change while the attempts
  // run, so it is split once and looked up in a set.
  QSet<QString> played;
  bool splitDone = false;
  bool noCandidateLeft = false;  // worked out once, when first needed
  bool checkedCandidates = false;

  for (;;) {
    // Attempt: a random index in 0..N-1.
    int n = 0;
    long long k = 0;
    do {
      azar.Randomize();
      const double u1 = azar.Rnd();
      n = List1->ListCount();
      const double u2 = azar.Rnd();
      k = playback::azarIndex(u1, n, u2);
    } while (k < 0 || k > n - 1);

    if (n > 1)
      List1->setListIndex(static_cast<int>(k));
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

    if (!splitDone) {
      Module1::CadenaReproducidos = Module1::Reproducidos.left(Module1::Reproducidos.size() - 1);
      Module1::ArregloReproducidos = Module1::CadenaReproducidos.split(QChar(u'|'));
      played = QSet<QString>(Module1::ArregloReproducidos.cbegin(), Module1::ArregloReproducidos.cend());
      splitDone = true;
    }

    // All played: the history holds as many paths as the list has entries.
    // Also when no entry is left that the history lacks (paths removed from
    // the list, or one path listed twice), which no attempt could get past.
    bool allPlayed = n == Module1::ArregloReproducidos.size();
    if (!allPlayed && played.contains(List1->Text())) {
      if (!checkedCandidates) {
        checkedCandidates = true;
        noCandidateLeft = true;
        for (const QString& entry : List1->items())
          if (!played.contains(entry)) {
            noCandidateLeft = false;
            break;
          }
      }
      if (!noCandidateLeft) continue;  // played already: a new attempt
      allPlayed = true;
    }
    if (allPlayed) {
      TiempO->setText(QStringLiteral("00:00"));
      Timer5.setEnabled(false);
      Module1::ArchivoActual = List1->Text();
      TenerNombre();
      return;
    }

    // Not played yet.
    if (SigPlay) {
      List1_DblClick();
      if (Playing) SeDetuvo = false;
    }
    return;
  }
}
