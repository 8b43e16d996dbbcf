// The player: the engine, the state of playback and the sequencing of
// tracks (the play routine, pause, stop, the end of a track, the play modes
// and the shuffle choice). No window here: windows and the desktop services
// call its commands and follow its signals.
#pragma once
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "engine/MediaEngine.h"
#include "player/Playlist.h"
#include "rules/Advance.h"
#include "rules/Azar.h"
#include "rules/PlaybackState.h"
#include "rules/Played.h"

class QTimer;

namespace player {

// The player's flags, by their design names.
struct Flags {
  // The engine plays a track. Set by the play routine and the resume;
  // cleared by the pause and every stop.
  bool Playing = false;
  // A pause happened since the last fresh start from the list. Set by the
  // pause; cleared by the start-up, a play from the list and a track's end.
  bool Pausa = false;
  // Stopped: the next play opens the selected entry anew. Set by the
  // start-up and every stop; cleared by the play routine.
  bool Paro = false;
  // A request for the next track is asking alAzar for an entry. Set by
  // askShuffle and next, cleared by next.
  bool SigPlay = false;
  // A track ended and alAzar has not started a successor yet. Set by
  // trackEnded, cleared by alAzar; read by askShuffle.
  bool SeDetuvo = false;
  // The play modes: continuous play, repeat, shuffle.
  bool Continuar = false;
  bool Replay = false;
  bool Shuffle = false;
  // The first play's volume sweep is still due. Set by the start-up,
  // cleared by the play routine.
  bool Volumen1 = false;
};

enum class Mode { Continuar, Replay, Shuffle };

// Why a play left no file open, the program's message for it and the reason
// the message's details give.
enum class Failure {
  NoFileToPlay,       // nothing selected
  MissingFile,        // the selected path names no file
  EmptyFile,          // the file holds no byte
  UndecodableFile,    // the file is there but no decoder takes it
  UnreadableFile,     // the path can't be read (permissions, a folder, a device)
  FileNotResponding,  // its open didn't return in time (a stalled disk)
  NoSoundOutput,      // the file opened, the sound output refused to start
  SoundServerClosed,  // the sound device or server went away while playing
};
QString failureText(Failure kind);
// The reason in a few words; empty for NoFileToPlay, which the text says.
QString failureDetail(Failure kind);

// The transport buttons whose pressed look the player decides.
enum class Lamp { Play, Pause, Stop };

// How a stop differs from one place to another: the stop button, clearing
// the list, removing the playing or the last entry, and the end of a track.
struct StopTail {
  // Stop the engine, close its file and release the stop, play and pause
  // lamps; otherwise only the play lamp goes out and the engine plays the
  // track out.
  bool closeFile;
  // The progress poll goes on (an engine with no file) instead of stopping.
  bool keepPolling;
  // The time display goes back to "00:00".
  bool clearTime;
};

class Player : public QObject {
  Q_OBJECT
 public:
  Player(std::unique_ptr<engine::MediaEngine> engine, Playlist& list, QObject* parent = nullptr);
  ~Player() override;

  engine::MediaEngine& engine() { return *engine_; }
  const engine::MediaEngine& engine() const { return *engine_; }
  const Flags& flags() const { return f_; }
  rules::PlaybackState state() const { return rules::playbackState(f_.Playing, f_.Pausa, f_.Paro); }
  // The state as a listener hears it, which the desktop publishes: Running
  // while the end of a track is still sounding and a successor follows it
  // (the flags have cleared Playing at the end-of-track trigger, up to half
  // a second before), otherwise state().
  rules::PlaybackState heardState() const;

  // The path whose title the window shows (the design's ArchivoActual).
  const QString& currentFile() const { return current_; }
  void setCurrentFile(const QString& path);
  // The played history (the design's Reproducidos).
  rules::PlayedHistory& history() { return history_; }
  const rules::PlayedHistory& history() const { return history_; }
  // The shuffle choice's random numbers; tests fix them with azar.seed().
  rules::Azar azar;

