#include "playback/curl_playlist_fetcher.h"

#include "core/user_agent.h"
#include "platform/download_worker.h"
#include "playback/stream_engine.h"

#include <QUrl>

struct CurlPlaylistFetcher::Download {
    std::unique_ptr<DownloadWorker> worker;
    bool cancelled = false;
};

std::unique_ptr<PlaylistFetcher> create_playlist_fetcher()
{
    return std::make_unique<CurlPlaylistFetcher>();
}

CurlPlaylistFetcher::CurlPlaylistFetcher() = default;

CurlPlaylistFetcher::~CurlPlaylistFetcher()
{
    // Each worker ends at once when stopped.
    downloads_.clear();
}

void CurlPlaylistFetcher::fetch(const QString& url, Done done)
{
    DownloadWorker::Request request;
    // Spaces and non-ASCII letters in a stored link are sent percent-encoded, as
    // the stream's own connection does.
    request.url = QUrl(url).toEncoded();
    request.user_agent = k_browser_user_agent;
    request.timeout_ms = k_timeout_ms;
    request.max_bytes = k_max_bytes;
    auto download = std::make_unique<Download>();
    Download* raw = download.get();
    download->worker = std::make_unique<DownloadWorker>(
        request, &context_, [this, raw, done = std::move(done)](const DownloadWorker::Result& result) {
            const bool cancelled = raw->cancelled;
            // The worker has ended; dropping it joins a finished thread.
            std::erase_if(downloads_, [raw](const std::unique_ptr<Download>& d) { return d.get() == raw; });
            if (cancelled)
                return;
            // The status is not judged: an error page is parsed like a playlist. Only
            // a request that got no answer at all delivers nothing.
            if (result.answered)
                done(result.body);
            else
                done(std::nullopt);
        });
    download->worker->start();
    downloads_.push_back(std::move(download));
}

void CurlPlaylistFetcher::cancel_all()
{
    for (const auto& d : downloads_) {
        d->cancelled = true;
        d->worker->stop();
    }
}
