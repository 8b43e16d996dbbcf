// The real program under abusive calls on its session bus: floods, calls
// piling up behind a message box, arguments far too large, far jumps. The
// window must go on answering, the program must not swell.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

#include "support/Desktop.h"
#include "support/TestApp.h"
#include "support/core/Files.h"
#include "support/core/Tone.h"
#include "support/core/Wait.h"

namespace {
constexpr int kLeft = 78, kTop = 102;  // the main window's client area on the screen
const QString kTitle = QStringLiteral("Vinelo's VEvuzuz");
const QString kService = QStringLiteral("org.mpris.MediaPlayer2.vevuzuz");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");

// The program's resident memory in MiB.
double residentMiB(qint64 pid) {
  QFile f(QStringLiteral("/proc/%1/status").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
  return -1;
}
}  // namespace

class BusE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    ASSERT_TRUE(bus.ok()) << "dbus-daemon did not start";
    program.environment().insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    for (int i = 0; i < 3; ++i) {
      songs << program.file(QStringLiteral("tono%1.wav").arg(i));
      ASSERT_TRUE(writeFile(songs.last(), toneWav(30, 330 + 110 * i, 22050, 1, 0.3)));
    }
  }
  void TearDown() override { QDBusConnection::disconnectFromBus(QStringLiteral("prueba")); }

  // Starts the player on `list` and connects to its bus.
  void startOn(const QStringList& list) {
    program.writeDefaultList(list);
    ASSERT_TRUE(program.start(x));
    ASSERT_FALSE(x.waitForWindow(kTitle).isEmpty());
    conn = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus.address(), QStringLiteral("prueba")));
    ASSERT_TRUE(conn->isConnected());
    ASSERT_TRUE(pollUntil([&] { return status() == QLatin1String("Stopped"); })) << "no player on the bus";
  }
  QDBusMessage method(const QString& member, const QVariantList& args = {}, const QString& iface = kPlayer) const {
    QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, iface, member);
    m.setArguments(args);
    return m;
  }
  QDBusMessage call(const QString& member, const QVariantList& args = {}, qint64* ms = nullptr) const {
    QElapsedTimer t;
    t.start();
    QDBusMessage reply = conn->call(method(member, args), QDBus::Block, 20000);
    if (ms) *ms = t.elapsed();
    return reply;
  }
  QVariant property(const QString& name, qint64* ms = nullptr) const {
    QElapsedTimer t;
    t.start();
    const QDBusMessage reply =
        conn->call(method(QStringLiteral("Get"), {kPlayer, name}, QStringLiteral("org.freedesktop.DBus.Properties")),
                   QDBus::Block, 20000);
    if (ms) *ms = t.elapsed();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
  }
  QString status() const { return property(QStringLiteral("PlaybackStatus")).toString(); }
  double seconds() const { return property(QStringLiteral("Position")).toLongLong() / 1e6; }

  XDisplay x;
  SessionBus bus;
  InstalledProgram program;
  QStringList songs;
  std::unique_ptr<QDBusConnection> conn;
};

