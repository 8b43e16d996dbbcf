// Names a playlist file can't hold (a CR or LF in them), left out of every
// addition to the list, and what the user is told.
#pragma once
#include <QString>
#include <QStringList>

namespace rules {

// A playlist file holds one entry per line, so a name with a CR or an LF in
// it can't be written there: read back it would come apart into pieces.
// Such files are left out of every addition to the list, and the user is told.
bool fitsInPlaylist(const QString& path);

// Removes the paths that don't fit from `paths`; returns how many it removed.
int leaveOutUnfit(QStringList& paths);

// What the user is told when `count` files were left out that way.
QString leftOutMessage(int count);

// What the user is told when files handed from outside (the command line, a
// second start, a drop, a D-Bus call) found the list full: the full list's
// own words, with how many files were left out (with `atLeast`, more than
// that many: they were not all counted).
QString listFullMessage(int capacity, qint64 leftOut, bool atLeast = false);

}  // namespace rules
