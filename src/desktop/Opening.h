// Files, folders and playlists handed to the player from outside (the
// command line, a second start, a drop on the list, a D-Bus OpenUri), added
// to the list as the player's own commands add them.
#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "desktop/PathLookup.h"

namespace windows {
class Outside;
}  // namespace windows

namespace desktop {

// Adds what `looked` found to the list in order, each as the player's own
// command adds it: an MP3 or WAV file as the Archivo command, a folder's
// files as the folder import with subfolders, a .ply file as the load
// button. Other files, missing paths and paths that did not answer are left
// out and named in `skipped`. Returns the index of the first entry added, -1
// when nothing was.
int addLookedUp(windows::Outside& form, const QList<LookedUp>& looked, QStringList* skipped = nullptr);

// The same for `paths`, looked up on the window's thread (each lookup
// bounded as kindOf's).
int addPaths(windows::Outside& form, const QStringList& paths, QStringList* skipped = nullptr);

// The same with the lookups on a thread of their own: the window goes on
// answering meanwhile, and the entries are added once it is free (no box or
// import waiting for the user), in the order of the calls. Paths left out
// are reported on the standard error; `added` gets the first entry's index.
void addPathsLater(windows::Outside& form, const QStringList& paths, const std::function<void(int first)>& added = {});

// The paths addPaths would take; each one left out is named on the standard
// error with the reason.
QStringList usablePaths(const QStringList& paths);

// True while the window can't take a command from outside, as its own
// controls can't be reached then: a message box or a file dialog waits for
// the user, or a folder import is walking its folders.
bool busy(const windows::Outside& form);

// addPathsLater, then plays the first entry added as a double-click on it
// would.
void openPaths(windows::Outside& form, const QStringList& paths);

}  // namespace desktop
