// The picture buttons (`Image1`...`Image14`) and the mode switches.
#pragma once
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace controls {

// A picture button: shows one picture file, takes the size of its picture and
// reports presses and releases with the designs' button values (1 left,
// 2 right, 4 middle). A button that receives a press also receives its
// release, wherever the pointer is then.
//
// From the keyboard it takes the focus by Tab only (a click leaves the focus
// where it was), shows it with a solid white ring inside the picture's rim
// (rows and columns kFocusInset and kFocusInset + 1 from each edge, black
// just outside and inside it), and Space or Enter press it
// as the left button does: the key's press is the button's press, the key's
// release its release. Screen readers see a push button with a Press action;
// a checkable one (an on/off switch) is a check box whose checked state is
// the picture it shows: the "_on" picture means on.
class ImageButton : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kFocusInset = 3;

  ImageButton(QWidget* parent, int x, int y, int w, int h, const QString& accessibleName, const QString& toolTip = {});

  // Loads the picture from disk now (nothing is cached, but for what
  // decodeAhead decoded) and shows it. Each
  // load gets an identity of its own, also a load that fails: a missing or
  // broken picture leaves the button clickable at its current size. On a
  // screen of more than one device pixel per pixel the picture's 2x form
  // (NAME@2x.jpg beside NAME.jpg) is shown, at the 1x picture's size.
  void setPicture(const QString& path);
  // Starts decoding the picture files `paths` on `threads` threads of their
  // own; the first setPicture of each of them takes its picture from there
  // (waiting for it if need be) instead of reading the file itself. For the
  // pictures a window shows first, asked for before it is built.
  static void decodeAhead(const QStringList& paths, int threads = 3);
  quint64 pictureId() const { return pictureId_; }
  QString picturePath() const { return picturePath_; }
  bool hasPicture() const { return !pixmap_.isNull(); }
  const QPixmap& picture() const { return pixmap_; }
  // From now on a left press shows the skin picture `file` ("play_on.jpg"),
  // the button's pressed look; the release's handler shows the released one.
  void setPressedPicture(const QString& file);

  void setCheckable(bool on) { checkable_ = on; }
  bool isCheckable() const { return checkable_; }
  bool isChecked() const;

  // A left press and release, as the mouse gives them.
  void press();

 signals:
  void MouseDown(int button);
  void MouseUp(int button);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  QPixmap pixmap_;
  QString picturePath_;
  quint64 pictureId_ = 0;
  bool checkable_ = false;
  int keyDown_ = 0;  // the key whose press this button took, until its release
};

}  // namespace controls
