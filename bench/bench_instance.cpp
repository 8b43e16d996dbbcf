// One player per user: how long a second start takes to hand its arguments
// to the running player over the session bus and end (target: under 100 ms).
// The real program on a virtual display and a private session bus.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <cstdio>

#include "support/Desktop.h"

namespace {

struct Desktop {
  XDisplay x;
  SessionBus bus;
  InstalledProgram first;
  bool ready = false;

  Desktop() {
    if (!x.ok() || !bus.ok()) return;
    first.environment().insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    // A tenth of a second of silence (16-bit mono, 8 kHz): it ends at once.
    QByteArray wav;
    QDataStream w(&wav, QIODevice::WriteOnly);
    w.setByteOrder(QDataStream::LittleEndian);
    const quint32 bytes = 1600;
    w.writeRawData("RIFF", 4);
    w << quint32(36 + bytes);
    w.writeRawData("WAVEfmt ", 8);
    w << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(16000) << quint16(2) << quint16(16);
    w.writeRawData("data", 4);
    w << bytes;
    QFile song(first.file(QStringLiteral("tono.wav")));
    if (song.open(QIODevice::WriteOnly)) song.write(wav + QByteArray(int(bytes), '\0'));
    if (!first.start(x) || x.waitForWindow(QStringLiteral("Vinelo's VEvuzuz")).isEmpty()) return;
    for (int i = 0; i < 100 && !ready; ++i) {
      ready = bus.run(QStringLiteral("playerctl"), {QStringLiteral("-l")}).contains("vevuzuz");
      if (!ready) QThread::msleep(50);
    }
  }
};

Desktop& desktop() {
  static Desktop d;
  return d;
}

void secondStart(benchmark::State& state, const QStringList& args) {
  Desktop& d = desktop();
  if (!d.ready) {
    state.SkipWithError("no virtual display, session bus or running player");
    return;
  }
  const QProcessEnvironment env = d.first.process().processEnvironment();
  for (auto _ : state) {
    QProcess second;
    second.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    second.start(d.first.file(QStringLiteral("vevuzuz")), args);
    const bool ended = second.waitForFinished(10000);
    state.SetIterationTime(t.nsecsElapsed() / 1e9);
    if (!ended || second.exitCode() != 0) {
      state.SkipWithError("the second start did not hand over and end");
      return;
    }
  }
}

// No arguments: the running player raises its window.
void BM_SecondStartRaises(benchmark::State& state) { secondStart(state, {}); }
// A file: the running player adds it (and plays it).
void BM_SecondStartHandsOverAFile(benchmark::State& state) {
  secondStart(state, {desktop().first.file(QStringLiteral("tono.wav"))});
}

BENCHMARK(BM_SecondStartRaises)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_SecondStartHandsOverAFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
