// SDL's audio streams, which the engine converts sample rates with, taken
// from the SDL library when first used rather than linked: a start that
// plays nothing doesn't load SDL and the many libraries it brings. The
// functions keep SDL's own names and signatures, so the engine calls them as
// SDL declares them; each one resolves SDL's own on its first call.
#include <SDL.h>
#include <dlfcn.h>

#include <mutex>

namespace {

struct Streams {
  SDL_AudioStream* (*create)(SDL_AudioFormat, Uint8, int, SDL_AudioFormat, Uint8, int) = nullptr;
  void (*free)(SDL_AudioStream*) = nullptr;
  void (*clear)(SDL_AudioStream*) = nullptr;
  int (*get)(SDL_AudioStream*, void*, int) = nullptr;
  int (*put)(SDL_AudioStream*, const void*, int) = nullptr;
  int (*flush)(SDL_AudioStream*) = nullptr;
};

// SDL's functions, or all null when the library can't be loaded (then no
// stream is made, and a track that needs one can't play, as when SDL can't
// convert its rate).
const Streams& streams() {
  static Streams s;
  static std::once_flag once;
  std::call_once(once, [] {
    void* sdl = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!sdl) return;
    Streams got;
    got.create = reinterpret_cast<decltype(got.create)>(dlsym(sdl, "SDL_NewAudioStream"));
    got.free = reinterpret_cast<decltype(got.free)>(dlsym(sdl, "SDL_FreeAudioStream"));
    got.clear = reinterpret_cast<decltype(got.clear)>(dlsym(sdl, "SDL_AudioStreamClear"));
    got.get = reinterpret_cast<decltype(got.get)>(dlsym(sdl, "SDL_AudioStreamGet"));
    got.put = reinterpret_cast<decltype(got.put)>(dlsym(sdl, "SDL_AudioStreamPut"));
    got.flush = reinterpret_cast<decltype(got.flush)>(dlsym(sdl, "SDL_AudioStreamFlush"));
    if (got.create && got.free && got.clear && got.get && got.put && got.flush) s = got;
  });
  return s;
}

}  // namespace

namespace engine {

// Loads SDL's stream functions now (from any thread), so the first play
// needn't.
void preloadSdlStreams() { streams(); }

}  // namespace engine

extern "C" {

SDL_AudioStream* SDL_NewAudioStream(SDL_AudioFormat srcFormat, Uint8 srcChannels, int srcRate,
                                    SDL_AudioFormat dstFormat, Uint8 dstChannels, int dstRate) {
  const Streams& s = streams();
  return s.create ? s.create(srcFormat, srcChannels, srcRate, dstFormat, dstChannels, dstRate) : nullptr;
}

// Only a stream SDL made reaches the calls below.
void SDL_FreeAudioStream(SDL_AudioStream* stream) { streams().free(stream); }
void SDL_AudioStreamClear(SDL_AudioStream* stream) { streams().clear(stream); }
int SDL_AudioStreamGet(SDL_AudioStream* stream, void* buf, int len) { return streams().get(stream, buf, len); }
int SDL_AudioStreamPut(SDL_AudioStream* stream, const void* buf, int len) { return streams().put(stream, buf, len); }
int SDL_AudioStreamFlush(SDL_AudioStream* stream) { return streams().flush(stream); }

}  // extern "C"
