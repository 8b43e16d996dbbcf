// The picture buttons and switches: their pictures, presses and releases, the
// keyboard focus ring, and what screen readers see of them.
#include "windows/controls/ImageButton.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/AppFolder.h"
#include "platform/InputCodes.h"

namespace controls {
namespace {
quint64 nextPictureId() {
  static std::atomic<quint64> next{0};
  return ++next;
}

// What a screen reader sees of a picture button: a push button named by its
// accessible name, with a Press action; a switch is a check box (Qt's AT-SPI
// bridge has no toggle button, and a reader says a check box's on or off),
// checked while it is on, with the same Press action.
class ImageButtonAccessible : public QAccessibleWidget {
 public:
  explicit ImageButtonAccessible(ImageButton* b) : QAccessibleWidget(b, QAccessible::Button) {}

  QAccessible::Role role() const override {
    return button()->isCheckable() ? QAccessible::CheckBox : QAccessible::Button;
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (button()->isCheckable()) {
      s.checkable = true;
      s.checked = button()->isChecked();
    }
    return s;
  }

  QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }

  // The press runs after the request has been answered: the button's action
  // may open a modal box, and the screen reader must not wait on it.
  void doAction(const QString& name) override {
    if (name != pressAction()) {
      QAccessibleWidget::doAction(name);
      return;
    }
    QPointer<ImageButton> b = button();
    QMetaObject::invokeMethod(
        b,
        [b] {
          if (b) b->press();
        },
        Qt::QueuedConnection);
  }

  QStringList keyBindingsForAction(const QString& name) const override {
    if (name == pressAction()) return {QStringLiteral("space"), QStringLiteral("Return")};
    return QAccessibleWidget::keyBindingsForAction(name);
  }

 private:
  ImageButton* button() const { return static_cast<ImageButton*>(widget()); }
};

QAccessibleInterface* accessibleFactory(const QString& className, QObject* object) {
  if (className == QLatin1String(ImageButton::staticMetaObject.className()) && object && object->isWidgetType())
    return new ImageButtonAccessible(static_cast<ImageButton*>(object));
  return nullptr;
}

QImage decode(const QString& path) {
  QImageReader reader(path);
  reader.setAutoTransform(false);
  return reader.read();
}

// Pictures decoded ahead on threads of their own, each taken by the first
// load of its file: the window's first pictures are decoded side by side
// while the window is being built, instead of one after another in it.
struct Ahead {
  struct Slot {
    bool done = false;
    QImage image;
  };
  std::mutex mutex;
  std::condition_variable ready;
  std::map<QString, std::shared_ptr<Slot>> pending;
};

Ahead& ahead() {
  static Ahead a;
  return a;
}

// The picture decoded ahead for `path`, waited for if its decoding is under
// way, or nothing if none was asked for (or it was taken already).
std::optional<QImage> takeDecoded(const QString& path) {
  Ahead& a = ahead();
  std::unique_lock<std::mutex> lock(a.mutex);
  const auto it = a.pending.find(path);
  if (it == a.pending.end()) return std::nullopt;
  const std::shared_ptr<Ahead::Slot> slot = it->second;
  a.pending.erase(it);
  a.ready.wait(lock, [&] { return slot->done; });
  return std::move(slot->image);
}

QImage read1x(const QString& path) {
  if (std::optional<QImage> img = takeDecoded(path)) return *std::move(img);
  return decode(path);
}

// The picture at `path` for a screen of `ratio` device pixels per pixel. Above
// 1 it is the picture painted at twice the size beside it (NAME@2x.jpg), if
// there is one, fitted to the screen's own ratio where that is not 2; the
// pixmap's size in pixels is the 1x picture's either way.
QPixmap readPicture(const QString& path, qreal ratio) {
  if (ratio > 1) {
    const int dot = int(path.lastIndexOf(u'.'));
    QImageReader reader(dot > int(path.lastIndexOf(u'/')) ? path.left(dot) + QStringLiteral("@2x") + path.mid(dot)
                                                          : path + QStringLiteral("@2x"));
    reader.setAutoTransform(false);
    QImage img = reader.read();
    if (!img.isNull() && img.width() % 2 == 0 && img.height() % 2 == 0) {
      img.setDevicePixelRatio(2);
      if (ratio != 2) {
        const QSize logical = img.size() / 2;
        img = img.scaled(qRound(logical.width() * ratio), qRound(logical.height() * ratio), Qt::IgnoreAspectRatio,
                         Qt::SmoothTransformation);
        img.setDevicePixelRatio(ratio);
      }
      return QPixmap::fromImage(img);
    }
  }
  const QImage img = read1x(path);
  return img.isNull() ? QPixmap() : QPixmap::fromImage(img);
}

bool isPressKey(int key) { return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter; }
}  // namespace

