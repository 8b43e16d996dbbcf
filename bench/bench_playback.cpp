// CPU cost of playback. The main figure: the whole player (main window
// shown, timers polling, real engine on SDL's dummy device) playing a 60 s
// MP3, against the engine alone playing the same file, as CPU seconds per
// minute of audio ("cpu_s_per_min"; the target for the whole player is under
// 0.25), with the user-interface thread's share ("ui_cpu_s_per_min"). Beside
// them: the cost of an empty 16 ms Qt timer on this machine (the floor of
// any 16 ms polling), a stopped player's idle cost, and, on the fake engine,
// the first play and a playing tick.
//
//   SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=offscreen ./bench_playback
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>

#include "engine/MediaEngine.h"
#include "support/FakeEngine.h"
#include "support/TestApp.h"
#include "windows/main/MainWindow.h"

namespace {

double cpuSeconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}
double processCpuSeconds() { return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID); }
// The calling thread only: for the player, the user-interface thread.
double threadCpuSeconds() { return cpuSeconds(CLOCK_THREAD_CPUTIME_ID); }

// Runs the event loop for `ms` milliseconds.
void runEvents(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// A 60 s stereo MP3 of a chord with a slow tremolo, made once per run with
// lame from a WAV written here. Empty when lame is missing.
QString sixtySecondMp3() {
  static QTemporaryDir dir;
  static QString made;
  if (!made.isEmpty()) return made;
  const QString lame = QStandardPaths::findExecutable(QStringLiteral("lame"));
  if (lame.isEmpty() || !dir.isValid()) return {};

  const int rate = 44100, seconds = 60, frames = rate * seconds;
  QByteArray pcm(frames * 4, Qt::Uninitialized);
  auto* out = reinterpret_cast<qint16*>(pcm.data());
  for (int i = 0; i < frames; ++i) {
    const double t = double(i) / rate;
    const double env = 0.6 + 0.4 * std::sin(2 * M_PI * 0.5 * t);
    const double l = std::sin(2 * M_PI * 220 * t) + 0.5 * std::sin(2 * M_PI * 277.2 * t);
    const double r = std::sin(2 * M_PI * 329.6 * t) + 0.5 * std::sin(2 * M_PI * 440 * t);
    out[2 * i] = qint16(6000 * env * l);
    out[2 * i + 1] = qint16(6000 * env * r);
  }
  auto le = [](quint32 v, int n) {
    QByteArray b(n, 0);
    for (int i = 0; i < n; ++i) b[i] = char((v >> (8 * i)) & 0xff);
    return b;
  };
  QByteArray wav = "RIFF" + le(36 + quint32(pcm.size()), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(2, 2) +
                   le(rate, 4) + le(rate * 4, 4) + le(4, 2) + le(16, 2) + "data" + le(quint32(pcm.size()), 4) + pcm;
  const QString wavPath = dir.filePath(QStringLiteral("sixty.wav"));
  const QString mp3Path = dir.filePath(QStringLiteral("sixty.mp3"));
  QFile f(wavPath);
  if (!f.open(QIODevice::WriteOnly) || f.write(wav) != wav.size()) return {};
  f.close();
  if (QProcess::execute(
          lame, {QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("192"), wavPath, mp3Path}) != 0)
    return {};
  made = mp3Path;
  return made;
}

void reportPerMinute(benchmark::State& state, double cpu, double audioSeconds) {
  state.counters["cpu_s_per_min"] = cpu / (audioSeconds / 60.0);
  state.counters["audio_s"] = audioSeconds;
}

// The engine alone: open, play, and look at the position four times a
// second to notice the end, so the figure is the engine's own work.
void BM_EngineAlone60sMp3(benchmark::State& state) {
  const QString mp3 = sixtySecondMp3();
  if (mp3.isEmpty()) {
    state.SkipWithError("needs lame to make the MP3");
    return;
  }
  for (auto _ : state) {
    auto engine = engine::createMediaEngine();
    const double cpu0 = processCpuSeconds();
    engine->setFileName(mp3);
    engine->play();
    QElapsedTimer wall;
    wall.start();
    while (engine->currentPosition() < engine->duration() && wall.elapsed() < 120000) QThread::msleep(250);
    const double cpu = processCpuSeconds() - cpu0;
    reportPerMinute(state, cpu, engine->duration());
  }
}

// The whole player: the main window shown, the file played from the list
// (first play, so with the volume sweep) until its end of track.
void BM_Player60sMp3(benchmark::State& state) {
  const QString mp3 = sixtySecondMp3();
  if (mp3.isEmpty()) {
    state.SkipWithError("needs lame to make the MP3");
    return;
  }
  for (auto _ : state) {
    TempAppFolder app;
    app.writeDefaultList({mp3});
    Form1 form(engine::createMediaEngine());
    form.endProgram = [] {};
    form.player().setMode(player::Mode::Continuar, false);
    form.show();
    QApplication::processEvents();
    const double cpu0 = processCpuSeconds();
    const double ui0 = threadCpuSeconds();
    form.List1_DblClick();
    if (!form.player().flags().Playing) {
      state.SkipWithError("the engine did not play the MP3");
      return;
    }
    QElapsedTimer wall;
    wall.start();
    while (form.player().flags().Playing && wall.elapsed() < 120000)
      QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double cpu = processCpuSeconds() - cpu0;
    const double ui = threadCpuSeconds() - ui0;
    reportPerMinute(state, cpu, form.MediaPlayer1().duration());
    state.counters["ui_cpu_s_per_min"] = ui / (form.MediaPlayer1().duration() / 60.0);
  }
}

// The platform's floor for the player's polling: an empty 16 ms QTimer,
// which is what Timer1 and Timer6 (woken together) cost before doing any
// work.
void BM_QtTimerFloor16ms(benchmark::State& state) {
  for (auto _ : state) {
    QTimer timer;
    int ticks = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(16);
    const double cpu0 = threadCpuSeconds();
    runEvents(10000);
    const double cpu = threadCpuSeconds() - cpu0;
    state.counters["cpu_s_per_min"] = cpu * 6;
    state.counters["us_per_tick"] = cpu * 1e6 / std::max(ticks, 1);
  }
}

// A stopped player (after a play and a stop): Timer1 stays enabled but
// sleeps, so the window costs next to nothing while it waits.
void BM_StoppedPlayerIdle(benchmark::State& state) {
  const QString mp3 = sixtySecondMp3();
  if (mp3.isEmpty()) {
    state.SkipWithError("needs lame to make the MP3");
    return;
  }
  for (auto _ : state) {
    TempAppFolder app;
    app.writeDefaultList({mp3});
    Form1 form(engine::createMediaEngine());
    form.endProgram = [] {};
    form.show();
    form.List1_DblClick();
    runEvents(300);
    form.Image4_MouseUp(1);
    int ticks = 0;
    QObject::connect(&form.Timer1, &platform::VbTimer::Timer, [&] { ++ticks; });
    const double cpu0 = processCpuSeconds();
    runEvents(10000);
    const double cpu = processCpuSeconds() - cpu0;
    state.counters["cpu_s_per_min"] = cpu * 6;
    state.counters["timer1_ticks_per_s"] = ticks / 10.0;
  }
}

BENCHMARK(BM_EngineAlone60sMp3)->Iterations(1)->Unit(benchmark::kSecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Player60sMp3)->Iterations(1)->Unit(benchmark::kSecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_QtTimerFloor16ms)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_StoppedPlayerIdle)->Iterations(1)->Unit(benchmark::kSecond)->MeasureProcessCPUTime()->UseRealTime();

// The first play, volume sweep included, on the fake engine.
void BM_FirstPlay(benchmark::State& state) {
  TempAppFolder app;
  app.writeDefaultList({QStringLiteral("/m/uno.mp3")});
  for (auto _ : state) {
    state.PauseTiming();
    auto e = std::make_unique<FakeEngine>();
    e->openAnything = true;
    auto form = std::make_unique<Form1>(std::move(e));
    form->show();
    QApplication::processEvents();
    state.ResumeTiming();
    form->Reproducir();
    QApplication::processEvents();  // the repaint the sweep left behind
    state.PauseTiming();
    form.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstPlay)->Unit(benchmark::kMillisecond);

// One tick of Timer1 and one of Timer6 while a track plays, a quarter of a
// second apart in the track.
void BM_PlayingTicks(benchmark::State& state) {
  TempAppFolder app;
  app.writeDefaultList({QStringLiteral("/m/uno.mp3")});
  auto e = std::make_unique<FakeEngine>();
  FakeEngine* engine = e.get();
  engine->openAnything = true;
  engine->defaultDuration = 1e9;
  Form1 form(std::move(e));
  form.show();
  form.List1_DblClick();
  QApplication::processEvents();
  for (auto _ : state) {
    engine->advance(0.25);
    form.Timer1_Timer();
    form.Timer6_Timer();
  }
}
BENCHMARK(BM_PlayingTicks);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
