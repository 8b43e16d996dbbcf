// Folders: one-pass listing, the mounted volumes, and the drive, folder and file
// lists of the directory import window `Form2`.
#include "platform/Folders.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QStorageInfo>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/AppFolder.h"
#include "platform/FileNames.h"

namespace platform {

namespace {

// Ascending names without regard to letter case; names that differ only in
// case keep a fixed order.
void sortNames(QStringList& names) {
  // Names equal apart from case, such as "Abba" and "abba", fall back to plain comparison, which
  // puts "Abba" first. Without that tie-break std::sort, which is not stable, could leave them in
  // either order.
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
  });
}

// Bytes from 0x80 up pass through unchanged, so multi-byte UTF-8 characters are compared exactly,
// whatever the locale.
inline char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Does the raw name end in `suffix` (already in lower case), ASCII letters
// compared without regard to case?
bool endsWithFolded(const char* name, std::size_t length, const QByteArray& suffix) {
  const auto n = static_cast<std::size_t>(suffix.size());
  // Keeps `tail` from pointing before the start of a name shorter than the suffix. For "song.MP3"
  // (8 bytes) and ".mp3" (4), `tail` starts at byte 4.
  if (length < n) return false;
  const char* tail = name + (length - n);
  for (std::size_t i = 0; i < n; ++i)
    if (asciiLower(tail[i]) != suffix[qsizetype(i)]) return false;
  return true;
}

// Drops the leading "*", so "*.MP3" becomes ".mp3". Both "*" and an empty pattern give an empty
// suffix, which every name ends in, so callers must test for the empty pattern themselves.
QByteArray foldedSuffix(const QString& pattern) {
  QByteArray s = encodeFileName(pattern.mid(1));
  for (char& c : s) c = asciiLower(c);
  return s;
}

// DirListBox::fill() stores each row's depth under this role, and the delegate reads it back.
constexpr int kIndentRole = Qt::UserRole + 1;
constexpr int kIndentPixels = 7;

// Draws each row of the folder list moved right by its depth.
class IndentDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem o(option);
    // Only the left edge moves: depth 3 shifts the row 21 pixels. A row without a stored depth
    // counts as 0.
    o.rect.adjust(index.data(kIndentRole).toInt() * kIndentPixels, 0, 0, 0);
    QStyledItemDelegate::paint(p, o, index);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // Must grow by the same amount as paint() shifts.
    s.rwidth() += index.data(kIndentRole).toInt() * kIndentPixels;
    return s;
  }
};

}  // namespace

// ---- Folder listing ----

FolderListing listFolder(const QString& folder, const QString& pattern) {
  FolderListing out;
  if (folder.isEmpty()) return out;
  // The folder is opened by its real bytes. On failure, as for an empty name, `ok` stays false and
  // the lists stay empty.
  DIR* dir = opendir(encodeFileName(folder).constData());
  if (!dir) return out;
  out.ok = true;
  // Belongs to `dir`: closedir() closes it, so it must not be closed separately. With it fstatat()
  // takes bare entry names, and no full path has to be built.
  const int fd = dirfd(dir);
  const bool anyFile = pattern == QLatin1String("*");
  const bool noFile = pattern.isEmpty();
  const QByteArray suffix = foldedSuffix(pattern);

  while (const dirent* e = readdir(dir)) {
    const char* name = e->d_name;
    if (name[0] == '.') continue;  // hidden, and the "." and ".." entries
    unsigned char type = e->d_type;
    bool link = type == DT_LNK;
    // Some file systems don't report a type. This stat doesn't follow links, so a link is
    // recognised as one and resolved by the next block; an entry that has vanished meanwhile is
    // skipped.
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      link = S_ISLNK(st.st_mode);
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    // A link takes the type of its target, so a link to a file is listed like a file, while `link`
    // still tells linked folders from real ones.
    if (link) {
      struct stat st;
      if (fstatat(fd, name, &st, 0) != 0) continue;  // dangling
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type == DT_DIR) {
      (link ? out.linkedFolders : out.folders).append(decodeFileName(name));
    } else if (type == DT_REG && !noFile) {
      // The suffix is tested on the raw bytes, so only names that match are decoded.
      if (anyFile || endsWithFolded(name, std::strlen(name), suffix)) out.files.append(decodeFileName(name));
    }
  }
  closedir(dir);
  sortNames(out.folders);
  sortNames(out.linkedFolders);
  sortNames(out.files);
  return out;
}

