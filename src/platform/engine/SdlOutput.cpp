#include "platform/engine/SdlOutput.h"

#include <cstring>
#include <optional>
#include <string>

#include "platform/MediaEngine.h"

namespace platform::engine {

SdlOutput::~SdlOutput() {
  {
    std::lock_guard lock(mutex_);
    closeLocked();
  }
  if (closer_.joinable()) {
    quit_ = true;
    wake_.release();
    closer_.join();
  }
  if (sdlStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int SdlOutput::bufferFrames(int rate) {
  int frames = 256;
  while (frames < 8192 && frames * 3 / 2 < rate * 185 / 1000) frames *= 2;
  return frames;
}

void SDLCALL SdlOutput::callback(void* self, Uint8* stream, int len) {
  auto* out = static_cast<SdlOutput*>(self);
  int frames = len / int(sizeof(float) * kOutputChannels);
  if (out->dry_.load(std::memory_order_acquire) ||
      !out->source_->render(reinterpret_cast<float*>(stream), frames, out->rate_)) {
    std::memset(stream, 0, size_t(len));
    out->dry_.store(true, std::memory_order_release);
    if (!out->drySignalled_.exchange(true)) out->wake_.release();
  }
}

void SdlOutput::closeWhenIdle() {
  std::optional<std::chrono::steady_clock::time_point> deadline;
  for (;;) {
    if (deadline)
      (void)wake_.try_acquire_until(*deadline);
    else
      wake_.acquire();
    std::lock_guard lock(mutex_);
    if (quit_) return;
    deadline.reset();
    if (!device_) continue;
    const auto now = std::chrono::steady_clock::now();
    if (dry_ && !paused_ && !dryNoticed_) {
      dryNoticed_ = true;
      idleSince_ = now;
    }
    if (!paused_ && !dry_) continue;
    if (now >= idleSince_ + linger_)
      closeLocked();
    else
      deadline = idleSince_ + linger_;
  }
}

void SdlOutput::start(int rate, RenderSource& source) {
  std::lock_guard lock(mutex_);
  if (!sdlStarted_) {
    // SDL's default SIGINT/SIGTERM handlers would swallow the signals that
    // end the program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
      throw EngineError(std::string("no se puede iniciar el sonido: ") + SDL_GetError());
    sdlStarted_ = true;
  }
  if (device_ && !paused_ && !dry_ && source_ == &source) return;  // already playing
  closeLocked();

  SDL_AudioSpec want{}, have{};
  want.freq = rate;
  want.format = AUDIO_F32SYS;
  want.channels = kOutputChannels;
  want.samples = Uint16(bufferFrames(rate));
  want.callback = &SdlOutput::callback;
  want.userdata = this;
  source_ = &source;
  dry_ = false;
  drySignalled_ = false;
  dryNoticed_ = false;
  // SDL converts to the device's own sample format and channel layout; the
  // rate is the device's choice, and the source resamples to it.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (!device_) throw EngineError(std::string("no se puede abrir el dispositivo de sonido: ") + SDL_GetError());
  rate_ = have.freq;
  // A sound server holds about two buffers beyond the one being filled; the
  // dummy and disk drivers hold nothing.
  const char* driver = SDL_GetCurrentAudioDriver();
  const bool buffers = driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "disk") != 0;
  linger_ = buffers ? std::chrono::milliseconds(3000 * have.samples / have.freq + 50) : std::chrono::milliseconds(0);
  if (!closer_.joinable()) closer_ = std::thread(&SdlOutput::closeWhenIdle, this);
  SDL_PauseAudioDevice(device_, 0);
}

void SdlOutput::pause() {
  std::lock_guard lock(mutex_);
  if (!device_ || paused_) return;
  // No more frames are asked for; what the device holds plays out, then the
  // closer lets it go.
  SDL_PauseAudioDevice(device_, 1);
  paused_ = true;
  idleSince_ = std::chrono::steady_clock::now();
  wake_.release();
}

void SdlOutput::stop() {
  std::lock_guard lock(mutex_);
  closeLocked();
}

void SdlOutput::closeLocked() {
  if (device_) SDL_CloseAudioDevice(device_);
  device_ = 0;
  paused_ = false;
}

}  // namespace platform::engine
