#pragma once

#include <curl/curl.h>

#include <QByteArray>

#include <atomic>
#include <functional>

// One transfer on libcurl's multi interface: an easy handle and the multi handle
// that drives it (curl_multi_poll with curl_multi_wakeup stops a stalled transfer at
// once). It also holds the one policy every download of the program follows.
class CurlTransfer {
public:
    CurlTransfer();
    ~CurlTransfer(); // the thread that drove the transfer must have ended
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    // False when libcurl could not be loaded or make a handle.
    bool valid() const { return multi_ && easy_; }
    CURLM* multi() const { return multi_; }
    CURL* easy() const { return easy_; }

    // http and https only, redirects among them and at most 8 of them, certificates
    // checked, no signals, the given connect timeout and user agent.
    void set_common_options(const QByteArray& url, const QByteArray& user_agent, long connect_timeout_ms);

    // Wakes the thread waiting in curl_multi_poll (any thread may call it).
    void wake() const;

    // Drives the added transfer on the calling thread until it ends or `stop` is
    // set. `each_round` (if any) runs before every round; `stalled` (if any) is
    // asked after it and ends the transfer as timed out. Returns curl's result
    // (CURLE_OK when stopped).
    int perform(const std::atomic<bool>& stop, const std::function<void()>& each_round = {},
                const std::function<bool()>& stalled = {}) const;

private:
    CURLM* multi_ = nullptr;
    CURL* easy_ = nullptr;
};
