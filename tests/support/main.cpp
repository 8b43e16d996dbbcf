// Test programs run on real widgets: a QApplication on the offscreen platform
// (unless the environment names another), with the player's translations and
// fonts. A modal box or dialog that nobody answers fails the test after a
// few seconds instead of hanging it.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <cstdio>
#include <gtest/gtest.h>

#include "platform/Fonts.h"
#include "platform/Messages.h"

namespace {
// The offscreen platform says at every window mask and size hint that it
// can't do them; that is known and only buries real warnings.
QtMessageHandler previousHandler = nullptr;
void quietOffscreen(QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
  if (msg.startsWith(QLatin1String("This plugin does not support"))) return;
  if (previousHandler)
    previousHandler(type, ctx, msg);
  else
    fprintf(stderr, "%s\n", qPrintable(msg));
}
}  // namespace

int main(int argc, char** argv) {
  previousHandler = qInstallMessageHandler(quietOffscreen);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  platform::installSpanishTranslations(app);
  platform::installFontSubstitutions();

  QPointer<QWidget> seen;
  QElapsedTimer since;
  QTimer watchdog;
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    QWidget* w = QApplication::activeModalWidget();
    if (w != seen) {
      seen = w;
      since.start();
      return;
    }
    if (!w || since.elapsed() < 5000) return;
    QString what = w->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(w)) what += QStringLiteral(": ") + box->text();
    ADD_FAILURE() << "a modal window nobody answered: " << what.toStdString();
    if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    seen = nullptr;
  });
  watchdog.start(100);
  return RUN_ALL_TESTS();
}