  // ---- Commands ----
  // The program's start: stopped, continuous play on, the volume sweep due.
  void start();
  // Takes `state` (one of the five the transport leaves) as the player's,
  // with the engine as it stands: for set-ups where the engine holds a file
  // of its own (the tests' fake engine).
  void enterState(rules::PlaybackState state);
  // The play routine (Reproducir): a fresh start of the selected entry, or
  // with a pause behind it, the resume or the stopped entry anew.
  void play();
  // A play from the list (a double-click): a paused track gives way first.
  void playSelected();
  // Selects entry `index` and plays it as a double-click would.
  void playEntry(int index);
  // The pause button: pause while playing, resume when paused.
  void pauseOrResume();
  // Stop: not playing, stopped, the position back at 0, the rest as `how` says.
  void stop(const StopTail& how);
  // The stop button's stop: closes the file, the poll goes on, and the
  // selected entry becomes the current file.
  void stopButton();
  // The next-track command (irSiguiente): the next entry, or with shuffle on
  // a random one while playing.
  void next();
  // The way back, as next's mirror: the entry before the selected one (the
  // last from the first), made current and played when playing; with shuffle
  // on, the entry played before the current one, when the history has one.
  void previous();
  // Whether previous() has somewhere to go: whenever the list has entries.
  bool canGoPrevious() const { return list_.count() > 0; }
  // The shuffle choice (alAzar): draws entries until one may play.
  void alAzar();
  // A command came before a queued successor was heard (a stop, pause,
  // seek, next, double-click, a list edit): the engine drops it and the end
  // of the track goes on as with nothing queued.
  void dropSuccessor();
  // A mode as its button's press switches it: repeat's press empties the
  // history, shuffle's empties it when it switches on.
  void switchMode(Mode mode, bool on);
  // A mode set without the press's effect on the history.
  void setMode(Mode mode, bool on);
  void setVolume(int volume);  // the engine's level, -2500..0
  int volume() const { return engine_->volume(); }
  void setBalance(int balance);
  int balance() const { return engine_->balance(); }
  void setMute(bool mute) { engine_->setMute(mute); }
  void seek(double seconds);
  // The title refresh: while playing, the engine's file is the current file.
  void refreshTitle();

  // ---- Progress and the end of a track ----
  double position() const { return engine_->currentPosition(); }
  // The position and the duration as whole seconds (halves to even), as the
  // position slider shows them; the duration is taken when a play opens a file.
  int roundedPosition() const;
  int roundedDuration() const { return duration_; }
  // The end-of-track trigger: the rounded position has reached the rounded
  // duration.
  bool atTrackEnd() const { return roundedPosition() >= duration_; }
  // Playing, and the engine closed the track by itself (its sound device or
  // server went away).
  // A file that failed to open closes the track that played, which the play
  // routine has reported already.
  bool soundGone() const { return f_.Playing && !closedByFailedPlay_ && engine_->fileName().isEmpty(); }
  // The sound went away: the stop button's stop, then the failure. Once:
  // nothing more while the sound isn't gone.
  void soundLost();
  // The end of a track, in its steps: trackEnded, the successor decided
  // (successor()), then, once the track's last sample has been heard, the
  // successor played (afterTrack).
  void endOfTrack();
  void trackEnded();
  // What follows the track now playing, by the play modes and the selection:
  // the one decision of a successor, taken by endOfTrack at the trigger.
  rules::AfterTrack successor() const;
  void afterTrack();
  void askShuffle();
  // The queued successor is being heard: its play routine's steps now. One
  // queued ahead of the trigger and heard before it means the ending track
  // has been heard to its end, which is its trigger: endOfTrack's decision is
  // taken then, and only a successor it confirms is taken up.
  void successorHeard(const QString& path);
  void droppedAheadHeard(const QString& path);
  // How long before a track's end its likely successor is handed to the
  // engine, when the trigger would come later than that (a duration's
  // fraction just above a half leaves the trigger only milliseconds).
  static constexpr double kAheadSeconds = 0.3;
  // The successor handed to the engine ahead of the trigger; empty when none.
  const QString& queuedAhead() const { return aheadPath_; }
  // The end of a track is still being heard and what follows it waits.
  bool hearingTrackOut() const { return trackOutDue_; }
  void waitForTrackOut();
  // When the wait looks again: `schedule(ms)` arranges a call of lookAgain()
  // after `ms` milliseconds. The default is a timer of the player; tests hand
  // their own and look again when they have moved the engine on.
  using TrackOutClock = std::function<void(int ms)>;
  void setTrackOutClock(TrackOutClock schedule);
  void lookAgain();

