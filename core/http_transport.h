#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

// Plain GETs for the logic that asks outside services (the station directory, the
// usage counter): each on a worker, with a timeout and a size cap, the answer handed
// over on the UI thread. That logic takes a transport and is tested with a fake; the
// program hands it libcurl's (platform/curl_http_transport.h).
class HttpTransport {
public:
    struct Request {
        QString url;
        QByteArray user_agent;
        int timeout_ms = 15000;             // the whole answer, and no byte for this long
        std::int64_t max_bytes = 2 << 20;   // a longer answer is cut and marked
    };

    struct Answer {
        bool answered = false; // a response came, whatever its status
        long status = 0;       // HTTP status
        QByteArray body;
        bool too_large = false; // cut at max_bytes
        bool timed_out = false;
    };

    // UI thread, once per request unless it was cancelled first.
    using Done = std::function<void(const Answer& answer)>;

    virtual ~HttpTransport() = default;

    // Returns at once with the request's number.
    virtual std::uint64_t get(const Request& request, Done done) = 0;
    // The request's `done` is never called; an unknown number does nothing.
    virtual void cancel(std::uint64_t id) = 0;
};
