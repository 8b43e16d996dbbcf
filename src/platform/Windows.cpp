// Window placement and look: colours, on-top showing, shapes (the X shape
// extension, or a see-through cover on Wayland) and system drags.
#include "platform/Windows.h"

#include <QByteArrayView>
#include <QChildEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QRegion>
#include <QWidget>
#include <QWindow>
#include <cmath>

#include "platform/Regions.h"

#ifdef VV_XCB_SHAPE
#include <xcb/shape.h>
#include <xcb/xcb.h>
#endif
#include <vector>

namespace platform {

namespace {

bool onWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

// On Wayland a window's mask only limits where it takes input: the
// compositor shows every pixel of the surface. There a shaped window is
// see-through, and this cover, kept above all of its controls, clears
// everything outside the shape to transparent once they have painted.
// Updates of the window and its controls are clipped to the mask already, so
// it only has work where a whole window is painted (the first showing, an
// expose). The shapes of these windows only ever grow, so nothing painted
// inside a shape is later left outside it.
class ShapeCover : public QWidget {
 public:
  explicit ShapeCover(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("ShapeCover"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(window->rect());
    window->installEventFilter(this);
  }

  void setShape(const QRegion& shape) {
    shape_ = shape;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setClipRegion(QRegion(rect()) - shape_);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parent()) {
      // A control added later would paint over the cover.
      if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent*>(event)->child()->isWidgetType()) raise();
      if (event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    }
    return false;
  }

 private:
  QRegion shape_;
};

ShapeCover* shapeCover(QWidget* w) {
  if (auto* cover = w->findChild<ShapeCover*>(QStringLiteral("ShapeCover"), Qt::FindDirectChildrenOnly)) return cover;
  // See-through from the start: the surface takes its format when it is made.
  w->setAttribute(Qt::WA_TranslucentBackground);
  // The window still paints its own background, inside the shape.
  w->setAttribute(Qt::WA_NoSystemBackground, false);
  return new ShapeCover(w);
}

// Qt gives the X server a window's mask scaled from pixels, so on a 2x screen
// an edge steps by two device pixels. This keeps the window's shape and, on
// X11 at more than one device pixel per pixel, cuts the X window's bounding
// shape from it at device pixels: after every change of the mask and
// whenever Qt made the X window afresh (it applies its own mask then) or the
// window went to another screen.
class DeviceShape : public QObject {
 public:
  explicit DeviceShape(QWidget* window) : QObject(window), window_(window) {
    setObjectName(QStringLiteral("DeviceShape"));
    window->installEventFilter(this);
  }

  void setShape(const Shape& shape, bool empty) {
    shape_ = shape;
    empty_ = empty;
    apply();
  }

  QRegion at(qreal scale) const {
    if (empty_) return {};
    return shape_.at(scale) &
           QRect(0, 0, int(std::lround(window_->width() * scale)), int(std::lround(window_->height() * scale)));
  }

  void apply() {
#ifdef VV_XCB_SHAPE
    QWindow* native = window_->windowHandle();
    if (!native || !window_->testAttribute(Qt::WA_WState_Created)) return;
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    const qreal scale = native->devicePixelRatio();
    if (scale == 1) return;  // Qt's mask is the shape itself
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    QRegion region = at(scale);
    if (region.isEmpty()) region = QRegion(-1, -1, 1, 1);
    std::vector<xcb_rectangle_t> rects;
    for (const QRect& r : region)
      rects.push_back({qint16(r.x()), qint16(r.y()), quint16(r.width()), quint16(r.height())});
    xcb_shape_rectangles(x11->connection(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED,
                         xcb_window_t(native->winId()), 0, 0, quint32(rects.size()), rects.data());
    xcb_flush(x11->connection());
#endif
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange ||
                               event->type() == QEvent::ScreenChangeInternal))
      apply();
    return false;
  }

