#include "platform/Windows.h"

#include <QByteArrayView>
#include <QChildEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QRegion>
#include <QWidget>
#include <QWindow>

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

void setWindowShape(QWidget* w, const QRegion& shape) {
  const QRegion inside = shape & w->rect();
  // A single pixel just outside the window stands for "nothing".
  w->setMask(inside.isEmpty() ? QRegion(-1, -1, 1, 1) : inside);
  if (w->isWindow() && onWayland()) shapeCover(w)->setShape(inside);
  w->update();  // the part that now shows is drawn afresh
}

QRegion visibleArea(const QWidget* w) {
  const QRegion mask = w->mask();
  return mask.isEmpty() ? QRegion(w->rect()) : (mask & w->rect());
}

bool platformMovesWindows() { return onWayland(); }

bool startSystemMove(QWidget* w) {
  QWindow* native = w->windowHandle();
  return native && native->startSystemMove();
}

}  // namespace platform
