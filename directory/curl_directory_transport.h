#pragma once

#include "directory/directory_transport.h"

#include <QObject>

#include <map>
#include <memory>

class DownloadWorker;

// The station directory's requests over libcurl, one DownloadWorker each.
class CurlDirectoryTransport final : public DirectoryTransport {
public:
    CurlDirectoryTransport();
    ~CurlDirectoryTransport() override;

    std::uint64_t get(const Request& request, Done done) override;
    void cancel(std::uint64_t id) override;

private:
    QObject context_; // answers arrive through it, on the UI thread
    std::uint64_t next_id_ = 1;
    std::map<std::uint64_t, std::unique_ptr<DownloadWorker>> workers_;
};
