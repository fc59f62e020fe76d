#include "platform/curl_transfer.h"

#include "core/log.h"

CurlTransfer::CurlTransfer() : multi_(curl_multi_init()), easy_(curl_easy_init()) {}

CurlTransfer::~CurlTransfer()
{
    if (easy_) {
        if (multi_)
            curl_multi_remove_handle(multi_, easy_);
        curl_easy_cleanup(easy_);
    }
    if (multi_)
        curl_multi_cleanup(multi_);
}

void CurlTransfer::set_common_options(const QByteArray& url, const QByteArray& user_agent, long connect_timeout_ms)
{
    // libcurl copies the strings it is given.
    curl_easy_setopt(easy_, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy_, CURLOPT_USERAGENT, user_agent.constData());
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, 8L);
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, connect_timeout_ms);
}

void CurlTransfer::wake() const
{
    if (multi_)
        curl_multi_wakeup(multi_);
}

int CurlTransfer::perform(const std::atomic<bool>& stop, const std::function<void()>& each_round,
                          const std::function<bool()>& stalled) const
{
    int result = CURLE_OK;
    while (!stop) {
        if (each_round)
            each_round();
        int running = 0;
        curl_multi_perform(multi_, &running);
        bool done = false;
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
            if (msg->msg == CURLMSG_DONE) {
                result = msg->data.result;
                done = true;
            }
        }
        if (done || running == 0)
            break;
        if (stalled && stalled()) {
            result = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        curl_multi_poll(multi_, nullptr, 0, 250, nullptr);
    }
    if (result != CURLE_OK && !stop && log_network().isInfoEnabled()) {
        const char* url = nullptr;
        long status = 0;
        curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &url);
        curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
        qCInfo(log_network) << (url ? url : "?") << "failed:" << curl_easy_strerror(static_cast<CURLcode>(result))
                            << "- HTTP status" << status;
    }
    return result;
}
