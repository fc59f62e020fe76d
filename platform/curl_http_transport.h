#pragma once

#include "core/http_transport.h"

#include <QObject>

#include <map>
#include <memory>

class DownloadWorker;

// Outside services' requests over libcurl, one DownloadWorker each.
class CurlHttpTransport final : public HttpTransport {
public:
    CurlHttpTransport();
    ~CurlHttpTransport() override;

    std::uint64_t get(const Request& request, Done done) override;
    void cancel(std::uint64_t id) override;

private:
    QObject context_; // answers arrive through it, on the UI thread
    std::uint64_t next_id_ = 1;
    std::map<std::uint64_t, std::unique_ptr<DownloadWorker>> workers_;
};

// The program's transport, for the logic that takes one.
std::unique_ptr<HttpTransport> create_http_transport();
