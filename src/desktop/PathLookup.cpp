// Looking paths up for the outside: their kind, a folder's MP3 files in the
// import's order, each file system call bounded.
#include "desktop/PathLookup.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <cstdlib>
#include <map>
#include <sys/stat.h>

#include "platform/Bounded.h"
#include "platform/FileNames.h"
#include "platform/Folders.h"

namespace desktop {

namespace {

PathKind kindNow(const QString& path) {
  // By the name's own bytes: a name that is not UTF-8 is found as it is.
  struct stat st;
  if (path.isEmpty() || stat(platform::encodeFileName(path).constData(), &st) != 0) return PathKind::Missing;
  if (S_ISDIR(st.st_mode)) return PathKind::Folder;
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == QLatin1String("mp3") || suffix == QLatin1String("wav")) return PathKind::Audio;
  if (suffix == QLatin1String("ply")) return PathKind::Playlist;
  return PathKind::Other;
}

// The kernel's own views of processes, devices and itself: endless or
// hanging to read, and no songs in them.
bool systemTree(const QString& path) {
  for (const char* top : {"/proc", "/sys", "/dev"}) {
    const QLatin1String t(top);
    if (path == t || (path.startsWith(t) && path.size() > t.size() && path[t.size()] == QLatin1Char('/'))) return true;
  }
  return false;
}

// The folder's real path, links resolved, or "" when it does not answer.
QString realFolder(const QString& folder) {
  const QByteArray native = platform::encodeFileName(folder);
  const std::optional<QByteArray> real = platform::bounded<QByteArray>([native] {
    char* r = realpath(native.constData(), nullptr);
    QByteArray out = r ? QByteArray(r) : QByteArray();
    std::free(r);
    return out;
  });
  if (!real || real->isEmpty()) return {};
  return platform::decodeFileName(*real);
}

// The folder import's walk, off the window's thread.
QStringList walk(const QString& chosen, int room, qint64* beyond) {
  QStringList files;
  const QString root = realFolder(chosen);
  if (root.isEmpty() || systemTree(root)) return files;
  const QString pattern = QStringLiteral("*.mp3");
  auto takeIn = [&](const QString& folder) {
    QStringList subfolders;
    if (*beyond >= LookedUp::kMaxCounted || systemTree(folder)) return subfolders;
    const std::optional<platform::FolderListing> l =
        platform::bounded<platform::FolderListing>([folder, pattern] { return platform::listFolder(folder, pattern); });
    if (!l) return subfolders;  // does not answer: as a folder that can't be read
    for (const QString& name : l->files) {
      // Past the room only counted, for the message that says how many were left out.
      if (files.size() < room)
        files.append(platform::entryPath(folder, name));
      else
        ++*beyond;
    }
    for (const QString& name : l->folders) subfolders.append(platform::entryPath(folder, name));
    return subfolders;
  };
  std::function<void(const QString&, int)> tree = [&](const QString& folder, int levels) {
    const QStringList subfolders = takeIn(folder);
    if (levels == 0) return;
    for (const QString& sub : subfolders) tree(sub, levels - 1);
  };
  tree(root, 4);
  // Under the name it was given by, as the import window lists it.
  if (root != chosen) {
    const QString from = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    const QString to = chosen.endsWith(QLatin1Char('/')) ? chosen : chosen + QLatin1Char('/');
    for (QString& f : files) f = to + f.mid(from.size());
  }
  return files;
}

// Hands the results of lookUpLater to their takers in the order of the calls.
class Deliveries : public QObject {
 public:
  struct Call {
    QPointer<QObject> context;
    std::function<bool(const QList<LookedUp>&)> take;
    bool arrived = false;
    QList<LookedUp> results;
  };

  quint64 add(QObject* context, std::function<bool(const QList<LookedUp>&)> take) {
    calls_[issued_] = Call{context, std::move(take), false, {}};
    return issued_++;
  }

  void arrive(quint64 id, QList<LookedUp> results) {
    auto it = calls_.find(id);
    if (it == calls_.end()) return;
    it->second.arrived = true;
    it->second.results = std::move(results);
    drain();
  }

 private:
  void drain() {
    while (!calls_.empty() && calls_.begin()->second.arrived) {
      Call& c = calls_.begin()->second;
      if (c.context && !c.take(c.results)) {
        if (!retrying_) {
          retrying_ = true;
          QTimer::singleShot(200, this, [this] {
            retrying_ = false;
            drain();
          });
        }
        return;
      }
      calls_.erase(calls_.begin());
    }
  }

  std::map<quint64, Call> calls_;
  quint64 issued_ = 0;
  bool retrying_ = false;
};

// Lives on the window's thread for the whole run.
Deliveries* deliveries() {
  static auto* d = new Deliveries;
  return d;
}

}  // namespace

PathKind kindOf(const QString& path, int answerMs) {
  const std::optional<PathKind> kind = platform::bounded<PathKind>([path] { return kindNow(path); }, answerMs);
  return kind ? *kind : PathKind::NotAnswering;
}

QList<LookedUp> lookUp(const QStringList& paths, int room) {
  QList<LookedUp> out;
  for (const QString& path : paths) {
    LookedUp l{path, kindOf(path), {}, 0, {}};
    if (l.kind == PathKind::NotAnswering) {
      l.why = platform::notAnswering();
    } else if (l.kind == PathKind::Other || l.kind == PathKind::Missing) {
      const std::optional<bool> there = platform::bounded<bool>([path] { return platform::nameExists(path); });
      l.why = !there   ? platform::notAnswering()
              : *there ? QStringLiteral("no es MP3, WAV, una lista .ply ni una carpeta")
                       : QStringLiteral("no existe");
    } else if (l.kind == PathKind::Folder) {
      l.files = walk(path, std::max(room, 0), &l.beyond);
      room -= int(l.files.size());
    } else if (l.kind == PathKind::Audio) {
      --room;
    }
    out.append(std::move(l));
  }
  return out;
}

void lookUpLater(QObject* context, const QStringList& paths, int room,
                 std::function<bool(const QList<LookedUp>&)> take) {
  Deliveries* d = deliveries();
  const quint64 id = d->add(context, std::move(take));
  auto work = [d, id, paths, room] {
    QList<LookedUp> results = lookUp(paths, room);
    QMetaObject::invokeMethod(
        d, [d, id, results = std::move(results)]() mutable { d->arrive(id, std::move(results)); },
        Qt::QueuedConnection);
  };
  try {
    std::thread(work).detach();
  } catch (const std::system_error&) {
    work();
  }
}

QString localPathOf(const QUrl& url, QString* why) {
  const QString host = url.host();
  if (url.isLocalFile() && (host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0))
    return platform::pathFromFileUrl(url);
  if (why) *why = QStringLiteral("«%1» no es un archivo de este equipo").arg(url.toString());
  return {};
}

}  // namespace desktop
