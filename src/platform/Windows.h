#pragma once

class QWidget;

namespace platform {

// Shows `w` without taking the focus from the active window and keeps it
// above other windows, where it stands and at its own size.
void showTopmostNoActivate(QWidget* w);

// Switches the always-on-top placement of a shown window without moving or
// activating it.
void setTopmost(QWidget* w, bool on);

}  // namespace platform
