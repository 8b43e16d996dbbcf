#include "desktop/Opening.h"

#include <QApplication>
#include <QFileInfo>
#include <cstdio>
#include <sys/stat.h>

#include "platform/FileNames.h"
#include "windows/ImportWindow.h"
#include "windows/main/MainWindow.h"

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

namespace {
int g_importing = 0;  // folder imports of ours under way
}  // namespace

bool busy(const Form1& form) {
  return QApplication::activeModalWidget() || g_importing > 0 || (form.form2 && form.form2->importing());
}

int addPaths(Form1& form, const QStringList& paths, QStringList* skipped) {
  const int before = form.List1->ListCount();
  for (const QString& path : paths) {
    switch (kindOf(path)) {
      case PathKind::Audio:
        form.AgregarArchivo(path);
        break;
      case PathKind::Folder: {
        // The import window's own walk, with its progress window and its
        // message when the list is full; the window itself is never shown.
        auto* import = new Form2(&form);
        ++g_importing;
        import->importFolder(path, true);
        --g_importing;
        import->close();
        break;
      }
      case PathKind::Playlist:
        form.ListName = path;
        form.CargarLista();
        form.SeleccionarPrimera();
        break;
      case PathKind::Other:
      case PathKind::Missing:
        if (skipped) skipped->append(path);
        break;
    }
  }
  return form.List1->ListCount() > before ? before : -1;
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

void openPaths(Form1& form, const QStringList& paths) {
  QStringList skipped;
  const int first = addPaths(form, paths, &skipped);
  for (const QString& path : skipped) reportSkipped(path);
  if (first < 0) return;
  form.List1->setListIndex(first);
  form.List1_DblClick();
}

}  // namespace desktop
