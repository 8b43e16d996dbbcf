// Drops on the list (`List1`): which drags it takes while the pointer moves, and
// what a drop adds, looked up off the window's thread.
#include "desktop/Drops.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include "desktop/Opening.h"
#include "windows/main/Outside.h"

namespace desktop {
namespace {

// The local files of a drag, in its order.
QStringList localFiles(const QMimeData* data) {
  QStringList paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    const QString path = localPathOf(url);
    if (!path.isEmpty()) paths.append(path);
  }
  return paths;
}

// Whether the drag holds something to take, while the pointer moves: a
// file system that does not answer at once is given the benefit of the doubt
// (the drop looks again, patiently, off the window's thread).
bool worthTaking(const QStringList& paths) {
  constexpr int kGlanceMs = 50;
  for (const QString& p : paths) {
    const PathKind k = kindOf(p, kGlanceMs);
    if (k == PathKind::Audio || k == PathKind::Folder || k == PathKind::Playlist || k == PathKind::NotAnswering)
      return true;
  }
  return false;
}

class DropFilter : public QObject {
 public:
  DropFilter(windows::Outside& form, QObject* parent) : QObject(parent), form_(form), alive_(form.widget()) {}

  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* e = static_cast<QDropEvent*>(event);
        if (worthTaking(localFiles(e->mimeData()))) {
          e->setDropAction(Qt::CopyAction);
          e->accept();
        } else {
          e->ignore();
        }
        return true;
      }
      case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        const QStringList paths = localFiles(e->mimeData());
        e->setDropAction(Qt::CopyAction);
        e->accept();
        // Added once the drop is over and the lookups are done, so neither
        // the file manager nor the window is kept waiting.
        // The entries wait, as a user's own command would, while the window
        // is busy (a message box, a folder walk).
        if (alive_) addPathsLater(form_, paths);
        return true;
      }
      default: return false;
    }
  }

 private:
  windows::Outside& form_;
  QPointer<QWidget> alive_;  // the window behind form_
};

}  // namespace

void acceptDrops(windows::Outside& form) {
  QWidget* target = form.dropTarget();
  target->setAcceptDrops(true);
  target->installEventFilter(new DropFilter(form, target));
}

}  // namespace desktop
