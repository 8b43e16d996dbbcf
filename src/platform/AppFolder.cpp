// The player's folders: the layout decided once, and the paths formed in it.
#include "platform/AppFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <optional>

#include <unistd.h>

namespace platform {
namespace {
const QString kPix = QStringLiteral("Pix");

std::optional<Layout>& chosen() {
  static std::optional<Layout> layout;
  return layout;
}

const Layout& layout() {
  if (!chosen()) {
    chosen() =
        decideLayout(QCoreApplication::applicationDirPath(), qEnvironmentVariable("XDG_DATA_HOME"), QDir::homePath());
  }
  return *chosen();
}

bool writable(const QString& folder) { return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0; }
}  // namespace

Layout decideLayout(const QString& programFolder, const QString& xdgDataHome, const QString& home) {
  const QString own = QDir::cleanPath(programFolder);
  const bool pixBeside = QFileInfo(own + QChar(kSeparator) + kPix).isDir();
  if (pixBeside && writable(own)) return {own, own};

  // The XDG base directory rules: a relative value is ignored.
  QString dataHome = xdgDataHome;
  if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome)) dataHome = home + QStringLiteral("/.local/share");
  const QString data = QDir::cleanPath(dataHome) + QStringLiteral("/vevuzuz");
  const QString shared = QDir::cleanPath(own + QStringLiteral("/../share/vevuzuz"));
  if (!pixBeside && QFileInfo(shared + QChar(kSeparator) + kPix).isDir()) return {shared, data};
  // Pictures beside a program the user can't write to (a copy in a system
  // folder), or no pictures found at all: the pictures stay where they are
  // looked for, the list goes to the user's folder.
  return {own, pixBeside ? data : own};
}

QString appFolder() { return layout().dataFolder; }

void setAppFolder(const QString& folder) {
  if (folder.isEmpty())
    chosen().reset();  // back to the program's own layout
  else
    chosen() = Layout{folder, folder};
}

QString appPath(const QString& literal) { return appFolder() + literal; }

QString pixPath(const QString& file) {
  return layout().pixFolder + QChar(kSeparator) + kPix + QChar(kSeparator) + file;
}

}  // namespace platform
