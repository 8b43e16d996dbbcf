// File names as bytes: every path decoded to a QString and back to the very same
// bytes, and the readable form shown to the user.
#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

class QUrl;

namespace platform {

// File names on this desktop are bytes, usually but not always UTF-8 (a
// Latin-1 "café" copied from an old disk). The player holds every path as a
// QString and turns it back into the very same bytes wherever it meets the
// file system, so an entry always names the file it was made from.
//
// Decoding takes valid UTF-8 as characters and each byte of an invalid
// sequence as the lone surrogate U+DC80 + (byte - 0x80): no byte is lost.
// Encoding does the reverse. Every path that comes in (folder walk, file
// dialog, playlist files, the command line) and goes out (engine, playlist
// files, last-folder file) passes through these two.
QString decodeFileName(QByteArrayView bytes);
QByteArray encodeFileName(QStringView name);

// The text to show for a name: the kept bytes appear as U+FFFD. Only for
// display and for the accessibility tree, never to open a file.
QString readableName(const QString& name);

// Qt's file dialog lists names through its own lossy decoding (every invalid
// byte becomes U+FFFD). Maps a path it returned to the path of the entry it
// showed, with the entry's real bytes; a name that matches no entry (a new
// name typed into a save dialog) is kept as typed.
QString pathFromDialog(const QString& shown);

// A local file URL (file:///...) as a path with the URL's very bytes: its
// percent-escapes are the name's bytes, whatever their encoding.
QString pathFromFileUrl(const QUrl& url);
// The file URL of `path`, each of its bytes escaped as it stands.
QString fileUrlOf(const QString& path);

// Whether anything has the name `path`: a hidden file, a folder, or a link
// that points nowhere count as well.
bool nameExists(const QString& path);

}  // namespace platform
