// Start-up, the playlist store, and the cost of an idle player.
//
//   bench_startup                 in-process benchmarks, then the whole
//                                 program on a virtual display
//   bench_startup --idle-seconds=N  length of the idle measurement (default 20)
//   bench_startup --rounds=N      rounds of the player against a bare Qt
//                                 window (default 8)
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/AppFolder.h"
#include "platform/Fonts.h"
#include "platform/Messages.h"
#include "platform/TextFile.h"
#include "support/Desktop.h"
#include "support/FakeEngine.h"
#include "support/TestApp.h"
#include "windows/main/MainWindow.h"

namespace {
constexpr int kEntries = 32767;

QStringList bigList() {
  QStringList l;
  l.reserve(kEntries);
  for (int i = 0; i < kEntries; ++i)
    l << QStringLiteral("/home/usuario/Música/Artista %1/Álbum %2/%3 - Canción número %4.mp3")
             .arg(i % 97)
             .arg(i % 13)
             .arg(i % 20 + 1, 2, 10, QLatin1Char('0'))
             .arg(i);
  return l;
}

void BM_StartUpWithFullDefaultList(benchmark::State& state) {
  TempAppFolder app;
  app.writeDefaultList(bigList());
  for (auto _ : state) {
    Module1::reset();
    Form1 form(std::make_unique<FakeEngine>());
    form.show();
    QCoreApplication::processEvents();
    if (form.List1->ListCount() != kEntries) state.SkipWithError("list not filled");
  }
}
BENCHMARK(BM_StartUpWithFullDefaultList)->Unit(benchmark::kMillisecond);

void BM_CargarLista(benchmark::State& state) {
  TempAppFolder app;
  app.write("lista.ply", crlfLines(bigList()));
  Module1::reset();
  Form1 form(std::make_unique<FakeEngine>());
  form.ListName = app.file("lista.ply");
  for (auto _ : state) {
    form.List1->Clear();
    form.CargarLista();
  }
}
BENCHMARK(BM_CargarLista)->Unit(benchmark::kMillisecond);

void BM_StdioRead(benchmark::State& state) {
  TempAppFolder app;
  app.write("lista.ply", crlfLines(bigList()));
  const QByteArray path = app.file("lista.ply").toLocal8Bit();
  std::vector<char> buf(1 << 16);
  for (auto _ : state) {
    FILE* f = std::fopen(path.constData(), "rb");
    size_t n, total = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) total += n;
    std::fclose(f);
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_StdioRead)->Unit(benchmark::kMillisecond);

// What a plain stdio playlist reader does: each line into a string of its own.
void BM_StdioReadLines(benchmark::State& state) {
  TempAppFolder app;
  app.write("lista.ply", crlfLines(bigList()));
  const QByteArray path = app.file("lista.ply").toLocal8Bit();
  char line[4096];
  for (auto _ : state) {
    std::vector<std::string> lines;
    FILE* f = std::fopen(path.constData(), "rb");
    while (std::fgets(line, sizeof line, f)) {
      size_t n = std::strlen(line);
      while (n && (line[n - 1] == '\n' || line[n - 1] == '\r')) --n;
      if (n) lines.emplace_back(line, n);
    }
    std::fclose(f);
    benchmark::DoNotOptimize(lines.data());
  }
}
BENCHMARK(BM_StdioReadLines)->Unit(benchmark::kMillisecond);

void BM_GuardarLista(benchmark::State& state) {
  TempAppFolder app;
  Module1::reset();
  Form1 form(std::make_unique<FakeEngine>());
  form.List1->AddItems(bigList());
  form.ListName = app.file("lista.ply");
  for (auto _ : state) form.GuardarLista();
}
BENCHMARK(BM_GuardarLista)->Unit(benchmark::kMillisecond);

void BM_StdioWrite(benchmark::State& state) {
  TempAppFolder app;
  const QByteArray bytes = crlfLines(bigList());
  const QByteArray path = app.file("lista.ply").toLocal8Bit();
  for (auto _ : state) {
    FILE* f = std::fopen(path.constData(), "wb");
    std::fwrite(bytes.constData(), 1, bytes.size(), f);
    std::fclose(f);
  }
}
BENCHMARK(BM_StdioWrite)->Unit(benchmark::kMillisecond);

// The same bytes written line by line, made durable as the player's write is
// (flushed, synced, renamed into place).
void BM_StdioWriteLinesSynced(benchmark::State& state) {
  TempAppFolder app;
  std::vector<std::string> lines;
  for (const QString& l : bigList()) lines.push_back(l.toStdString());
  const QByteArray path = app.file("lista.ply").toLocal8Bit();
  const QByteArray tmp = path + ".tmp";
  for (auto _ : state) {
    FILE* f = std::fopen(tmp.constData(), "wb");
    for (const std::string& l : lines) {
      std::fputs(l.c_str(), f);
      std::fputs("\r\n", f);
    }
    std::fflush(f);
    fsync(fileno(f));
    std::fclose(f);
    std::rename(tmp.constData(), path.constData());
  }
}
BENCHMARK(BM_StdioWriteLinesSynced)->Unit(benchmark::kMillisecond);

// ---- The whole program, as a user starts it ----

long ticksPerSecond() { return sysconf(_SC_CLK_TCK); }

// utime + stime of a process, in seconds.
double cpuSeconds(qint64 pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(f)), {});
  const auto close = s.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(s.substr(close + 2));
  std::string field;
  double ut = 0, st = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) ut = std::stod(field);
    if (i == 15) st = std::stod(field);
  }
  return (ut + st) / ticksPerSecond();
}

