// The system output: loading the output modules beside the program or from the
// installation, and the choice made again at every session.
#include "engine/SystemOutput.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/MediaEngine.h"
#include "platform/Modules.h"

namespace engine {

namespace {

// The output modules, in lib/vevuzuz/outputs/ once installed.
platform::Module g_pulse{"vevuzuz-pulse.so", "outputs"};
platform::Module g_sdl{"vevuzuz-sdl.so", "outputs"};

void* load(platform::Module& m) { return platform::loadModule(m); }

// A new output of module `m`, made by its entry point `make`.
std::unique_ptr<AudioOutput> create(platform::Module& m, const char* make) {
  std::string why;
  auto* entry = reinterpret_cast<AudioOutput* (*)()>(platform::moduleSymbol(m, make, why));
  if (!entry) throw EngineError("no se puede usar la salida de sonido: " + why);
  // Takes ownership of the raw pointer the module's entry point returns.
  return std::unique_ptr<AudioOutput>(entry());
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

// The match is exact: VEVUZUZ_AUDIO=SDL, an unknown word or an unset variable all give Automatic.
SystemOutput::Choice SystemOutput::fromEnvironment() {
  const char* v = std::getenv("VEVUZUZ_AUDIO");
  if (v && std::strcmp(v, "pulse") == 0) return Choice::Pulse;
  if (v && std::strcmp(v, "sdl") == 0) return Choice::Sdl;
  return Choice::Automatic;
}

void SystemOutput::start(int rate, RenderSource& source) {
  // A held pause goes back to the same output without a new choice. held_ is cleared first, so a
  // further start() without a pause chooses again.
  if (current_ && held_) {
    held_ = false;
    current_->start(rate, source);  // the resume of a held pause
    return;
  }
  if (current_) current_->stop();
  // If the choice below throws, no output is current, and rate() and heardFrames() answer 0 rather
  // than asking the old one.
  current_ = nullptr;
  if (choice_ != Choice::Sdl) {
    std::string why;
    // The output object is made once and kept, but the connection is tried at every new session.
    // With the server down, Automatic falls through to SDL while Pulse throws; the next start()
    // tries the server again.
    if (!pulse_ && load(g_pulse)) {
      pulse_ = create(g_pulse, "vv_create_pulse_output");
      // setWake() reaches only outputs that exist, so one made later gets the stored function
      // here.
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
      sdl_ = create(g_sdl, "vv_create_sdl_output");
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
  // Held only if the output agrees to it; otherwise the next start() goes through the whole
  // choice.
  held_ = current_ && current_->pause();
  return held_;
}

void SystemOutput::stop() {
  // Forgets a held pause, so the next start() is a new session and not a resume.
  held_ = false;
  if (current_) current_->stop();
}

int SystemOutput::rate() const { return current_ ? current_->rate() : 0; }
std::int64_t SystemOutput::heardFrames() const { return current_ ? current_->heardFrames() : 0; }
bool SystemOutput::drained() const { return current_ && current_->drained(); }
bool SystemOutput::failed() const { return current_ && current_->failed(); }
// The null test matters: before any output is made current_ and pulse_ are both null and would
// compare equal.
bool SystemOutput::onServer() const { return current_ && current_ == pulse_.get(); }

void SystemOutput::gainsChanged() {
  if (current_) current_->gainsChanged();
}

}  // namespace engine

namespace engine {

void SystemOutput::setWake(const std::function<void()>& wake) {
  // Kept for outputs that start() has yet to make.
  wake_ = wake;
  if (pulse_) pulse_->setWake(wake_);
  if (sdl_) sdl_->setWake(wake_);
}

bool SystemOutput::waitsForSource() const { return current_ && current_->waitsForSource(); }

void SystemOutput::kick() {
  if (current_) current_->kick();
}

}  // namespace engine
