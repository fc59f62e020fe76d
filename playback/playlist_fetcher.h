#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// Downloads a whole playlist file for the link resolver (a plain GET with the
// program's user agent, nothing cached, a timeout and a size cap).
class PlaylistFetcher {
public:
    // Called on the UI thread with the body, or with nothing when the request could
    // not be made at all (no network, unknown host). The HTTP status is not judged:
    // an error page arrives as a body.
    using Done = std::function<void(std::optional<QByteArray> body)>;

    virtual ~PlaylistFetcher() = default;

    // Returns at once; `done` runs later on the UI thread, unless cancel_all comes first.
    virtual void fetch(const QString& url, Done done) = 0;

    // Drops every download in flight: their `done` is never called.
    virtual void cancel_all() = 0;
};
