// The session bus services: the MPRIS2 root and player adaptors, the claim of
// the bus name, a second start's hand-over and the changes published.
#include "desktop/Mpris.h"

#include <QAbstractItemModel>
#include <QCryptographicHash>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <climits>
#include <cmath>
#include <cstdio>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "desktop/Opening.h"
#include "platform/FileNames.h"
#include "rules/Advance.h"
#include "rules/Display.h"
#include "windows/main/Outside.h"

namespace desktop {

namespace {

const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
constexpr double kVolumeMax = 2500;  // the volume slider's range is 0..2500
// How much of the queue one turn of the event loop runs, at most.
constexpr int kSliceCommands = 8;
constexpr int kSliceMs = 20;

}  // namespace

// ---------------------------------------------------------------- adaptors

class RootAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
  Q_PROPERTY(QString Identity READ identity)
  Q_PROPERTY(QString DesktopEntry READ desktopEntry)
  Q_PROPERTY(bool CanRaise READ yes)
  Q_PROPERTY(bool CanQuit READ yes)
  Q_PROPERTY(QStringList SupportedUriSchemes READ uriSchemes)
  Q_PROPERTY(QStringList SupportedMimeTypes READ mimeTypes)
 public:
  explicit RootAdaptor(Session* s) : QDBusAbstractAdaptor(s), s_(s) {}
  QString identity() const { return QStringLiteral("Vinelo's VEvuzuz"); }
  QString desktopEntry() const { return QStringLiteral("vevuzuz"); }
  bool yes() const { return true; }
  QStringList uriSchemes() const { return {QStringLiteral("file")}; }
  QStringList mimeTypes() const {
    return {QStringLiteral("audio/mpeg"), QStringLiteral("audio/x-wav"), QStringLiteral("audio/wav")};
  }
 public slots:
  void Raise() { s_->answer(s_->raise()); }
  void Quit() { s_->answer(s_->quit()); }

 private:
  Session* s_;
};

class PlayerAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
  Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
  Q_PROPERTY(QVariantMap Metadata READ metadata)
  Q_PROPERTY(qlonglong Position READ position)
  Q_PROPERTY(double Volume READ volume WRITE setVolume)
  Q_PROPERTY(bool Shuffle READ shuffle WRITE setShuffle)
  Q_PROPERTY(QString LoopStatus READ loopStatus WRITE setLoopStatus)
  Q_PROPERTY(bool CanPlay READ canPlay)
  Q_PROPERTY(bool CanPause READ canPause)
  Q_PROPERTY(bool CanSeek READ canSeek)
  Q_PROPERTY(bool CanGoNext READ canGoNext)
  Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
  Q_PROPERTY(bool CanControl READ canControl)
 public:
  explicit PlayerAdaptor(Session* s) : QDBusAbstractAdaptor(s), s_(s) {
    connect(s, &Session::Seeked, this, &PlayerAdaptor::Seeked);
  }
  QString playbackStatus() const { return s_->playbackStatus(); }
  QVariantMap metadata() const { return s_->metadata(); }
  qlonglong position() const { return s_->position(); }
  double volume() const { return s_->volume(); }
  void setVolume(double v) { s_->setVolume(v); }  // a refused set is logged
  bool shuffle() const { return s_->form() && s_->form()->player().flags().Shuffle; }
  void setShuffle(bool on) { s_->setShuffle(on); }
  QString loopStatus() const { return s_->loopStatus(); }
  void setLoopStatus(const QString& status) { s_->setLoopStatus(status); }
  bool canPlay() const { return s_->canPlay(); }
  bool canPause() const { return s_->canPause(); }
  bool canSeek() const { return s_->canSeek(); }
  bool canGoNext() const { return s_->canGoNext(); }
  bool canGoPrevious() const { return s_->canGoPrevious(); }
  bool canControl() const { return true; }
 public slots:
  void Play() { s_->answer(s_->play()); }
  void Pause() { s_->answer(s_->pause()); }
  void PlayPause() { s_->answer(s_->playPause()); }
  void Stop() { s_->answer(s_->stop()); }
  void Next() { s_->answer(s_->next()); }
  void Previous() { s_->answer(s_->previous()); }
  void Seek(qlonglong offset) { s_->answer(s_->seek(offset)); }
  void SetPosition(const QDBusObjectPath& track, qlonglong position) { s_->answer(s_->setPosition(track, position)); }
  void OpenUri(const QString& uri) { s_->answer(s_->openUri(uri)); }
 signals:
  void Seeked(qlonglong position);

 private:
  Session* s_;
};

