#include "support/Desktop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QStandardPaths>

#include "support/TestApp.h"
#include "support/core/Wait.h"

namespace {
// Runs `program` with `name`=`value` in its environment: its output, or a
// null array when it fails or overruns (an empty one when it printed nothing).
QByteArray runWith(const char* name, const QString& value, const QString& program, const QStringList& args,
                   int timeoutMs) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(name), value);
  p.setProcessEnvironment(env);
  p.start(program, args);
  if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    p.kill();
    p.waitForFinished(1000);
    return {};
  }
  QByteArray out = p.readAllStandardOutput();
  if (out.isNull()) out = QByteArray("");
  return out;
}

// The first line a starting server prints (its display, its address), or
// what it printed before it ended; waited for 10 s at most.
QByteArray firstLine(QProcess& server) {
  QByteArray out;
  pollUntil(
      [&] {
        server.waitForReadyRead(200);
        out += server.readAllStandardOutput();
        return out.contains('\n') || server.state() == QProcess::NotRunning;
      },
      10000, 0);
  return out.trimmed();
}
}  // namespace

XDisplay::XDisplay() {
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
  if (xvfb.isEmpty()) return;
  // A display the server picks itself is the lowest free one, often one that
  // another test's server is just giving up, whose exit can then take the new
  // server's socket with it. The number is drawn from a wide range instead,
  // and another is drawn when it is taken (the server then ends at once);
  // -displayfd 1 prints it once the server is ready. A server also resets
  // itself whenever its last client leaves (a test's xdotool, say), and a
  // program that connects during the reset can be refused: it never resets.
  for (int attempt = 0; attempt < 20 && display_.isEmpty(); ++attempt) {
    const QString number = QString::number(100 + QRandomGenerator::global()->bounded(30000));
    server_.setProgram(xvfb);
    server_.setArguments(QStringList{QLatin1Char(':') + number, QStringLiteral("-displayfd"), QStringLiteral("1"),
                                     QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1024x768x24"),
                                     QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
    server_.start();
    if (!server_.waitForStarted(5000)) return;
    if (firstLine(server_) == number.toLatin1()) {
      display_ = QLatin1Char(':') + number;
    } else if (server_.state() != QProcess::NotRunning) {
      server_.kill();
      server_.waitForFinished(3000);
    }
  }
}

XDisplay::~XDisplay() {
  if (server_.state() != QProcess::NotRunning) {
    server_.terminate();
    if (!server_.waitForFinished(3000)) server_.kill();
    server_.waitForFinished(1000);
  }
}

QByteArray XDisplay::run(const QString& program, const QStringList& args, int timeoutMs) const {
  return runWith("DISPLAY", display_, program, args, timeoutMs);
}

QImage XDisplay::screenshot() const {
  const QByteArray png =
      run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")});
  return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32);
}

namespace {
// xdotool takes POSIX extended regular expressions.
QString posixEscape(const QString& text) {
  QString out;
  for (QChar c : text) {
    if (QStringLiteral(".^$*+?()[]{}|\\").contains(c)) out += QLatin1Char('\\');
    out += c;
  }
  return out;
}
}  // namespace

QString XDisplay::waitForWindow(const QString& title, int timeoutMs, int pollMs) const {
  QString id;
  pollUntil(
      [&] {
        const QByteArray ids = run(QStringLiteral("xdotool"),
                                   {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                    QLatin1Char('^') + posixEscape(title) + QLatin1Char('$')});
        if (!ids.trimmed().isEmpty()) id = QString::fromLatin1(ids.trimmed().split('\n').last());
        return !id.isEmpty();
      },
      timeoutMs, pollMs);
  return id;
}

bool XDisplay::waitUntilDrawn(const QString& windowId, int timeoutMs) const {
  return pollUntil(
      [&] {
        // X=..., Y=..., WIDTH=..., HEIGHT=... lines.
        QMap<QByteArray, int> g;
        const QByteArray shell =
            run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), windowId});
        for (const QByteArray& line : shell.split('\n')) {
          const qsizetype eq = line.indexOf('=');
          if (eq > 0) g[line.left(eq)] = line.mid(eq + 1).toInt();
        }
        if (g.value("WIDTH") <= 0 || g.value("HEIGHT") <= 0) return false;
        const QImage area = screenshot().copy(g.value("X"), g.value("Y"), g.value("WIDTH"), g.value("HEIGHT"));
        for (int y = 0; y < area.height(); ++y)
          for (int x = 0; x < area.width(); ++x)
            if ((area.pixel(x, y) & 0xffffff) != 0) return true;
        return false;
      },
      timeoutMs, 100);
}

