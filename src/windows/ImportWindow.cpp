// The directory import window `Form2`: its controls, the walk of the chosen
// folder and its subfolders, and the files appended to `List1`.
#include "windows/ImportWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QIcon>

#include <functional>

#include "platform/AppFolder.h"
#include "platform/Focus.h"
#include "platform/Folders.h"
#include "platform/Fonts.h"
#include "platform/Messages.h"
#include "platform/Regions.h"
#include "platform/Rounding.h"
#include "platform/TextFile.h"
#include "platform/Windows.h"
#include "rules/EntryNames.h"
#include "windows/controls/ImageButton.h"
#include "windows/main/MainWindow.h"

using platform::twipsToPixels;

namespace {

const QColor kYellow(255, 255, 0);

const QString kWarning =
    QStringLiteral("Debido a lo complejo de este algoritmo, pueden haber errores en el alcance de los subdirectorios!");
const QString kListFull = QStringLiteral(
    "La lista de reproducción está llena: admite hasta %1 archivos. Los demás archivos de la carpeta no "
    "se agregaron.");

QRect twipsRect(int x, int y, int w, int h) {
  return {twipsToPixels(x), twipsToPixels(y), twipsToPixels(w), twipsToPixels(h)};
}

}  // namespace

Form2::Form2(Form1* owner) : QWidget(nullptr), owner_(owner) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setWindowTitle(QStringLiteral("Abrir Directorio"));
  setWindowIcon(QIcon(platform::pixPath(QStringLiteral("icono.ico"))));
  setFixedSize(twipsToPixels(2775), twipsToPixels(3720));
  QPalette p = palette();
  p.setColor(QPalette::Window, kYellow);
  setPalette(p);
  setAutoFillBackground(true);
  buildControls();
  // Over the middle of the main window.
  move(owner_->frameGeometry().center() - rect().center());
  Form_Load();
}

Form2::~Form2() { delete form5; }

void Form2::buildControls() {
  const QPoint client(kClientX, kClientY);

  Check1 = new QCheckBox(QStringLiteral("INCLUIR SUBDIRECTORIOS"), this);
  Check1->setGeometry(twipsRect(180, 3120, 2415, 375).translated(client));
  Check1->setFont(platform::designFont(QStringLiteral("Arial"), 8.25, true));
  Check1->setChecked(true);
  // The caption fills the design's width; keep the gap to the box small.
  Check1->setStyleSheet(QStringLiteral("QCheckBox { spacing: 1px; }"));

  Picture1 = new QWidget(this);
  Picture1->setGeometry(twipsRect(120, 120, 2535, 3015).translated(client));
  platform::fillColours(Picture1, Qt::black, kYellow);

  Drive1 = new platform::DriveListBox(Picture1);
  Drive1->setGeometry(twipsRect(240, 0, 2055, 315));
  Drive1->setAccessibleName(QStringLiteral("Unidad"));
  Drive1->setStyleSheet(
      QStringLiteral("QComboBox { color: #ffff00; background: #000000; border: 1px solid #808000; padding: 0 2px; }"
                     "QComboBox QAbstractItemView { color: #ffff00; background: #000000;"
                     " selection-color: #000000; selection-background-color: #ffff00; }"));

  Dir1 = new platform::DirListBox(Picture1);
  Dir1->setGeometry(twipsRect(240, 360, 2055, 1665));
  Dir1->setAccessibleName(QStringLiteral("Carpetas"));
  Dir1->setStyleSheet(
      QStringLiteral("QListWidget { color: #ffff00; background: #000000; border: 1px solid #808000;"
                     " selection-color: #000000; selection-background-color: #ffff00; }"));

  File1 = new platform::FileListBox(QStringLiteral("*.mp3"), Picture1);
  File1->setGeometry(twipsRect(600, 840, 1215, 1065));
  File1->hide();

  Image1 = new controls::ImageButton(Picture1, twipsToPixels(810), twipsToPixels(2040), twipsToPixels(915),
                                     twipsToPixels(450), QStringLiteral("Aceptar"));
  Image2 = new controls::ImageButton(Picture1, twipsToPixels(525), twipsToPixels(2520), twipsToPixels(1470),
                                     twipsToPixels(450), QStringLiteral("Cancelar"));

  // Tab reads the window from the top: drive, folders, OK, cancel, the box.
  platform::setTabChain({Drive1, Dir1, Image1, Image2, Check1});

  connect(Drive1, &platform::DriveListBox::Change, this, &Form2::Drive1_Change);
  connect(Check1, &QCheckBox::clicked, this, &Form2::Check1_Click);
  Image1->setPressedPicture(QStringLiteral("ok_on.jpg"));
  Image2->setPressedPicture(QStringLiteral("can_on.jpg"));
  connect(Image1, &controls::ImageButton::MouseUp, this, &Form2::Image1_MouseUp);
  connect(Image2, &controls::ImageButton::MouseUp, this, &Form2::Image2_MouseUp);
}

