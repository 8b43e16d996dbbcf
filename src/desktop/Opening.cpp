#include "desktop/Opening.h"

#include <QApplication>
#include <QPointer>
#include <cstdio>

#include "platform/FileNames.h"
#include "windows/ImportWindow.h"
#include "windows/main/MainWindow.h"

namespace desktop {

namespace {
int g_importing = 0;  // folder imports of ours under way

void reportSkipped(const QString& path, const QString& why) {
  std::fprintf(stderr, "vevuzuz: se omite «%s»: %s\n", qPrintable(platform::readableName(path)), qPrintable(why));
}

int room(const Form1& form) { return controls::ListBox::kMaxEntries - form.List1->ListCount(); }
}  // namespace

bool busy(const Form1& form) {
  return QApplication::activeModalWidget() || g_importing > 0 || (form.form2 && form.form2->importing());
}

int addLookedUp(Form1& form, const QList<LookedUp>& looked, QStringList* skipped) {
  const int before = form.List1->ListCount();
  for (const LookedUp& l : looked) {
    switch (l.kind) {
      case PathKind::Audio: form.AgregarArchivo(l.path); break;
      case PathKind::Folder: {
        // The import window's own end, with its message when the list is
        // full; the window itself is never shown.
        auto* import = new Form2(&form);
        ++g_importing;
        import->importWalked(l.path, l.files);
        --g_importing;
        import->close();
        break;
      }
      case PathKind::Playlist:
        form.ListName = l.path;
        form.CargarLista();
        form.SeleccionarPrimera();
        break;
      case PathKind::Other:
      case PathKind::Missing:
      case PathKind::NotAnswering:
        if (skipped) skipped->append(l.path);
        break;
    }
  }
  return form.List1->ListCount() > before ? before : -1;
}

int addPaths(Form1& form, const QStringList& paths, QStringList* skipped) {
  return addLookedUp(form, lookUp(paths, room(form)), skipped);
}

void addPathsLater(Form1& form, const QStringList& paths, const std::function<void(int first)>& added) {
  QPointer<Form1> f = &form;
  lookUpLater(&form, paths, room(form), [f, added](const QList<LookedUp>& looked) {
    if (!f || f->ended()) return true;
    if (busy(*f)) return false;  // as a user's own command would, it waits
    for (const LookedUp& l : looked)
      if (!l.why.isEmpty()) reportSkipped(l.path, l.why);
    const int first = addLookedUp(*f, looked);
    if (added && f) added(first);
    return true;
  });
}

QStringList usablePaths(const QStringList& paths) {
  QStringList usable;
  for (const LookedUp& l : lookUp(paths, 0)) {
    if (l.why.isEmpty())
      usable.append(l.path);
    else
      reportSkipped(l.path, l.why);
  }
  return usable;
}

void openPaths(Form1& form, const QStringList& paths) {
  QPointer<Form1> f = &form;
  addPathsLater(form, paths, [f](int first) {
    if (first < 0 || !f) return;
    f->List1->setListIndex(first);
    f->List1_DblClick();
  });
}

}  // namespace desktop
