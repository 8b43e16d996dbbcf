// A file system for tests whose requests stall on demand: it mirrors a real
// folder (reads and writes pass through to it) and holds the requests of the
// chosen kinds at a gate until the test releases them.
//
//   vv_stallfs BACKING MOUNTPOINT
//
// Commands on the standard input, one a line:
//   stall KINDS    hold requests of KINDS from now on: a comma list of
//                  "lookup" (getattr, readdir, opendir, access), "read"
//                  (open, read) and "write" (create, write, rename, link,
//                  unlink, mkdir, fsync, chmod, truncate), or "all"
//   release        let every held request and every later one through
//   quit           unmount and end
// On the standard output: "ready" once mounted, "done" after each command,
// and "held OP PATH" for each request the gate holds. A held request that its caller gives up (the
// kernel's interrupt, sent when the calling thread is signalled or killed)
// ends with EINTR, so a killed program is not kept alive by the gate. The
// file system ends and unmounts itself when its standard input closes (the
// test ended, however it ended).
#define FUSE_USE_VERSION 312
#include <fuse.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

enum Kind : unsigned { kLookup = 1, kRead = 2, kWrite = 4 };

std::string g_backing;
std::mutex g_mutex;
std::condition_variable g_changed;
unsigned g_stalled = 0;
std::mutex g_out;

void say(const std::string& line) {
  std::lock_guard<std::mutex> lock(g_out);
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// Waits while requests of `kind` are held; -EINTR when the caller gave up.
int gate(Kind kind, const char* op, const char* path) {
  std::unique_lock<std::mutex> lock(g_mutex);
  if (!(g_stalled & kind)) return 0;
  say(std::string("held ") + op + " " + path);
  while (g_stalled & kind) {
    g_changed.wait_for(lock, std::chrono::milliseconds(20));
    if (fuse_interrupted()) return -EINTR;
  }
  return 0;
}

std::string real(const char* path) { return g_backing + path; }

int result(int rc) { return rc < 0 ? -errno : rc; }

#define GATE(kind, op, path)                          \
  do {                                                \
    if (const int e = gate(kind, op, path)) return e; \
  } while (0)

void* fsInit(fuse_conn_info*, fuse_config* cfg) {
  // Nothing cached: every lookup and read reaches the gate.
  cfg->entry_timeout = 0;
  cfg->attr_timeout = 0;
  cfg->negative_timeout = 0;
  cfg->direct_io = 1;
  cfg->kernel_cache = 0;
  return nullptr;
}

int fsGetattr(const char* path, struct stat* st, fuse_file_info* fi) {
  GATE(kLookup, "getattr", path);
  if (fi) return result(fstat(int(fi->fh), st));
  return result(lstat(real(path).c_str(), st));
}

int fsAccess(const char* path, int mask) {
  GATE(kLookup, "access", path);
  return result(access(real(path).c_str(), mask));
}

int fsReadlink(const char* path, char* buf, size_t size) {
  GATE(kLookup, "readlink", path);
  const ssize_t n = readlink(real(path).c_str(), buf, size - 1);
  if (n < 0) return -errno;
  buf[n] = 0;
  return 0;
}

int fsOpendir(const char* path, fuse_file_info*) {
  GATE(kLookup, "opendir", path);
  DIR* d = opendir(real(path).c_str());
  if (!d) return -errno;
  closedir(d);
  return 0;
}

int fsReaddir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
  GATE(kLookup, "readdir", path);
  DIR* d = opendir(real(path).c_str());
  if (!d) return -errno;
  while (dirent* e = readdir(d)) {
    struct stat st {};
    st.st_ino = e->d_ino;
    st.st_mode = DTTOIF(e->d_type);
    if (fill(buf, e->d_name, &st, 0, fuse_fill_dir_flags(0))) break;
  }
  closedir(d);
  return 0;
}

int fsOpen(const char* path, fuse_file_info* fi) {
  GATE(kRead, "open", path);
  const int fd = open(real(path).c_str(), fi->flags);
  if (fd < 0) return -errno;
  fi->fh = uint64_t(fd);
  fi->direct_io = 1;
  return 0;
}

int fsCreate(const char* path, mode_t mode, fuse_file_info* fi) {
  GATE(kWrite, "create", path);
  const int fd = open(real(path).c_str(), fi->flags, mode);
  if (fd < 0) return -errno;
  fi->fh = uint64_t(fd);
  fi->direct_io = 1;
  return 0;
}

int fsRead(const char* path, char* buf, size_t size, off_t off, fuse_file_info* fi) {
  GATE(kRead, "read", path);
  return result(int(pread(int(fi->fh), buf, size, off)));
}

int fsWrite(const char* path, const char* buf, size_t size, off_t off, fuse_file_info* fi) {
  GATE(kWrite, "write", path);
  return result(int(pwrite(int(fi->fh), buf, size, off)));
}

