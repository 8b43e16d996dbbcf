// The command line: reading the arguments, the --help and --version texts, the
// missing-display check and Qt's start-up messages held back.
#include "desktop/CommandLine.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

#include "desktop/PathLookup.h"

namespace desktop {

// Turns the raw arguments into one action with a list of absolute paths, and settles early whether
// a window can be shown at all. Parsing stops at the first help, version or faulty argument, so
// whatever follows it is not looked at. The display check answers with an empty string when
// start-up may go on, otherwise with the text to print. The last two functions bracket the making
// of the QApplication: in between, Qt's messages gather in one list, which the second prints and
// empties.
CommandLine parseCommandLine(const QStringList& args, const QString& workingFolder) {
  CommandLine cl;
  const QDir here(workingFolder);
  bool options = true;
  for (const QString& arg : args) {
    if (options && arg == QLatin1String("--")) {
      options = false;
      continue;
    }
    // A lone "-" is too short to be an option and is taken as a file name; after "--", so is
    // "-x.mp3".
    if (options && arg.size() > 1 && arg.startsWith(QLatin1Char('-'))) {
      if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
        cl.action = CommandLine::Action::Help;
        return cl;
      }
      if (arg == QLatin1String("--version") || arg == QLatin1String("-v")) {
        cl.action = CommandLine::Action::Version;
        return cl;
      }
      cl.action = CommandLine::Action::Error;
      cl.error = QStringLiteral("opción desconocida: «%1»").arg(arg);
      return cl;
    }
    // An empty argument would otherwise resolve to the working folder itself.
    if (arg.isEmpty()) continue;
    QString path = arg;
    // The "://" is required, so a file named "a:b.mp3" stays a plain path.
    static const QRegularExpression urlLike(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    if (urlLike.match(arg).hasMatch()) {
      path = localPathOf(QUrl(arg));
      if (path.isEmpty()) {
        cl.action = CommandLine::Action::Error;
        cl.error = QStringLiteral("«%1» no es un archivo de este equipo").arg(arg);
        return cl;
      }
    }
    // With the working folder /home/u, "../m/./a.mp3" becomes /home/m/a.mp3. Paths must be
    // absolute because they may be handed to a player started in another folder.
    cl.paths.append(QDir::cleanPath(here.absoluteFilePath(path)));
  }
  return cl;
}

QString helpText() {
  return QStringLiteral(
      "Uso: vevuzuz [ARCHIVO | CARPETA | LISTA.ply]...\n"
      "Reproductor de MP3 y WAV con lista de reproducción.\n"
      "\n"
      "Los archivos MP3 y WAV se agregan a la lista, las carpetas se importan con\n"
      "sus subcarpetas (solo los MP3) y las listas .ply se cargan; después se\n"
      "reproduce la primera entrada agregada. Si el reproductor ya está abierto,\n"
      "recibe él los archivos; sin argumentos, su ventana pasa al frente.\n"
      "\n"
      "Opciones:\n"
      "  -h, --help       muestra esta ayuda y termina\n"
      "  -v, --version    muestra la versión y termina\n"
      "  --               lo que sigue son archivos, aunque empiecen por «-»\n");
}

QString versionText() { return QStringLiteral("Vinelo's VEvuzuz %1\n").arg(QStringLiteral(VV_VERSION)); }

QString missingDisplay(const std::function<QString(const char*)>& env) {
  const QString display = env("DISPLAY");
  const QString wayland = env("WAYLAND_DISPLAY");
  auto waylandThere = [&] {
    if (!wayland.isEmpty()) return true;
    const QString runtime = env("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/wayland-0"));
  };
  // QT_QPA_PLATFORM may name several plugins, tried in turn ("wayland;xcb"),
  // each with options after a colon.
  const QString wanted = env("QT_QPA_PLATFORM");
  const QStringList plugins = wanted.isEmpty() ? QStringList{QStringLiteral("xcb"), QStringLiteral("wayland")}
                                               : wanted.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  for (const QString& entry : plugins) {
    // "xcb:display=:1" gives "xcb" here; the whole entry is still searched for "display=", which
    // makes up for an empty DISPLAY.
    const QString plugin = entry.section(QLatin1Char(':'), 0, 0).trimmed();
    if (plugin == QLatin1String("xcb")) {
      if (!display.isEmpty() || entry.contains(QLatin1String("display="))) return {};
    } else if (plugin.startsWith(QLatin1String("wayland"))) {
      if (waylandThere()) return {};
    } else {
      return {};  // offscreen, vnc, eglfs...: nothing to look for beforehand
    }
  }
  return QStringLiteral("no hay pantalla donde mostrar la ventana (DISPLAY y WAYLAND_DISPLAY están vacías)");
}

namespace {
QtMessageHandler g_previous = nullptr;
QList<std::pair<QtMsgType, QString>>& held() {
  static QList<std::pair<QtMsgType, QString>> messages;
  return messages;
}

void holding(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  // Returning from a fatal message would let Qt abort, so the process ends here. _Exit runs no
  // destructors or exit handlers, and the messages held so far are dropped.
  if (type == QtFatalMsg) {
    // The platform plugin could not start: no display to connect to, or none
    // that answers. One line instead of Qt's abort.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool wayland = platform.startsWith("wayland") || (platform.isEmpty() && qgetenv("DISPLAY").isEmpty());
    const QByteArray display = qgetenv(wayland ? "WAYLAND_DISPLAY" : "DISPLAY");
    // The joined text is a temporary that lives until the call ends, long enough for its pointer
    // to be printed.
    std::fprintf(stderr, "vevuzuz: no se pudo conectar con la pantalla%s\n",
                 display.isEmpty() ? "" : (" «" + display + "»").constData());
    std::fflush(stderr);
    std::_Exit(1);
  }
  // Formatted at once, since the context is only good during this call.
  held().append({type, qFormatLogMessage(type, context, text)});
}
}  // namespace

void holdStartMessages() { g_previous = qInstallMessageHandler(holding); }

void releaseStartMessages() {
  // The earlier handler comes back first, so new messages no longer land in the list being
  // printed.
  qInstallMessageHandler(g_previous);
  for (const auto& [type, text] : held()) std::fprintf(stderr, "%s\n", qPrintable(text));
  held().clear();
}

}  // namespace desktop
