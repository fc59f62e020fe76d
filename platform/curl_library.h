#pragma once

// libcurl, opened when the first download or stream needs it instead of linked into
// the program: with the objects it brings (OpenSSL, Kerberos, LDAP, SSH, HTTP/2,
// ...), about 25 more than Qt needs, it was 5 ms of the time to the windows and
// 5 MB of resident memory before any station was chosen. Opened on its own
// (RTLD_LOCAL), they stay out of the program's lookup scope.
//
// The functions are called through the table, without their "curl_" prefix, e.g.
// curl_library::api().easy_setopt(...): nothing links to libcurl itself, so a direct
// call does not link.

#include <curl/curl.h>

namespace curl_library {

// (function, name in the table): every libcurl function the program calls.
#define ONDARI_CURL_FUNCTIONS(X)                                                                                        \
    X(curl_easy_cleanup, easy_cleanup)                                                                                 \
    X(curl_easy_getinfo, easy_getinfo)                                                                                 \
    X(curl_easy_init, easy_init)                                                                                       \
    X(curl_easy_pause, easy_pause)                                                                                     \
    X(curl_easy_reset, easy_reset)                                                                                     \
    X(curl_easy_setopt, easy_setopt)                                                                                   \
    X(curl_easy_strerror, easy_strerror)                                                                               \
    X(curl_multi_add_handle, multi_add_handle)                                                                         \
    X(curl_multi_cleanup, multi_cleanup)                                                                               \
    X(curl_multi_info_read, multi_info_read)                                                                           \
    X(curl_multi_init, multi_init)                                                                                     \
    X(curl_multi_perform, multi_perform)                                                                               \
    X(curl_multi_poll, multi_poll)                                                                                     \
    X(curl_multi_remove_handle, multi_remove_handle)                                                                   \
    X(curl_multi_wakeup, multi_wakeup)                                                                                 \
    X(curl_slist_append, slist_append)

struct Api {
#define ONDARI_CURL_POINTER(function, name) decltype(&::function) name = nullptr;
    ONDARI_CURL_FUNCTIONS(ONDARI_CURL_POINTER)
#undef ONDARI_CURL_POINTER
};

// Opens libcurl once; the first caller loads it, the others wait for it. Null when
// it cannot be opened (the developer log says why). Any thread.
const Api* load();

// The table of a loaded libcurl: only after load() gave it.
const Api& api();

} // namespace curl_library