bool matchesPattern(const QString& name, const QString& pattern) {
  // Must come first: the empty suffix of an empty pattern would match every name.
  if (pattern.isEmpty()) return false;
  if (pattern == QLatin1String("*")) return true;
  const QByteArray raw = encodeFileName(name);
  return endsWithFolded(raw.constData(), std::size_t(raw.size()), foldedSuffix(pattern));
}

QString entryPath(const QString& folder, const QString& name) {
  // "/" and "music" give "/music"; "/home" and "music" give "/home/music".
  if (folder.endsWith(QChar(kSeparator))) return folder + name;
  return folder + QChar(kSeparator) + name;
}

QString folderPath(const QString& path) {
  // Without this an empty path would turn into the program's working folder.
  if (path.isEmpty()) return {};
  // cleanPath() resolves ".." by text alone, without following links: "/home/music/.." becomes
  // "/home".
  return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

// ---- Drives ----

namespace {

bool contains(const QString& mountPoint, const QString& path) {
  // The general test below would look for "//" here and miss everything under the root.
  if (mountPoint == QLatin1String("/")) return path.startsWith(QLatin1Char('/'));
  // The added slash keeps "/mnt/disk" from claiming "/mnt/disk2".
  return path == mountPoint || path.startsWith(mountPoint + QLatin1Char('/'));
}

bool isRemovableMount(const QString& p) {
  for (const char* base : {"/media", "/run/media", "/mnt"}) {
    const QString b = QString::fromLatin1(base);
    if (p == b || p.startsWith(b + QLatin1Char('/'))) return true;
  }
  return false;
}

}  // namespace

QList<Volume> browsableVolumes(const QList<Volume>& mounted, const QString& home) {
  QList<Volume> ready;
  for (const Volume& v : mounted)
    if (v.ready && !v.rootPath.isEmpty()) ready.append(v);

  QList<Volume> out;
  // The first occurrence keeps its place, so a home folder on the root volume adds no second "/".
  auto add = [&out](const Volume& v) {
    for (const Volume& o : out)
      if (o.rootPath == v.rootPath) return;
    out.append(v);
  };
  for (const Volume& v : ready)
    if (v.rootPath == QLatin1String("/")) add(v);
  // The home folder's volume: the deepest mount point that holds it.
  const Volume* homeVolume = nullptr;
  // With "/" and "/home" mounted, a home of "/home/user" fits both, and the longer "/home" wins.
  // The pointer refers into `ready`, which must not change until it has been used.
  for (const Volume& v : ready)
    if (!home.isEmpty() && contains(v.rootPath, home) &&
        (!homeVolume || v.rootPath.size() > homeVolume->rootPath.size()))
      homeVolume = &v;
  if (homeVolume) add(*homeVolume);
  QList<Volume> removable;
  for (const Volume& v : ready)
    if (isRemovableMount(v.rootPath)) removable.append(v);
  std::sort(removable.begin(), removable.end(),
            [](const Volume& a, const Volume& b) { return a.rootPath < b.rootPath; });
  for (const Volume& v : removable) add(v);
  return out;
}

QList<Volume> mountedVolumes() {
  QList<Volume> out;
  for (const QStorageInfo& s : QStorageInfo::mountedVolumes())
    out.append({s.rootPath(), s.name(), s.isValid() && s.isReady()});
  return out;
}

DriveListBox::DriveListBox(QWidget* parent) : QComboBox(parent) {
  // The order matters: setDriveOf() searches the items setVolumes() adds, and connecting last
  // keeps this first selection from emitting Change.
  setVolumes(browsableVolumes(mountedVolumes(), QDir::homePath()));
  setDriveOf(QDir::currentPath());
  connect(this, &QComboBox::currentIndexChanged, this, [this] { emit Change(); });
}

// Reads the mount point stored with the item, not its text, which may carry a label; empty when
// nothing is current.
QString DriveListBox::Drive() const { return currentData().toString(); }

void DriveListBox::setDriveOf(const QString& path) {
  int best = -1;
  qsizetype bestLength = -1;
  for (int i = 0; i < count(); ++i) {
    const QString root = itemData(i).toString();
    // "/" contains every absolute path, so it wins only if no deeper mount point fits. If none
    // fits at all, the current volume stays.
    if (contains(root, path) && root.size() > bestLength) {
      best = i;
      bestLength = root.size();
    }
  }
  if (best >= 0) setCurrentIndex(best);
}

void DriveListBox::setVolumes(const QList<Volume>& volumes) {
  // Must be read before clear() empties the list.
  const QString current = Drive();
  // clear() and addItem() move the current index while the list is being rebuilt; unblocked, each
  // move would emit Change.
  const QSignalBlocker quiet(this);
  clear();
  for (const Volume& v : volumes) {
    const QString text = v.name.isEmpty() || v.rootPath == QLatin1String("/")
                             ? v.rootPath
                             : v.rootPath + QStringLiteral(" [") + v.name + QLatin1Char(']');
    addItem(text, v.rootPath);
  }
  // findData() gives -1 when the volume is gone; the first one then becomes current, or none in an
  // empty list.
  const int keep = findData(current);
  setCurrentIndex(keep >= 0 ? keep : (count() > 0 ? 0 : -1));
}

// ---- Folder list ----

DirListBox::DirListBox(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformItemSizes(true);
  setItemDelegate(new IndentDelegate(this));
  connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { openRow(row(item)); });
  // The root stands in when the working folder can't be listed.
  if (!setPath(QDir::currentPath())) setPath(QStringLiteral("/"));
}

