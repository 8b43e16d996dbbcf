// The media engine's own costs:
//   - opening a 10-minute VBR MP3 to its exact duration, with a Xing tag
//     (target < 5 ms) and without one (< 80 ms, a full frame scan);
//   - a seek to 90 % of a freshly opened 10- or 60-minute VBR MP3 with a
//     Xing tag, where nothing of the stream has been read yet (< 10 ms; the
//     hour is longer than a seek may read through, and jumps by estimate);
//   - the delay from play() to the first frames handed to the device (< 50 ms):
//     "first_ms" is a first play, SDL's start included, on a fresh device.
//     Later plays open a fresh device too where the driver allows several
//     at once (any sound server); SDL's dummy driver allows one, so there a
//     play right after a stop takes the stopped device back and waits for
//     its next buffer, up to one buffer (about 185 ms);
//   - CPU time to play 60 s of a 192 kbit/s MP3 in real time through SDL's
//     dummy device (< 0.12 s), against decoding the same 60 s flat out. This
//     one takes a real minute: leave it out with
//     --benchmark_filter=-BM_PlayRealTime.
// The long files are built at run time from the committed fixtures' frames.
//
//   SDL_AUDIODRIVER=dummy ./bench_engine
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "engine/AudioEngine.h"
#include "engine/Decoder.h"
#include "engine/MediaEngine.h"
#include "engine/Mp3Decoder.h"
#include "engine/Mp3Stream.h"
#include "engine/SdlOutput.h"

namespace {

using namespace std::chrono_literals;
namespace mp3 = engine::mp3;

QString fixture(const char* name) { return QStringLiteral(VV_SOURCE_DIR "/tests/fixtures/audio/") + name; }

QTemporaryDir& workDir() {
  static QTemporaryDir dir;
  return dir;
}

// The audio frames of a bare MPEG stream (its Xing/Info frame left out).
std::vector<QByteArray> framesOf(const QByteArray& file) {
  std::vector<QByteArray> frames;
  auto* p = reinterpret_cast<const std::uint8_t*>(file.constData());
  for (qsizetype at = 0; at + 4 <= file.size();) {
    auto h = mp3::parseHeader(p + at);
    if (!h || h->size == 0) break;
    QByteArray frame = file.mid(at, h->size);
    at += h->size;
    int x = mp3::xingOffset(*h);
    if (frame.mid(x, 4) == "Xing" || frame.mid(x, 4) == "Info") continue;
    frames.push_back(frame);
  }
  return frames;
}

struct LongFile {
  QString path;
  double seconds = 0;  // what decodes, counted frame by frame
};

// The length of `path` found the slow way: decoding every frame.
double decodedSeconds(const QString& path) {
  auto decoder = engine::openDecoder(path);
  std::vector<float> buf(4096 * size_t(decoder->channels()));
  std::int64_t frames = 0;
  while (int n = decoder->read(buf.data(), 4096)) frames += n;
  return double(frames) / decoder->rate();
}

// `seconds` or more of `source`'s frames over and over; with `xing`, led by a
// Xing frame giving the frame count, the byte count and a seek table.
LongFile repeated(const char* source, double seconds, bool xing, const char* name) {
  QFile in(fixture(source));
  in.open(QIODevice::ReadOnly);
  std::vector<QByteArray> frames = framesOf(in.readAll());
  const auto first = *mp3::parseHeader(reinterpret_cast<const std::uint8_t*>(frames[0].constData()));
  const double frameSeconds = double(first.samplesPerFrame) / first.sampleRate;
  QByteArray body;
  std::vector<qsizetype> starts;
  while (double(starts.size()) * frameSeconds < seconds) {
    for (const QByteArray& f : frames) {
      starts.push_back(body.size());
      body += f;
    }
  }
  const auto count = std::uint32_t(starts.size());
  QByteArray head;
  if (xing) {
    // MPEG-1 layer III, 128 kbit/s, 44.1 kHz, joint stereo: 417 bytes.
    head = QByteArray(417, 0);
    const char header[4] = {char(0xFF), char(0xFB), char(0x90), char(0x64)};
    head.replace(0, 4, QByteArray(header, 4));
    auto be = [](std::uint32_t v) {
      const char b[4] = {char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)};
      return QByteArray(b, 4);
    };
    QByteArray tag = QByteArray("Xing") + be(7) + be(count) + be(std::uint32_t(body.size() + head.size()));
    for (int i = 0; i < 100; ++i) tag.append(char(256 * starts[size_t(i) * starts.size() / 100] / body.size()));
    head.replace(mp3::xingOffset(first), tag.size(), tag);
  }
  LongFile out{workDir().filePath(name), 0};
  QFile f(out.path);
  f.open(QIODevice::WriteOnly);
  f.write(head + body);
  f.close();
  out.seconds = decodedSeconds(out.path);
  return out;
}