// Two rounded rectangles in outer-window pixels: the upper part of the window
// and the bar of the check box. The caption bar and frame lie outside them.
void Form2::Formar() {
  const platform::Shape shape =
      platform::Shape::roundRect(10, 25, 183, 200, 150, 30) | platform::Shape::roundRect(10, 190, 183, 270, 100, 40);
  platform::setWindowShape(this, shape);
  update();
}

void Form2::Form_Load() {
  Formar();
  // A missing (or unreadable) last-folder file keeps the folder read before.
  const QString vlo = platform::appPath(QStringLiteral("/dir.vlo"));
  const QFileInfo info(vlo);
  if (info.isFile() && info.isReadable()) txtdir = platform::readFirstLine(vlo);
  Dir1->setPath(txtdir);  // an empty or unreachable folder leaves it where it was
  Image1->setPicture(platform::pixPath(QStringLiteral("ok_off.jpg")));
  Image2->setPicture(platform::pixPath(QStringLiteral("can_off.jpg")));
}

void Form2::Drive1_Change() { Dir1->setPath(Drive1->Drive()); }

void Form2::Check1_Click() {
  if (warningCount <= 0 && Check1->isChecked()) {
    platform::messageBox(this, kWarning, QStringLiteral("Atención"), platform::MsgIcon::None, platform::MsgButtons::Ok);
    ++warningCount;
  }
}

void Form2::Image1_MouseUp(int button) {
  if (button == platform::kLeftButton) {
    Image1->setPicture(platform::pixPath(QStringLiteral("ok_off.jpg")));
    importFolder(Dir1->Path(), Check1->isChecked());
  }
  close();
  if (form5) form5->close();
}

void Form2::importFolder(const QString& chosen, bool subfolders) {
  importing_ = true;
  full_ = false;
  leftOut_ = 0;

  form5 = new Form5;
  form5->move(frameGeometry().center() - form5->rect().center());
  platform::showTopmostNoActivate(form5);
  hide();
  owner_->repaint();

  File1->setPath(chosen);
  // Remembered before the scan; a folder we can't write to doesn't stop it.
  platform::writeTextLines(platform::appPath(QStringLiteral("/dir.vlo")), {chosen});

  if (subfolders)
    importTree(chosen);
  else
    importFlat(chosen);
  finishImport();
}

void Form2::importWalked(const QString& folder, QStringList files) {
  importing_ = true;
  full_ = false;
  leftOut_ = 0;
  platform::writeTextLines(platform::appPath(QStringLiteral("/dir.vlo")), {folder});
  append(files);
  finishImport();
}

