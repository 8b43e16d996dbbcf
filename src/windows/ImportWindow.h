// The directory import window `Form2`.
#pragma once
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "windows/ImportProgress.h"

class Form1;
class QCheckBox;
class QCloseEvent;
namespace platform {
class DirListBox;
class DriveListBox;
class FileListBox;
}  // namespace platform
namespace controls {
class ImageButton;
}

// The directory import window: the user picks a drive and a folder and the
// MP3 files of that folder (and, on request, of its subfolders four levels
// down) are appended to the main window's playlist. The window is loaded
// when shown and deletes itself when it closes.
class Form2 : public QWidget {
  Q_OBJECT
 public:
  explicit Form2(Form1* owner);
  ~Form2() override;

  // ---- Controls ----
  QCheckBox* Check1;  // "INCLUIR SUBDIRECTORIOS"
  QWidget* Picture1;  // holds the lists and the buttons
  platform::DriveListBox* Drive1;
  platform::DirListBox* Dir1;     // its current folder is the one imported
  platform::FileListBox* File1;   // the import's working list, not shown
  controls::ImageButton* Image1;  // OK
  controls::ImageButton* Image2;  // cancel

  // The folder read from the last-folder file at the latest load. Like the
  // warning count it lives for the whole run, across openings
  // (windows::resetRunState puts both back).
  static inline QString txtdir;
  // How many times the subfolder warning has been shown in this run.
  static inline int warningCount = 0;

  // The progress window while an import runs.
  QPointer<Form5> form5;
  // True while the OK button's import runs; the window is hidden then.
  bool importing() const { return importing_; }

  // ---- Events ----
  void Form_Load();
  void Drive1_Change();
  void Check1_Click();
  void Image1_MouseUp(int button);
  void Image2_MouseUp(int button);

  // The OK button's import of `folder`, with or without its subfolders: the
  // progress window, the last-folder file, the entries appended, entry 0 made
  // the current file. The window stays loaded; its caller closes it.
  void importFolder(const QString& folder, bool subfolders);
  // The same import of `folder` with subfolders, its walk done elsewhere (off
  // the window's thread): `files` are what it found, in its order.
  void importWalked(const QString& folder, QStringList files);

  // Pixels of the designed frame (a fixed single border and a caption bar)
  // above and left of the client area. The shape is given in outer-window
  // coordinates and the controls in client coordinates; the window has no
  // native frame here, so the widget is the whole outer window, the shape
  // applies as it stands and the controls sit at this offset.
  static constexpr int kClientX = 3;
  static constexpr int kClientY = 22;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void buildControls();
  void Formar();
  void importFlat(const QString& folder);
  void importTree(const QString& root);
  // The messages and the current file at the end of an import.
  void finishImport();
  // Appends `batch` to the playlist and empties it, leaving out (and
  // counting) the names the playlist file can't hold; marks the list full
  // when something did not fit.
  void append(QStringList& batch);
  void setProgressMax(double max);
  void setProgress(double value);
  double progress() const;

  Form1* owner_;
  bool importing_ = false;
  bool full_ = false;
  int leftOut_ = 0;
};
