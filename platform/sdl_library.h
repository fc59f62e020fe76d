#pragma once

// SDL2, opened when the output first opens instead of linked into the program: with
// the objects it brings (ALSA, PulseAudio and its sound-file codecs, Wayland, DRM,
// the X extensions, ...), about 30 more than Qt needs, all mapped and relocated
// before main. The output opens on a worker once the windows are up, so they load
// there. Opened on its own (RTLD_LOCAL), they stay out of the program's lookup scope.
//
// The functions are called through the table, without their "SDL_" prefix, e.g.
// sdl_library::api().OpenAudioDevice(...): nothing links to SDL2 itself, so a direct
// call does not link.

#include <SDL.h>

namespace sdl_library {

// (function, name in the table): every SDL2 function the program calls.
#define ONDARI_SDL_FUNCTIONS(X)                                                                                         \
    X(SDL_CloseAudioDevice, CloseAudioDevice)                                                                          \
    X(SDL_FreeWAV, FreeWAV)                                                                                            \
    X(SDL_GetCurrentAudioDriver, GetCurrentAudioDriver)                                                                \
    X(SDL_GetNumAudioDevices, GetNumAudioDevices)                                                                      \
    X(SDL_GetQueuedAudioSize, GetQueuedAudioSize)                                                                      \
    X(SDL_InitSubSystem, InitSubSystem)                                                                                \
    X(SDL_LoadWAV_RW, LoadWAV_RW)                                                                                      \
    X(SDL_OpenAudioDevice, OpenAudioDevice)                                                                            \
    X(SDL_PauseAudioDevice, PauseAudioDevice)                                                                          \
    X(SDL_QueueAudio, QueueAudio)                                                                                      \
    X(SDL_QuitSubSystem, QuitSubSystem)                                                                                \
    X(SDL_RWFromConstMem, RWFromConstMem)                                                                              \
    X(SDL_SetHint, SetHint)

struct Api {
#define ONDARI_SDL_POINTER(function, name) decltype(&::function) name = nullptr;
    ONDARI_SDL_FUNCTIONS(ONDARI_SDL_POINTER)
#undef ONDARI_SDL_POINTER
};

// Opens SDL2 once; the first caller loads it, the others wait for it. Null when it
// cannot be opened (the developer log says why). Any thread.
const Api* load();

// The table of a loaded SDL2: only after load() gave it.
const Api& api();

} // namespace sdl_library
