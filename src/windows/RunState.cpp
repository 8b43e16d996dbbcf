// Putting the run's state back: `Module1`, `Form2`'s and `Form4`'s remembered
// values and the capture timers' clock.
#include "windows/RunState.h"

#include "platform/VbTimer.h"
#include "windows/ImportWindow.h"
#include "windows/Module1.h"
#include "windows/SearchWindow.h"

namespace windows {

void resetRunState() {
  Module1::reset();
  Form2::txtdir.clear();
  Form2::warningCount = 0;
  Form4::resetSearch();
  platform::CaptureTimer::setClock({});
}

}  // namespace windows
