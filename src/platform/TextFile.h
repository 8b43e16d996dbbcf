// The player's text files (playlists, the last-folder file): safe reads and
// atomic, checked writes, with faults tests can inject.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform {

// Text files of the player (playlists, the last-folder file): UTF-8 bytes, no
// byte-order mark, every line ended by CR LF. A reader ends a line at CR LF or
// at a lone CR; a lone LF stays in the line's text; a last line without an
// end is read all the same (playlists: controls::ListBox::AddLines). Paths
// reach the file system as the bytes they were made from (FileNames.h).

// How a read went. Only Ok fills the bytes.
enum class ReadStatus {
  Ok,
  Missing,     // no such file (or a folder on the way is missing)
  NotRegular,  // a folder, a FIFO, a device...: never opened for reading
  Failed,      // there is a file, but it can't be opened or read
};

// Opens without blocking, so a FIFO or a device can't hang the program, and
// reads only regular files. `error` gets a reason in Spanish.
ReadStatus readFileBytes(const QString& path, QByteArray& bytes, QString* error = nullptr);

// The first line of a file, or "" when it is missing, unreadable or empty.
QString readFirstLine(const QString& path);

// Writes `lines`, each followed by CR LF, replacing the file atomically: the
// new content goes to a temporary file beside it, is synced to the disk and
// renamed into place, and the folder is synced after. Every step is checked:
// a failure before the rename leaves the previous file whole and removes the
// temporary file. The folder is created when it is missing. A symbolic link
// to a regular file has that file replaced; a link to anything else is
// replaced itself. Returns false with a reason when the new content is not
// safely in place.
bool writeTextLines(const QString& path, const QStringList& lines, QString* error = nullptr);
// The same for text already in that form.
bool writeFileAtomic(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Removes the temporary files that a write of `path` left beside it when the
// program was killed half-way (none is left otherwise); a write under way in
// another process is left alone. Returns how many were removed.
int removeStaleTemporaries(const QString& path);

// Keeps the file at `path` under a free name beside it, "<name> (anterior)"
// followed by the extension, or "(anterior 2)" and so on when that is taken.
// The file stays at `path` as well until it is replaced. Returns the kept
// path, or "" with a reason (nothing to keep: "" without one).
QString keepBeside(const QString& path, QString* error = nullptr);

// For tests: the steps of reading and writing that can be made to fail as a
// failing disk would, each with the error number given.
enum class FileStep { Open, Read, Write, Sync, Close, Rename, SyncFolder };
void injectFileFault(FileStep step, int error);
void clearFileFaults();

}  // namespace platform
