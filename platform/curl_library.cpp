/*
 * Fills one shared table of libcurl function pointers on first use. load() gives the table only
 * when opening succeeded; api() returns the same table unchecked, so its pointers may be called
 * only after that.
 */
#include "platform/curl_library.h"

#include "core/log.h"
#include "platform/run_time_library.h"

namespace curl_library {

namespace {

Api table;

QString open_all()
{
    // The soname of the libcurl the headers belong to (4 since libcurl 7.16).
    QString failure;
    void* object = RunTimeLibrary::open_object("libcurl.so.4", failure);
    if (!object)
        return failure;
// The first missing function ends open_all() and is named in the failure text.
#define ONDARI_CURL_LOOKUP(function, name)                                                                              \
    if (!RunTimeLibrary::find(object, #function, table.name))                                                          \
        return QStringLiteral("libcurl.so.4 lacks " #function);
    ONDARI_CURL_FUNCTIONS(ONDARI_CURL_LOOKUP)
#undef ONDARI_CURL_LOOKUP
    return {};
}

RunTimeLibrary library("libcurl", log_network, open_all);

} // namespace

const Api* load()
{
    return library.load() ? &table : nullptr;
}

const Api& api()
{
    return table;
}

} // namespace curl_library
