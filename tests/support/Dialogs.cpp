/*
 * Polls for the active modal widget from a timer, which keeps firing inside the nested event loop
 * that a modal runs while its caller waits. A newly seen widget is marked, shown to the next
 * inspector, recorded if it is a message box or file dialog, and then closed with the front
 * answer. Answers for both kinds share one queue, so tests must queue them in the order the modals
 * appear.
 */
#include "support/Dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <deque>

struct ModalAnswerer::Impl {
  struct Answer {
    bool isFile;
    QMessageBox::StandardButton button;
    QString path;
  };
  std::deque<Answer> queue;
  std::deque<std::function<void(QWidget*)>> inspectors;
  QTimer timer;
};

ModalAnswerer::ModalAnswerer() : d(new Impl) {
  d->timer.setInterval(5);
  QObject::connect(&d->timer, &QTimer::timeout, [this] {
    QWidget* w = QApplication::activeModalWidget();
    // A widget is answered once; a later box may reuse the same address, so
    // the mark goes on the object itself.
    if (!w || !w->isVisible() || w->property("vvAnswered").toBool()) return;
    w->setProperty("vvAnswered", true);
    if (!d->inspectors.empty()) {
      d->inspectors.front()(w);
      d->inspectors.pop_front();
    }
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      QStringList texts;
      for (QAbstractButton* b : box->buttons()) texts << b->text();
      const QVariant given = box->property("vvText");
      boxes.append({given.isValid() ? given.toString() : box->text(), box->windowTitle(), box->icon(),
                    box->standardButtons(), texts, box->detailedText()});
      // An answer of the other kind stays at the front: this box counts as unexpected and the
      // answer waits for a later modal.
      if (!d->queue.empty() && !d->queue.front().isFile) {
        const auto b = d->queue.front().button;
        // Popped before the click, because the click may run code that opens another modal, which
        // must find its own answer in front.
        d->queue.pop_front();
        // When the box lacks the requested button, the answer is already spent and the box is
        // cancelled as unexpected.
        if (QAbstractButton* btn = box->button(b)) {
          btn->click();
          return;
        }
      }
      ++unexpected;
      box->reject();
      if (box->isVisible()) box->done(QMessageBox::Cancel);
      return;
    }
    if (auto* dlg = qobject_cast<QFileDialog*>(w)) {
      QString name;
      if (auto* edit = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name = edit->text();
      fileDialogs.append(
          {dlg->directory().absolutePath(), dlg->nameFilters(), dlg->acceptMode() == QFileDialog::AcceptSave, name});
      if (!d->queue.empty() && d->queue.front().isFile) {
        const QString path = d->queue.front().path;
        d->queue.pop_front();
        if (path.isEmpty()) {
          static_cast<QDialog*>(dlg)->reject();
        } else {
          dlg->selectFile(path);
          // accept() checks the chosen path; done() hands it back as it is.
          QDialog* base = dlg;
          // QFileDialog makes accept() and done() protected; calling through QDialog compiles and,
          // both being virtual, still runs QFileDialog's versions.
          base->accept();
          if (dlg->isVisible()) base->done(QDialog::Accepted);
        }
        return;
      }
      ++unexpected;
      static_cast<QDialog*>(dlg)->reject();
      return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(w)) {
      ++unexpected;
      dialog->reject();
    }
  });
  d->timer.start();
}

ModalAnswerer::~ModalAnswerer() { delete d; }

void ModalAnswerer::answerBox(QMessageBox::StandardButton button) { d->queue.push_back({false, button, {}}); }
void ModalAnswerer::answerFile(const QString& path) { d->queue.push_back({true, QMessageBox::NoButton, path}); }
void ModalAnswerer::onNext(std::function<void(QWidget*)> f) { d->inspectors.push_back(std::move(f)); }
