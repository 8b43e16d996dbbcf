// Folders: one-pass listing (the import and the paths from outside walk with
// it) and the import window `Form2`'s drive (`Drive1`), folder (`Dir1`) and file (`File1`) lists.
#pragma once
#include <QComboBox>
#include <QList>
#include <QListView>
#include <QListWidget>
#include <QString>
#include <QStringList>
#include <QStringListModel>

namespace platform {

// ---- Folder listing ----

// What one pass over a folder finds. Hidden entries (names beginning with a
// dot) and anything that is neither a folder nor a regular file are left
// out. Names are in ascending order, without regard to letter case.
struct FolderListing {
  bool ok = false;            // false: the folder could not be opened
  QStringList folders;        // subfolders that are folders themselves
  QStringList linkedFolders;  // symbolic links to folders
  QStringList files;          // regular files (or links to them) that match
};

// Lists `folder` in one pass of readdir, telling folders from files by the
// entry's type where the file system gives it (a stat only for links and
// entries of unknown type). `pattern` is "*" followed by a suffix (such as
// "*.mp3"), matched without regard to ASCII letter case; "*" alone matches
// every file and an empty pattern none.
FolderListing listFolder(const QString& folder, const QString& pattern);

// True when `name` matches a pattern of that form.
bool matchesPattern(const QString& name, const QString& pattern);

// The full path of the entry `name` of `folder`: a folder whose path already
// ends in the separator (the root) takes the name directly, any other gets
// one separator between.
QString entryPath(const QString& folder, const QString& name);

// The folder list's form of a path: absolute and clean, no trailing separator
// except for the root.
QString folderPath(const QString& path);

// ---- Drives ----

// A mounted file system as the drive list needs it.
struct Volume {
  QString rootPath;  // mount point
  QString name;      // label, may be empty
  bool ready = true;
};

// Of `mounted`, the volumes a user browses, ready ones only: the root, the
// volume that holds `home`, and removable media under /media, /run/media and
// /mnt. Root first, then home's volume, then the rest by mount point; each
// once.
QList<Volume> browsableVolumes(const QList<Volume>& mounted, const QString& home);

// The mounted file systems of this computer.
QList<Volume> mountedVolumes();

// The drive list: the browsable volumes, one of them current. Change comes
// whenever the current volume changes.
class DriveListBox : public QComboBox {
  Q_OBJECT
 public:
  explicit DriveListBox(QWidget* parent = nullptr);

  // Mount point of the current volume.
  QString Drive() const;
  // Makes current the volume that holds `path` (the one with the longest
  // mount point that contains it).
  void setDriveOf(const QString& path);
  // Fills the list again from `volumes`, keeping the current one if it is
  // still there.
  void setVolumes(const QList<Volume>& volumes);

 signals:
  void Change();
};

// ---- Folder list ----

// A folder list: the current folder with its ancestors above it, root first,
// and the current folder's subfolders below it. A double-click (or Enter) on
// a row opens that folder. Indexes, as the import uses them, count the
// subfolders only.
class DirListBox : public QListWidget {
  Q_OBJECT
 public:
  // Starts at the program's working folder.
  explicit DirListBox(QWidget* parent = nullptr);

  QString Path() const { return path_; }
  // Opens `path`; returns false, and stays where it was, when it names no
  // folder that can be listed.
  bool setPath(const QString& path);

  // The current folder's subfolders, in the list's order.
  int ListCount() const { return static_cast<int>(subfolders_.size()); }
  QString List(int i) const { return subfolders_.value(i); }

 signals:
  void Change();

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void fill();
  void openRow(int row);

  QString path_;
  QStringList rowPaths_;    // full path of every row, in view order
  QStringList subfolders_;  // full paths of the subfolder rows
};

// ---- File list ----

// A file list: the names of the files in one folder that match its pattern,
// hidden files left out, ascending names.
class FileListBox : public QListView {
  Q_OBJECT
 public:
  explicit FileListBox(const QString& pattern, QWidget* parent = nullptr);

  QString Pattern() const { return pattern_; }
  QString Path() const { return path_; }
  // Points the list at `folder`; a folder that can't be listed lists nothing.
  void setPath(const QString& folder);

  int ListCount() const { return static_cast<int>(names_.size()); }
  QString List(int i) const { return names_.value(i); }

 private:
  QString pattern_;
  QString path_;
  QStringList names_;
  QStringListModel model_;
};

}  // namespace platform
