// Test programs run on real widgets: a QApplication on the offscreen platform
// (unless the environment names another), with the player's translations and
// fonts.
#include <QApplication>
#include <gtest/gtest.h>

#include "platform/Fonts.h"
#include "platform/Messages.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  platform::installSpanishTranslations(app);
  platform::installFontSubstitutions();
  return RUN_ALL_TESTS();
}