// Context switches of every thread: each one is a wake-up.
long wakeUps(qint64 pid) {
  long total = 0;
  const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
  for (const QString& t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    std::ifstream f(tasks.filePath(t + "/status").toStdString());
    std::string line;
    while (std::getline(f, line))
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
        total += std::stol(line.substr(line.find(':') + 1));
  }
  return total;
}

long residentKiB(qint64 pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Milliseconds from the start of `program` to its window titled `title`
// shown (polled as below); -1 when it didn't show.
template <typename Start>
double timeToWindow(const XDisplay& x, const QString& title, Start start) {
  QElapsedTimer t;
  t.start();
  start();
  const QString id = x.waitForWindow(title, 20000, 2);
  return id.isEmpty() ? -1 : static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// The player against a bare Qt Widgets program showing one frameless window
// of its size, started in turn in the same run (so a busy machine slows all
// alike): the player with an empty list and with a full one.
void againstBareWindow(const XDisplay& x, int rounds) {
  std::vector<double> bare, empty, full;
  const QStringList big = bigList();
  for (int round = 0; round < rounds; ++round) {
    const auto runBare = [&] {
      QProcess p;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert(QStringLiteral("DISPLAY"), x.display());
      env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
      env.remove(QStringLiteral("WAYLAND_DISPLAY"));
      p.setProcessEnvironment(env);
      const double ms =
          timeToWindow(x, QStringLiteral("Ventana simple"), [&] { p.start(QStringLiteral(VV_BARE_WINDOW)); });
      p.kill();
      p.waitForFinished(3000);
      if (ms >= 0) bare.push_back(ms);
    };
    const auto runPlayer = [&](const QStringList& list, std::vector<double>& into) {
      InstalledProgram program;
      program.writeDefaultList(list);
      const double ms = timeToWindow(x, QStringLiteral("Vinelo's VEvuzuz"), [&] { program.start(x); });
      if (ms >= 0) into.push_back(ms);
    };
    // The order turns each round, so none always runs first.
    switch (round % 3) {
      case 0: runBare(), runPlayer({}, empty), runPlayer(big, full); break;
      case 1: runPlayer({}, empty), runPlayer(big, full), runBare(); break;
      default: runPlayer(big, full), runBare(), runPlayer({}, empty);
    }
  }
  const double b = median(bare), e = median(empty), f = median(full);
  std::printf("to the window shown, median of %d rounds in turn (polled with xdotool every 2 ms):\n", rounds);
  std::printf("  bare Qt window 687x414:        %6.1f ms (%zu runs)\n", b, bare.size());
  std::printf("  player, empty list:            %6.1f ms (%zu runs), %.2f times the bare window\n", e, empty.size(),
              b > 0 ? e / b : 0);
  std::printf("  player, %d entries:         %6.1f ms (%zu runs), %.2f times the bare window\n", kEntries, f,
              full.size(), b > 0 ? f / b : 0);
}

void wholeProgram(int idleSeconds, int rounds) {
  // The server doesn't reset itself when the last client leaves (XDisplay
  // says so): here every start follows the end of another, and would wait
  // some 20 ms for the reset.
  XDisplay x;
  if (!x.ok()) {
    std::printf("whole program: Xvfb not available, skipped\n");
    return;
  }
  againstBareWindow(x, rounds);
  // Start-up with a full default list, to the window shown; best of 5.
  double best = 1e9;
  long rss = 0;
  for (int run = 0; run < 5; ++run) {
    InstalledProgram program;
    program.writeDefaultList(bigList());
    QElapsedTimer t;
    t.start();
    program.start(x);
    const QString id = x.waitForWindow(QStringLiteral("Vinelo's VEvuzuz"), 20000, 2);
    const double ms = t.nsecsElapsed() / 1e6;
    if (id.isEmpty()) {
      std::printf("whole program: the window did not show\n");
      return;
    }
    best = std::min(best, ms);
    QThread::msleep(300);
    rss = residentKiB(program.process().processId());
  }
  std::printf(
      "start-up, 32767 entries, to the window shown: %.1f ms (best of 5; polled with xdotool every 2 ms), %.1f MiB "
      "resident\n",
      best, rss / 1024.0);

  // Idle: stopped, window open, on the desktop's session bus (a private one
  // here), so the media player interface is published as it is for a user.
  SessionBus bus;
  InstalledProgram program;
  program.writeDefaultList({"/a/uno.mp3", "/a/dos.mp3"});
  if (bus.ok()) program.environment().insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
  program.start(x);
  x.waitForWindow(QStringLiteral("Vinelo's VEvuzuz"));
  QThread::sleep(2);
  const qint64 pid = program.process().processId();
  const double cpu0 = cpuSeconds(pid);
  const long w0 = wakeUps(pid);
  QThread::sleep(idleSeconds);
  const double cpu1 = cpuSeconds(pid);
  const long w1 = wakeUps(pid);
  std::printf("idle, stopped, window open%s, %d s: %.4f %% of a core, %.2f wake-ups a second\n",
              bus.ok() ? ", on a session bus" : "", idleSeconds, 100.0 * (cpu1 - cpu0) / idleSeconds,
              double(w1 - w0) / idleSeconds);
}
}  // namespace

int main(int argc, char** argv) {
  int idleSeconds = 20;
  int rounds = 8;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--idle-seconds=", 15) == 0)
      idleSeconds = std::atoi(argv[i] + 15);
    else if (std::strncmp(argv[i], "--rounds=", 9) == 0)
      rounds = std::max(1, std::atoi(argv[i] + 9));
    else
      args.push_back(argv[i]);
  }
  int n = static_cast<int>(args.size());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  platform::installFontSubstitutions();
  benchmark::Initialize(&n, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  wholeProgram(idleSeconds, rounds);
  return 0;
}
