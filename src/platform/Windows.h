// Window placement and look: colours, on-top and unactivated showing, shaped
// windows on X11 and Wayland, and drags handed to the window system.
#pragma once

#include <QtGlobal>

class QColor;
class QRegion;
class QWidget;

namespace platform {

class Shape;

// Gives `w` text in `text` and a filled background in `background`, for
// every kind of control's text and background roles.
void fillColours(QWidget* w, const QColor& text, const QColor& background);

// Shows `w` without taking the focus from the active window and keeps it
// above other windows, where it stands and at its own size. A window already
// shown is only raised.
void showTopmostNoActivate(QWidget* w);

// Shows `w` as a window of its own that takes the focus, and keeps it above
// other windows, where it stands and at its own size (the secondary windows:
// the directory import, the search, the about box).
void showOnTop(QWidget* w);

// Switches the always-on-top placement of a window without moving, hiding or
// activating it.
void setTopmost(QWidget* w, bool on);

// Makes `shape` (widget coordinates) the window's visible and clickable area.
// An empty shape leaves nothing of the window showing: Qt itself would take
// an empty mask as no mask at all, that is the whole window. On X11 the mask
// shapes the window itself; on Wayland, where it only limits the input, the
// window is also made see-through and left transparent outside the shape.
// On an X11 screen of more than one device pixel per pixel the window's edge
// is cut at device pixels (the shape taken at the screen's density); Qt's own
// mask, which is in pixels, then holds every pixel the edge passes through.
void setWindowShape(QWidget* w, const Shape& shape);

// The part of the window that shows: its mask, or all of it without one.
QRegion visibleArea(const QWidget* w);
// The window's shape in device pixels of a screen of `scale` device pixels
// per pixel, as the X server is given it there (its mask where it has no
// shape).
QRegion deviceShapeOf(const QWidget* w, qreal scale);

// True where the window system moves windows only itself (Wayland): a drag of
// a frameless window has to be handed to it.
bool platformMovesWindows();

// While an active one lives, the window system's own notes about requests
// it refuses (a Wayland compositor may turn down placement, stay-on-top and
// activation, and Qt then says so on the terminal) are dropped; every other
// message passes as before. The refusal is harmless: the window stays as it
// was.
class QuietRefusals {
 public:
  explicit QuietRefusals(bool active = true);
  ~QuietRefusals();
  QuietRefusals(const QuietRefusals&) = delete;
  QuietRefusals& operator=(const QuietRefusals&) = delete;

 private:
  bool active_;
};

// Hands a drag of `w` that the pointer has just begun to the window system.
// False when it declined; the caller then moves the window itself.
bool startSystemMove(QWidget* w);

}  // namespace platform
