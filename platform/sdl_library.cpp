/*
 * Fills one table of SDL2 function pointers on the first load(), which hands it out only if every
 * lookup succeeded.
 */
#include "platform/sdl_library.h"

#include "core/log.h"
#include "platform/run_time_library.h"

namespace sdl_library {

namespace {

Api table;

QString open_all()
{
    // The soname of every SDL 2 release.
    QString failure;
    void* object = RunTimeLibrary::open_object("libSDL2-2.0.so.0", failure);
    if (!object)
        return failure;
// For the pair (SDL_SetHint, SetHint) this looks up SDL_SetHint and stores it in table.SetHint.
// The first missing function ends open_all(), leaving the later pointers null.
#define ONDARI_SDL_LOOKUP(function, name)                                                                               \
    if (!RunTimeLibrary::find(object, #function, table.name))                                                          \
        return QStringLiteral("libSDL2-2.0.so.0 lacks " #function);
    ONDARI_SDL_FUNCTIONS(ONDARI_SDL_LOOKUP)
#undef ONDARI_SDL_LOOKUP
    return {};
}

RunTimeLibrary library("SDL", log_engine, open_all);

} // namespace

const Api* load()
{
    return library.load() ? &table : nullptr;
}

const Api& api()
{
    return table;
}

} // namespace sdl_library