// The running player's door for a second start.
class InstanceAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.vinelo.VEvuzuz")
 public:
  explicit InstanceAdaptor(Session* s) : QDBusAbstractAdaptor(s), s_(s) {}
 public slots:
  // File URLs of absolute paths, as the command line gives them: a bus
  // string must be UTF-8, an escaped URL carries any name's bytes.
  void Abrir(const QStringList& urls) {
    qsizetype bytes = 0;
    for (const QString& u : urls) bytes += u.size();
    if (urls.size() > Session::kMaxOpenNames || bytes > Session::kMaxOpenBytes) {
      s_->answer(
          {QDBusError::LimitsExceeded,
           QStringLiteral("demasiados archivos de una vez: %1 nombres, %2 caracteres").arg(urls.size()).arg(bytes)});
      return;
    }
    QStringList paths;
    for (const QString& u : urls) paths.append(platform::pathFromFileUrl(QUrl(u)));
    s_->answer(s_->open(paths));
  }

 private:
  Session* s_;
};

// ---------------------------------------------------------------- state

// The published values of the player interface that change.
struct Session::State {
  QString playbackStatus;
  QVariantMap metadata;
  double volume = 0;
  bool shuffle = false;
  QString loopStatus;
  bool canPlay = false, canPause = false, canSeek = false, canGoNext = false, canGoPrevious = false;
};

namespace {

// The session bus. Qt's first connection starts its bus thread, whose own
// bookkeeping Qt frees at exit in an order the leak checker does not always
// see through: what that first call allocates is left out of its reports.
QDBusConnection sessionBus() {
#if defined(__SANITIZE_ADDRESS__)
  const __lsan::ScopedDisabler notChecked;
#endif
  return QDBusConnection::sessionBus();
}

}  // namespace

Session::Session() : bus_(sessionBus()) {
  tags_ = new TagReader(this);
  connect(tags_, &TagReader::ready, this, &Session::tagsRead);
  new RootAdaptor(this);
  new PlayerAdaptor(this);
  new InstanceAdaptor(this);
}

Session::~Session() {
  attach(nullptr);
  if (published_) {
    bus_.unregisterService(QString::fromLatin1(kService));
    bus_.unregisterObject(QString::fromLatin1(kPath));
  }
}

Session::Claim Session::claim() {
  if (!bus_.isConnected()) return Claim::NoBus;
  // The object is there before the name, so a caller that sees the name finds it.
  if (!bus_.registerObject(QString::fromLatin1(kPath), this, QDBusConnection::ExportAdaptors)) return Claim::NoBus;
  QDBusConnectionInterface* names = bus_.interface();
  const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
      names->registerService(QString::fromLatin1(kService), QDBusConnectionInterface::DontQueueService,
                             QDBusConnectionInterface::DontAllowReplacement);
  if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
    published_ = true;
    return Claim::Owner;
  }
  bus_.unregisterObject(QString::fromLatin1(kPath));
  return reply.isValid() ? Claim::Taken : Claim::NoBus;
}

bool Session::handOver(const QStringList& paths) { return handOverToRunning(paths) == Early::Handed; }

void Session::attach(windows::Outside* form) {
  for (const QMetaObject::Connection& c : watches_) disconnect(c);
  watches_.clear();
  outside_ = form;
  form_ = form ? form->widget() : nullptr;
  tags_->cancel();
  tagsFor_.clear();
  held_.reset();
  if (!form) {
    pending_.clear();
    return;
  }
  if (!pending_.empty()) scheduleRun();
  player::Player* p = &form->player();
  // Every jump, the user's own moves of the position slider among them; a
  // new track's start is told by its metadata, not as a jump.
  watches_ << connect(p, &player::Player::seeked, this, [this] { emit Seeked(position()); });
  // The tags follow the track, read off the window's thread.
  const auto follow = [this] { followTrack(); };
  watches_ << connect(p, &player::Player::trackChanged, this, follow);
  watches_ << connect(p, &player::Player::stateChanged, this, follow);
  // The first read waits for the event loop: at start-up the window is
  // shown first, and the tag reader's module loads beside its first frame
  // rather than beside its making. (A window never shown still gets it.)
  QTimer::singleShot(0, this, [this, form] {
    if (outside_ == form) followTrack();
  });
  last_ = std::make_unique<State>(snapshot());
  if (!published_) return;
  // What the published values are made of: the Player's state, track,
  // modes and volume, and the list's entries.
  const auto tell = [this] { changed(); };
  watches_ << connect(p, &player::Player::stateChanged, this, tell);
  watches_ << connect(p, &player::Player::heardStateChanged, this, tell);
  watches_ << connect(p, &player::Player::trackChanged, this, tell);
  watches_ << connect(p, &player::Player::durationChanged, this, tell);
  watches_ << connect(p, &player::Player::modesChanged, this, tell);
  watches_ << connect(p, &player::Player::volumeChanged, this, tell);
  const QAbstractItemModel* list = form->entries();
  watches_ << connect(list, &QAbstractItemModel::rowsInserted, this, tell);
  watches_ << connect(list, &QAbstractItemModel::rowsRemoved, this, tell);
  watches_ << connect(list, &QAbstractItemModel::modelReset, this, tell);
}

