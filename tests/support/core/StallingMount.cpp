/*
 * Starts a helper process that serves a stalling file system and talks to it over two pipes:
 * commands go down one, and a reader thread turns the lines coming back into counters and flags
 * under mutex_. The constructor mounts it and records in why_ what stopped it; stall and release
 * send a command and wait for its answer. The destructor ends the helper before it joins the
 * reader, whose blocking read returns once the helper's end of the pipe closes.
 */
#include "support/core/StallingMount.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/core/Wait.h"

extern char** environ;

namespace {

// Runs fusermount3 -u -z on `mount` and waits for it.
void lazyUnmount(const QString& mount) {
  const QByteArray native = QFile::encodeName(mount);
  const char* argv[] = {"fusermount3", "-u", "-z", "-q", native.constData(), nullptr};
  pid_t pid = -1;
  if (posix_spawnp(&pid, "fusermount3", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

bool mounted(const QString& mount) {
  QFile mounts(QStringLiteral("/proc/self/mounts"));
  if (!mounts.open(QIODevice::ReadOnly)) return false;
  // The spaces on both sides match the mount point as a whole field, so /tmp/a isn't found in a
  // line for /tmp/ab.
  const QByteArray needle = " " + QFile::encodeName(mount) + " ";
  return mounts.readAll().contains(needle);
}

}  // namespace

StallingMount::StallingMount() {
  const QString helper = QStringLiteral(VV_STALLFS);
  if (helper.isEmpty()) {
    why_ = QStringLiteral("FUSE: vv_stallfs was not built (libfuse3-dev missing)");
    return;
  }
  if (::access("/dev/fuse", R_OK | W_OK) != 0) {
    why_ = QStringLiteral("FUSE: /dev/fuse can't be used here (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    return;
  }
  if (!backing_.isValid()) {
    why_ = QStringLiteral("FUSE: no temporary folder");
    return;
  }
  QByteArray tmpl = QFile::encodeName(QDir::tempPath()) + "/vv-stallfs-XXXXXX";
  if (!mkdtemp(tmpl.data())) {
    why_ = QStringLiteral("FUSE: no temporary folder for the mount");
    return;
  }
  mount_ = QFile::decodeName(tmpl);

  int in[2], out[2];
  // Close-on-exec keeps these descriptors out of the helper, while the dup2 copies on 0 and 1
  // don't carry the flag. The helper so holds no copy of in[1], and closing toFs_ gives it the end
  // of its input.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
    why_ = QStringLiteral("FUSE: no pipe");
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  const QByteArray helperPath = QFile::encodeName(helper);
  const QByteArray backingPath = QFile::encodeName(backing_.path());
  const char* argv[] = {helperPath.constData(), backingPath.constData(), tmpl.constData(), nullptr};
  const int rc = posix_spawn(&pid_, helperPath.constData(), &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  toFs_ = in[1];
  fromFs_ = out[0];
  if (rc != 0) {
    pid_ = -1;
    why_ = QStringLiteral("FUSE: vv_stallfs could not start");
    return;
  }
  reader_ = std::thread(&StallingMount::readEvents, this);
  // gone_ ends the wait too, so a helper that exits early doesn't cost the full 10 seconds.
  const bool up = pollUntil(
      [this] {
        std::lock_guard<std::mutex> lock(mutex_);
        return ready_ || gone_;
      },
      10000);
  std::lock_guard<std::mutex> lock(mutex_);
  ok_ = up && ready_ && mounted(mount_);
  if (!ok_) why_ = QStringLiteral("FUSE: the file system could not be mounted here (no permission?)");
}

StallingMount::~StallingMount() {
  ending_ = true;
  // Joined before the pipe is closed, since this thread may still send on toFs_; ending_ makes it
  // return after about one 20 ms sleep.
  if (releaser_.joinable()) releaser_.join();
  if (toFs_ >= 0) {
    send("release\n");
    send("quit\n");
    ::close(toFs_);
  }
  if (pid_ > 0) {
    const bool ended = pollUntil(
        [this] {
          int status = 0;
          return waitpid(pid_, &status, WNOHANG) == pid_;
        },
        3000);
    if (!ended) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  if (!mount_.isEmpty()) {
    // A killed helper can leave the mount behind, and rmdir fails on a mount point.
    if (mounted(mount_)) lazyUnmount(mount_);
    ::rmdir(QFile::encodeName(mount_).constData());
  }
  if (reader_.joinable()) reader_.join();
  if (fromFs_ >= 0) ::close(fromFs_);
}

QString StallingMount::backing(const QString& rel) const {
  return rel.isEmpty() ? backing_.path() : backing_.path() + QLatin1Char('/') + rel;
}

QString StallingMount::path(const QString& rel) const {
  return rel.isEmpty() ? mount_ : mount_ + QLatin1Char('/') + rel;
}

void StallingMount::send(const char* line) {
  if (toFs_ < 0) return;
  const size_t n = std::strlen(line);
  [[maybe_unused]] const ssize_t written = ::write(toFs_, line, n);
}

void StallingMount::command(const char* line) {
  // The count is taken before sending, so an answer that arrives at once isn't missed: with done_
  // at 3, the wait ends when it reaches 4, when the helper is gone, or after 5 seconds.
  int before;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    before = done_;
  }
  send(line);
  pollUntil(
      [&] {
        std::lock_guard<std::mutex> lock(mutex_);
        return done_ > before || gone_;
      },
      5000, 2);
}

void StallingMount::stall(const char* kinds) {
  ++releaseCall_;
  const QByteArray line = QByteArray("stall ") + kinds + "\n";
  command(line.constData());
}

void StallingMount::release() {
  ++releaseCall_;
  command("release\n");
}

void StallingMount::releaseAfter(int ms) {
  // The number is raised before the join, so an earlier releaser sees it differ and returns
  // instead of running out its time: once releaseCall_ is 2, the thread that holds 1 stops at its
  // next check.
  const int call = ++releaseCall_;
  if (releaser_.joinable()) releaser_.join();
  releaser_ = std::thread([this, call, ms] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      if (ending_ || releaseCall_ != call) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    send("release\n");
  });
}

int StallingMount::held() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_;
}

bool StallingMount::waitForHeld(int before, int timeoutMs) const {
  return pollUntil([this, before] { return held() > before; }, timeoutMs);
}

void StallingMount::readEvents() {
  QByteArray pending;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fromFs_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // A read may end inside a line: from "ready", a newline and "he", the first line is handled
    // and "he" stays until the rest arrives.
    pending.append(buffer, n);
    qsizetype nl;
    while ((nl = pending.indexOf('\n')) >= 0) {
      const QByteArray line = pending.left(nl);
      pending.remove(0, nl + 1);
      std::lock_guard<std::mutex> lock(mutex_);
      if (line == "ready") ready_ = true;
      if (line.startsWith("held ")) ++held_;
      if (line == "done") ++done_;
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  gone_ = true;
}
