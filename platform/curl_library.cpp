#include "platform/curl_library.h"

#include "core/log.h"

#include <QString>

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace curl_library {

namespace {

Api table;
std::atomic<bool> ready{false};
std::once_flag once;

// Empty once the library and every function are there, else what is missing.
QString open_all()
{
    // The soname of the libcurl the headers belong to (4 since libcurl 7.16).
    void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return QString::fromLocal8Bit(dlerror());
#define ONDARI_CURL_LOOKUP(function, name)                                                                              \
    table.name = reinterpret_cast<decltype(&::function)>(dlsym(handle, #function));                                    \
    if (!table.name)                                                                                                   \
        return QStringLiteral("libcurl.so.4 lacks " #function);
    ONDARI_CURL_FUNCTIONS(ONDARI_CURL_LOOKUP)
#undef ONDARI_CURL_LOOKUP
    return {};
}

void open_once()
{
    log_step("libcurl loading");
    if (const QString failure = open_all(); !failure.isEmpty()) {
        qCInfo(log_network) << "libcurl cannot be loaded:" << failure;
        return;
    }
    ready.store(true, std::memory_order_release);
    log_step("libcurl loaded");
}

} // namespace

const Api* load()
{
    std::call_once(once, open_once);
    return ready.load(std::memory_order_acquire) ? &table : nullptr;
}

const Api& api()
{
    return table;
}

} // namespace curl_library
