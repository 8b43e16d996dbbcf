#include "platform/engine/SdlOutput.h"

#include <cstring>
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

void SdlOutput::closeWhenDry() {
  for (;;) {
    wake_.acquire();
    if (quit_) return;
    std::lock_guard lock(mutex_);
    // start() replaces a dry device under the lock: a device opened since
    // the signal is not dry.
    if (device_ && dry_) closeLocked();
  }
}

int SdlOutput::bufferFrames(int rate) {
  int frames = 256;
  while (frames < 8192 && frames * 3 / 2 < rate * 9 / 100) frames *= 2;
  return frames;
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
  // A device whose source ran dry is on its way out (the closer may not have
  // run yet): it is replaced.
  if (device_ && (dry_ || source_ != &source)) closeLocked();
  if (device_) return;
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
  // SDL converts to the device's own sample format and channel layout; the
  // rate is the device's choice, and the source resamples to it.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (!device_) throw EngineError(std::string("no se puede abrir el dispositivo de sonido: ") + SDL_GetError());
  rate_ = have.freq;
  if (!closer_.joinable()) closer_ = std::thread(&SdlOutput::closeWhenDry, this);
  SDL_PauseAudioDevice(device_, 0);
}

void SdlOutput::stop() {
  std::lock_guard lock(mutex_);
  closeLocked();
}

void SdlOutput::closeLocked() {
  if (device_) SDL_CloseAudioDevice(device_);
  device_ = 0;
}

}  // namespace platform::engine
