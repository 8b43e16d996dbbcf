#include "desktop/Drops.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QUrl>

#include "platform/FileNames.h"
#include "desktop/Opening.h"
#include "windows/main/Outside.h"

namespace desktop {
namespace {

// The local files of a drag, in its order.
QStringList localFiles(const QMimeData* data) {
  QStringList paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) paths.append(platform::pathFromFileUrl(url));
  return paths;
}

bool worthTaking(const QStringList& paths) {
  for (const QString& p : paths) {
    const PathKind k = kindOf(p);
    if (k == PathKind::Audio || k == PathKind::Folder || k == PathKind::Playlist) return true;
  }
  return false;
}

// Waits while the window is busy (a message box, a folder walk), as a user's
// own command would have to.
void addWhenFree(windows::Outside& form, const QPointer<QWidget>& alive, const QStringList& paths) {
  if (!alive || form.ended()) return;
  if (busy(form)) {
    QTimer::singleShot(200, alive.data(), [&form, alive, paths] { addWhenFree(form, alive, paths); });
    return;
  }
  addPaths(form, paths);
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
        // Added once the drop is over, so the file manager is not kept
        // waiting by a folder walk or a message.
        windows::Outside& form = form_;
        QPointer<QWidget> alive = alive_;
        QMetaObject::invokeMethod(
            alive_.data(), [&form, alive, paths] { addWhenFree(form, alive, paths); }, Qt::QueuedConnection);
        return true;
      }
      default:
        return false;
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