void Session::followTrack() {
  const QString now = track();
  if (now == tagsFor_) return;
  // Until the new track's tags are read, its metadata has the window's title.
  tagsFor_ = now;
  held_.reset();
  if (now.isEmpty())
    tags_->cancel();
  else
    tags_->request(now);
  changed();
}

void Session::tagsRead(const QString& path, const TrackTags& tags) {
  if (path != tagsFor_) return;
  held_ = tags;
  changed();
}

void Session::changed() {
  if (publishDue_ || !published_) return;
  publishDue_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        publishDue_ = false;
        publishChanges();
      },
      Qt::QueuedConnection);
}

Session::State Session::snapshot() const {
  State s;
  s.playbackStatus = playbackStatus();
  s.metadata = metadata();
  s.volume = volume();
  s.shuffle = form_ && outside_->player().flags().Shuffle;
  s.loopStatus = loopStatus();
  s.canPlay = canPlay();
  s.canPause = canPause();
  s.canSeek = canSeek();
  s.canGoNext = canGoNext();
  s.canGoPrevious = canGoPrevious();
  return s;
}

QVariantMap Session::takeChanges() {
  QVariantMap changed;
  if (!form_ || !last_) return changed;
  const State now = snapshot();
  auto note = [&](const char* name, const auto& was, const auto& is) {
    if (was != is) changed.insert(QString::fromLatin1(name), QVariant::fromValue(is));
  };
  note("PlaybackStatus", last_->playbackStatus, now.playbackStatus);
  note("Metadata", last_->metadata, now.metadata);
  note("Volume", last_->volume, now.volume);
  note("Shuffle", last_->shuffle, now.shuffle);
  note("LoopStatus", last_->loopStatus, now.loopStatus);
  note("CanPlay", last_->canPlay, now.canPlay);
  note("CanPause", last_->canPause, now.canPause);
  note("CanSeek", last_->canSeek, now.canSeek);
  note("CanGoNext", last_->canGoNext, now.canGoNext);
  note("CanGoPrevious", last_->canGoPrevious, now.canGoPrevious);
  *last_ = now;
  return changed;
}

void Session::publishChanges() {
  const QVariantMap changed = takeChanges();
  if (changed.isEmpty()) return;
  QDBusMessage signal =
      QDBusMessage::createSignal(QString::fromLatin1(kPath), QStringLiteral("org.freedesktop.DBus.Properties"),
                                 QStringLiteral("PropertiesChanged"));
  signal << QString::fromLatin1(kPlayerInterface) << changed << QStringList();
  bus_.send(signal);
}

// ---------------------------------------------------------------- reading

QString Session::track() const {
  if (!form_) return {};
  const player::Player& p = outside_->player();
  const QString open = p.engine().fileName();
  return open.isEmpty() ? p.currentFile() : open;
}

QString Session::playbackStatus() const {
  if (!form_) return QStringLiteral("Stopped");
  const player::Player& p = outside_->player();
  switch (p.heardState()) {
    case rules::PlaybackState::Running:
    case rules::PlaybackState::Resumed: return QStringLiteral("Playing");
    // Paused: a pause since the last fresh start, and no stop or end since,
    // with the track still open.
    case rules::PlaybackState::Paused:
      return p.engine().fileName().isEmpty() ? QStringLiteral("Stopped") : QStringLiteral("Paused");
    default: return QStringLiteral("Stopped");
  }
}

