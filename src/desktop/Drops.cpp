#include "desktop/Drops.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include "platform/FileNames.h"
#include "desktop/Opening.h"
#include "windows/main/MainWindow.h"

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
void addWhenFree(const QPointer<Form1>& form, const QStringList& paths) {
  if (!form || form->ended()) return;
  if (busy(*form)) {
    QTimer::singleShot(200, form, [form, paths] { addWhenFree(form, paths); });
    return;
  }
  addPaths(*form, paths);
}

class DropFilter : public QObject {
 public:
  DropFilter(Form1& form, QObject* parent) : QObject(parent), form_(&form) {}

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
        QPointer<Form1> form = form_;
        QMetaObject::invokeMethod(form_, [form, paths] { addWhenFree(form, paths); }, Qt::QueuedConnection);
        return true;
      }
      default:
        return false;
    }
  }

 private:
  QPointer<Form1> form_;
};

}  // namespace

void acceptDrops(Form1& form) {
  QWidget* target = form.List1->viewport();
  target->setAcceptDrops(true);
  target->installEventFilter(new DropFilter(form, target));
}

}  // namespace desktop
