/*
 * Prepares a curl handle to ask for ICY metadata and accept SHOUTcast's status line, and reads the
 * metadata interval from the answer.
 */
#include "platform/icy_request.h"

#include "platform/curl_library.h"

namespace {

const curl_library::Api& cu = curl_library::api();

} // namespace

namespace icy_request {

void set_options(CURL* easy, Cache cache)
{
    // libcurl keeps the lists, not copies: they live as long as the program.
    static curl_slist* const aliases = cu.slist_append(nullptr, "ICY 200 OK");
    static curl_slist* const plain = cu.slist_append(nullptr, "Icy-MetaData: 1");
    static curl_slist* const uncached =
        cu.slist_append(cu.slist_append(cu.slist_append(nullptr, "Icy-MetaData: 1"), "Cache-Control: no-cache"),
                          "Pragma: no-cache");
    cu.easy_setopt(easy, CURLOPT_HTTP200ALIASES, aliases);
    // This option replaces the whole custom header list, so both lists carry the metadata request
    // themselves.
    cu.easy_setopt(easy, CURLOPT_HTTPHEADER, cache == Cache::refused ? uncached : plain);
}

std::int64_t metaint_from_header(const QByteArray& value)
{
    bool number = false;
    const qlonglong metaint = value.trimmed().toLongLong(&number);
    // "16000" gives 16000; "abc", "-5" and an empty value give 0.
    return number && metaint > 0 ? metaint : 0;
}

} // namespace icy_request
