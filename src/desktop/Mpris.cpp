#include "desktop/Mpris.h"

#include <QAbstractItemModel>
#include <QCryptographicHash>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cmath>
#include <cstdio>

#include "platform/FileNames.h"
#include "desktop/Opening.h"
#include "rules/Display.h"
#include "windows/main/Outside.h"

namespace desktop {

namespace {

const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
constexpr double kVolumeMax = 2500;  // the volume slider's range is 0..2500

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
  void Raise() { s_->raise(); }
  void Quit() { s_->quit(); }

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
  void setVolume(double v) { s_->setVolume(v); }
  bool shuffle() const { return s_->form() && s_->form()->player().flags().Shuffle; }
  void setShuffle(bool on) { s_->setShuffle(on); }
  QString loopStatus() const { return s_->loopStatus(); }
  void setLoopStatus(const QString& status) { s_->setLoopStatus(status); }
  bool canPlay() const { return s_->canPlay(); }
  bool canPause() const { return s_->canPause(); }
  bool canSeek() const { return s_->canSeek(); }
  bool canGoNext() const { return s_->canGoNext(); }
  bool canGoPrevious() const { return false; }
  bool canControl() const { return true; }
 public slots:
  void Play() { s_->play(); }
  void Pause() { s_->pause(); }
  void PlayPause() { s_->playPause(); }
  void Stop() { s_->stop(); }
  void Next() { s_->next(); }
  void Seek(qlonglong offset) { s_->seek(offset); }
  void SetPosition(const QDBusObjectPath& track, qlonglong position) { s_->setPosition(track, position); }
  void OpenUri(const QString& uri) { s_->openUri(uri); }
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
    QStringList paths;
    for (const QString& u : urls) paths.append(platform::pathFromFileUrl(QUrl(u)));
    s_->open(paths);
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
  bool canPlay = false, canPause = false, canSeek = false, canGoNext = false;
};

Session::Session() : bus_(QDBusConnection::sessionBus()) {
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
  const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = names->registerService(
      QString::fromLatin1(kService), QDBusConnectionInterface::DontQueueService,
      QDBusConnectionInterface::DontAllowReplacement);
  if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
    published_ = true;
    return Claim::Owner;
  }
  bus_.unregisterObject(QString::fromLatin1(kPath));
  return reply.isValid() ? Claim::Taken : Claim::NoBus;
}

bool Session::handOver(const QStringList& paths) {
  QDBusMessage call =
      paths.isEmpty()
          ? QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                           QString::fromLatin1(kRootInterface), QStringLiteral("Raise"))
          : QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                           QString::fromLatin1(kInstanceInterface), QStringLiteral("Abrir"));
  if (!paths.isEmpty()) {
    QStringList urls;
    for (const QString& p : paths) urls.append(platform::fileUrlOf(p));
    call << urls;
  }
  // The running player answers at once and does the work afterwards.
  const QDBusMessage reply = bus_.call(call, QDBus::Block, 5000);
  return reply.type() == QDBusMessage::ReplyMessage;
}