int fsFsync(const char* path, int, fuse_file_info* fi) {
  GATE(kWrite, "fsync", path);
  return result(fsync(int(fi->fh)));
}

int fsRelease(const char*, fuse_file_info* fi) {
  close(int(fi->fh));
  return 0;
}

int fsRename(const char* from, const char* to, unsigned int flags) {
  GATE(kWrite, "rename", from);
  if (flags) return -EINVAL;
  return result(rename(real(from).c_str(), real(to).c_str()));
}

int fsLink(const char* from, const char* to) {
  GATE(kWrite, "link", from);
  return result(link(real(from).c_str(), real(to).c_str()));
}

int fsUnlink(const char* path) {
  GATE(kWrite, "unlink", path);
  return result(unlink(real(path).c_str()));
}

int fsMkdir(const char* path, mode_t mode) {
  GATE(kWrite, "mkdir", path);
  return result(mkdir(real(path).c_str(), mode));
}

int fsRmdir(const char* path) {
  GATE(kWrite, "rmdir", path);
  return result(rmdir(real(path).c_str()));
}

int fsChmod(const char* path, mode_t mode, fuse_file_info*) {
  GATE(kWrite, "chmod", path);
  return result(chmod(real(path).c_str(), mode));
}

int fsTruncate(const char* path, off_t size, fuse_file_info* fi) {
  GATE(kWrite, "truncate", path);
  if (fi) return result(ftruncate(int(fi->fh), size));
  return result(truncate(real(path).c_str(), size));
}

unsigned kindsOf(const std::string& list) {
  unsigned k = 0;
  if (list.find("lookup") != std::string::npos) k |= kLookup;
  if (list.find("read") != std::string::npos) k |= kRead;
  if (list.find("write") != std::string::npos) k |= kWrite;
  if (list.find("all") != std::string::npos) k = kLookup | kRead | kWrite;
  return k;
}

void setStalled(unsigned kinds) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_stalled = kinds;
  }
  g_changed.notify_all();
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::fprintf(stderr, "uso: vv_stallfs CARPETA PUNTO_DE_MONTAJE\n");
    return 2;
  }
  char* backing = realpath(argv[1], nullptr);
  if (!backing) {
    std::perror(argv[1]);
    return 2;
  }
  g_backing = backing;
  free(backing);
  const std::string mountpoint = argv[2];

  fuse_operations ops{};
  ops.init = fsInit;
  ops.getattr = fsGetattr;
  ops.access = fsAccess;
  ops.readlink = fsReadlink;
  ops.opendir = fsOpendir;
  ops.readdir = fsReaddir;
  ops.open = fsOpen;
  ops.create = fsCreate;
  ops.read = fsRead;
  ops.write = fsWrite;
  ops.fsync = fsFsync;
  ops.release = fsRelease;
  ops.rename = fsRename;
  ops.link = fsLink;
  ops.unlink = fsUnlink;
  ops.mkdir = fsMkdir;
  ops.rmdir = fsRmdir;
  ops.chmod = fsChmod;
  ops.truncate = fsTruncate;

  const char* fuseArgv[] = {argv[0], "-o", "default_permissions"};
  fuse_args args = FUSE_ARGS_INIT(3, const_cast<char**>(fuseArgv));
  // fuse_new adds options of its own to the arguments, in a copy it
  // allocates; freed however main ends.
  const std::unique_ptr<fuse_args, void (*)(fuse_args*)> freeArgs(&args, fuse_opt_free_args);
  fuse* fs = fuse_new(&args, &ops, sizeof ops, nullptr);
  if (!fs) return 1;
  if (fuse_mount(fs, mountpoint.c_str()) != 0) {
    fuse_destroy(fs);
    return 1;
  }
  say("ready");

  // The commands; the end of the input unmounts, also when the test died.
  std::thread commands([fs, mountpoint] {
    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
      const std::string l(line);
      if (l.rfind("stall ", 0) == 0)
        setStalled(kindsOf(l.substr(6)));
      else if (l.rfind("release", 0) == 0)
        setStalled(0);
      else if (l.rfind("quit", 0) == 0)
        break;
      say("done");
    }
    setStalled(0);
    fuse_exit(fs);
    // The loop wakes at its next request: one of our own.
    struct stat st;
    (void)stat(mountpoint.c_str(), &st);
  });
  // A test that dies takes the file system with it, unmounted.
  fuse_set_signal_handlers(fuse_get_session(fs));
  prctl(PR_SET_PDEATHSIG, SIGTERM);

  fuse_loop_config* config = fuse_loop_cfg_create();
  fuse_loop_cfg_set_clone_fd(config, 0);
  fuse_loop_cfg_set_max_threads(config, 64);
  fuse_loop_mt(fs, config);
  fuse_loop_cfg_destroy(config);
  fuse_remove_signal_handlers(fuse_get_session(fs));
  fuse_unmount(fs);
  fuse_destroy(fs);
  commands.detach();
  return 0;
}
