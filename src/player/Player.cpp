// The player: the play routine, pause and stop, the end of a track, the play
// modes and the shuffle choice, on the engine and the playlist.
#include "player/Player.h"

#include <QChar>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <optional>
#include <utility>

#include "platform/FileNames.h"
#include "platform/Rounding.h"

namespace player {

namespace {

int roundedSeconds(double seconds) {
  const long long s = platform::roundHalfEven(seconds);
  return static_cast<int>(std::clamp<long long>(s, 0, INT_MAX));
}

}  // namespace

QString failureText(Failure kind) {
  const QString second = QStringLiteral("o la direccion del archivo no es valida!");
  if (kind == Failure::NoFileToPlay)
    return QStringLiteral("  No hay un archivo para reproducir!, ") + QChar(u'\r') + second;
  // The program says one thing for every other kind: the sound card or the path.
  return QStringLiteral("La tarjeta de sonido esta siendo utilizada por otra aplicación!,") + QChar(u'\r') + second;
}

QString failureDetail(Failure kind) {
  switch (kind) {
    case Failure::NoFileToPlay: return {};
    case Failure::MissingFile: return QStringLiteral("el archivo no existe");
    case Failure::EmptyFile: return QStringLiteral("archivo vacío");
    case Failure::UndecodableFile: return QStringLiteral("no se puede decodificar");
    case Failure::UnreadableFile: return QStringLiteral("no se puede leer el archivo");
    case Failure::FileNotResponding: return QStringLiteral("el archivo no responde");
    case Failure::NoSoundOutput: return QStringLiteral("no hay salida de sonido");
    case Failure::SoundServerClosed: return QStringLiteral("el servidor de sonido se cerró");
  }
  return {};
}

Player::Player(std::unique_ptr<engine::MediaEngine> engine, Playlist& list, QObject* parent)
    : QObject(parent), engine_(std::move(engine)), list_(list) {
  engine::EngineEvents events;
  events.successorStarted = [this](const QString& path) { successorHeard(path); };
  engine_->setEvents(events);
}

Player::~Player() = default;

void Player::setCurrentFile(const QString& path) {
  current_ = path;
  emit trackChanged(path);
}

void Player::setFlags(bool playing, bool pausa, bool paro) {
  const rules::PlaybackState before = state();
  f_.Playing = playing;
  f_.Pausa = pausa;
  f_.Paro = paro;
  if (state() != before) emit stateChanged(state());
  noteHeard();
}

rules::PlaybackState Player::heardState() const {
  if (!f_.Playing && followsOut_ && engine_->isPlaying()) {
    const QString open = engine_->fileName();
    if (!open.isEmpty() && (open == endingFile_ || open == joinPath_ || open == droppedAhead_))
      return rules::PlaybackState::Running;
  }
  return state();
}

void Player::noteHeard() {
  if (quiet_ > 0) return;
  const rules::PlaybackState now = heardState();
  if (now == heard_) return;
  heard_ = now;
  emit heardStateChanged(now);
}

void Player::start() {
  setFlags(false, false, true);
  f_.Volumen1 = true;
  setMode(Mode::Continuar, true);
}

void Player::enterState(rules::PlaybackState s) {
  using S = rules::PlaybackState;
  setFlags(s == S::Running || s == S::Resumed, s == S::Paused || s == S::Resumed || s == S::StoppedAfterPause,
           s == S::Stopped || s == S::StoppedAfterPause);
}

// Play, as a step of the play routine: with no file open there is nothing
// to play, which counts as a failed step.
void Player::playOpenFile() {
  if (engine_->fileName().isEmpty()) throw engine::EngineError("no file open");
  engine_->play();
}

void Player::openSelected(const QString& selected) {
  engine_->setFileName(selected);
  duration_ = roundedSeconds(engine_->duration());
  emit durationChanged(duration_);
}

// Play the open file and follow it: time, title, history, progress.
void Player::goOn() {
  playOpenFile();
  setCurrentFile(engine_->fileName());
  history_.record(engine_->fileName());
  setFlags(true, f_.Pausa, false);
  emit started();
}

void Player::play() {
  // Whatever this play changes, whoever follows the position looks again.
  emit playRequested();
  const QString selected = list_.selectedEntry();
  // The successor the engine has joined already: it is being heard, so its
  // steps follow without opening it again.
  const bool heard =
      joining_ && !f_.Pausa && !selected.isEmpty() && selected == engine_->fileName() && engine_->isPlaying();
  if (!heard) {
    dropSuccessor();
    followsOut_ = false;
  }
  Step step = Step::Open;
  engine::ErrorKind why = engine::ErrorKind::Other;
  closedByFailedPlay_ = false;
  try {
    if (!f_.Pausa) {
      // A fresh play of the selected entry, from its beginning.
      if (!heard) engine_->setFileName(selected);
      step = Step::Play;
      if (!heard) playOpenFile();
      step = Step::Done;
      duration_ = roundedSeconds(engine_->duration());
      emit durationChanged(duration_);
      setFlags(true, f_.Pausa, false);
      setCurrentFile(engine_->fileName());
      history_.record(engine_->fileName());
      emit lampChanged(Lamp::Play, true);
      emit started();
    } else {
      if (f_.Paro) {
        // Stopped after a pause: the selected entry is opened anew.
        openSelected(selected);
        step = Step::Play;
        goOn();
      }
      // Resume the paused track, or go on with the one just opened. Pausa
      // stays set, and the play button keeps the look its press showed.
      step = Step::Play;
      emit lampChanged(Lamp::Pause, false);
      goOn();
      step = Step::Done;
    }

    if (f_.Volumen1) {
      // The first play brings the volume control to its top, then the
      // engine to the loudest level, which the top stands for.
      emit volumeSwept();
      setVolume(0);
    }
    f_.Volumen1 = false;
  } catch (const engine::EngineError& e) {
    // Cut short: what was done stays done; the check below reports it.
    why = e.kind();
  }
  planAhead();
  if (engine_->fileName().isEmpty()) {
    closedByFailedPlay_ = f_.Playing;
    report(failureOf(step, why, selected));
  }
}

// The engine's kind of error where it names one; otherwise what the path
// shows on disk names the file's faults, and the step that failed tells an
// unreadable file from a refused output.
Failure Player::failureOf(Step step, engine::ErrorKind why, const QString& selected) const {
  using K = engine::ErrorKind;
  if (selected.isEmpty()) return Failure::NoFileToPlay;
  switch (why) {
    case K::Missing: return Failure::MissingFile;
    case K::Empty: return Failure::EmptyFile;
    case K::Undecodable: return Failure::UndecodableFile;
    case K::Unreadable: return Failure::UnreadableFile;
    case K::NotResponding: return Failure::FileNotResponding;
    case K::NoOutput: return Failure::NoSoundOutput;
    case K::Other: break;
  }
  if (step == Step::Open) {
    if (!platform::nameExists(selected)) return Failure::MissingFile;
    if (QFileInfo(selected).size() == 0) return Failure::EmptyFile;
    return Failure::UndecodableFile;
  }
  return Failure::NoSoundOutput;
}

void Player::report(Failure kind) {
  // Nothing is selected: whatever the cause, there was no file to play.
  if (list_.selectedEntry().isEmpty()) kind = Failure::NoFileToPlay;
  emit failed(kind, failureText(kind));
  emit lampChanged(Lamp::Play, false);
}

void Player::playSelected() {
  dropSuccessor();
  if (f_.Pausa) {
    // The paused track gives way to a fresh start: the pause lamp goes out
    // with it, as after any play from a paused state.
    engine_->stop();
    setFlags(f_.Playing, false, f_.Paro);
    emit lampChanged(Lamp::Pause, false);
  }
  play();
}

void Player::playEntry(int index) {
  list_.select(index);
  playSelected();
}

void Player::pauseOrResume() {
  dropSuccessor();
  if (f_.Playing) {
    emit lampChanged(Lamp::Play, false);
    emit lampChanged(Lamp::Pause, true);
    engine_->pause();
    emit paused();
    setFlags(false, true, f_.Paro);
  } else if (f_.Paro) {
    // Nothing to pause or resume.
    emit lampChanged(Lamp::Pause, false);
  } else {
    emit lampChanged(Lamp::Pause, false);
    try {
      engine_->play();
    } catch (const engine::EngineError&) {
      // A sound device lost while paused: the resume goes on without sound
      // rather than ending the program; stop and play start over.
    }
    emit resumed();
    emit lampChanged(Lamp::Play, true);
    setPlaying(true);
    planAhead();
  }
}

void Player::stop(const StopTail& how) {
  const Quiet quiet(*this);
  dropSuccessor();
  if (how.closeFile) {
    followsOut_ = false;
    emit lampChanged(Lamp::Stop, false);
    emit lampChanged(Lamp::Play, false);
    emit lampChanged(Lamp::Pause, false);
    engine_->stop();
    try {
      engine_->setFileName(QString());  // closing never fails to "open"
    } catch (const engine::EngineError&) {
    }
  } else {
    emit lampChanged(Lamp::Play, false);
  }
  setFlags(false, f_.Pausa, true);
  emit stopped(how);
}

void Player::stopButton() {
  stop({.closeFile = true, .keepPolling = true, .clearTime = true});
  setCurrentFile(list_.entry(list_.selected()));
}

void Player::soundLost() {
  if (!soundGone()) return;
  stopButton();
  report(Failure::SoundServerClosed);
}

void Player::next() {
  dropSuccessor();
  if (list_.count() == 0) return;
  if (f_.Shuffle) {
    if (f_.Playing) {
      f_.SigPlay = true;
      alAzar();
    }
    f_.SigPlay = false;
    return;
  }
  list_.select(rules::nextIndex(list_.selected(), list_.count()));
  setCurrentFile(list_.selectedEntry());
  if (f_.Playing) playSelected();
}

void Player::previous() {
  const int n = list_.count();
  if (n == 0) return;
  int index = -1;
  if (f_.Shuffle) {
    const QString before = rules::playedBefore(history_.text(), current_);
    if (!before.isEmpty()) index = int(list_.entries().indexOf(before));
  }
  if (index < 0) index = rules::previousIndex(list_.selected(), n);
  list_.select(index);
  setCurrentFile(list_.selectedEntry());
  if (f_.Playing) playSelected();
}

void Player::alAzar() {
  if (!f_.Shuffle) return;
  if (list_.count() == 0) return;  // no index can be drawn from an empty list
  applyDraw(draw());
}

Player::Draw Player::draw() {
  const int n = list_.count();
  // The history cannot change while the attempts run: it is split once, when
  // a candidate first has to be judged.
  std::optional<rules::ShuffleRound> round;
  for (;;) {
    const int k = rules::azarDraw(azar, n);
    // With one entry the selection stays: the candidate is the selected
    // entry, or the only one when none is selected.
    const int candidate = n > 1 ? k : std::max(list_.selected(), 0);
    if (f_.Replay) return {candidate, Draw::Repeat};
    if (history_.isEmpty()) return {candidate, Draw::FirstOfRound};
    if (!round) round.emplace(history_.text(), n, [this] { return list_.entries(); });
    switch (round->judge(list_.entry(candidate))) {
      case rules::Candidate::Played: continue;  // a new attempt
      case rules::Candidate::AllPlayed: return {candidate, Draw::AllPlayed};
      case rules::Candidate::Unplayed: return {candidate, Draw::Unplayed};
    }
  }
}

void Player::applyDraw(const Draw& d) {
  const int n = list_.count();
  if (n == 0 || d.index >= n) return;
  if (n > 1 || list_.selected() < 0) list_.select(d.index);
  switch (d.outcome) {
    case Draw::Repeat:
      playSelected();
      if (f_.Playing) f_.SeDetuvo = false;
      return;
    case Draw::FirstOfRound: playSelected(); return;
    case Draw::AllPlayed:
      // Nothing plays; the candidate stays selected and shown.
      emit nothingLeft();
      setCurrentFile(list_.selectedEntry());
      return;
    case Draw::Unplayed:
      if (f_.SigPlay) {
        playSelected();
        if (f_.Playing) f_.SeDetuvo = false;
      }
      return;
  }
}

void Player::dropSuccessor() {
  if (joining_) return;
  drawStale_ = true;
  droppedAhead_.clear();
  if (!joinPath_.isEmpty() && !engine_->queued().isEmpty()) engine_->cancelQueued();
  dropAhead();
  // A list edit leaves the track playing: what follows is looked up anew.
  planAhead();
}

void Player::dropAhead() {
  if (ahead_) ahead_->stop();
  if (aheadPath_.isEmpty()) return;
  if (engine_->queued() == aheadPath_) engine_->cancelQueued();
  aheadPath_.clear();
}

void Player::planAhead() {
  if (ahead_) ahead_->stop();
  if (!f_.Playing || !aheadPath_.isEmpty() || engine_->fileName().isEmpty()) return;
  // Where the trigger comes: once the rounded position reaches the rounded
  // duration, half a second before it (or at the start), never past the end.
  const double length = engine_->duration();
  const double trigger = std::max(0.0, double(duration_) - 0.5);
  if (length - trigger >= kAheadSeconds) return;  // the trigger leaves time enough
  if (!ahead_) {
    ahead_ = new QTimer(this);
    ahead_->setSingleShot(true);
    ahead_->setTimerType(Qt::PreciseTimer);
    connect(ahead_, &QTimer::timeout, this, &Player::queueAhead);
  }
  const double left = length - engine_->currentPosition();
  ahead_->start(std::max(0, int((left - kAheadSeconds) * 1000)));
}

// What the trigger will decide, by the same rule, flags and list as they
// stand now, handed to the engine to open and decode ahead. The shuffle
// choice's draw is left to the trigger.
void Player::queueAhead() {
  if (!f_.Playing || !aheadPath_.isEmpty() || !engine_->isPlaying() || !engine_->queued().isEmpty()) return;
  if (engine_->duration() - engine_->currentPosition() > kAheadSeconds + 0.02) {
    planAhead();  // woken early
    return;
  }
  const rules::AfterTrack next = successor();
  if (next.play < 0 || (next.askShuffle && f_.Shuffle && list_.count() > 0)) return;
  const QString path = list_.entry(next.play);
  if (path.isEmpty()) return;
  engine_->queueNext(path);
  if (engine_->queued() == path) aheadPath_ = path;
}

void Player::setMode(Mode mode, bool on) {
  bool& flag = mode == Mode::Continuar ? f_.Continuar : mode == Mode::Replay ? f_.Replay : f_.Shuffle;
  if (flag == on) return;
  flag = on;
  emit modesChanged();
}

void Player::switchMode(Mode mode, bool on) {
  setMode(mode, on);
  // Switching shuffle on begins a new round: every entry may come.
  if (mode == Mode::Replay || (mode == Mode::Shuffle && on)) history_.clear();
}

void Player::setVolume(int volume) {
  engine_->setVolume(volume);
  emit volumeChanged(volume);
}

void Player::setBalance(int balance) { engine_->setBalance(balance); }

void Player::seek(double seconds) {
  dropSuccessor();
  engine_->setCurrentPosition(seconds);
  planAhead();
  emit seeked(seconds);
}

void Player::refreshTitle() {
  if (f_.Playing) setCurrentFile(engine_->fileName());
}

int Player::roundedPosition() const {
  return static_cast<int>(std::clamp<long long>(platform::roundHalfEven(position()), INT_MIN, INT_MAX));
}

// The player stops when the rounded position reaches the rounded duration,
// up to half a second before the real end, and decides then what follows,
// the shuffle choice's draw included. The engine is handed that entry to
// join on to the track's last sample; its play steps come when its first
// sample is heard (successorHeard). With nothing joined, what follows
// waits until the track has been heard to its last sample, so no track
// loses its end.
void Player::endOfTrack() {
  // A join heard since the engine last looked is taken up first, so the
  // decision below starts from what is heard.
  engine_->update();
  droppedAhead_.clear();
  // The entry queued ahead has been joined and is heard already: the
  // position is its own, and its event, on its way, stands for the trigger.
  if (!aheadPath_.isEmpty() && engine_->queued().isEmpty() && engine_->isPlaying() && engine_->fileName() == aheadPath_)
    return;
  const Quiet quiet(*this);
  const QString ahead = std::exchange(aheadPath_, QString());
  decide();
  if (!engine_->isPlaying()) {
    if (!ahead.isEmpty() && engine_->queued() == ahead) engine_->cancelQueued();
    afterTrack();
    return;
  }
  endingFile_ = engine_->fileName();
  followsOut_ = heardSuccessor() >= 0;
  queueSuccessor(ahead);
  waitForTrackOut();
}

void Player::decide() {
  trackEnded();
  successor_ = successor();
  draw_.reset();
  drawStale_ = false;
  if (successor_.askShuffle && f_.Shuffle && list_.count() > 0) draw_ = draw();
}

int Player::heardSuccessor() const {
  if (draw_ && draw_->outcome != Draw::AllPlayed) return draw_->index;
  return successor_.play;
}

void Player::queueSuccessor(const QString& ahead) {
  joinPath_.clear();
  const int index = heardSuccessor();
  const QString path = index >= 0 ? list_.entry(index) : QString();
  if (!ahead.isEmpty() && path != ahead && engine_->queued() == ahead) {
    // A switch or the shuffle draw decided otherwise: the decision replaces
    // it; one already handed to the device is cancelled first. Its join may
    // still be heard while this goes on: successorHeard then gives it way.
    droppedAhead_ = ahead;
    if (!path.isEmpty()) engine_->queueNext(path);
    if (engine_->queued() == ahead) engine_->cancelQueued();
  }
  if (path.isEmpty()) return;
  engine_->queueNext(path);  // the entry queued ahead is kept as it is
  if (engine_->queued() == path) joinPath_ = path;
}

void Player::trackEnded() {
  f_.SeDetuvo = true;
  // The engine is left to play the track out.
  stop({.closeFile = false, .keepPolling = false, .clearTime = false});
  setFlags(f_.Playing, false, f_.Paro);
}

rules::AfterTrack Player::successor() const {
  return rules::afterTrack(f_.Continuar, f_.Replay, f_.Shuffle, list_.selected(), list_.count());
}

void Player::afterTrack() {
  const Quiet quiet(*this);
  followsOut_ = false;
  if (!joining_) joinPath_.clear();
  const rules::AfterTrack next = successor_;
  // A drawn entry being heard already is what the shuffle choice plays: the
  // entry that would give way to it at once is not started first.
  const bool drawnHeard = joining_ && draw_ && draw_->outcome != Draw::AllPlayed;
  if (next.play >= 0 && !drawnHeard) playEntry(next.play);
  if (next.askShuffle) askShuffle();
}

void Player::askShuffle() {
  if (!f_.SeDetuvo) return;  // a successor has started already
  f_.SigPlay = true;
  if (joining_ && draw_) {
    applyDraw(*draw_);  // the entry drawn at the trigger is being heard
    return;
  }
  if (!f_.Shuffle || list_.count() == 0) return;
  applyDraw(draw_ && !drawStale_ ? *draw_ : draw());
}

void Player::successorHeard(const QString& path) {
  if (!aheadPath_.isEmpty() && path == aheadPath_) {
    heardAhead(path);
    return;
  }
  if (!droppedAhead_.isEmpty() && path == std::exchange(droppedAhead_, QString())) {
    droppedAheadHeard(path);
    return;
  }
  if (joinPath_.isEmpty() || path != joinPath_) return;
  // A command took over since: a stop closed the file, a play opened one.
  if (f_.Playing || engine_->fileName() != path) {
    joinPath_.clear();
    return;
  }
  const Quiet quiet(*this);
  trackOutDue_ = false;
  if (trackOut_) trackOut_->stop();
  joining_ = true;
  afterTrack();
  joining_ = false;
  joinPath_.clear();
  emit joined();
}

// The entry queued ahead is heard and the trigger has not looked yet (its
// poll came late, or the track's trigger is its last sample): the ending
// track has been heard to its end, so the trigger is now. Its decision is
// taken as endOfTrack takes it; the entry is taken up only when that
// decision is the entry, and otherwise gives way to what it decided.
void Player::heardAhead(const QString& path) {
  aheadPath_.clear();
  if (!f_.Playing || engine_->fileName() != path) return;  // a command took over
  const Quiet quiet(*this);
  decide();
  const int index = heardSuccessor();
  if (index >= 0 && list_.entry(index) == path) {
    joinPath_ = path;
    successorHeard(path);
    return;
  }
  engine_->stop();
  afterTrack();
}

// The entry queued ahead was joined while the trigger decided another: it
// has been heard for a moment only, and gives way to the decision, as in
// heardAhead.
void Player::droppedAheadHeard(const QString& path) {
  if (f_.Playing || engine_->fileName() != path) return;  // a command took over
  const Quiet quiet(*this);
  trackOutDue_ = false;
  if (trackOut_) trackOut_->stop();
  engine_->stop();
  afterTrack();
}

void Player::setTrackOutClock(TrackOutClock schedule) { clock_ = std::move(schedule); }

void Player::lookAgain() {
  const Quiet quiet(*this);
  trackOutDue_ = false;
  waitForTrackOut();
}

void Player::waitForTrackOut() {
  // A play (a double-click), the stop button, clearing or removing the
  // playing entry came in between: that has taken over.
  if (f_.Playing || engine_->fileName() != endingFile_) {
    // The queued successor was joined and is told of next: it takes over.
    // So was the entry queued ahead the trigger dropped, and it gives way.
    if (!f_.Playing && !engine_->fileName().isEmpty() &&
        (engine_->fileName() == joinPath_ || engine_->fileName() == droppedAhead_)) {
      trackOutDue_ = true;  // still waiting, for the event now
      return;
    }
    followsOut_ = false;
    noteHeard();
    return;
  }
  if (engine_->isPlaying()) {
    // Asleep until just before the end, then a look every few milliseconds.
    const double left = engine_->duration() - engine_->currentPosition();
    const int ms = left > 0.05 ? int((left - 0.03) * 1000) : 3;
    trackOutDue_ = true;
    if (clock_) {
      clock_(ms);
      return;
    }
    if (!trackOut_) {
      trackOut_ = new QTimer(this);
      trackOut_->setSingleShot(true);
      connect(trackOut_, &QTimer::timeout, this, &Player::lookAgain);
    }
    trackOut_->start(ms);
    return;
  }
  afterTrack();
}

}  // namespace player