const LongFile& tenMinutes(bool xing) {
  static const LongFile tagged = repeated("vbr_noxing.mp3", 600, true, "ten_minutes_xing.mp3");
  static const LongFile bare = repeated("vbr_noxing.mp3", 600, false, "ten_minutes_bare.mp3");
  return xing ? tagged : bare;
}

void BM_OpenTenMinuteVbr(benchmark::State& state) {
  const LongFile& file = tenMinutes(state.range(0) != 0);
  auto engine = engine::createMediaEngine();
  for (auto _ : state) {
    engine->setFileName(file.path);
    benchmark::DoNotOptimize(engine->duration());
  }
  if (std::abs(engine->duration() - file.seconds) > 1e-9)
    state.SkipWithError(
        ("duration " + std::to_string(engine->duration()) + " s, not " + std::to_string(file.seconds) + " s").c_str());
  state.counters["seconds"] = engine->duration();
}
BENCHMARK(BM_OpenTenMinuteVbr)->ArgName("xing")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_SeekFarIntoVbr(benchmark::State& state) {
  static const LongFile hour = repeated("vbr_noxing.mp3", 3600, true, "hour_xing.mp3");
  const LongFile& file = state.range(0) == 60 ? hour : tenMinutes(true);
  std::int64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto decoder = engine::openDecoder(file.path);
    auto& mp3 = dynamic_cast<engine::Mp3Decoder&>(*decoder);
    const std::int64_t before = mp3.bytesRead();
    state.ResumeTiming();
    benchmark::DoNotOptimize(decoder->seek(decoder->length() * 9 / 10));
    bytes = mp3.bytesRead() - before;
  }
  state.counters["MiB_read"] = double(bytes) / (1 << 20);
}
BENCHMARK(BM_SeekFarIntoVbr)->ArgName("minutes")->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond);

// play() to the first frames handed to the device, stop and play over and
// over; "first_ms" includes starting SDL's audio.
void BM_PlayLatency(benchmark::State& state) {
  engine::AudioEngine engine(std::make_unique<engine::SdlOutput>());
  engine.setFileName(fixture("cbr192.mp3"));
  double first = -1, worst = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    engine.play();
    while (engine.framesRendered() == 0) std::this_thread::sleep_for(20us);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
    state.SetIterationTime(took.count());
    if (first < 0) first = took.count() * 1e3;
    worst = std::max(worst, took.count() * 1e3);
    engine.stop();
  }
  state.counters["first_ms"] = first;
  state.counters["max_ms"] = worst;
}
BENCHMARK(BM_PlayLatency)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);

// Resume after pause.
void BM_ResumeLatency(benchmark::State& state) {
  engine::AudioEngine engine(std::make_unique<engine::SdlOutput>());
  engine.setFileName(fixture("vbr_xing.mp3"));
  engine.play();
  double worst = 0;
  for (auto _ : state) {
    engine.pause();
    std::this_thread::sleep_for(30ms);
    const auto before = engine.framesRendered();
    auto t0 = std::chrono::steady_clock::now();
    engine.play();
    while (engine.framesRendered() == before) std::this_thread::sleep_for(20us);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
    state.SetIterationTime(took.count());
    worst = std::max(worst, took.count() * 1e3);
    engine.setCurrentPosition(0);
  }
  state.counters["max_ms"] = worst;
}
BENCHMARK(BM_ResumeLatency)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

double cpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

void BM_PlayRealTime(benchmark::State& state) {
  static const LongFile minute = repeated("cbr192.mp3", 60, false, "minute_192k.mp3");
  for (auto _ : state) {
    // The floor: the same 60 s decoded as fast as it goes.
    double c0 = cpuSeconds();
    auto decoder = engine::openDecoder(minute.path);
    std::vector<float> buf(4096 * 2);
    while (decoder->read(buf.data(), 4096) > 0) {
    }
    const double floor = cpuSeconds() - c0;

    auto engine = engine::createMediaEngine();
    engine->setFileName(minute.path);
    c0 = cpuSeconds();
    engine->play();
    // One long sleep, then a few looks: the waiting itself costs next to nothing.
    std::this_thread::sleep_for(std::chrono::duration<double>(engine->duration() - 0.5));
    auto deadline = std::chrono::steady_clock::now() + 15s;
    while (engine->currentPosition() < engine->duration() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(50ms);
    const double played = cpuSeconds() - c0;
    state.counters["audio_s"] = engine->currentPosition();
    state.counters["cpu_s"] = played;
    state.counters["floor_s"] = floor;
    state.counters["ratio"] = played / floor;
  }
}
BENCHMARK(BM_PlayRealTime)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