QDBusObjectPath Session::trackId() const {
  const QString path = track();
  if (path.isEmpty()) return QDBusObjectPath(kNoTrack);
  if (path != idPath_) {
    // An object path can't hold a file's name: a digest of it stands in.
    const QByteArray digest = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    idPath_ = path;
    id_ = QDBusObjectPath(QStringLiteral("/com/vinelo/VEvuzuz/pista/") + QString::fromLatin1(digest));
  }
  return id_;
}

QVariantMap Session::metadata() const {
  QVariantMap m;
  m.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(trackId()));
  const QString path = track();
  if (path.isEmpty()) return m;
  // The tags read for this very track, when they are in.
  const TrackTags* t = held_ && tagsFor_ == path ? &*held_ : nullptr;
  m.insert(QStringLiteral("xesam:url"), platform::fileUrlOf(path));
  m.insert(QStringLiteral("xesam:title"), t && !t->title.isEmpty() ? t->title : rules::titleOf(path).label);
  if (t) {
    if (!t->artists.isEmpty()) m.insert(QStringLiteral("xesam:artist"), t->artists);
    if (!t->album.isEmpty()) m.insert(QStringLiteral("xesam:album"), t->album);
    if (t->trackNumber > 0) m.insert(QStringLiteral("xesam:trackNumber"), t->trackNumber);
    if (!t->genre.isEmpty()) m.insert(QStringLiteral("xesam:genre"), QStringList{t->genre});
    if (!t->artUrl.isEmpty()) m.insert(QStringLiteral("mpris:artUrl"), t->artUrl);
  }
  // The engine's exact length once it has the file open, else the tags'.
  const engine::MediaEngine& engine = outside_->player().engine();
  const double seconds = engine.fileName() == path ? engine.duration() : 0;
  if (seconds > 0)
    m.insert(QStringLiteral("mpris:length"), qlonglong(std::llround(seconds * 1e6)));
  else if (t && t->lengthUs > 0)
    m.insert(QStringLiteral("mpris:length"), qlonglong(t->lengthUs));
  return m;
}

qlonglong Session::position() const {
  if (!form_) return 0;
  const player::Player& p = outside_->player();
  if (p.engine().fileName().isEmpty()) return 0;
  return qlonglong(std::llround(p.position() * 1e6));
}

double Session::volume() const { return form_ ? outside_->volumeValue() / kVolumeMax : 0.0; }

QString Session::loopStatus() const {
  if (!form_ || !outside_->player().flags().Replay) return QStringLiteral("None");
  // Repeat with continuous play starts the list again; without, the track.
  return outside_->player().flags().Continuar ? QStringLiteral("Playlist") : QStringLiteral("Track");
}

bool Session::canPlay() const { return form_ && outside_->entryCount() > 0; }
bool Session::canPause() const { return playbackStatus() != QLatin1String("Stopped"); }
bool Session::canSeek() const { return playbackStatus() != QLatin1String("Stopped"); }
bool Session::canGoNext() const { return form_ && outside_->entryCount() > 0; }
bool Session::canGoPrevious() const { return form_ && outside_->player().canGoPrevious(); }

// ---------------------------------------------------------------- acting

void Session::answer(const Refusal& r) {
  if (r && calledFromDBus()) sendErrorReply(r.type, r.text);
}

Session::Refusal Session::enqueue(Command c) {
  if (!pending_.empty() && pending_.back().kind == c.kind) {
    Command& last = pending_.back();
    switch (c.kind) {
      // Once is as twice.
      case Kind::Raise:
      case Kind::Quit:
      case Kind::Play:
      case Kind::Pause:
      case Kind::Stop: return {};
      // Counted: each press still counts.
      case Kind::Next:
      case Kind::Previous:
      case Kind::PlayPause: last.amount = std::min<qint64>(last.amount, INT_MAX) + 1; return {};
      // Offsets add up, held at the ends of 64 bits (the track's ends clamp them later).
      case Kind::Seek:
        if (__builtin_add_overflow(last.amount, c.amount, &last.amount))
          last.amount = c.amount > 0 ? LLONG_MAX : LLONG_MIN;
        return {};
      // The latest value is the one that stays.
      case Kind::SetPosition:
      case Kind::Volume:
      case Kind::Shuffle:
      case Kind::Loop: last = std::move(c); return {};
      case Kind::Open: break;  // each adds its own files
    }
  }
  if (pending_.size() >= size_t(kMaxQueued)) {
    // Said once for a run of refusals, not once a call.
    if (!refusing_)
      std::fprintf(stderr, "vevuzuz: demasiadas órdenes del bus en espera (%d): se rechazan las que llegan\n",
                   kMaxQueued);
    refusing_ = true;
    return {QDBusError::LimitsExceeded,
            QStringLiteral("el reproductor tiene %1 órdenes en espera; inténtelo más tarde").arg(kMaxQueued)};
  }
  refusing_ = false;
  pending_.push_back(std::move(c));
  // A call that comes before the window exists (a second start racing the
  // first one's start-up) waits for it.
  if (form_) scheduleRun();
  return {};
}