void XDisplay::click(int x, int y, int button) const {
  run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(x), QString::number(y),
                                  QStringLiteral("click"), QString::number(button)});
}

void XDisplay::key(const QString& windowId, const QString& keys) const {
  run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), windowId});
  run(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
}

InstalledProgram::InstalledProgram() {
  QDir().mkpath(file(QStringLiteral("Pix")));
  QDir().mkpath(file(QStringLiteral("DefaultList")));
  QFile::copy(QStringLiteral(VV_PROGRAM), file(QStringLiteral("vevuzuz")));
  QFile::setPermissions(file(QStringLiteral("vevuzuz")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // The modules it loads from its own folder (sound outputs, decoders, tags).
  const QDir built = QFileInfo(QStringLiteral(VV_PROGRAM)).absoluteDir();
  for (const QString& module : built.entryList({QStringLiteral("vevuzuz-*.so")}, QDir::Files))
    QFile::copy(built.filePath(module), file(module));
  const QDir pix(QStringLiteral(VV_SOURCE_DIR) + QStringLiteral("/Pix"));
  for (const QString& f : pix.entryList(QDir::Files)) QFile::copy(pix.filePath(f), file(QStringLiteral("Pix/") + f));
}

InstalledProgram::~InstalledProgram() {
  if (proc_.state() != QProcess::NotRunning) {
    proc_.kill();
    proc_.waitForFinished(3000);
  }
}

void InstalledProgram::writeDefaultList(const QStringList& lines) const {
  QFile f(file(QStringLiteral("DefaultList/Dlist.ply")));
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(crlfLines(lines));
}

QByteArray InstalledProgram::read(const QString& rel) const {
  QFile f(file(rel));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool InstalledProgram::start(const XDisplay& display, const QStringList& args) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), display.display());
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
  // No bus but the test's own: a player on a shared bus would hand its
  // start to another test's player.
  env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/vevuzuz-test-bus"));
  for (const QString& k : env_.keys()) env.insert(k, env_.value(k));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  proc_.setProcessEnvironment(env);
  proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  proc_.start(file(QStringLiteral("vevuzuz")), args);
  return proc_.waitForStarted(5000);
}

bool InstalledProgram::waitForEnd(int timeoutMs) {
  return proc_.state() == QProcess::NotRunning || proc_.waitForFinished(timeoutMs);
}

SessionBus::SessionBus() {
  const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
  if (daemon.isEmpty()) return;
  daemon_.setProgram(daemon);
  daemon_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nosyslog"),
                        QStringLiteral("--print-address=1")});
  daemon_.start();
  if (!daemon_.waitForStarted(5000)) return;
  address_ = QString::fromLatin1(firstLine(daemon_));
}

SessionBus::~SessionBus() {
  if (daemon_.state() != QProcess::NotRunning) {
    daemon_.terminate();
    if (!daemon_.waitForFinished(3000)) daemon_.kill();
    daemon_.waitForFinished(1000);
  }
}

QByteArray SessionBus::run(const QString& program, const QStringList& args, int timeoutMs) const {
  return runWith("DBUS_SESSION_BUS_ADDRESS", address_, program, args, timeoutMs);
}
