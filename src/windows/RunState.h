// The state that lives for the whole run outside any one window, and its reset.
#pragma once

namespace windows {

// The state that lives for the whole run outside any one window: Module1's
// globals, the import window's remembered folder and warning count, the
// search window's position and the capture timers' clock. Puts all of it
// back as the program starts; tests call it between cases.
void resetRunState();

}  // namespace windows
