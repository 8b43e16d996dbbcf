// The player's view of the playlist: the entries and the selection it plays
// from. The main window's list box stands behind it.
#pragma once
#include <QString>
#include <QStringList>

namespace player {

class Playlist {
 public:
  virtual ~Playlist() = default;
  virtual int count() const = 0;
  // The selected entry's index, -1 for none.
  virtual int selected() const = 0;
  virtual void select(int index) = 0;
  // Entry `index`'s path; empty outside the list.
  virtual QString entry(int index) const = 0;
  // The selected entry's path; empty with none selected.
  virtual QString selectedEntry() const = 0;
  virtual QStringList entries() const = 0;
};

}  // namespace player
