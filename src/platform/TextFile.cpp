// The player's text files: reads that never block on a FIFO, atomic writes that
// check every step, and the faults tests inject.
#include "platform/TextFile.h"

#include <QRandomGenerator>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileNames.h"

namespace platform {

namespace {

// ---- Injected faults ----

std::array<int, 7>& faults() {
  static std::array<int, 7> f{};
  return f;
}

// The error a test asked `step` to fail with, or 0.
int injected(FileStep step) { return faults()[static_cast<std::size_t>(step)]; }

// Runs a step unless a test made it fail: 0 on success, else the error
// number.
template <typename Step>
int attempt(FileStep step, Step&& run) {
  if (const int e = injected(step)) return e;
  return run() < 0 ? errno : 0;
}

// ---- Reasons ----

QString reasonOf(int error) {
  switch (error) {
    case EACCES:
    case EPERM: return QStringLiteral("no tiene permiso");
    case EIO: return QStringLiteral("error de lectura o escritura del disco");
    case ENOSPC: return QStringLiteral("el disco está lleno");
    case EDQUOT: return QStringLiteral("se superó la cuota de disco");
    case EFBIG: return QStringLiteral("el archivo es demasiado grande");
    case EROFS: return QStringLiteral("el disco es de solo lectura");
    case ENOENT: return QStringLiteral("no existe");
    case ENOTDIR: return QStringLiteral("una parte de la ruta no es una carpeta");
    case EISDIR: return QStringLiteral("es una carpeta");
    case ENAMETOOLONG: return QStringLiteral("el nombre es demasiado largo");
    case ELOOP: return QStringLiteral("demasiados enlaces simbólicos");
    case EBUSY: return QStringLiteral("el archivo está en uso");
    default:
      return QStringLiteral("error del sistema %1 (%2)").arg(error).arg(QString::fromLocal8Bit(std::strerror(error)));
  }
}

void setError(QString* error, const QString& text) {
  if (error) *error = text;
}

// ---- Bytes of paths ----

QByteArray folderOf(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  if (slash < 0) return ".";
  if (slash == 0) return "/";
  return path.left(slash);
}

QByteArray nameOf(const QByteArray& path) { return path.mid(path.lastIndexOf('/') + 1); }

// Creates `folder` and the folders above it that are missing.
bool makeFolders(const QByteArray& folder) {
  struct stat st;
  if (stat(folder.constData(), &st) == 0) return S_ISDIR(st.st_mode) || (errno = ENOTDIR, false);
  for (qsizetype i = 1; i <= folder.size(); ++i) {
    if (i < folder.size() && folder[i] != '/') continue;
    const QByteArray part = folder.left(i);
    if (mkdir(part.constData(), 0777) != 0 && errno != EEXIST) return false;
  }
  return stat(folder.constData(), &st) == 0 && (S_ISDIR(st.st_mode) || (errno = ENOTDIR, false));
}

// The file a write of `path` replaces: the target of a link to a regular
// file, so the link keeps pointing at the list. A link to anything else (a
// device, say) is replaced itself, never what it points to.
QByteArray replacedFile(const QString& path) {
  QByteArray target = encodeFileName(path);
  struct stat st;
  if (lstat(target.constData(), &st) == 0 && S_ISLNK(st.st_mode) && stat(target.constData(), &st) == 0 &&
      S_ISREG(st.st_mode)) {
    if (char* real = realpath(target.constData(), nullptr)) {
      target = real;
      std::free(real);
    }
  }
  return target;
}

// The writer's temporary files: the name, ".tmp-" and six letters or
// digits. Only names of exactly that form are ever removed as stale, so a
// user's own "Dlist.ply.backup" beside the list is safe.
constexpr char kTempMark[] = ".tmp-";
constexpr int kTempLetters = 6;

bool isTempOf(const QByteArray& entry, const QByteArray& name) {
  const QByteArray prefix = name + kTempMark;
  if (!entry.startsWith(prefix) || entry.size() != prefix.size() + kTempLetters) return false;
  for (char c : entry.mid(prefix.size()))
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

QByteArray tempName(const QByteArray& target) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  QByteArray out = target + kTempMark;
  for (int i = 0; i < kTempLetters; ++i) out += letters[QRandomGenerator::global()->bounded(62)];
  return out;
}

int openNoInterrupt(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

void injectFileFault(FileStep step, int error) { faults()[static_cast<std::size_t>(step)] = error; }
void clearFileFaults() { faults().fill(0); }

// ---- Reading ----

ReadStatus readFileBytes(const QString& path, QByteArray& bytes, QString* error) {
  bytes.clear();
  const QByteArray native = encodeFileName(path);
  auto failed = [&](int e) {
    setError(error, reasonOf(e));
    return (e == ENOENT || e == ENOTDIR) ? ReadStatus::Missing : ReadStatus::Failed;
  };
  auto notRegular = [&] {
    setError(error, QStringLiteral("no es un archivo normal"));
    return ReadStatus::NotRegular;
  };
  // Looked at before it is opened: opening a device can have effects of its
  // own. The open itself never blocks, and what it opened is looked at again.
  struct stat st;
  if (path.isEmpty()) return failed(ENOENT);
  if (stat(native.constData(), &st) != 0) return failed(errno);
  if (!S_ISREG(st.st_mode)) return notRegular();
  int fd = -1;
  if (const int e = attempt(FileStep::Open, [&] {
        return fd = openNoInterrupt(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
      }))
    return failed(e);
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return notRegular();
  }
  QByteArray data;
  data.reserve(qsizetype(st.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t n = 0;
    const int e = attempt(FileStep::Read, [&] { return n = ::read(fd, buffer, sizeof buffer); });
    if (e == EINTR) continue;
    if (e) {
      ::close(fd);
      return failed(e);
    }
    if (n == 0) break;
    data.append(buffer, n);
  }
  ::close(fd);
  bytes = std::move(data);
  return ReadStatus::Ok;
}

QString readFirstLine(const QString& path) {
  QByteArray bytes;
  if (readFileBytes(path, bytes) != ReadStatus::Ok) return {};
  const qsizetype cr = bytes.indexOf('\r');
  return decodeFileName(cr < 0 ? QByteArrayView(bytes) : QByteArrayView(bytes).first(cr));
}

// ---- Writing ----

bool writeTextLines(const QString& path, const QStringList& lines, QString* error) {
  QByteArray bytes;
  for (const QString& l : lines) bytes += encodeFileName(l) + "\r\n";
  return writeFileAtomic(path, bytes, error);
}

bool writeFileAtomic(const QString& path, const QByteArray& bytes, QString* error) {
  const QByteArray target = replacedFile(path);
  const QByteArray folder = folderOf(target);
  if (!makeFolders(folder)) {
    setError(error, QStringLiteral("no se pudo crear la carpeta %1: %2")
                        .arg(readableName(decodeFileName(folder)), reasonOf(errno)));
    return false;
  }
  // The new file takes the permissions of the one it replaces, but stays
  // readable and writable by its owner: a list the player can't read back
  // would be lost at the next start.
  struct stat old;
  const bool hadFile = stat(target.constData(), &old) == 0 && S_ISREG(old.st_mode);

  QByteArray temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = tempName(target);
    fd = openNoInterrupt(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    setError(error, QStringLiteral("no se pudo crear el archivo: %1").arg(reasonOf(errno)));
    return false;
  }
  if (hadFile) fchmod(fd, (old.st_mode & 07777) | 0600);
  // Held until the rename, so that a start-up clean-up in another process
  // tells this write from the remains of a killed one.
  const int lock = openNoInterrupt(temp.constData(), O_RDONLY | O_CLOEXEC);
  if (lock >= 0) flock(lock, LOCK_EX);

  auto fail = [&](const QString& what, int e) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.constData());
    if (lock >= 0) ::close(lock);
    setError(error, what.arg(reasonOf(e)));
    return false;
  };

  qsizetype done = 0;
  while (done < bytes.size()) {
    ssize_t n = 0;
    int e = attempt(FileStep::Write,
                    [&] { return n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done)); });
    if (e == EINTR) continue;
    if (!e && n == 0) e = ENOSPC;
    if (e) return fail(QStringLiteral("no se pudo escribir: %1"), e);
    done += n;
  }
  // EINVAL: a file system that has nothing to sync.
  int e = attempt(FileStep::Sync, [&] { return fdatasync(fd); });
  if (e && e != EINVAL) return fail(QStringLiteral("no se pudo guardar en el disco: %1"), e);
  // Closed whatever a test injects; Linux closes the file even on EINTR.
  const int closed = ::close(fd);
  const int closeError = closed < 0 ? errno : 0;
  fd = -1;
  e = attempt(FileStep::Close, [&] { return closeError ? (errno = closeError, -1) : 0; });
  if (e && e != EINTR) return fail(QStringLiteral("no se pudo cerrar el archivo: %1"), e);
  e = attempt(FileStep::Rename, [&] { return ::rename(temp.constData(), target.constData()); });
  if (e) return fail(QStringLiteral("no se pudo reemplazar el archivo: %1"), e);
  if (lock >= 0) ::close(lock);

