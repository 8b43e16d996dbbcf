#include "platform/engine/SdlOutput.h"

#include <chrono>
#include <cstring>
#include <string>

#include "platform/MediaEngine.h"

namespace platform::engine {

SdlOutput::~SdlOutput() {
  {
    std::lock_guard lock(mutex_);
    retireLocked();
  }
  if (closer_.joinable()) {
    quit_ = true;
    wake_.release();
    closer_.join();
  }
  for (SDL_AudioDeviceID id : retired_) SDL_CloseAudioDevice(id);
  if (sdlStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int SdlOutput::bufferFrames(int rate) {
  int frames = 256;
  while (frames < 8192 && frames * 3 / 2 < rate * 93 / 1000) frames *= 2;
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

void SdlOutput::closeRetired() {
  while (!quit_) {
    wake_.acquire();
    for (;;) {
      std::vector<SDL_AudioDeviceID> batch;
      {
        std::lock_guard lock(mutex_);
        if (device_ && dry_) retireLocked();  // the track has ended
        batch.swap(retired_);
        closing_ += int(batch.size());
      }
      if (batch.empty()) break;
      // Outside the lock: this waits while each device drains.
      for (SDL_AudioDeviceID id : batch) SDL_CloseAudioDevice(id);
      {
        std::lock_guard lock(mutex_);
        closing_ -= int(batch.size());
      }
      closed_.notify_all();
    }
  }
}

void SdlOutput::retireLocked() {
  if (!device_) return;
  // Once this returns, no callback runs on the device again.
  SDL_PauseAudioDevice(device_, 1);
  retired_.push_back(device_);
  device_ = 0;
  wake_.release();
}

SDL_AudioDeviceID SdlOutput::openLocked(int rate) {
  SDL_AudioSpec want{}, have{};
  want.freq = rate;
  want.format = AUDIO_F32SYS;
  want.channels = kOutputChannels;
  want.samples = Uint16(bufferFrames(rate));
  want.callback = &SdlOutput::callback;
  want.userdata = this;
  // SDL converts to the device's own sample format and channel layout; the
  // rate is the device's choice, and the source resamples to it.
  SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (id) rate_ = have.freq;
  return id;
}

void SdlOutput::start(int rate, RenderSource& source) {
  std::unique_lock lock(mutex_);
  if (!sdlStarted_) {
    // SDL's default SIGINT/SIGTERM handlers would swallow the signals that
    // end the program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
      throw EngineError(std::string("no se puede iniciar el sonido: ") + SDL_GetError());
    sdlStarted_ = true;
  }
  if (device_ && !dry_ && source_ == &source) return;  // already playing
  retireLocked();                                      // a device run dry

  source_ = &source;
  dry_ = false;
  drySignalled_ = false;
  if (!closer_.joinable()) closer_ = std::thread(&SdlOutput::closeRetired, this);
  device_ = openLocked(rate);
  if (!device_ && (!retired_.empty() || closing_ > 0)) {
    // A sound card that takes one stream at a time is still held by the
    // device on its way out.
    closed_.wait_for(lock, std::chrono::seconds(3), [&] { return retired_.empty() && closing_ == 0; });
    device_ = openLocked(rate);
  }
  if (!device_) throw EngineError(std::string("no se puede abrir el dispositivo de sonido: ") + SDL_GetError());
  SDL_PauseAudioDevice(device_, 0);
}

void SdlOutput::stop() {
  std::lock_guard lock(mutex_);
  retireLocked();
}

}  // namespace platform::engine
