/*
 * Draws a picture at its natural size and turns mouse events into MouseDown and MouseUp signals.
 * The pressed look hangs on the button's own MouseDown signal, which loads another picture through
 * setPicture. Nothing here restores the released picture, so a handler of MouseUp has to call
 * setPicture again.
 */
#include "shell/ImageButton.h"

#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <atomic>

#include "platform/AppFolder.h"
#include "platform/InputCodes.h"

namespace shell {
namespace {
// Counts from 1, so 0 remains the mark of a button that has not loaded anything.
quint64 nextPictureId() {
  static std::atomic<quint64> next{0};
  return ++next;
}
}  // namespace

ImageButton::ImageButton(QWidget* parent, int x, int y, int w, int h, const QString& accessibleName,
                         const QString& toolTip)
    : QWidget(parent) {
  setGeometry(x, y, w, h);
  setAccessibleName(accessibleName);
  if (!toolTip.isEmpty()) setToolTip(toolTip);
  setCursor(Qt::ArrowCursor);
}

void ImageButton::setPicture(const QString& path) {
  QImageReader reader(path);
  reader.setAutoTransform(false);
  const QImage img = reader.read();
  // A failed read clears the old picture; the size then stays, as a null pixmap has none to give.
  pixmap_ = img.isNull() ? QPixmap() : QPixmap::fromImage(img);
  picturePath_ = path;
  pictureId_ = nextPictureId();
  if (!pixmap_.isNull()) resize(pixmap_.size());
  update();
}

void ImageButton::setPressedPicture(const QString& file) {
  // Each call adds a connection and leaves earlier ones in place. The path is resolved at the
  // press, not here.
  connect(this, &ImageButton::MouseDown, this, [this, file](int button) {
    if (button == platform::kLeftButton) setPicture(platform::pixPath(file));
  });
}

void ImageButton::paintEvent(QPaintEvent*) {
  if (pixmap_.isNull()) return;
  QPainter p(this);
  p.drawPixmap(0, 0, pixmap_);
}

void ImageButton::mousePressEvent(QMouseEvent* e) {
  e->accept();
  emit MouseDown(platform::vbButton(e->button()));
}

void ImageButton::mouseReleaseEvent(QMouseEvent* e) {
  e->accept();
  emit MouseUp(platform::vbButton(e->button()));
}

void ImageButton::mouseDoubleClickEvent(QMouseEvent* e) {
  // A second click in quick succession is a press like any other.
  e->accept();
  emit MouseDown(platform::vbButton(e->button()));
}

}  // namespace shell
