/*
 * Prepares a curl handle to ask a station for ICY metadata, and turns the station's metaint answer
 * into a block distance.
 */
#include "platform/icy_request.h"

namespace icy_request {

void set_options(CURL* easy, Cache cache)
{
    // libcurl keeps the lists, not copies: they live as long as the program.
    static curl_slist* const aliases = curl_slist_append(nullptr, "ICY 200 OK");
    static curl_slist* const plain = curl_slist_append(nullptr, "Icy-MetaData: 1");
    static curl_slist* const uncached =
        curl_slist_append(curl_slist_append(curl_slist_append(nullptr, "Icy-MetaData: 1"), "Cache-Control: no-cache"),
                          "Pragma: no-cache");
    curl_easy_setopt(easy, CURLOPT_HTTP200ALIASES, aliases);
    // This replaces any header list set on the handle before.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, cache == Cache::refused ? uncached : plain);
}

std::int64_t metaint_from_header(const QByteArray& value)
{
    bool number = false;
    const qlonglong metaint = value.trimmed().toLongLong(&number);
    // " 8192 " gives 8192; "8192 bytes", "-1", an empty value or one past 64 bits gives 0.
    return number && metaint > 0 ? metaint : 0;
}

} // namespace icy_request
