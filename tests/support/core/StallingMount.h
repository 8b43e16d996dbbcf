#pragma once
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <mutex>
#include <sys/types.h>
#include <thread>

// A file system whose requests stall when the test asks (the vv_stallfs
// helper on FUSE): it mirrors a folder of the test's own, so files put there
// are seen under the mount, and holds lookups, reads or writes at a gate
// until released. Mounted in a temporary folder for the test's life and
// always unmounted, also when the test fails or dies. ok() is false, with
// the reason in why(), when FUSE can't mount here (no /dev/fuse, no right to
// use it, the helper not built): such a test skips.
class StallingMount {
 public:
  StallingMount();
  ~StallingMount();
  StallingMount(const StallingMount&) = delete;
  StallingMount& operator=(const StallingMount&) = delete;

  bool ok() const { return ok_; }
  QString why() const { return why_; }

  // `rel` in the mirrored folder, as the test writes it without the gate.
  QString backing(const QString& rel = {}) const;
  // `rel` through the mount.
  QString path(const QString& rel = {}) const;

  // Holds requests of `kinds` from now on: "lookup" (getattr, readdir,
  // opendir), "read" (open, read), "write" (create, write, rename, link,
  // unlink, mkdir, fsync, chmod), a comma list of them, or "all".
  void stall(const char* kinds);
  // Lets the held requests and all later ones through.
  void release();
  // Releases after `ms` from now, so that a test of code that wrongly waits
  // for the gate ends (and fails) instead of hanging. A later stall, release
  // or releaseAfter calls it off.
  void releaseAfter(int ms);
  // How many requests the gate has held so far.
  int held() const;
  // Waits (without the event loop) until the gate holds more than `before`.
  bool waitForHeld(int before = 0, int timeoutMs = 10000) const;

 private:
  void send(const char* line);
  // Sends a command and waits until it is carried out.
  void command(const char* line);
  void readEvents();

  QTemporaryDir backing_;
  QString mount_;
  bool ok_ = false;
  QString why_;
  pid_t pid_ = -1;
  int toFs_ = -1;
  int fromFs_ = -1;
  std::thread reader_;
  std::thread releaser_;
  std::atomic<bool> ending_{false};
  std::atomic<int> releaseCall_{0};  // a later call (or the end) calls an earlier releaseAfter off
  mutable std::mutex mutex_;
  int held_ = 0;
  int done_ = 0;  // commands the file system has carried out
  bool ready_ = false;
  bool gone_ = false;
};

// Skips the test when FUSE can't be used here.
#define SKIP_WITHOUT_FUSE(mount) \
  if (!(mount).ok()) GTEST_SKIP() << qPrintable((mount).why())