void Form2::finishImport() {
  // Each said once, with the progress window out of the way of the box.
  if ((full_ || leftOut_ > 0) && form5) form5->hide();
  if (leftOut_ > 0) platform::errorBox(owner_, rules::leftOutMessage(leftOut_));
  if (full_) platform::errorBox(owner_, kListFull.arg(controls::ListBox::kMaxEntries));
  controls::ListBox* list = owner_->List1;
  if (list->ListCount() >= 1) {
    list->setListIndex(0);
    owner_->player().setCurrentFile(list->Text());
  }
  importing_ = false;
  if (form5) form5->close();
}

void Form2::Image2_MouseUp(int button) {
  if (button != platform::kLeftButton) return;
  Image2->setPicture(platform::pixPath(QStringLiteral("can_off.jpg")));
  close();
}

void Form2::closeEvent(QCloseEvent* e) {
  // While the import runs the window is hidden and closes itself at the end;
  // a close asked for meanwhile (the program's exit) must not delete it under
  // the running import.
  if (importing_) {
    e->ignore();
    return;
  }
  QWidget::closeEvent(e);
}

// ---- Import ----

void Form2::append(QStringList& batch) {
  leftOut_ += rules::leaveOutUnfit(batch);
  if (batch.isEmpty()) return;
  const int added = owner_->List1->AddItems(batch);
  if (added < batch.size()) full_ = true;
  batch.clear();
}

void Form2::setProgressMax(double max) {
  if (form5) form5->ProgressBar1->setMax(max);
}

void Form2::setProgress(double value) {
  if (form5) form5->ProgressBar1->setValue(value);
}

double Form2::progress() const { return form5 ? form5->ProgressBar1->Value() : 0.0; }

// The chosen folder's own files, in File1's order.
void Form2::importFlat(const QString& folder) {
  setProgressMax(100);
  const int n = File1->ListCount();
  QStringList batch;
  batch.reserve(n);
  for (int i = 0; i < n; ++i) batch.append(platform::entryPath(folder, File1->List(i)));
  append(batch);
  // The value the last file leaves: 100 x (N - 1) / N.
  if (n > 0) setProgress(100.0 * (n - 1) / n);
}

// The chosen folder and four levels below it, depth first, a folder's files
// before its subfolders. Entries are gathered per first-level subtree and
// appended in one go before pending events are let through, so the list is
// in step whenever the user can look at it. Unreadable folders add nothing;
// links to folders are not followed (a link can lead back up the tree).
void Form2::importTree(const QString& root) {
  setProgressMax(300);
  File1->setPath(root);
  const QString pattern = File1->Pattern();
  controls::ListBox* list = owner_->List1;
  QStringList batch;

  // Takes in `folder`: its files go to the batch; returns its subfolders. Once
  // the batch holds more than the list has room for, the list is full.
  auto takeIn = [&](const QString& folder) {
    const platform::FolderListing l = platform::listFolder(folder, pattern);
    for (const QString& name : l.files) batch.append(platform::entryPath(folder, name));
    if (batch.size() > controls::ListBox::kMaxEntries - list->ListCount()) append(batch);
    QStringList subfolders;
    subfolders.reserve(l.folders.size());
    for (const QString& name : l.folders) subfolders.append(platform::entryPath(folder, name));
    return subfolders;
  };

  // `folder` and `levels` levels below it.
  std::function<void(const QString&, int)> takeInTree = [&](const QString& folder, int levels) {
    const QStringList subfolders = takeIn(folder);
    if (levels == 0) return;  // its subfolders are not visited
    for (const QString& sub : subfolders) {
      if (full_) break;
      takeInTree(sub, levels - 1);
    }
  };

  const QStringList level1 = takeIn(root);
  for (const QString& a : level1) {
    if (full_) break;
    const QStringList level2 = takeIn(a);
    for (const QString& b : level2) {
      if (full_) break;
      takeInTree(b, 2);
      if (progress() < 50) setProgress(50);
    }
    if (progress() < 250) setProgress(250);
    append(batch);
    if (full_) break;
    QCoreApplication::processEvents();
  }
  append(batch);
  if (progress() < 300) setProgress(300);
}
