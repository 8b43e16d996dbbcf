#include "platform/AppFolder.h"

#include <QCoreApplication>

namespace platform {
namespace {
QString& overrideFolder() {
  static QString folder;
  return folder;
}
}  // namespace

QString appFolder() {
  if (!overrideFolder().isEmpty()) return overrideFolder();
  return QCoreApplication::applicationDirPath();
}

void setAppFolder(const QString& folder) { overrideFolder() = folder; }

QString appPath(const QString& literal) { return appFolder() + literal; }

QString pixPath(const QString& file) {
  return appFolder() + QChar(kSeparator) + QStringLiteral("Pix") + QChar(kSeparator) + file;
}

}  // namespace platform