void ImageButton::decodeAhead(const QStringList& paths, int threads) {
  Ahead& a = ahead();
  std::vector<std::pair<QString, std::shared_ptr<Ahead::Slot>>> work;
  {
    std::lock_guard<std::mutex> lock(a.mutex);
    for (const QString& path : paths) {
      if (a.pending.count(path)) continue;
      auto slot = std::make_shared<Ahead::Slot>();
      a.pending.emplace(path, slot);
      work.emplace_back(path, std::move(slot));
    }
  }
  const auto n = std::max<size_t>(1, std::min<size_t>(size_t(std::max(threads, 1)), work.size()));
  for (size_t t = 0; t < n; ++t) {
    // Every n-th picture from the t-th on: the first pictures asked for are
    // the first decoded.
    std::vector<std::pair<QString, std::shared_ptr<Ahead::Slot>>> share;
    for (size_t i = t; i < work.size(); i += n) share.push_back(work[i]);
    const auto run = [share] {
      for (const auto& [path, slot] : share) {
        QImage img = decode(path);
        std::lock_guard<std::mutex> lock(ahead().mutex);
        slot->image = std::move(img);
        slot->done = true;
        ahead().ready.notify_all();
      }
    };
    try {
      std::thread(run).detach();
    } catch (const std::system_error&) {
      run();  // no thread to be had: decoded here and now
    }
  }
}

ImageButton::ImageButton(QWidget* parent, int x, int y, int w, int h, const QString& accessibleName,
                         const QString& toolTip)
    : QWidget(parent) {
  // Before anything below makes the accessibility layer look at the button.
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(accessibleFactory);
    return true;
  }();
  (void)factoryInstalled;
  setGeometry(x, y, w, h);
  setAccessibleName(accessibleName);
  if (!toolTip.isEmpty()) setToolTip(toolTip);
  setCursor(Qt::ArrowCursor);
  // Tab reaches it; a click does not move the focus, so the keys of the
  // control that had it (the playlist's Enter and arrows) keep working.
  setFocusPolicy(Qt::TabFocus);
}

bool ImageButton::isChecked() const {
  return checkable_ && picturePath_.endsWith(QLatin1String("_on.jpg"), Qt::CaseInsensitive);
}

void ImageButton::press() {
  emit MouseDown(platform::kLeftButton);
  emit MouseUp(platform::kLeftButton);
}

void ImageButton::setPicture(const QString& path) {
  const bool wasChecked = isChecked();
  pixmap_ = readPicture(path, devicePixelRatioF());
  picturePath_ = path;
  pictureId_ = nextPictureId();
  if (!pixmap_.isNull()) resize(pixmap_.deviceIndependentSize().toSize());
  update();
  if (isChecked() != wasChecked && QAccessible::isActive()) {
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
  }
}

void ImageButton::setPressedPicture(const QString& file) {
  connect(this, &ImageButton::MouseDown, this, [this, file](int button) {
    if (button == platform::kLeftButton) setPicture(platform::pixPath(file));
  });
}

void ImageButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!pixmap_.isNull()) p.drawPixmap(0, 0, pixmap_);
  if (hasFocus()) {
    // The focus mark: a solid white ring two pixels wide just inside the
    // picture's rim, lined with black on both sides, so it stands out on the
    // dark face of a button and on the bright face of a switch that is on.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(rect().adjusted(kFocusInset - 1, kFocusInset - 1, -kFocusInset, -kFocusInset));
    p.drawRect(rect().adjusted(kFocusInset + 2, kFocusInset + 2, -kFocusInset - 3, -kFocusInset - 3));
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawRect(QRectF(rect()).adjusted(kFocusInset + 1, kFocusInset + 1, -kFocusInset - 1, -kFocusInset - 1));
  }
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

void ImageButton::keyPressEvent(QKeyEvent* e) {
  if (!isPressKey(e->key()) || e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
    QWidget::keyPressEvent(e);
    return;
  }
  e->accept();
  if (e->isAutoRepeat() || keyDown_) return;
  keyDown_ = e->key();
  emit MouseDown(platform::kLeftButton);
}

void ImageButton::keyReleaseEvent(QKeyEvent* e) {
  // Only the release of the key this button took the press of: a release
  // whose press went elsewhere (Enter that closed a message box) is not a
  // press of this button.
  if (e->key() != keyDown_ || !keyDown_) {
    QWidget::keyReleaseEvent(e);
    return;
  }
  e->accept();
  if (e->isAutoRepeat()) return;
  keyDown_ = 0;
  emit MouseUp(platform::kLeftButton);
}

void ImageButton::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  update();
}

void ImageButton::focusOutEvent(QFocusEvent* e) {
  QWidget::focusOutEvent(e);
  keyDown_ = 0;
  update();
}

}  // namespace controls
