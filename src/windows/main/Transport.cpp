// Play, pause and stop.
#include <QChar>
#include <QLineEdit>

#include "platform/AppFolder.h"
#include "platform/Messages.h"
#include "platform/Rounding.h"
#include "rules/Played.h"
#include "windows/main/MainWindow.h"

#include <algorithm>
#include <climits>

namespace {

QString pic(const char* file) { return platform::pixPath(QString::fromLatin1(file)); }

// The slider's maximum for a duration in seconds, rounded half to even.
int wholeSeconds(double seconds) {
  const long long s = platform::roundHalfEven(seconds);
  return static_cast<int>(std::clamp<long long>(s, 0, INT_MAX));
}

void recordPlay(const engine::MediaEngine& mp) { rules::recordPlayed(Module1::Reproducidos, mp.fileName()); }

// Play, as a step of the play routine: with no file open there is nothing
// to play, which counts as a failed step.
void playOpenFile(engine::MediaEngine& mp) {
  if (mp.fileName().isEmpty()) throw engine::EngineError("no file open");
  mp.play();
}

}  // namespace

void Form1::Reproducir() {
  engine::MediaEngine& mp = MediaPlayer1();
  // Whatever this play changes, the progress timer must look at it again.
  Timer1.wake();
  Timer6.wake();
  try {
    if (!Pausa) {
      // A fresh play of the selected entry, from its beginning.
      mp.setFileName(List1->Text());
      playOpenFile(mp);
      Timer6.setEnabled(true);
      Slider1->setMaximum(wholeSeconds(mp.duration()));
      Timer1.setEnabled(true);
      Playing = true;
      Paro = false;
      Module1::ArchivoActual = mp.fileName();
      TenerNombre();
      recordPlay(mp);
      Image2->setPicture(pic("play_on.jpg"));
      Timer5.setEnabled(true);
    } else {
      // Play the open file and follow it: time, title, history, progress.
      const auto goOn = [&] {
        playOpenFile(mp);
        Timer6.setEnabled(true);
        Module1::ArchivoActual = mp.fileName();
        TenerNombre();
        recordPlay(mp);
        Timer1.setEnabled(true);
        Playing = true;
        Paro = false;
        Timer5.setEnabled(true);
      };
      if (Paro) {
        // Stopped after a pause: the selected entry is opened anew.
        mp.setFileName(List1->Text());
        Slider1->setMaximum(wholeSeconds(mp.duration()));
        goOn();
      }
      // Resume the paused track, or go on with the one just opened. Pausa
      // stays set, and the play button keeps the picture its press showed.
      Image3->setPicture(pic("pausa_off.jpg"));
      goOn();
    }

    if (Volumen1) sweepVolume();
    Volumen1 = false;
  } catch (const engine::EngineError&) {
    // Cut short: what was done stays done; the check below reports it.
  }
  if (mp.fileName().isEmpty()) reportPlayFailure();
}

// The first play brings the volume slider up to its top, one unit at a time,
// then the engine to the loudest level, which the top stands for. The steps
// move the slider only; it is drawn once, at the end.
void Form1::sweepVolume() {
  Slider2->setUpdatesEnabled(false);
  for (int v = 0; v <= Slider2->maximum(); ++v) Slider2->setValue(v);
  Slider2->setUpdatesEnabled(true);
  MediaPlayer1().setVolume(0);
}

void Form1::reportPlayFailure() {
  const QString second = QStringLiteral("o la direccion del archivo no es valida!");
  if (!List1->Text().isEmpty())
    platform::errorBox(this, QStringLiteral("La tarjeta de sonido esta siendo utilizada por otra aplicación!,") +
                                 QChar(u'\r') + second);
  else
    platform::errorBox(this, QStringLiteral("  No hay un archivo para reproducir!, ") + QChar(u'\r') + second);
  Image2->setPicture(pic("play_off.jpg"));
}

void Form1::Image2_MouseUp(int button) {
  if (button == platform::kLeftButton) Reproducir();
}

void Form1::Image3_MouseUp(int) {
  engine::MediaEngine& mp = MediaPlayer1();
  if (Playing) {
    Image2->setPicture(pic("play_off.jpg"));
    Image3->setPicture(pic("pausa_on.jpg"));
    mp.pause();
    Timer1.setEnabled(false);
    Timer6.setEnabled(false);
    Playing = false;
    Pausa = true;
  } else if (Paro) {
    // Nothing to pause or resume.
    Image3->setPicture(pic("pausa_off.jpg"));
  } else {
    Image3->setPicture(pic("pausa_off.jpg"));
    Timer1.setEnabled(true);
    try {
      mp.play();
    } catch (const engine::EngineError&) {
      // A sound device lost while paused: the resume goes on without sound
      // rather than ending the program; stop and play start over.
    }
    Timer6.setEnabled(true);
    Image2->setPicture(pic("play_on.jpg"));
    Playing = true;
  }
}

void Form1::Image4_MouseUp(int button) {
  if (button != platform::kLeftButton) return;
  Timer1.wake();  // its next tick finds the engine without a file
  stopPlayer({.closeFile = true, .keepTimer1 = true, .clearTime = true});
  Timer5.setEnabled(false);
  Module1::ArchivoActual = List1->List(List1->ListIndex());
  TenerNombre();
  // Timer1 stays on, polling an engine that now has no file.
}

void Form1::stopPlayer(const StopTail& how) {
  if (how.closeFile) {
    Image4->setPicture(pic("stop_off.jpg"));
    Image2->setPicture(pic("play_off.jpg"));
    Image3->setPicture(pic("pausa_off.jpg"));
    engine::MediaEngine& mp = MediaPlayer1();
    mp.stop();
    try {
      mp.setFileName(QString());  // closing never fails to "open"
    } catch (const engine::EngineError&) {
    }
  } else {
    Image2->setPicture(pic("play_off.jpg"));
  }
  Playing = false;
  Paro = true;
  if (!how.keepTimer1) Timer1.setEnabled(false);
  Timer6.setEnabled(false);
  if (how.clearTime) TiempO->setText(QStringLiteral("00:00"));
  Slider1->setValueQuiet(0);
}

void Form1::List1_DblClick() {
  if (Pausa) {
    // The paused track gives way to a fresh start: the pause button is
    // released with it, as after any play from a paused state.
    MediaPlayer1().stop();
    Pausa = false;
    Image3->setPicture(pic("pausa_off.jpg"));
  }
  Reproducir();
}
