// Vinelo's VEvuzuz: a playlist player for MP3 and WAV files.
#include <QApplication>

#include "platform/Fonts.h"
#include "platform/Messages.h"
#include "playback/RunState.h"
#include "shell/Form1.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vinelo's VEvuzuz"));
  QApplication::setQuitOnLastWindowClosed(false);
  platform::installSpanishTranslations(app);
  platform::installFontSubstitutions();
  playback::resetRunState();
  auto* form = new Form1();
  form->show();
  const int rc = QApplication::exec();
  delete form;  // releases the engine, which ends any playback
  return rc;
}
