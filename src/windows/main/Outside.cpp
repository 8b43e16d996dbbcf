// Form1 as the Player's playlist (List1) and as the desktop services drive
// it (windows::Outside): the only calls they make on the main window.
#include <QApplication>
#include <QPushButton>

#include "windows/ImportWindow.h"
#include "windows/main/MainWindow.h"

#include <algorithm>
#include <cmath>

// ---- The list box as the Player's playlist ----

int Form1::List1Playlist::count() const { return form_.List1->ListCount(); }
int Form1::List1Playlist::selected() const { return form_.List1->ListIndex(); }
void Form1::List1Playlist::select(int index) { form_.List1->setListIndex(index); }
QString Form1::List1Playlist::entry(int index) const { return form_.List1->List(index); }
QString Form1::List1Playlist::selectedEntry() const { return form_.List1->Text(); }
QStringList Form1::List1Playlist::entries() const { return form_.List1->items(); }

// ---- windows::Outside ----

bool Form1::busy() const {
  return QApplication::activeModalWidget() || importing_ > 0 || (form2 && form2->importing());
}

int Form1::entryCount() const { return List1->ListCount(); }
int Form1::capacity() const { return controls::ListBox::kMaxEntries; }

void Form1::playEntry(int index) {
  List1->setListIndex(index);
  List1_DblClick();
}

int Form1::selectedIndex() const { return List1->ListIndex(); }
void Form1::selectEntry(int index) { List1->setListIndex(index); }

bool Form1::addFile(const QString& path) { return AgregarArchivo(path); }

void Form1::loadList(const QString& path) {
  ListName = path;
  CargarLista();
  SeleccionarPrimera();
}

void Form1::importWalked(const QString& folder, const QStringList& files) {
  // The import window's own end, with its message when the list is full;
  // the window itself is never shown.
  auto* import = new Form2(this);
  ++importing_;
  import->importWalked(folder, files);
  --importing_;
  import->close();
}

QWidget* Form1::dropTarget() { return List1->viewport(); }

const QAbstractItemModel* Form1::entries() const { return List1->model(); }

void Form1::pressPlay() { Image2->press(); }
void Form1::pressPause() { Image3->press(); }
void Form1::pressStop() { Image4->press(); }
void Form1::pressNext() { Command2->click(); }
void Form1::pressShuffle() { emit Image12->MouseDown(platform::kLeftButton); }
void Form1::pressRepeat() { emit Image9->MouseDown(platform::kLeftButton); }
void Form1::pressContinuous() { emit Image6->MouseDown(platform::kLeftButton); }

void Form1::movePosition(double seconds) {
  // Clamped before the conversion: a far jump must not wrap round an int.
  const double within = std::clamp(seconds, double(Slider1->minimum()), double(Slider1->maximum()));
  const int value = static_cast<int>(std::lround(within));
  Slider1->setValue(value);
  emit Slider1->Scroll();
}

void Form1::moveVolume(int value) {
  Slider2->setValue(value);
  emit Slider2->Scroll();
}

int Form1::volumeValue() const { return Slider2->value(); }

void Form1::raiseWindow() {
  setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  show();
  raise();
  activateWindow();
}

void Form1::closeWindow() { close(); }