  // The new name itself survives a power cut only once the folder is synced.
  const int dir = openNoInterrupt(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  e = attempt(FileStep::SyncFolder, [&] { return dir < 0 ? -1 : fsync(dir); });
  if (dir >= 0) ::close(dir);
  if (e && e != EINVAL) {
    setError(error,
             QStringLiteral("el archivo se escribió, pero no se pudo asegurar en el disco: %1").arg(reasonOf(e)));
    return false;
  }
  return true;
}

int removeStaleTemporaries(const QString& path) {
  const QByteArray target = replacedFile(path);
  const QByteArray folder = folderOf(target), name = nameOf(target);
  DIR* dir = opendir(folder.constData());
  if (!dir) return 0;
  const int dfd = dirfd(dir);
  int removed = 0;
  while (const dirent* entry = readdir(dir)) {
    const QByteArray entryName(entry->d_name);
    if (!isTempOf(entryName, name)) continue;
    struct stat st;
    if (fstatat(dfd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    const int fd = openat(dfd, entry->d_name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    // A write under way holds the lock.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && unlinkat(dfd, entry->d_name, 0) == 0) ++removed;
    ::close(fd);
  }
  closedir(dir);
  return removed;
}

QString keepBeside(const QString& path, QString* error) {
  if (error) error->clear();
  const QByteArray target = replacedFile(path);
  const QByteArray folder = folderOf(target), name = nameOf(target);
  const qsizetype dot = name.lastIndexOf('.');
  const QByteArray stem = dot > 0 ? name.left(dot) : name, ext = dot > 0 ? name.mid(dot) : QByteArray();
  auto candidate = [&](int n) {
    QByteArray c = folder == "/" ? QByteArray("/") : folder + '/';
    c += stem + " (anterior" + (n > 1 ? " " + QByteArray::number(n) : QByteArray()) + ")" + ext;
    return c;
  };
  // A second name for the same file: the file stays where it is, whole, and
  // the write that follows only moves the first name to the new content.
  int n = 1;
  for (; n < 1000; ++n) {
    const QByteArray c = candidate(n);
    if (::link(target.constData(), c.constData()) == 0) return decodeFileName(c);
    if (errno == ENOENT) {
      struct stat st;
      if (lstat(target.constData(), &st) != 0) return {};  // nothing to keep
    }
    if (errno != EEXIST) break;
  }
  // File systems without hard links: move it aside under a free name.
  for (n = 1; n < 1000; ++n) {
    const QByteArray c = candidate(n);
    struct stat st;
    if (lstat(c.constData(), &st) == 0) continue;
    if (::rename(target.constData(), c.constData()) == 0) return decodeFileName(c);
    break;
  }
  setError(error, reasonOf(errno));
  return {};
}

}  // namespace platform
