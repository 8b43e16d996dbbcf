// Adding what came from outside to the list, by kind, and the paths left out.
#include "desktop/Opening.h"

#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <cstdio>

#include "platform/FileNames.h"
#include "platform/Messages.h"
#include "rules/EntryNames.h"
#include "windows/main/Outside.h"

namespace desktop {

namespace {
void reportSkipped(const QString& path, const QString& why) {
  std::fprintf(stderr, "vevuzuz: se omite «%s»: %s\n", qPrintable(platform::readableName(path)), qPrintable(why));
}

// Read again before each use, since every entry added takes a place.
int room(const windows::Outside& form) { return form.capacity() - form.entryCount(); }
}  // namespace

bool busy(const windows::Outside& form) { return form.busy(); }

int addLookedUp(windows::Outside& form, const QList<LookedUp>& looked, QStringList* skipped) {
  const int before = form.entryCount();
  // What the full list could not take, said once at the end.
  qint64 leftOut = 0;
  bool uncounted = false;  // a walk stopped counting
  for (const LookedUp& l : looked) {
    switch (l.kind) {
      case PathKind::Audio:
        if (room(form) > 0)
          form.addFile(l.path);
        else
          ++leftOut;
        break;
      case PathKind::Folder: {
        QStringList files = l.files;
        // The room may have shrunk since the lookup, so the files are cut again here. With 10
        // places left, 12 files and 5 beyond, 10 are imported and leftOut grows by 5 + 2 = 7.
        const int fit = std::max(room(form), 0);
        leftOut += l.beyond;
        // The walk stops at kMaxCounted, so from there on leftOut is only a lower bound and the
        // message has to know it.
        uncounted = uncounted || l.beyond >= LookedUp::kMaxCounted;
        if (files.size() > fit) {
          leftOut += files.size() - fit;
          files.resize(fit);
        }
        // A folder with no files at all still goes to the import; one whose files were all left
        // out for lack of room is skipped and told of below.
        if (!files.isEmpty() || l.beyond == 0) form.importWalked(l.path, files);
        break;
      }
      case PathKind::Playlist: form.loadList(l.path); break;
      case PathKind::Other:
      case PathKind::Missing:
      case PathKind::NotAnswering:
        if (skipped) skipped->append(l.path);
        break;
    }
  }
  if (leftOut > 0) {
    const QString text = rules::listFullMessage(form.capacity(), leftOut, uncounted);
    std::fprintf(stderr, "vevuzuz: %s\n", qPrintable(text));
    platform::errorBox(form.widget(), text);
  }
  // The count from before the loop is the index of the first entry added; a count that did not
  // grow gives -1.
  return form.entryCount() > before ? before : -1;
}

int addPaths(windows::Outside& form, const QStringList& paths, QStringList* skipped) {
  return addLookedUp(form, lookUp(paths, room(form)), skipped);
}

void addPathsLater(windows::Outside& form, const QStringList& paths, const std::function<void(int first)>& added) {
  // The window may go before the lookups end: its pointer tells.
  QPointer<QWidget> alive = form.widget();
  windows::Outside* f = &form;
  lookUpLater(form.widget(), paths, room(form), [f, alive, added](const QList<LookedUp>& looked) {
    // True drops the call so that later ones can go on; false keeps it first in line, to be asked
    // again.
    if (!alive || f->ended()) return true;
    if (busy(*f)) return false;  // as a user's own command would, it waits
    for (const LookedUp& l : looked)
      if (!l.why.isEmpty()) reportSkipped(l.path, l.why);
    const int first = addLookedUp(*f, looked);
    // Checked again, because adding can show the error box and the window may be gone by now.
    if (added && alive) added(first);
    return true;
  });
}

QStringList usablePaths(const QStringList& paths) {
  QStringList usable;
  // With room 0 a folder's files are only counted, which is enough: only `why` decides here, and
  // folders leave it empty.
  for (const LookedUp& l : lookUp(paths, 0)) {
    if (l.why.isEmpty())
      usable.append(l.path);
    else
      reportSkipped(l.path, l.why);
  }
  return usable;
}

void openPaths(windows::Outside& form, const QStringList& paths) {
  QPointer<QWidget> alive = form.widget();
  windows::Outside* f = &form;
  addPathsLater(form, paths, [f, alive](int first) {
    // A negative index means nothing was added, so nothing plays.
    if (first < 0 || !alive) return;
    f->playEntry(first);
  });
}

}  // namespace desktop
