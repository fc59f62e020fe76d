/*
 * Runs a library's open function at most once and publishes success through an atomic flag, which
 * load() returns.
 */
#include "platform/run_time_library.h"

#include "core/log.h"

#include <dlfcn.h>

RunTimeLibrary::RunTimeLibrary(const char* name, Category category, QString (*open)())
    : name_(name)
    , category_(category)
    , open_(open)
{
}

bool RunTimeLibrary::load()
{
    // A failed open returns normally and so uses up once_: later calls give false without trying
    // again.
    std::call_once(once_, [this] { open_once(); });
    return loaded();
}

void RunTimeLibrary::open_once()
{
    log_step(name_, QStringLiteral("loading"));
    if (const QString failure = open_(); !failure.isEmpty()) {
        qCInfo(category_) << name_ << "cannot be loaded:" << failure;
        return;
    }
    // Pairs with the acquire in loaded(): a thread that reads true also sees what open_() stored.
    ready_.store(true, std::memory_order_release);
    log_step(name_, QStringLiteral("loaded"));
}

void* RunTimeLibrary::open_object(const char* soname, QString& failure)
{
    void* object = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!object)
        failure = QString::fromLocal8Bit(dlerror());
    return object;
}

void* RunTimeLibrary::find_symbol(void* object, const char* symbol)
{
    return dlsym(object, symbol);
}
