// The command line: its arguments read into paths and options, the --help and
// --version texts, and the one-line exit when there is no display to use.
#pragma once
#include <QString>
#include <QStringList>
#include <functional>

namespace desktop {

// What the command line asks for: vevuzuz [FILE | FOLDER | LIST.ply]...
struct CommandLine {
  enum class Action { Run, Help, Version, Error };
  Action action = Action::Run;
  QStringList paths;  // absolute and clean, in the order given
  QString error;      // for Error: what is wrong, in one line
};

// Reads the arguments (without the program's name). Relative paths are taken
// from `workingFolder`; file:// URLs stand for their files; "--" ends the
// options, so a file may begin with "-".
CommandLine parseCommandLine(const QStringList& args, const QString& workingFolder);

// The texts of --help and --version, each ending in a newline.
QString helpText();
QString versionText();

// Why no window could be shown with this environment's display settings
// (QT_QPA_PLATFORM, DISPLAY, WAYLAND_DISPLAY, XDG_RUNTIME_DIR), in one line;
// empty when a display is there to try. `env` reads a variable.
QString missingDisplay(const std::function<QString(const char*)>& env);

// Around the window system's start (the QApplication's construction): Qt's
// messages are held back, and a fatal one (no display that answers) prints
// one line and ends the program with status 1 instead of aborting it. The
// release prints what was held.
void holdStartMessages();
void releaseStartMessages();

}  // namespace desktop
