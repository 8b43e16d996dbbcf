// The SDL output: opening a device at each start, and closing or parking it on a
// helper thread so the caller never waits for a drain.
#include "engine/SdlOutput.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/MediaEngine.h"

namespace engine {

namespace {
// How long a stopped device is kept for a quick start before it is closed.
constexpr auto kParkTime = std::chrono::seconds(1);
}  // namespace

SdlOutput::~SdlOutput() {
  {
    std::lock_guard lock(mutex_);
    parkLocked();
    retireLocked(parked_);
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
  while (frames < 8192 && frames * 3 / 2 < rate * 46 / 1000) frames *= 2;
  return frames;
}

void SDLCALL SdlOutput::callback(void* self, Uint8* stream, int len) {
  auto* out = static_cast<SdlOutput*>(self);
  const int frames = len / int(sizeof(float) * kOutputChannels);
  int got = -1;
  if (!out->dry_.load(std::memory_order_acquire))
    got = out->source_->render(reinterpret_cast<float*>(stream), frames, out->rate_.load(std::memory_order_relaxed),
                               true);
  const int given = std::max(got, 0);
  // Silence where the source had nothing (yet).
  std::memset(stream + size_t(given) * sizeof(float) * kOutputChannels, 0,
              size_t(frames - given) * sizeof(float) * kOutputChannels);
  if (given > 0) {
    // A silent buffer leaves the last one's timing: it is still playing.
    out->lastAt_.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    out->lastGiven_.store(given, std::memory_order_relaxed);
    out->given_.fetch_add(given, std::memory_order_release);
  }
  if (got < 0) {
    out->dry_.store(true, std::memory_order_release);
    if (!out->drySignalled_.exchange(true)) out->wake_.release();
  }
}

std::int64_t SdlOutput::heardFrames() const {
  const std::int64_t given = given_.load(std::memory_order_acquire);
  const std::int64_t last = lastGiven_.load(std::memory_order_relaxed);
  const auto since = std::chrono::steady_clock::now().time_since_epoch().count() - lastAt_.load();
  const double played = double(since) * 1e-9 * rate_.load(std::memory_order_relaxed);
  return std::clamp<std::int64_t>(given - last + std::int64_t(played), 0, given);
}

bool SdlOutput::drained() const { return dry_.load(std::memory_order_acquire) && heardFrames() >= given_.load(); }

void SdlOutput::closeInBackground() {
  bool timed = false;
  std::chrono::steady_clock::time_point deadline;
  while (!quit_) {
    if (timed)
      (void)wake_.try_acquire_until(deadline);
    else
      wake_.acquire();
    for (;;) {
      std::vector<SDL_AudioDeviceID> batch;
      {
        std::lock_guard lock(mutex_);
        if (playing_.id && dry_) parkLocked();  // the track has ended
        if (parked_.id && std::chrono::steady_clock::now() >= parkedUntil_) retireLocked(parked_);
        timed = parked_.id != 0;
        deadline = parkedUntil_;
        batch.swap(retired_);
        closing_ += int(batch.size());
      }
      if (batch.empty()) break;
      // Outside the lock: each close waits while the device drains.
      for (SDL_AudioDeviceID id : batch) SDL_CloseAudioDevice(id);
      {
        std::lock_guard lock(mutex_);
        closing_ -= int(batch.size());
      }
      closed_.notify_all();
    }
  }
}

void SdlOutput::parkLocked() {
  if (!playing_.id) return;
  // Once this returns, no callback runs on the device again.
  SDL_PauseAudioDevice(playing_.id, 1);
  if (devices_ == Devices::Many) {
    retireLocked(playing_);
    return;
  }
  retireLocked(parked_);
  parked_ = playing_;
  playing_ = {};
  parkedUntil_ = std::chrono::steady_clock::now() + kParkTime;
  wake_.release();
}

void SdlOutput::retireLocked(Device& d) {
  if (!d.id) return;
  retired_.push_back(d.id);
  d = {};
  wake_.release();
}

SdlOutput::Device SdlOutput::openLocked(int rate) {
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
  return {id, id ? have.freq : 0};
}

void SdlOutput::start(int rate, RenderSource& source) {
  std::unique_lock lock(mutex_);
  if (!sdlStarted_) {
    // SDL's default SIGINT/SIGTERM handlers would swallow the signals that
    // end the program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
      throw EngineError(ErrorKind::NoOutput, std::string("no se puede iniciar el sonido: ") + SDL_GetError());
    sdlStarted_ = true;
    // The disk driver opens many devices, but each writes the one file over
    // the others from its start: it is used as a driver of one device.
    const char* driver = SDL_GetCurrentAudioDriver();
    if (driver && std::strcmp(driver, "disk") == 0) devices_ = Devices::One;
  }
  if (playing_.id && !dry_ && source_ == &source) return;  // already playing
  parkLocked();                                            // a device run dry
  if (source_ != &source) retireLocked(parked_);
  source_ = &source;
  if (!closer_.joinable()) closer_ = std::thread(&SdlOutput::closeInBackground, this);

  const auto closesDone = [&] {
    closed_.wait_for(lock, std::chrono::seconds(3), [&] { return retired_.empty() && closing_ == 0; });
  };
  Device fresh;
  if (devices_ == Devices::One && parked_.id) {
    fresh = parked_;  // the driver takes one device at a time: reuse it
    parked_ = {};
  } else {
    // A driver of one device can't open another while one is on its way
    // out (a parked one whose time ran out): it is closed within a few
    // buffers.
    if (devices_ == Devices::One) closesDone();
    fresh = openLocked(rate);
    if (fresh.id) {
      if (parked_.id) devices_ = Devices::Many;
      retireLocked(parked_);
    } else if (parked_.id) {
      devices_ = Devices::One;
      fresh = parked_;
      parked_ = {};
    } else if (!retired_.empty() || closing_ > 0) {
      devices_ = Devices::One;
      closesDone();
      fresh = openLocked(rate);
    }
  }
  if (!fresh.id)
    throw EngineError(ErrorKind::NoOutput,
                      std::string("no se puede abrir el dispositivo de sonido: ") + SDL_GetError());

  // The device is paused: no callback runs while the flags are reset.
  dry_ = false;
  drySignalled_ = false;
  given_ = 0;
  lastGiven_ = 0;
  lastAt_ = std::chrono::steady_clock::now().time_since_epoch().count();
  rate_ = fresh.rate;
  playing_ = fresh;
  SDL_PauseAudioDevice(playing_.id, 0);
}

void SdlOutput::stop() {
  std::lock_guard lock(mutex_);
  parkLocked();
}

}  // namespace engine

// The entry point of the output module (vevuzuz-sdl.so) SystemOutput loads
// when it first plays through SDL.
extern "C" __attribute__((visibility("default"))) engine::AudioOutput* vv_create_sdl_output() {
  return new engine::SdlOutput();
}
