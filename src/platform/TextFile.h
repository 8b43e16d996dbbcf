#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform {

// Text files of the player (playlists, the last-folder file): UTF-8 bytes, no
// byte-order mark, every line ended by CR LF. A reader ends a line at CR LF or
// at a lone CR; a lone LF stays in the line's text; a last line without an
// end is read all the same (playlists: platform::ListBox::AddLines).

// The first line of a file, or "" when it is missing, unreadable or empty.
QString readFirstLine(const QString& path);

// Writes `lines`, each followed by CR LF, replacing the file atomically: the
// new content goes to a temporary file beside it that is renamed into place,
// so a failed write leaves the previous file whole. The folder is created
// when it is missing. Returns false with a reason when nothing was written.
bool writeTextLines(const QString& path, const QStringList& lines, QString* error = nullptr);
// The same for text already in that form.
bool writeFileAtomic(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// The whole file's bytes; false with a reason when it can't be opened or read.
bool readFileBytes(const QString& path, QByteArray& bytes, QString* error = nullptr);

}  // namespace platform