void Session::scheduleRun(int delayMs) {
  if (runDue_) return;
  runDue_ = true;
  QTimer::singleShot(delayMs, this, [this] {
    runDue_ = false;
    runPending();
  });
}

void Session::runPending() {
  // While the window's own controls can't be reached, nor can they from
  // here; a few commands a turn, so the window goes on answering between.
  QElapsedTimer slice;
  slice.start();
  for (int done = 0; !pending_.empty(); ++done) {
    if (!form_) return;  // until the window is attached
    if (outside_->ended()) {
      pending_.clear();
      return;
    }
    if (busy(*outside_)) {
      scheduleRun(50);
      return;
    }
    if (done == kSliceCommands || slice.elapsed() >= kSliceMs) {
      scheduleRun();
      return;
    }
    const Command c = std::move(pending_.front());
    pending_.pop_front();
    run(*outside_, c);
  }
}

void Session::run(windows::Outside& f, const Command& c) {
  const player::Flags& flags = f.player().flags();
  switch (c.kind) {
    case Kind::Raise: f.raiseWindow(); break;
    // As a close by the window system: the program ends and the list is not saved.
    case Kind::Quit: f.closeWindow(); break;
    // Play while playing would start the track again: the interface's Play
    // leaves a playing track alone. A paused track resumes through the play
    // button, as it does for the user.
    case Kind::Play:
      if (!flags.Playing) f.pressPlay();
      break;
    // The pause button also resumes: the interface's Pause only pauses.
    case Kind::Pause:
      if (flags.Playing) f.pressPause();
      break;
    case Kind::PlayPause:
      // An even count of toggles ends as two would.
      for (qint64 i = 0, n = c.amount % 2 == 1 ? 1 : 2; i < n; ++i) {
        if (f.player().flags().Playing)
          f.pressPause();
        else
          f.pressPlay();
      }
      break;
    case Kind::Stop: f.pressStop(); break;
    case Kind::Next: {
      const int count = f.entryCount();
      if (count == 0) break;
      // Presses that only step on land where the last would: the entry
      // before it is selected, and one press plays it as the button does.
      // With shuffle on each press is a new draw, so one is as many.
      if (c.amount > 1 && !flags.Shuffle) {
        const qint64 steps = (c.amount - 1) % count + 1;
        const int target = int((f.selectedIndex() + steps) % count);
        f.selectEntry(rules::previousIndex(target, count));
      }
      f.pressNext();
      break;
    }
    case Kind::Previous: {
      const int count = f.entryCount();
      if (count == 0) break;
      if (c.amount > 1 && !flags.Shuffle) {
        const qint64 steps = (c.amount - 1) % count + 1;
        const qint64 from = std::max(f.selectedIndex(), 0);
        const int target = int(((from - steps) % count + count) % count);
        f.selectEntry(rules::nextIndex(target, count));
      }
      f.player().previous();
      break;
    }
    case Kind::Seek: {
      if (!canSeek()) break;
      // In microseconds, 64 bits, held within the track.
      const qint64 at = qint64(std::llround(f.player().position() * 1e6));
      qint64 to = 0;
      if (__builtin_add_overflow(at, c.amount, &to)) to = c.amount > 0 ? LLONG_MAX : 0;
      const qint64 end = qint64(std::llround(f.player().engine().duration() * 1e6));
      f.movePosition(double(std::clamp<qint64>(to, 0, std::max<qint64>(end, 0))) / 1e6);
      break;
    }
    case Kind::SetPosition:
      // Only for the track playing now, and only within it.
      if (!canSeek() || c.track != trackId() || c.amount < 0) break;
      if (c.amount > qint64(std::llround(f.player().engine().duration() * 1e6))) break;
      f.movePosition(double(c.amount) / 1e6);
      break;
    case Kind::Open: openPaths(f, c.paths); break;
    case Kind::Volume: {
      const int value = static_cast<int>(std::lround(std::clamp(c.value, 0.0, 1.0) * kVolumeMax));
      if (value != f.volumeValue()) f.moveVolume(value);
      break;
    }
    case Kind::Shuffle:
      if (flags.Shuffle != c.on) f.pressShuffle();
      break;
    case Kind::Loop: {
      // None: repeat off. Track: repeat without continuous play. Playlist:
      // repeat with it. Only the switches that differ are pressed.
      const bool replay = c.text != QLatin1String("None");
      if (f.player().flags().Replay != replay) f.pressRepeat();
      const bool continuous = c.text == QLatin1String("Playlist");
      if (replay && f.player().flags().Continuar != continuous) f.pressContinuous();
      break;
    }
  }
}

