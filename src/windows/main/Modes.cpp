// Play modes and track advance.
#include <QLineEdit>

#include <optional>

#include "platform/AppFolder.h"
#include "rules/Advance.h"
#include "windows/main/MainWindow.h"

namespace {

// What a mode button's press does to the played history.
enum class HistoryOnPress { Kept, Emptied, EmptiedWhenOn };

// One mode button: its pictures and tool tips, on and off, and its effect on
// the history.
struct ModeLook {
  const char* onPicture;
  const char* offPicture;
  const char* onTip;
  const char* offTip;
  HistoryOnPress history;
};

constexpr ModeLook kContinuar{"cont_on.jpg", "cont_off.jpg", "Desactivar reproducción continua",
                              "Activar reproducción continua", HistoryOnPress::Kept};
constexpr ModeLook kReplay{"loop_on.jpg", "loop_off.jpg", "Desactivar repetición", "Activar repetición",
                           HistoryOnPress::Emptied};
// Switching shuffle on begins a new round: every entry may come.
constexpr ModeLook kShuffle{"shuffle_on.jpg", "shuffle_off.jpg", "Desactivar reproducción al azar",
                            "Activar reproducción al azar", HistoryOnPress::EmptiedWhenOn};

void showLook(controls::ImageButton* b, const char* picture, const char* tip) {
  b->setPicture(platform::pixPath(QString::fromLatin1(picture)));
  b->setToolTip(QString::fromUtf8(tip));
}

// A mode button switches on when it still shows the picture its capture
// timer last saw (the timer runs only while the mode is off), and off
// otherwise; switching on stops the timer and loads a new picture, so the
// next press finds them different.
void pressMode(int button, controls::ImageButton* b, platform::CaptureTimer& capture, bool& flag, const ModeLook& look) {
  if (button != platform::kLeftButton) return;
  if (b->pictureId() == capture.value()) {
    capture.setEnabled(false);
    showLook(b, look.onPicture, look.onTip);
    flag = true;
    if (look.history == HistoryOnPress::EmptiedWhenOn) Module1::Reproducidos.clear();
  } else {
    showLook(b, look.offPicture, look.offTip);
    capture.setEnabled(true);
    flag = false;
  }
  if (look.history == HistoryOnPress::Emptied) Module1::Reproducidos.clear();
}

}  // namespace

void Form1::Image6_MouseDown(int button) { pressMode(button, Image6, Timer2, Continuar, kContinuar); }
void Form1::Image9_MouseDown(int button) { pressMode(button, Image9, Timer3, Replay, kReplay); }
void Form1::Image12_MouseDown(int button) { pressMode(button, Image12, Timer4, Shuffle, kShuffle); }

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
  List1->setListIndex(rules::nextIndex(List1->ListIndex(), List1->ListCount()));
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
  std::optional<rules::ShuffleRound> round;
  for (;;) {
    const int k = rules::azarDraw(azar, n);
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
      case rules::Candidate::Played: continue;  // a new attempt
      case rules::Candidate::AllPlayed:
        // Nothing plays; the candidate stays selected and shown.
        TiempO->setText(QStringLiteral("00:00"));
        Timer5.setEnabled(false);
        Module1::ArchivoActual = List1->Text();
        TenerNombre();
        return;
      case rules::Candidate::Unplayed:
        if (SigPlay) {
          List1_DblClick();
          if (Playing) SeDetuvo = false;
        }
        return;
    }
  }
}
