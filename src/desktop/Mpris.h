// The player on the session bus: MPRIS2 for panels, media keys and playerctl,
// and the hand-over of a second start's files to the running player.
#pragma once
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <deque>
#include <functional>
#include <memory>

namespace windows {
class Outside;
}  // namespace windows

namespace desktop {

// The player on the session bus: the media player interface (MPRIS2) that
// panels, media keys and playerctl use, and the hand-over of a second start's
// files to the running player. Every method acts on the Player, or as the
// matching control of the window where the control must show it
// (windows::Outside); the Player's signals and the list's tell of changes,
// which are published once the event loop is back, so nothing here polls.
class Session : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kService = "org.mpris.MediaPlayer2.vevuzuz";
  static constexpr const char* kPath = "/org/mpris/MediaPlayer2";
  static constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
  static constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
  static constexpr const char* kInstanceInterface = "com.vinelo.VEvuzuz";

  // Connects to the session bus, when there is one.
  Session();
  ~Session() override;

  enum class Claim {
    NoBus,   // no session bus: the player runs on its own, without these services
    Owner,   // this process is the player on the bus
    Taken,   // another player has the name
  };
  // Publishes the object and asks for the bus name.
  Claim claim();
  // For a start that found the name taken: hands `paths` to the running
  // player (or, with none, asks it to raise its window). False when it does
  // not answer.
  bool handOver(const QStringList& paths);
  // What a start does first, before it makes anything a window needs: hands
  // `paths` (or a raise) to a player already running, without claiming the
  // name. NotRunning also without a session bus.
  enum class Early { NotRunning, Handed, NoAnswer };
  static Early handOverToRunning(const QStringList& paths);

  // The window the services act on (nullptr before it exists and after it
  // is gone: calls then do nothing).
  void attach(windows::Outside* form);
  windows::Outside* form() const { return form_ ? outside_ : nullptr; }

  // ---- What the interfaces read ----
  QString playbackStatus() const;
  QVariantMap metadata() const;
  qlonglong position() const;  // microseconds heard
  double volume() const;
  QString loopStatus() const;
  bool canPlay() const;
  bool canPause() const;
  bool canSeek() const;
  bool canGoNext() const;
  // The current track's id, or the no-track id.
  QDBusObjectPath trackId() const;
  // The player interface's properties whose values changed since the last
  // call (or the attach), with their new values: what PropertiesChanged says.
  QVariantMap takeChanges();

  // ---- What the interfaces do (queued: a call's reply never waits for a
  // message box the command may show) ----
  void raise();
  void quit();
  void play();
  void pause();
  void playPause();
  void stop();
  void next();
  void seek(qlonglong offset);
  void setPosition(const QDBusObjectPath& track, qlonglong position);
  void openUri(const QString& uri);
  void open(const QStringList& paths);
  void setVolume(double volume);
  void setShuffle(bool on);
  void setLoopStatus(const QString& status);

 signals:
  void Seeked(qlonglong position);

 private:
  struct State;
  State snapshot() const;
  void publishChanges();
  // Runs `action` on the window once the event loop is back and no modal
  // window waits for the user; actions run in the order they came.
  void runQueued(std::function<void(windows::Outside&)> action);
  void runPending();
  // A change was told: publish what changed once the event loop is back.
  void changed();
  std::deque<std::function<void(windows::Outside&)>> pending_;
  // The track the interfaces describe: the engine's file while one is open,
  // else the current file of the window.
  QString track() const;

  QDBusConnection bus_;
  mutable QString idPath_;  // the path trackId() last made an id for
  mutable QDBusObjectPath id_;
  windows::Outside* outside_ = nullptr;
  QPointer<QObject> form_;  // outside_'s window, while it lives
  bool published_ = false;
  bool publishDue_ = false;
  std::unique_ptr<State> last_;
  QList<QMetaObject::Connection> watches_;
};

}  // namespace desktop
