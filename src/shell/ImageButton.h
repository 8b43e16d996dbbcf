#pragma once
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace shell {

// A picture button: shows one picture file, takes the size of its picture and
// reports presses and releases with the designs' button values (1 left,
// 2 right, 4 middle). A button that receives a press also receives its
// release, wherever the pointer is then.
class ImageButton : public QWidget {
  Q_OBJECT
 public:
  ImageButton(QWidget* parent, int x, int y, int w, int h, const QString& accessibleName,
              const QString& toolTip = {});

  // Loads the picture from disk now (nothing is cached) and shows it. Each
  // load gets an identity of its own, also a load that fails: a missing or
  // broken picture leaves the button clickable at its current size.
  void setPicture(const QString& path);
  quint64 pictureId() const { return pictureId_; }
  QString picturePath() const { return picturePath_; }
  bool hasPicture() const { return !pixmap_.isNull(); }
  // From now on a left press shows the skin picture `file` ("play_on.jpg"),
  // the button's pressed look; the release's handler shows the released one.
  void setPressedPicture(const QString& file);

 signals:
  void MouseDown(int button);
  void MouseUp(int button);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  QPixmap pixmap_;
  QString picturePath_;
  quint64 pictureId_ = 0;
};

}  // namespace shell