void Session::attach(windows::Outside* form) {
  for (const QMetaObject::Connection& c : watches_) disconnect(c);
  watches_.clear();
  outside_ = form;
  form_ = form ? form->widget() : nullptr;
  if (!form) {
    pending_.clear();
    return;
  }
  if (!pending_.empty()) QMetaObject::invokeMethod(this, &Session::runPending, Qt::QueuedConnection);
  last_ = std::make_unique<State>(snapshot());
  player::Player* p = &form->player();
  // Every seek, the user's own moves of the position slider among them.
  watches_ << connect(p, &player::Player::seeked, this, [this] { emit Seeked(position()); });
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

void Session::changed() {
  if (publishDue_) return;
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
  *last_ = now;
  return changed;
}

void Session::publishChanges() {
  const QVariantMap changed = takeChanges();
  if (changed.isEmpty()) return;
  QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kPath),
                                                   QStringLiteral("org.freedesktop.DBus.Properties"),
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
  m.insert(QStringLiteral("xesam:url"), platform::fileUrlOf(path));
  m.insert(QStringLiteral("xesam:title"), rules::titleOf(path).label);
  // The length is known once the engine has the file open.
  const engine::MediaEngine& engine = outside_->player().engine();
  if (engine.fileName() == path) {
    const double seconds = engine.duration();
    if (seconds > 0) m.insert(QStringLiteral("mpris:length"), qlonglong(std::llround(seconds * 1e6)));
  }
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

// ---------------------------------------------------------------- acting

void Session::runQueued(std::function<void(windows::Outside&)> action) {
  // A call that comes before the window exists (a second start racing the
  // first one's start-up) waits for it.
  pending_.push_back(std::move(action));
  if (form_ && pending_.size() == 1) QMetaObject::invokeMethod(this, &Session::runPending, Qt::QueuedConnection);
}

void Session::runPending() {
  // While the window's own controls can't be reached, nor can they from here.
  if (form_ && busy(*outside_)) {
    QTimer::singleShot(200, this, &Session::runPending);
    return;
  }
  while (!pending_.empty()) {
    if (!form_) return;  // until the window is attached
    if (outside_->ended()) {
      pending_.clear();
      return;
    }
    const std::function<void(windows::Outside&)> action = std::move(pending_.front());
    pending_.pop_front();
    action(*outside_);
    // A command that opened a box holds the rest until it is answered.
    if (form_ && busy(*outside_) && !pending_.empty()) {
      QTimer::singleShot(200, this, &Session::runPending);
      return;
    }
  }
}

void Session::raise() {
  runQueued([](windows::Outside& f) { f.raiseWindow(); });
}

// As a close by the window system: the program ends and the list is not saved.
void Session::quit() {
  runQueued([](windows::Outside& f) { f.closeWindow(); });
}

// Play while playing would start the track again: the interface's Play
// leaves a playing track alone. A paused track resumes through the play
// button, as it does for the user.
void Session::play() {
  runQueued([](windows::Outside& f) {
    if (!f.player().flags().Playing) f.pressPlay();
  });
}

// The pause button also resumes: the interface's Pause only pauses.
void Session::pause() {
  runQueued([](windows::Outside& f) {
    if (f.player().flags().Playing) f.pressPause();
  });
}

void Session::playPause() {
  runQueued([](windows::Outside& f) {
    if (f.player().flags().Playing)
      f.pressPause();
    else
      f.pressPlay();
  });
}

void Session::stop() {
  runQueued([](windows::Outside& f) { f.pressStop(); });
}

void Session::next() {
  runQueued([](windows::Outside& f) { f.pressNext(); });
}

void Session::seek(qlonglong offset) {
  runQueued([this, offset](windows::Outside& f) {
    if (!canSeek()) return;
    f.movePosition(f.player().position() + offset / 1e6);
  });
}

void Session::setPosition(const QDBusObjectPath& track, qlonglong position) {
  runQueued([this, track, position](windows::Outside& f) {
    // Only for the track playing now, and only within it.
    if (!canSeek() || track != trackId() || position < 0) return;
    if (position > qlonglong(f.player().engine().duration() * 1e6)) return;
    f.movePosition(position / 1e6);
  });
}

void Session::openUri(const QString& uri) {
  QString why;
  const QString path = localPathOf(QUrl(uri), &why);
  if (path.isEmpty()) std::fprintf(stderr, "vevuzuz: %s\n", qPrintable(why));
  if (!path.isEmpty()) open({path});
}

void Session::open(const QStringList& paths) {
  runQueued([paths](windows::Outside& f) { openPaths(f, paths); });
}

void Session::setVolume(double v) {
  runQueued([v](windows::Outside& f) {
    const int value = static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * kVolumeMax));
    if (value != f.volumeValue()) f.moveVolume(value);
  });
}

void Session::setShuffle(bool on) {
  runQueued([on](windows::Outside& f) {
    if (f.player().flags().Shuffle != on) f.pressShuffle();
  });
}

void Session::setLoopStatus(const QString& status) {
  if (status != QLatin1String("None") && status != QLatin1String("Track") && status != QLatin1String("Playlist"))
    return;
  const bool on = status != QLatin1String("None");
  runQueued([on](windows::Outside& f) {
    if (f.player().flags().Replay != on) f.pressRepeat();
  });
}

}  // namespace desktop

#include "Mpris.moc"