Session::Refusal Session::raise() { return enqueue(Command{Kind::Raise, 1, 0, false, {}, {}, {}}); }
Session::Refusal Session::quit() { return enqueue(Command{Kind::Quit, 1, 0, false, {}, {}, {}}); }
Session::Refusal Session::play() { return enqueue(Command{Kind::Play, 1, 0, false, {}, {}, {}}); }
Session::Refusal Session::pause() { return enqueue(Command{Kind::Pause, 1, 0, false, {}, {}, {}}); }
Session::Refusal Session::playPause() { return enqueue(Command{Kind::PlayPause, 1, 0, false, {}, {}, {}}); }
Session::Refusal Session::stop() { return enqueue(Command{Kind::Stop, 1, 0, false, {}, {}, {}}); }
Session::Refusal Session::next() { return enqueue(Command{Kind::Next, 1, 0, false, {}, {}, {}}); }
Session::Refusal Session::previous() { return enqueue(Command{Kind::Previous, 1, 0, false, {}, {}, {}}); }

Session::Refusal Session::seek(qlonglong offset) {
  Command c{Kind::Seek, 1, 0, false, {}, {}, {}};
  c.amount = offset;
  return enqueue(std::move(c));
}

Session::Refusal Session::setPosition(const QDBusObjectPath& track, qlonglong position) {
  Command c{Kind::SetPosition, 1, 0, false, {}, {}, {}};
  c.amount = position;
  c.track = track;
  return enqueue(std::move(c));
}

Session::Refusal Session::openUri(const QString& uri) {
  // Refused before it is even parsed: no file name is that long.
  if (uri.size() > kMaxUriLength) {
    std::fprintf(stderr, "vevuzuz: se rechaza una dirección de %lld caracteres\n", static_cast<long long>(uri.size()));
    return {QDBusError::InvalidArgs, QStringLiteral("la dirección tiene %1 caracteres; se admiten %2 como mucho")
                                         .arg(uri.size())
                                         .arg(kMaxUriLength)};
  }
  QString why;
  const QString path = localPathOf(QUrl(uri), &why);
  if (path.isEmpty()) {
    std::fprintf(stderr, "vevuzuz: %s\n", qPrintable(why));
    return {};
  }
  return open({path});
}

Session::Refusal Session::open(const QStringList& paths) {
  Command c{Kind::Open, 1, 0, false, {}, {}, {}};
  c.paths = paths;
  return enqueue(std::move(c));
}

Session::Refusal Session::setVolume(double v) {
  Command c{Kind::Volume, 1, 0, false, {}, {}, {}};
  c.value = std::isnan(v) ? 0.0 : v;
  return enqueue(std::move(c));
}

Session::Refusal Session::setShuffle(bool on) {
  Command c{Kind::Shuffle, 1, 0, false, {}, {}, {}};
  c.on = on;
  return enqueue(std::move(c));
}

Session::Refusal Session::setLoopStatus(const QString& status) {
  if (status != QLatin1String("None") && status != QLatin1String("Track") && status != QLatin1String("Playlist"))
    return {QDBusError::InvalidArgs, QStringLiteral("LoopStatus: «%1» no es None, Track ni Playlist").arg(status)};
  Command c{Kind::Loop, 1, 0, false, {}, {}, {}};
  c.text = status;
  return enqueue(std::move(c));
}

}  // namespace desktop

#include "Mpris.moc"
