// What a path from outside stands for (audio, playlist, folder...), looked up
// with a bound on how long the file system may take to answer.
#pragma once
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace desktop {

// What a path handed to the player from outside (the command line, a second
// start, a drop on the list, a D-Bus OpenUri) stands for.
enum class PathKind { Audio, Playlist, Folder, Other, Missing, NotAnswering };

// By one look at the file system, waiting for it at most `answerMs`
// (NotAnswering after that).
PathKind kindOf(const QString& path, int answerMs = 3000);

// One path from outside as looked up: its kind and, for a folder, the MP3
// files its import takes, in the import's order (the folder and four levels
// below, a folder's files before its subfolders, hidden entries and links to
// folders left out). Nothing under /proc, /sys or /dev is taken; once the
// list's room is taken the walk only counts the files it finds, and it stops
// after as many again as the list holds.
struct LookedUp {
  QString path;
  PathKind kind = PathKind::Missing;
  QStringList files;
  // For a folder: its files the walk found beyond the list's room, counted
  // but not kept; the walk stops once kMaxCounted are counted.
  qint64 beyond = 0;
  static constexpr qint64 kMaxCounted = 32767;
  QString why;  // for a path left out (Other, Missing, NotAnswering): the reason, in Spanish
};

// Looks `paths` up in order, each call into the file system bounded as
// kindOf is (a folder that does not answer adds nothing). `room`: how many
// entries the list can still take. Blocks: for threads other than the
// window's, and for the start before there is a window.
QList<LookedUp> lookUp(const QStringList& paths, int room);

// The same on a thread of its own, so the window's thread never waits on a
// file system. `take` gets the results on `context`'s thread, each call's in
// the order the calls were made; a `take` that returns false (the window is
// busy) is asked again a moment later, and the calls after it wait.
void lookUpLater(QObject* context, const QStringList& paths, int room,
                 std::function<bool(const QList<LookedUp>&)> take);

// The local path of a file URL given from outside: only file URLs of this
// computer (no host, or "localhost"). Otherwise "" and, in `why`, the
// message for a name that can't be opened.
QString localPathOf(const QUrl& url, QString* why = nullptr);

}  // namespace desktop