 private:
  QWidget* window_;
  Shape shape_;
  bool empty_ = false;
};

DeviceShape* deviceShape(const QWidget* w) {
  return w->findChild<DeviceShape*>(QStringLiteral("DeviceShape"), Qt::FindDirectChildrenOnly);
}

// The pixels that the device pixels of `region` (at `scale`) lie in.
QRegion pixelsCovering(const QRegion& region, qreal scale) {
  QRegion out;
  for (const QRect& r : region) {
    const int left = int(std::floor(r.left() / scale)), top = int(std::floor(r.top() / scale));
    const int right = int(std::ceil((r.left() + r.width()) / scale));
    const int bottom = int(std::ceil((r.top() + r.height()) / scale));
    out += QRect(left, top, right - left, bottom - top);
  }
  return out;
}

}  // namespace

void fillColours(QWidget* w, const QColor& text, const QColor& background) {
  QPalette p = w->palette();
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) p.setColor(role, text);
  for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) p.setColor(role, background);
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

namespace {
// Shows `w` above every other window, taking the focus when `activate`.
void showTopmost(QWidget* w, bool activate) {
  setTopmost(w, true);
  w->setAttribute(Qt::WA_ShowWithoutActivating, !activate);
  if (!w->isVisible()) w->show();
  const QuietRefusals quiet(onWayland());
  w->raise();
  if (activate) w->activateWindow();
}
}  // namespace

void showTopmostNoActivate(QWidget* w) { showTopmost(w, false); }

void showOnTop(QWidget* w) { showTopmost(w, true); }

void setTopmost(QWidget* w, bool on) {
  Qt::WindowFlags flags = w->windowFlags();
  if (flags.testFlag(Qt::WindowStaysOnTopHint) == on) return;
  flags.setFlag(Qt::WindowStaysOnTopHint, on);
  // QWidget::setWindowFlags would recreate the native window (hide, show,
  // and activate it again); the live window takes the hint as it stands.
  w->overrideWindowFlags(flags);
  const QuietRefusals quiet(onWayland());
  if (QWindow* native = w->windowHandle()) native->setFlags(flags);
}

namespace {
QtMessageHandler passOn = nullptr;
int quietLevels = 0;

void dropRefusals(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (context.category && QByteArrayView(context.category).startsWith("qt.qpa.wayland")) return;
  passOn(type, context, message);
}
}  // namespace

QuietRefusals::QuietRefusals(bool active) : active_(active) {
  if (active_ && quietLevels++ == 0) passOn = qInstallMessageHandler(dropRefusals);
}

QuietRefusals::~QuietRefusals() {
  if (active_ && --quietLevels == 0) qInstallMessageHandler(passOn);
}

void setWindowShape(QWidget* w, const Shape& shape) {
  const qreal scale = w->devicePixelRatioF();
  QRegion inside = shape.at(1);
  if (scale != 1) inside |= pixelsCovering(shape.at(scale), scale);
  inside &= w->rect();
  // A single pixel just outside the window stands for "nothing".
  w->setMask(inside.isEmpty() ? QRegion(-1, -1, 1, 1) : inside);
  if (w->isWindow() && onWayland()) shapeCover(w)->setShape(inside);
  if (w->isWindow()) {
    DeviceShape* device = deviceShape(w);
    if (!device) device = new DeviceShape(w);
    device->setShape(shape, inside.isEmpty());
  }
  w->update();  // the part that now shows is drawn afresh
}

QRegion visibleArea(const QWidget* w) {
  const QRegion mask = w->mask();
  return mask.isEmpty() ? QRegion(w->rect()) : (mask & w->rect());
}

QRegion deviceShapeOf(const QWidget* w, qreal scale) {
  if (const DeviceShape* device = deviceShape(w)) return device->at(scale);
  return visibleArea(w);
}

bool platformMovesWindows() { return onWayland(); }

bool startSystemMove(QWidget* w) {
  QWindow* native = w->windowHandle();
  return native && native->startSystemMove();
}

}  // namespace platform
