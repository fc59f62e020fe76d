#pragma once

#include "playback/playlist_fetcher.h"

#include <QObject>

#include <memory>
#include <vector>

class DownloadWorker;

// Playlist downloads for the link resolver, one DownloadWorker each: a plain GET
// with the program's user agent, 10 s at most, 1 MiB at most.
class CurlPlaylistFetcher final : public PlaylistFetcher {
public:
    static constexpr int k_timeout_ms = 10000;
    static constexpr std::int64_t k_max_bytes = std::int64_t{1} << 20;

    CurlPlaylistFetcher();
    ~CurlPlaylistFetcher() override;

    void fetch(const QString& url, Done done) override;
    void cancel_all() override;

private:
    struct Download;

    QObject context_; // results arrive through it, on the UI thread
    std::vector<std::unique_ptr<Download>> downloads_;
};
