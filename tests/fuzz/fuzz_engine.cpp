// The engine's open-and-play path on arbitrary bytes: each input is written
// to a file, opened through the engine on a hand-clocked output at 44.1 kHz
// (so most inputs go through the rate converter too), played for a while,
// sought about and played again. Bad input may be refused with a reason;
// anything else (a crash, a sanitizer report, a hang, a position past the
// duration) is a fault.
//
// Sources: src/engine/*.cpp src/platform/FileNames.cpp src/platform/Modules.cpp tests/support/core/ManualOutput.cpp
#include <QFile>
#include <QString>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine/AudioEngine.h"
#include "engine/MediaEngine.h"
#include "support/core/ManualOutput.h"

namespace {

using engine::AudioEngine;
using engine::EngineError;
using engine::ManualOutput;

constexpr int kPull = 1024;      // frames a device callback asks for
constexpr int kPullsAtOpen = 8;  // played from the start
constexpr int kPullsAfterSeek = 2;

// One file reused for every input, removed when the fuzzer ends.
const QString& inputPath() {
  static const QString path = [] {
    const char* dir = std::getenv("TMPDIR");
    std::string tmpl = std::string(dir && *dir ? dir : "/tmp") + "/fuzz_engine.XXXXXX";
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) std::abort();
    ::close(fd);
    static std::string keep = tmpl;
    std::atexit([] { ::unlink(keep.c_str()); });
    return QFile::decodeName(tmpl.c_str());
  }();
  return path;
}

void writeInput(const std::uint8_t* data, size_t size) {
  QByteArray native = QFile::encodeName(inputPath());
  int fd = ::open(native.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) std::abort();
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n <= 0) std::abort();
    data += n;
    size -= size_t(n);
  }
  ::close(fd);
}

void check(bool ok, const char* what, const AudioEngine& engine) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_engine: %s (position %.6f, duration %.6f)\n", what, engine.currentPosition(),
               engine.duration());
  std::abort();
}

void play(AudioEngine& engine, ManualOutput& out, int pulls) {
  engine.play();
  for (int i = 0; i < pulls && out.isOpen(); ++i) {
    out.pull(kPull);
    check(engine.currentPosition() <= engine.duration(), "position past the duration while playing", engine);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  writeInput(data, size);
  auto output = std::make_unique<ManualOutput>();
  output->fixedRate = 44100;
  ManualOutput& out = *output;
  AudioEngine engine(std::move(output));
  try {
    engine.setFileName(inputPath());
  } catch (const EngineError&) {
    check(engine.fileName().isEmpty() && engine.duration() == 0, "a refused file left open", engine);
    return 0;
  }
  const double duration = engine.duration();
  check(std::isfinite(duration) && duration > 0, "an open file without a length", engine);
  try {
    play(engine, out, kPullsAtOpen);
    // Fixed points, and one the input picks with its last byte.
    const double picked = size > 0 ? data[size - 1] / 255.0 : 0.3;
    for (double share : {0.5, 1.0, 0.9, picked, 0.1, 2.0, 0.0}) {
      engine.setCurrentPosition(share * duration);
      check(engine.currentPosition() <= duration, "position past the duration after a seek", engine);
      play(engine, out, kPullsAfterSeek);
    }
    engine.stop();
    check(engine.currentPosition() == 0, "stop did not rewind", engine);
  } catch (const EngineError&) {
    // The hand-clocked device never fails to open; nothing else may throw.
    check(false, "play threw", engine);
  }
  engine.setFileName(QString());
  return 0;
}
