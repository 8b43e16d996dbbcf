#pragma once
#include <functional>

// Waiting in tests: for a condition, never for a fixed time. Each returns
// whether the condition was met, for the test to assert.

// Runs the event loop until `done()` holds, at most `timeoutMs`: for what the
// program's own timers and events bring about.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000);

// Checks `done()` every `pollMs` without running the event loop, at most
// `timeoutMs`: for what a child process, another thread or a server does.
bool pollUntil(const std::function<bool()>& done, int timeoutMs = 10000, int pollMs = 20);

// Runs the event loop for `ms`; true when `happened()` held at no check in
// that time.
bool nothingHappensFor(int ms, const std::function<bool()>& happened);

// The same without the event loop, checking every `pollMs`.
bool nothingHappensPollingFor(int ms, const std::function<bool()>& happened, int pollMs = 20);
