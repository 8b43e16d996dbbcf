// File system calls with a bound: how long one may take before the player stops
// waiting for it, and the thread that runs it meanwhile.
#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include <QString>

namespace platform {

// How long a file system may take to answer one call before the player
// stops waiting for it, and what it then says.
constexpr int kFileAnswerMs = 3000;
inline QString notAnswering() { return QStringLiteral("el archivo no responde"); }

// Runs `work` on a thread of its own and waits at most `ms` for it: its
// result, or nothing when it has not ended by then. A call stuck in a file
// system can't be called off, so the thread then goes on alone and what it
// returns later is dropped; `work` must own what it uses.
template <typename T>
std::optional<T> bounded(std::function<T()> work, int ms = kFileAnswerMs) {
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<T> result;
  };
  auto shared = std::make_shared<Shared>();
  try {
    std::thread([shared, work = std::move(work)] {
      T value = work();
      std::lock_guard<std::mutex> lock(shared->mutex);
      shared->result = std::move(value);
      shared->done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return std::nullopt;  // no thread to be had: as a call that did not answer
  }
  std::unique_lock<std::mutex> lock(shared->mutex);
  shared->done.wait_for(lock, std::chrono::milliseconds(ms), [&] { return shared->result.has_value(); });
  return std::move(shared->result);
}

}  // namespace platform