// 3,300 Next calls a second for ten seconds, while the window is pinged the
// way a user's input reaches it: a property read, served on the window's
// thread, every few milliseconds.
TEST_F(BusE2e, AFloodOfNextLeavesTheWindowAnswering) {
  ASSERT_NO_FATAL_FAILURE(startOn(songs));
  ASSERT_EQ(call(QStringLiteral("Play")).type(), QDBusMessage::ReplyMessage);
  ASSERT_TRUE(pollUntil([&] { return status() == QLatin1String("Playing"); }));

  QDBusConnection flood = QDBusConnection::connectToBus(bus.address(), QStringLiteral("riada"));
  ASSERT_TRUE(flood.isConnected());
  const int rate = 3300, secondsLong = 10;
  std::atomic<bool> done{false};
  std::thread sender([&] {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rate * secondsLong; ++i) {
      flood.send(method(QStringLiteral("Next")));
      std::this_thread::sleep_until(start + std::chrono::microseconds(qint64(i) * 1000000 / rate));
    }
    done = true;
  });
  qint64 longest = 0, pings = 0;
  while (!done) {
    qint64 ms = 0;
    EXPECT_FALSE(property(QStringLiteral("PlaybackStatus"), &ms).isNull());
    longest = std::max(longest, ms);
    ++pings;
    QThread::msleep(10);
  }
  sender.join();
  qint64 after = 0;
  EXPECT_FALSE(property(QStringLiteral("Metadata"), &after).isNull());
  std::printf("riada: %d llamadas Next/s durante %d s; %lld lecturas, la más lenta %lld ms; tras ella %lld ms\n", rate,
              secondsLong, static_cast<long long>(pings), static_cast<long long>(longest),
              static_cast<long long>(after));
  // The mark is 100 ms; a machine shared with other builds gets margin.
  EXPECT_LT(longest, 1000) << "the window went unanswered";
  EXPECT_LT(after, 1000);
  EXPECT_EQ(status(), "Playing");
  QDBusConnection::disconnectFromBus(QStringLiteral("riada"));
}

