#pragma once
#include <QString>
#include <QStringList>

namespace windows {
class Outside;
}  // namespace windows

namespace desktop {

// What a path handed to the player from outside (the command line, a second
// start, a drop on the list, a D-Bus OpenUri) stands for.
enum class PathKind { Audio, Playlist, Folder, Other, Missing };
PathKind kindOf(const QString& path);

// Adds `paths` to the list in order, each as the player's own command adds
// it: an MP3 or WAV file as the Archivo command, a folder as the folder
// import with subfolders, a .ply file as the load button. Other files and
// missing paths are left out and named in `skipped`. Returns the index of the
// first entry added, -1 when nothing was.
int addPaths(windows::Outside& form, const QStringList& paths, QStringList* skipped = nullptr);

// The paths addPaths would take; each one left out is named on the standard
// error with the reason.
QStringList usablePaths(const QStringList& paths);

// True while the window can't take a command from outside, as its own
// controls can't be reached then: a message box or a file dialog waits for
// the user, or a folder import is walking its folders.
bool busy(const windows::Outside& form);

// addPaths, then plays the first entry added as a double-click on it would.
// Paths left out are reported on the standard error.
void openPaths(windows::Outside& form, const QStringList& paths);

}  // namespace desktop
