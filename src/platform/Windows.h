#pragma once

class QColor;
class QRegion;
class QWidget;

namespace platform {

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
// an empty mask as no mask at all, that is the whole window.
void setWindowShape(QWidget* w, const QRegion& shape);

// The part of the window that shows: its mask, or all of it without one.
QRegion visibleArea(const QWidget* w);

// True where the window system moves windows only itself (Wayland): a drag of
// a frameless window has to be handed to it.
bool platformMovesWindows();

// Hands a drag of `w` that the pointer has just begun to the window system.
// False when it declined; the caller then moves the window itself.
bool startSystemMove(QWidget* w);

}  // namespace platform
