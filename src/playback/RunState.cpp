/*
 * Resets static state that the windows use, which destroying and recreating a window would
 * otherwise leave as it was.
 */
#include "playback/RunState.h"

#include "platform/VbTimer.h"
#include "playback/Module1.h"
#include "playlist/Form2.h"
#include "playlist/Form4.h"

namespace playback {

void resetRunState() {
  Module1::reset();
  Form2::txtdir.clear();
  Form2::warningCount = 0;
  Form4::resetSearch();
  platform::CaptureTimer::setClock({});
}

}  // namespace playback
