#include "engine/SystemOutput.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/MediaEngine.h"
#include "engine/PulseOutput.h"
#include "engine/SdlOutput.h"

namespace engine {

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
    if (!pulse_) {
      pulse_ = std::make_unique<PulseOutput>();
      pulse_->setWake(wake_);
    }
    std::string why;
    if (pulse_->connect(why)) {
      current_ = pulse_.get();
    } else if (choice_ == Choice::Pulse) {
      throw EngineError(ErrorKind::NoOutput, "no se puede conectar con el servidor de sonido: " + why);
    }
  }
  if (!current_) {
    if (!sdl_) {
      sdl_ = std::make_unique<SdlOutput>();
      sdl_->setWake(wake_);
    }
    current_ = sdl_.get();
  }
  current_->start(rate, source);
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
