// The player on the session bus: MPRIS2 for panels, media keys and playerctl,
// and the hand-over of a second start's files to the running player.
#pragma once
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusObjectPath>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "desktop/TrackTags.h"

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
class Session : public QObject, protected QDBusContext {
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
    NoBus,  // no session bus: the player runs on its own, without these services
    Owner,  // this process is the player on the bus
    Taken,  // another player has the name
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
  bool canGoPrevious() const;
  // The current track's id, or the no-track id.
  QDBusObjectPath trackId() const;
  // The player interface's properties whose values changed since the last
  // call (or the attach), with their new values: what PropertiesChanged says.
  QVariantMap takeChanges();

  // ---- What the interfaces do (queued: a call's reply never waits for a
  // message box the command may show) ----
  // Commands wait in one queue of at most kMaxQueued; a command like the one
  // before it joins it (two Next make one of two steps, seeks add up, a
  // later volume replaces the earlier), and a turn of the event loop runs a
  // few of them at most, so a flood of calls can't keep the window from
  // answering. A command refused (the queue full, an argument too large)
  // returns its error; it is set and nothing is queued.
  static constexpr int kMaxQueued = 64;
  static constexpr qsizetype kMaxUriLength = qsizetype{64} * 1024;        // characters
  static constexpr int kMaxOpenNames = 32767;                             // one Abrir: as many as the list holds
  static constexpr qsizetype kMaxOpenBytes = qsizetype{8} * 1024 * 1024;  // and all its names together
  struct Refusal {
    QDBusError::ErrorType type = QDBusError::NoError;
    QString text;
    explicit operator bool() const { return type != QDBusError::NoError; }
  };
  Refusal raise();
  Refusal quit();
  Refusal play();
  Refusal pause();
  Refusal playPause();
  Refusal stop();
  Refusal next();
  Refusal previous();
  Refusal seek(qlonglong offset);
  Refusal setPosition(const QDBusObjectPath& track, qlonglong position);
  Refusal openUri(const QString& uri);
  Refusal open(const QStringList& paths);
  Refusal setVolume(double volume);
  Refusal setShuffle(bool on);
  Refusal setLoopStatus(const QString& status);
  // Replies to the bus call being served with `r`'s error, when it is one
  // (calls are delivered to this object, whose adaptors serve them).
  void answer(const Refusal& r);
  // Commands waiting to run.
  int queued() const { return int(pending_.size()); }

 signals:
  void Seeked(qlonglong position);

 private:
  struct State;
  State snapshot() const;
  void publishChanges();
  // A command from outside, kept as what it means so that one like the one
  // before it can join it.
  enum class Kind {
    Raise,
    Quit,
    Play,
    Pause,
    PlayPause,
    Stop,
    Next,
    Previous,
    Seek,
    SetPosition,
    Open,
    Volume,
    Shuffle,
    Loop
  };
  struct Command {
    Kind kind;
    qint64 amount = 1;      // Next, Previous, PlayPause: how many; Seek: microseconds; SetPosition: the position
    double value = 0;       // Volume
    bool on = false;        // Shuffle
    QString text;           // Loop: the status
    QDBusObjectPath track;  // SetPosition
    QStringList paths;      // Open
  };
  // Queues `c` (or joins it to the command before it); runs once the event
  // loop is back and no modal window waits for the user, in the order they came.
  Refusal enqueue(Command c);
  void run(windows::Outside& f, const Command& c);
  void scheduleRun(int delayMs = 0);
  void runPending();
  // A change was told: publish what changed once the event loop is back.
  void changed();
  // The tags of the track described: asked for once the track changes.
  void followTrack();
  void tagsRead(const QString& path, const TrackTags& tags);
  std::deque<Command> pending_;
  bool runDue_ = false;
  bool refusing_ = false;  // the last command was refused: the log has said so
  // The track the interfaces describe: the engine's file while one is open,
  // else the current file of the window.
  QString track() const;

  TagReader* tags_ = nullptr;
  QString tagsFor_;                // the track whose tags were asked for
  std::optional<TrackTags> held_;  // its tags, once read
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