bool DirListBox::setPath(const QString& path) {
  const QString p = folderPath(path);
  if (p.isEmpty()) return false;
  // Listed before any member is touched, so a failure leaves the old folder in place. The empty
  // pattern leaves files out.
  const FolderListing listing = listFolder(p, QString());
  if (!listing.ok) return false;
  QStringList names = listing.folders + listing.linkedFolders;
  // Each list is sorted on its own; joined, they need sorting again to mix links with real
  // folders.
  sortNames(names);
  subfolders_.clear();
  subfolders_.reserve(names.size());
  for (const QString& n : names) subfolders_.append(entryPath(p, n));
  // Compared before `path_` is overwritten. Opening the same folder again refreshes the rows
  // without emitting Change, and a handler of Change finds the new rows already in place.
  const bool changed = p != path_;
  path_ = p;
  fill();
  if (changed) emit Change();
  return true;
}

void DirListBox::fill() {
  // The current folder and its ancestors, root first.
  QStringList chain;
  // Each step up goes through folderPath(), so "/home/music" gives "/", "/home", "/home/music".
  // The path is absolute, so the walk reaches "/" and stops.
  for (QString p = path_;; p = folderPath(p + QStringLiteral("/.."))) {
    chain.prepend(p);
    if (p == QLatin1String("/")) break;
  }
  const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
  clear();
  rowPaths_.clear();
  auto addRow = [this](const QString& path, const QString& text, const QIcon& icon, int depth) {
    // The row shows readable text, which can't be turned back into a path; the real one goes into
    // `rowPaths_` at the same position.
    auto* item = new QListWidgetItem(icon, readableName(text));
    item->setData(kIndentRole, depth);
    item->setToolTip(readableName(path));
    addItem(item);
    rowPaths_.append(path);
  };
  for (int i = 0; i < chain.size(); ++i) {
    const QString& p = chain[i];
    // The root has no last section, so it shows its whole path.
    addRow(p, i == 0 ? p : p.section(QChar(kSeparator), -1), open, i);
  }
  // A chain of three puts the current folder in row 2 and its subfolders at depth 3.
  const int currentRow = static_cast<int>(chain.size()) - 1;
  for (const QString& s : subfolders_) addRow(s, s.section(QChar(kSeparator), -1), closed, currentRow + 1);
  setCurrentRow(currentRow);
}

void DirListBox::openRow(int row) {
  // The argument refers into `rowPaths_`, which fill() clears, so setPath() must not read it after
  // that; it works from its own cleaned copy.
  if (row >= 0 && row < rowPaths_.size()) setPath(rowPaths_.at(row));
}

void DirListBox::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    openRow(currentRow());
    return;
  }
  QListWidget::keyPressEvent(e);
}

// ---- File list ----

FileListBox::FileListBox(const QString& pattern, QWidget* parent) : QListView(parent), pattern_(pattern) {
  setModel(&model_);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setUniformItemSizes(true);
}

void FileListBox::setPath(const QString& folder) {
  path_ = folder;
  // `names_` keeps the real names and the model their readable form, in the same order, so a row
  // number serves both. A failed listing empties both.
  names_ = listFolder(folder, pattern_).files;
  QStringList shown;
  shown.reserve(names_.size());
  for (const QString& n : names_) shown.append(readableName(n));
  model_.setStringList(shown);
}

}  // namespace platform
