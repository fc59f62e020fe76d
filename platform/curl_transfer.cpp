/*
 * Owns an easy and a multi handle and drives one transfer on the calling thread. The constructor
 * loads libcurl first and leaves both handles null if that fails, so valid() has to be checked
 * before options are set or perform() is called. perform() then alternates between letting libcurl
 * work and sleeping in multi_poll, which wake() can cut short from another thread.
 */
#include "platform/curl_transfer.h"

#include "platform/curl_library.h"
#include "core/log.h"

namespace {

// Bound before libcurl is loaded, which works because the table stays in place and load() fills in
// its pointers later.
const curl_library::Api& cu = curl_library::api();

} // namespace

CurlTransfer::CurlTransfer()
{
    if (!curl_library::load())
        return;
    multi_ = cu.multi_init();
    easy_ = cu.easy_init();
}

CurlTransfer::~CurlTransfer()
{
    if (easy_) {
        // The easy handle has to leave the multi handle before either is cleaned up.
        if (multi_)
            cu.multi_remove_handle(multi_, easy_);
        cu.easy_cleanup(easy_);
    }
    if (multi_)
        cu.multi_cleanup(multi_);
}

void CurlTransfer::set_common_options(const QByteArray& url, const QByteArray& user_agent, long connect_timeout_ms)
{
    // libcurl copies the strings it is given.
    cu.easy_setopt(easy_, CURLOPT_URL, url.constData());
    cu.easy_setopt(easy_, CURLOPT_USERAGENT, user_agent.constData());
    cu.easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    cu.easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    cu.easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
    cu.easy_setopt(easy_, CURLOPT_MAXREDIRS, 8L);
    cu.easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
    cu.easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
    cu.easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    cu.easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, connect_timeout_ms);
}

void CurlTransfer::wake() const
{
    if (multi_)
        cu.multi_wakeup(multi_);
}

int CurlTransfer::perform(const std::atomic<bool>& stop, const std::function<void()>& each_round,
                          const std::function<bool()>& stalled) const
{
    int result = CURLE_OK;
    while (!stop) {
        if (each_round)
            each_round();
        int running = 0;
        cu.multi_perform(multi_, &running);
        bool done = false;
        int left = 0;
        while (CURLMsg* msg = cu.multi_info_read(multi_, &left)) {
            if (msg->msg == CURLMSG_DONE) {
                result = msg->data.result;
                done = true;
            }
        }
        // Also ends the loop when nothing is running and no message came, which leaves the result
        // at CURLE_OK.
        if (done || running == 0)
            break;
        // Asked only after the check for completion, so a transfer that finished in this round is
        // not reported as timed out.
        if (stalled && stalled()) {
            result = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        // Sleeps at most 250 ms, so `stop` and `stalled` are looked at again even when no data
        // arrives and nobody calls wake().
        cu.multi_poll(multi_, nullptr, 0, 250, nullptr);
    }
    if (result != CURLE_OK && !stop && log_network().isInfoEnabled()) {
        const char* url = nullptr;
        long status = 0;
        cu.easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &url);
        cu.easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
        qCInfo(log_network) << (url ? url : "?") << "failed:" << cu.easy_strerror(static_cast<CURLcode>(result))
                            << "- HTTP status" << status;
    }
    return result;
}
