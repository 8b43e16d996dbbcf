// Vinelo's VEvuzuz: a playlist player for MP3 and WAV files.
//
//   vevuzuz [FILE | FOLDER | LIST.ply]...
#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <system_error>
#include <thread>

#include "desktop/CommandLine.h"
#include "desktop/Drops.h"
#include "desktop/Mpris.h"
#include "desktop/Opening.h"
#include "desktop/TrackTags.h"
#include "engine/Decoder.h"
#include "engine/SystemOutput.h"
#include "platform/FileNames.h"
#include "platform/Fonts.h"
#include "platform/Messages.h"
#include "windows/RunState.h"
#include "windows/controls/ImageButton.h"
#include "windows/main/MainWindow.h"

int main(int argc, char* argv[]) {
  QStringList args;
  for (int i = 1; i < argc; ++i) args.append(platform::decodeFileName(argv[i]));
  const desktop::CommandLine cl = desktop::parseCommandLine(args, QDir::currentPath());
  switch (cl.action) {
    case desktop::CommandLine::Action::Help: std::fputs(qPrintable(desktop::helpText()), stdout); return 0;
    case desktop::CommandLine::Action::Version: std::fputs(qPrintable(desktop::versionText()), stdout); return 0;
    case desktop::CommandLine::Action::Error:
      std::fprintf(stderr, "vevuzuz: %s\nPrueba «vevuzuz --help» para más información.\n", qPrintable(cl.error));
      return 2;
    case desktop::CommandLine::Action::Run: break;
  }
  const QString noDisplay = desktop::missingDisplay([](const char* name) { return qEnvironmentVariable(name); });
  if (!noDisplay.isEmpty()) {
    std::fprintf(stderr, "vevuzuz: %s\n", qPrintable(noDisplay));
    return 1;
  }

  // Said here, in the terminal that started the player, also when the files
  // go to a player already running.
  const QStringList paths = desktop::usablePaths(cl.paths);

  // One player per user: a second start hands its files to the first before
  // it makes anything the window needs, and ends.
  switch (desktop::Session::handOverToRunning(paths)) {
    case desktop::Session::Early::Handed: return 0;
    case desktop::Session::Early::NoAnswer:
      std::fprintf(stderr, "vevuzuz: el reproductor que ya está abierto no responde\n");
      return 1;
    case desktop::Session::Early::NotRunning: break;
  }

  // Fontconfig reads its configuration and caches on a thread of its own
  // while the application starts, before the window's first text needs it.
  std::shared_future<void> fontsReady;
  try {
    std::packaged_task<void()> start([] { FcInit(); });
    fontsReady = start.get_future().share();
    std::thread(std::move(start)).detach();
  } catch (const std::system_error&) {
    // No thread to be had: fontconfig starts when Qt first asks for a font.
  }
  // The arguments are the player's own: Qt gets none of them.
  int qtArgc = 1;
  desktop::holdStartMessages();
  QApplication app(qtArgc, argv);
  desktop::releaseStartMessages();
  // Qt keeps its font substitutions unguarded: they are set before any other
  // thread may look at fonts.
  platform::installFontSubstitutions();
  // Qt's list of the installed fonts, which every thread shares, is made
  // aside once fontconfig is up, while the session, the list and the first
  // controls are set up: the window's first text waits for it in Qt's font
  // database (and a start that ends before the window, on its way out).
  std::jthread fontList;
  if (fontsReady.valid()) {
    try {
      fontList = std::jthread([ready = fontsReady] {
        ready.wait();
        QFontDatabase::families();
      });
    } catch (const std::system_error&) {
      // No thread to be had: the window's first text makes it.
    }
  }
  // The window's first pictures are decoded aside while it is being built.
  controls::ImageButton::decodeAhead(Form1::firstPictures());
  QApplication::setApplicationName(QStringLiteral("Vinelo's VEvuzuz"));
  QApplication::setDesktopFileName(QStringLiteral("vevuzuz"));
  QApplication::setQuitOnLastWindowClosed(false);

  // The name is claimed here; a player that took it meanwhile gets the files.
  desktop::Session session;
  if (session.claim() == desktop::Session::Claim::Taken) {
    if (session.handOver(paths)) return 0;
    std::fprintf(stderr, "vevuzuz: el reproductor que ya está abierto no responde\n");
    return 1;
  }

  // The list is read aside as well, once the player is the only one.
  Form1::readDefaultListAhead();
  platform::installSpanishTranslations(app);
  windows::resetRunState();
  // A font asked for while fontconfig is still starting would start it all
  // over again on this thread: the window's first text waits for it instead.
  if (fontsReady.valid()) fontsReady.wait();
  auto* form = new Form1();
  session.attach(form);
  desktop::acceptDrops(*form);
  form->show();
  if (fontList.joinable()) fontList.join();
  if (!paths.isEmpty()) QTimer::singleShot(0, form, [form, paths] { desktop::openPaths(*form, paths); });
  // Once the window's first frame is up, the modules of the sound output, the
  // decoders and the tag reader are loaded aside, so the first play doesn't
  // wait for them.
  form->afterFirstFrame([] {
    std::thread([] {
      engine::preloadDecoders();
      engine::SystemOutput::preload(engine::SystemOutput::fromEnvironment());
      desktop::preloadTagReader();
    }).detach();
  });
  const int rc = QApplication::exec();
  // The list is saved, or its save given up, by now. A file system that does
  // not answer may still hold a thread of ours (a lookup, a read, a write)
  // or the engine's release: the program ends all the same, soon.
  std::thread([rc] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::fflush(stdout);
    std::_Exit(rc);
  }).detach();
  session.attach(nullptr);
  delete form;  // releases the engine, which ends any playback
  return rc;
}