// Calls sent while the exit question waits: too large ones refused at once,
// the rest bounded, and once the question is answered the player answers.
TEST_F(BusE2e, CallsBehindTheExitQuestionAreBounded) {
  ASSERT_NO_FATAL_FAILURE(startOn(songs));
  const qint64 pid = program.process().processId();
  x.click(kLeft + 280 + 56, kTop + 8 + 13);  // SALIR
  const QString question = x.waitForWindow(QStringLiteral("Salir?"));
  ASSERT_FALSE(question.isEmpty());
  const double before = residentMiB(pid);

  struct Row {
    const char* what;
    std::function<QDBusMessage()> send;
    const char* error;  // "" for a reply
  };
  const QString huge = QStringLiteral("file:///") + QString(10 << 20, 'a');  // a name of 10 MB
  // 64 KiB exactly, naming a real file: the slashes are one to the file system.
  const QString plain = QUrl::fromLocalFile(songs[1]).toString();
  const QString longest = QStringLiteral("file://") + QString(64 * 1024 - plain.size(), '/') + plain.mid(7);
  const Row rows[] = {
      {"a URI of 10 MB", [&] { return call(QStringLiteral("OpenUri"), {huge}); },
       "org.freedesktop.DBus.Error.InvalidArgs"},
      {"a URI one past 64 KiB", [&] { return call(QStringLiteral("OpenUri"), {"file:///" + longest.mid(7)}); },
       "org.freedesktop.DBus.Error.InvalidArgs"},
      {"a URI of 64 KiB", [&] { return call(QStringLiteral("OpenUri"), {longest}); }, ""},
      {"a second start's list past its bytes",
       [&] {
         return conn->call(method(QStringLiteral("Abrir"), {QStringList(200, QString(64 * 1024, 'd'))},
                                  QStringLiteral("com.vinelo.VEvuzuz")),
                           QDBus::Block, 20000);
       },
       "org.freedesktop.DBus.Error.LimitsExceeded"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const QDBusMessage reply = r.send();
    if (*r.error)
      EXPECT_EQ(reply.errorName(), QString::fromLatin1(r.error));
    else
      EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  }
  // Forty more of 10 MB, and calls enough to fill the queue: memory stays put.
  // Sent all at once, as a client that does not wait for the answers.
  QList<QDBusPendingCall> pending;
  for (int i = 0; i < 40; ++i) pending << conn->asyncCall(method(QStringLiteral("OpenUri"), {huge}), 20000);
  for (QDBusPendingCall& p : pending) {
    p.waitForFinished();
    EXPECT_EQ(p.error().name(), "org.freedesktop.DBus.Error.InvalidArgs");
  }
  int refused = 0;
  for (int i = 0; i < 200; ++i) {
    const QDBusMessage reply =
        call(i % 2 ? QStringLiteral("Stop") : QStringLiteral("OpenUri"),
             i % 2 ? QVariantList{} : QVariantList{QUrl::fromLocalFile(songs[i % 3]).toString()});
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.LimitsExceeded")) ++refused;
  }
  EXPECT_GT(refused, 100) << "the queue took them all";
  const double during = residentMiB(pid);
  std::printf("memoria: %.0f MiB antes, %.0f MiB con 41 OpenUri de 10 MB detrás de la pregunta\n", before, during);
  // Under AddressSanitizer freed memory waits in its quarantine (256 MiB by
  // default) before it is reused, so that much more may stay resident.
#if defined(__SANITIZE_ADDRESS__)
  constexpr double kQuarantineMiB = 256;
#else
  constexpr double kQuarantineMiB = 0;
#endif
  EXPECT_LT(during - before, 100 + kQuarantineMiB) << "the calls swelled the program";

  // Cancel: the queued commands run in bounded slices, Play answers at once.
  x.key(question, QStringLiteral("Escape"));
  ASSERT_TRUE(pollUntil([&] {
    return x.run(QStringLiteral("xdotool"), {"search", "--name", "^Salir\\?$"}).trimmed().isEmpty();
  }));
  // Answered at once, taken or (the queue still full) refused; once the
  // queue has run, taken and played.
  qint64 ms = 0;
  const QDBusMessage first = call(QStringLiteral("Play"), {}, &ms);
  EXPECT_TRUE(first.type() == QDBusMessage::ReplyMessage ||
              first.errorName() == QLatin1String("org.freedesktop.DBus.Error.LimitsExceeded"))
      << first.errorName().toStdString();
  qint64 readMs = 0;
  EXPECT_FALSE(property(QStringLiteral("PlaybackStatus"), &readMs).isNull());
  std::printf("tras la pregunta: Play contestado en %lld ms, una lectura en %lld ms\n", static_cast<long long>(ms),
              static_cast<long long>(readMs));
  EXPECT_LT(ms, 1000);
  EXPECT_LT(readMs, 1000);
  EXPECT_TRUE(pollUntil([&] {
    call(QStringLiteral("Play"));
    return status() == QLatin1String("Playing");
  }));
}

// Far jumps are held within the track, in 64 bits: none wraps round.
TEST_F(BusE2e, FarSeeksStayWithinTheTrack) {
  ASSERT_NO_FATAL_FAILURE(startOn({songs[0]}));
  struct Row {
    const char* what;
    qlonglong offset;
    bool toTheEnd;  // the track ends (one entry: nothing follows); else it plays on near the start
  };
  const Row rows[] = {
      {"+2^31 s", (qlonglong(1) << 31) * 1000000, true},
      {"-2^62 us", -(qlonglong(1) << 62), false},
      {"+(2^32+3) s", ((qlonglong(1) << 32) + 3) * 1000000, true},
      {"the most negative", LLONG_MIN, false},
      {"the largest", LLONG_MAX, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    if (status() != QLatin1String("Playing")) {
      ASSERT_EQ(call(QStringLiteral("Play")).type(), QDBusMessage::ReplyMessage);
    }
    ASSERT_TRUE(pollUntil([&] { return status() == QLatin1String("Playing"); }));
    const QVariantMap meta = qdbus_cast<QVariantMap>(property(QStringLiteral("Metadata")).value<QDBusArgument>());
    const QVariant track = meta.value(QStringLiteral("mpris:trackid"));
    ASSERT_TRUE(track.isValid());
    ASSERT_EQ(call(QStringLiteral("SetPosition"), {track, qlonglong(10000000)}).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(pollUntil([&] { return seconds() >= 10; }));
    ASSERT_EQ(call(QStringLiteral("Seek"), {r.offset}).type(), QDBusMessage::ReplyMessage);
    if (r.toTheEnd) {
      // Played out to its end: nothing follows the only entry.
      EXPECT_TRUE(pollUntil([&] { return status() == QLatin1String("Stopped"); })) << "at " << seconds() << " s";
    } else {
      EXPECT_TRUE(pollUntil([&] { return seconds() < 3; })) << "at " << seconds() << " s";
      EXPECT_EQ(status(), "Playing");
    }
  }
}
