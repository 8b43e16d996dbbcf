#pragma once
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// End-to-end runs of the real program on a virtual X display, driven as a
// person would: pointer and keys through xdotool, eyes through screenshots.
class XDisplay {
 public:
  // Starts Xvfb on a free display (1024x768, 24 bits) that never resets
  // itself. ok() is false when Xvfb is not installed or does not come up.
  XDisplay();
  ~XDisplay();
  bool ok() const { return !display_.isEmpty(); }
  QString display() const { return display_; }

  // Runs an X client (xdotool, import, ...) on this display; returns its
  // standard output, or a null array when it fails.
  QByteArray run(const QString& program, const QStringList& args, int timeoutMs = 10000) const;
  // The whole screen.
  QImage screenshot() const;
  // Waits until a window titled `title` is mapped; returns its id or "".
  QString waitForWindow(const QString& title, int timeoutMs = 10000, int pollMs = 100) const;
  // Waits until the window has drawn itself: its part of the screen is no
  // longer all the black of the bare screen. A program that has drawn its
  // window has handled what the server told it before, so input sent now
  // reaches it as a person's would.
  bool waitUntilDrawn(const QString& windowId, int timeoutMs = 10000) const;
  void click(int x, int y, int button = 1) const;
  void key(const QString& windowId, const QString& keys) const;

 private:
  QProcess server_;
  QString display_;
};

// A private session bus: a dbus-daemon of its own for one test, so that
// parallel runs never meet. ok() is false when it does not come up.
class SessionBus {
 public:
  SessionBus();
  ~SessionBus();
  bool ok() const { return !address_.isEmpty(); }
  QString address() const { return address_; }
  // Runs a client (playerctl, dbus-send) on this bus; returns its standard
  // output, or a null array when it fails.
  QByteArray run(const QString& program, const QStringList& args, int timeoutMs = 10000) const;

 private:
  QProcess daemon_;
  QString address_;
};

// The built program laid out in a temporary application folder of its own,
// with the skin pictures and a DefaultList folder beside it.
class InstalledProgram {
 public:
  InstalledProgram();
  QString folder() const { return dir_.path(); }
  QString file(const QString& rel) const { return dir_.path() + QLatin1Char('/') + rel; }
  void writeDefaultList(const QStringList& lines) const;
  QByteArray read(const QString& rel) const;

  // Starts it on `display` with `args` (xcb, SDL dummy audio and no session
  // bus unless environment() says otherwise).
  bool start(const XDisplay& display, const QStringList& args = {});
  QProcessEnvironment& environment() { return env_; }
  // Waits for the program to end; false if it is still running.
  bool waitForEnd(int timeoutMs);
  QProcess& process() { return proc_; }
  ~InstalledProgram();

 private:
  QTemporaryDir dir_;
  QProcess proc_;
  QProcessEnvironment env_;
};
