// The command needs SDL for real-time play only. Rendering and --info run without it: loading SDL and
// the libraries it brings costs more memory and start-up time than many a whole render. So the command
// is not linked with SDL; these definitions stand in for the few SDL functions it calls, load the
// library on the first call and forward to it.
#include <SDL.h>
#include <dlfcn.h>

#include <type_traits>

namespace {

void* sdl() {
  static void* const library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  return library;
}

template <auto& Function>
auto* real(const char* name) {
  using Pointer = std::remove_reference_t<decltype(Function)>*;
  static const Pointer found = sdl() ? reinterpret_cast<Pointer>(dlsym(sdl(), name)) : nullptr;
  return found;
}

#define SDL_FORWARD(name, fallback, ...)                  \
  if (auto* f = real<name>(#name)) return f(__VA_ARGS__); \
  return fallback

}  // namespace

extern "C" {

const char* SDL_GetError(void) {
  SDL_FORWARD(SDL_GetError, "the SDL2 library (libSDL2-2.0.so.0) cannot be loaded");
}
SDL_bool SDL_SetHint(const char* name, const char* value) {
  SDL_FORWARD(SDL_SetHint, SDL_FALSE, name, value);
}
int SDL_Init(Uint32 flags) { SDL_FORWARD(SDL_Init, -1, flags); }
int SDL_InitSubSystem(Uint32 flags) { SDL_FORWARD(SDL_InitSubSystem, -1, flags); }
Uint32 SDL_WasInit(Uint32 flags) { SDL_FORWARD(SDL_WasInit, 0, flags); }
void SDL_Quit(void) { SDL_FORWARD(SDL_Quit, void()); }
void SDL_Delay(Uint32 ms) { SDL_FORWARD(SDL_Delay, void(), ms); }
SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int iscapture, const SDL_AudioSpec* desired,
                                      SDL_AudioSpec* obtained, int allowed_changes) {
  SDL_FORWARD(SDL_OpenAudioDevice, 0, device, iscapture, desired, obtained, allowed_changes);
}
void SDL_PauseAudioDevice(SDL_AudioDeviceID dev, int pause_on) {
  SDL_FORWARD(SDL_PauseAudioDevice, void(), dev, pause_on);
}
int SDL_QueueAudio(SDL_AudioDeviceID dev, const void* data, Uint32 len) {
  SDL_FORWARD(SDL_QueueAudio, -1, dev, data, len);
}
Uint32 SDL_GetQueuedAudioSize(SDL_AudioDeviceID dev) { SDL_FORWARD(SDL_GetQueuedAudioSize, 0, dev); }
void SDL_ClearQueuedAudio(SDL_AudioDeviceID dev) { SDL_FORWARD(SDL_ClearQueuedAudio, void(), dev); }
void SDL_CloseAudioDevice(SDL_AudioDeviceID dev) { SDL_FORWARD(SDL_CloseAudioDevice, void(), dev); }

}  // extern "C"
