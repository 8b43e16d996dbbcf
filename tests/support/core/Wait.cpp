/*
 * Waits for conditions in two ways, through Qt's event loop or by sleeping between checks; the
 * nothingHappens functions invert the result.
 */
#include "support/core/Wait.h"

#include <QDeadlineTimer>
#include <QTest>

#include <chrono>
#include <thread>

bool waitUntil(const std::function<bool()>& done, int timeoutMs) { return QTest::qWaitFor(done, timeoutMs); }

bool pollUntil(const std::function<bool()>& done, int timeoutMs, int pollMs) {
  const QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
  }
  return true;
}

bool nothingHappensFor(int ms, const std::function<bool()>& happened) {
  // Once set, seen stays set, so a condition that held at one check and has passed by the end
  // still counts.
  bool seen = false;
  (void)QTest::qWaitFor([&] { return seen = seen || happened(); }, ms);
  return !seen && !happened();
}

bool nothingHappensPollingFor(int ms, const std::function<bool()>& happened, int pollMs) {
  return !pollUntil(happened, ms, pollMs);
}
