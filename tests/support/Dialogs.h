#pragma once
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <functional>

// Answers the modal boxes and file dialogs a handler shows, as a person
// would, and records what they said.
//
//   ModalAnswerer modal;
//   modal.answerBox(QMessageBox::Ok);              // next message box: press OK
//   modal.answerFile("/tmp/x.ply");                // next file dialog: choose this
//   form.Image5_MouseUp(1);
//   EXPECT_EQ(modal.boxes.at(0).text, "...");
//
// Answers are used in order; a box or dialog that comes when no answer is
// queued is cancelled and recorded, so a test that forgot one fails instead
// of hanging.
class ModalAnswerer {
 public:
  struct Box {
    QString text;  // as the program gave it (line breaks as CR)
    QString title;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QStringList buttonTexts;  // as shown, in the box's order
    QString detail;           // behind the details button; empty when it has none
  };
  struct FileDialog {
    QString directory;    // folder it opened in
    QStringList filters;  // name filters shown
    bool save;
    QString fileName;  // the name field when it opened
  };

  ModalAnswerer();
  ~ModalAnswerer();

  void answerBox(QMessageBox::StandardButton button);
  // "" cancels the dialog.
  void answerFile(const QString& path);
  // Runs `f` with the dialog's widget before answering (to inspect it).
  void onNext(std::function<void(QWidget*)> f);

  QList<Box> boxes;
  QList<FileDialog> fileDialogs;
  int unexpected = 0;  // modals that came with no answer queued

 private:
  struct Impl;
  Impl* d;
};
