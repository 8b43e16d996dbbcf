// The system output: loading the output modules beside the program or from the
// installation, and the choice made again at every session.
#include "engine/SystemOutput.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "engine/MediaEngine.h"

namespace engine {

namespace {

// One output module, loaded at most once per process and never unloaded
// (its sound library keeps threads and handlers of its own).
struct Module {
  const char* file;
  const char* create;  // the entry point that makes an output
  std::once_flag once;
  void* handle = nullptr;
  std::string why;  // why it could not be loaded
};

Module g_pulse{"vevuzuz-pulse.so", "vv_create_pulse_output", {}, nullptr, {}};
Module g_sdl{"vevuzuz-sdl.so", "vv_create_sdl_output", {}, nullptr, {}};

// The folder of the running program, with its trailing slash.
std::string programFolder() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  const std::string exe(buf, static_cast<size_t>(n));
  return exe.substr(0, exe.rfind('/') + 1);
}

void* load(Module& m) {
  std::call_once(m.once, [&m] {
    const std::string dir = programFolder();
    for (const std::string& path : {dir + m.file, dir + "../lib/vevuzuz/outputs/" + m.file}) {
      m.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (m.handle) return;
      if (access(path.c_str(), F_OK) == 0) {
        const char* e = dlerror();
        m.why = e ? e : path;
        return;
      }
    }
    m.why = std::string("no se encuentra ") + m.file;
  });
  return m.handle;
}

// A new output of module `m`.
std::unique_ptr<AudioOutput> create(Module& m) {
  void* handle = load(m);
  if (!handle) throw EngineError("no se puede usar la salida de sonido: " + m.why);
  auto* make = reinterpret_cast<AudioOutput* (*)()>(dlsym(handle, m.create));
  if (!make) throw EngineError(std::string("no se puede usar la salida de sonido: ") + m.file);
  return std::unique_ptr<AudioOutput>(make());
}

bool connectPulse(AudioOutput& pulse, std::string& why) {
  auto* connect =
      reinterpret_cast<bool (*)(AudioOutput*, std::string*)>(dlsym(load(g_pulse), "vv_connect_pulse_output"));
  if (!connect) {
    why = "vevuzuz-pulse.so";
    return false;
  }
  return connect(&pulse, &why);
}

}  // namespace

SystemOutput::SystemOutput(Choice choice) : choice_(choice) {}

SystemOutput::~SystemOutput() = default;

SystemOutput::Choice SystemOutput::fromEnvironment() {
  const char* v = std::getenv("VEVUZUZ_AUDIO");
  if (v && std::strcmp(v, "pulse") == 0) return Choice::Pulse;
  if (v && std::strcmp(v, "sdl") == 0) return Choice::Sdl;
  return Choice::Automatic;
}

void SystemOutput::start(int rate, RenderSource& source) {
  if (current_ && held_) {
    held_ = false;
    current_->start(rate, source);  // the resume of a held pause
    return;
  }
  if (current_) current_->stop();
  current_ = nullptr;
  if (choice_ != Choice::Sdl) {
    std::string why;
    if (!pulse_ && load(g_pulse)) {
      pulse_ = create(g_pulse);
      pulse_->setWake(wake_);
    }
    if (!pulse_) why = g_pulse.why;
    if (pulse_ && connectPulse(*pulse_, why)) {
      current_ = pulse_.get();
    } else if (choice_ == Choice::Pulse) {
      throw EngineError(ErrorKind::NoOutput, "no se puede conectar con el servidor de sonido: " + why);
    }
  }
  if (!current_) {
    if (!sdl_) {
      sdl_ = create(g_sdl);
      sdl_->setWake(wake_);
    }
    current_ = sdl_.get();
  }
  current_->start(rate, source);
}

void preloadSdlStreams();  // SdlStreams.cpp

void SystemOutput::preload(Choice choice) {
  preloadSdlStreams();
  if (choice != Choice::Sdl) load(g_pulse);
  if (choice == Choice::Sdl) load(g_sdl);  // else loaded only when the server fails
}

bool SystemOutput::pause() {
  held_ = current_ && current_->pause();
  return held_;
}

void SystemOutput::stop() {
  held_ = false;
  if (current_) current_->stop();
}

int SystemOutput::rate() const { return current_ ? current_->rate() : 0; }
std::int64_t SystemOutput::heardFrames() const { return current_ ? current_->heardFrames() : 0; }
bool SystemOutput::drained() const { return current_ && current_->drained(); }
bool SystemOutput::failed() const { return current_ && current_->failed(); }
bool SystemOutput::onServer() const { return current_ && current_ == pulse_.get(); }

void SystemOutput::gainsChanged() {
  if (current_) current_->gainsChanged();
}

}  // namespace engine

namespace engine {

void SystemOutput::setWake(const std::function<void()>& wake) {
  wake_ = wake;
  if (pulse_) pulse_->setWake(wake_);
  if (sdl_) sdl_->setWake(wake_);
}

bool SystemOutput::waitsForSource() const { return current_ && current_->waitsForSource(); }

void SystemOutput::kick() {
  if (current_) current_->kick();
}

}  // namespace engine
