#include "desktop/Opening.h"

#include <QFileInfo>
#include <cstdio>
#include <sys/stat.h>

#include "platform/FileNames.h"
#include "windows/main/Outside.h"

namespace desktop {

PathKind kindOf(const QString& path) {
  // By the name's own bytes: a name that is not UTF-8 is found as it is.
  struct stat st;
  if (path.isEmpty() || stat(platform::encodeFileName(path).constData(), &st) != 0) return PathKind::Missing;
  if (S_ISDIR(st.st_mode)) return PathKind::Folder;
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == QLatin1String("mp3") || suffix == QLatin1String("wav")) return PathKind::Audio;
  if (suffix == QLatin1String("ply")) return PathKind::Playlist;
  return PathKind::Other;
}

bool busy(const windows::Outside& form) { return form.busy(); }

int addPaths(windows::Outside& form, const QStringList& paths, QStringList* skipped) {
  const int before = form.entryCount();
  for (const QString& path : paths) {
    switch (kindOf(path)) {
      case PathKind::Audio:
        form.addFile(path);
        break;
      case PathKind::Folder:
        form.importFolder(path);
        break;
      case PathKind::Playlist:
        form.loadList(path);
        break;
      case PathKind::Other:
      case PathKind::Missing:
        if (skipped) skipped->append(path);
        break;
    }
  }
  return form.entryCount() > before ? before : -1;
}

namespace {
void reportSkipped(const QString& path) {
  const char* why = platform::nameExists(path) ? "no es MP3, WAV, una lista .ply ni una carpeta" : "no existe";
  std::fprintf(stderr, "vevuzuz: se omite «%s»: %s\n", qPrintable(platform::readableName(path)), why);
}
}  // namespace

QStringList usablePaths(const QStringList& paths) {
  QStringList usable;
  for (const QString& path : paths) {
    const PathKind k = kindOf(path);
    if (k == PathKind::Other || k == PathKind::Missing)
      reportSkipped(path);
    else
      usable.append(path);
  }
  return usable;
}

void openPaths(windows::Outside& form, const QStringList& paths) {
  QStringList skipped;
  const int first = addPaths(form, paths, &skipped);
  for (const QString& path : skipped) reportSkipped(path);
  if (first < 0) return;
  form.playEntry(first);
}

}  // namespace desktop
