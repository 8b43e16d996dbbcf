// The main window as the desktop services (MPRIS, a second start, the
// command line's files, drops) drive it: the one place where code outside
// the windows reaches the main window. Playback goes to the Player; what must
// look exactly like the user's own hand (a button's picture that flips, a
// slider that moves) goes through the press and move calls here.
#pragma once
#include <QString>
#include <QStringList>

#include "player/Player.h"

class QAbstractItemModel;
class QWidget;

namespace windows {

class Outside {
 public:
  virtual ~Outside() = default;

  virtual player::Player& player() = 0;
  // The window itself, to parent timers on and to watch for its end.
  virtual QWidget* widget() = 0;
  // The confirmed exit has run: no command is taken any more.
  virtual bool ended() const = 0;
  // True while the window can't take a command from outside, as its own
  // controls can't be reached then: a message box or a file dialog waits for
  // the user, or a folder import is walking its folders.
  virtual bool busy() const = 0;

  // ---- The list ----
  virtual int entryCount() const = 0;
  // How many entries the list can hold.
  virtual int capacity() const = 0;
  // Selects entry `index` and plays it as a double-click on it would.
  virtual void playEntry(int index) = 0;
  // The selected entry's index, -1 when none is.
  virtual int selectedIndex() const = 0;
  // Selects entry `index` as a click on it would, without playing it.
  virtual void selectEntry(int index) = 0;
  // An audio file as the Archivo command adds it (false when refused).
  virtual bool addFile(const QString& path) = 0;
  // A playlist file as the load button loads it.
  virtual void loadList(const QString& path) = 0;
  // A folder's files, walked elsewhere as the folder import walks it
  // (subfolders included), added as that import adds them, with its messages;
  // the import window itself is never shown.
  virtual void importWalked(const QString& folder, const QStringList& files) = 0;
  // The list box, where drops land.
  virtual QWidget* dropTarget() = 0;
  // The list's entries, whose row signals tell when they change.
  virtual const QAbstractItemModel* entries() const = 0;

  // ---- As the user's hand ----
  virtual void pressPlay() = 0;        // the play button
  virtual void pressPause() = 0;       // the pause button
  virtual void pressStop() = 0;        // the stop button
  virtual void pressNext() = 0;        // the next-track button
  virtual void pressShuffle() = 0;     // the shuffle switch
  virtual void pressRepeat() = 0;      // the repeat switch
  virtual void pressContinuous() = 0;  // the continuous play switch
  // The position slider moved to `seconds` (within its range), as a drag.
  virtual void movePosition(double seconds) = 0;
  // The volume slider moved to `value` (0..2500), as a drag.
  virtual void moveVolume(int value) = 0;
  virtual int volumeValue() const = 0;
  // The window brought up and forward, or closed as by the window system.
  virtual void raiseWindow() = 0;
  virtual void closeWindow() = 0;
};

}  // namespace windows