 signals:
  void stateChanged(rules::PlaybackState state);
  void heardStateChanged(rules::PlaybackState state);
  void trackChanged(const QString& path);
  // The rounded duration of the file a play just opened.
  void durationChanged(int seconds);
  void modesChanged();
  void volumeChanged(int volume);
  void seeked(double seconds);
  void failed(player::Failure kind, const QString& text);
  void lampChanged(player::Lamp lamp, bool lit);
  // The steps the window follows with its timers and displays.
  void playRequested();  // the position may jump: look at it again
  void started();        // a play went on: position, time and title followed
  void paused();
  void resumed();
  void stopped(const player::StopTail& how);
  void volumeSwept();  // the first play's sweep of the volume control
  void nothingLeft();  // the shuffle choice found every entry played
  // A queued successor's first sample is being heard and its play steps
  // have run: whoever follows the end of a track looks at once.
  void joined();

 private:
  enum class Step { Open, Play, Done };
  void setFlags(bool playing, bool pausa, bool paro);
  void setPlaying(bool playing) { setFlags(playing, f_.Pausa, f_.Paro); }
  void playOpenFile();
  void openSelected(const QString& selected);
  void goOn();
  void report(Failure kind);
  Failure failureOf(Step step, engine::ErrorKind why, const QString& selected) const;
  // One run of the shuffle choice's draws, without touching the list: the
  // candidate and what the choice does with it.
  struct Draw {
    enum Outcome { Repeat, FirstOfRound, Unplayed, AllPlayed };
    int index = -1;
    Outcome outcome = AllPlayed;
  };
  Draw draw();
  void applyDraw(const Draw& d);
  // The entry whose play follows the track now ending, -1 for none.
  int heardSuccessor() const;
  // The trigger's decision: the end of the track, its successor and draw.
  void decide();
  // Hands the decided successor to the engine; `ahead` is the one queued
  // ahead, kept when it is the decision and replaced otherwise.
  void queueSuccessor(const QString& ahead);
  // The entry queued ahead heard before the trigger looked.
  void heardAhead(const QString& path);
  // Arranges the queue ahead for the track now heard, when its trigger comes
  // less than kAheadSeconds before its end; queueAhead() hands it over.
  void planAhead();
  void queueAhead();
  // The entry queued ahead is forgotten, and dropped by the engine.
  void dropAhead();
  void noteHeard();
  // Holds heardStateChanged back while a sequence passes through states no
  // listener hears.
  struct Quiet {
    explicit Quiet(Player& p) : p(p) { ++p.quiet_; }
    ~Quiet() {
      if (--p.quiet_ == 0) p.noteHeard();
    }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;
    Player& p;
  };

  std::unique_ptr<engine::MediaEngine> engine_;
  Playlist& list_;
  Flags f_;
  QString current_;
  bool closedByFailedPlay_ = false;  // the last play failed and left Playing as it was
  rules::PlayedHistory history_;
  int duration_ = 10;  // the position slider's range before any play
  rules::AfterTrack successor_;
  std::optional<Draw> draw_;  // the shuffle choice drawn at the trigger
  QString joinPath_;          // handed to the engine to follow the ending track
  QString aheadPath_;         // handed to the engine ahead of the trigger, not decided yet
  QString droppedAhead_;      // queued ahead, then replaced by the trigger's decision
  QTimer* ahead_ = nullptr;   // when to queue ahead
  bool joining_ = false;      // the play steps of a successor already heard
  bool followsOut_ = false;   // the track out sounds and a successor follows it
  bool drawStale_ = false;    // a command came after the draw: the choice draws anew
  int quiet_ = 0;             // heardStateChanged waits for the sequence's end
  rules::PlaybackState heard_ = rules::PlaybackState::Stopped;
  QString endingFile_;
  bool trackOutDue_ = false;
  TrackOutClock clock_;
  QTimer* trackOut_ = nullptr;
};

}  // namespace player
