#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// Plain GETs for the station directory's client: each on a worker, with a timeout
// and a size cap, the answer handed over on the UI thread. The client's logic lives
// in the core and is tested with a fake; the program's transport is libcurl's.
class DirectoryTransport {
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

    virtual ~DirectoryTransport() = default;

    // Returns at once with the request's number.
    virtual std::uint64_t get(const Request& request, Done done) = 0;
    // The request's `done` is never called; an unknown number does nothing.
    virtual void cancel(std::uint64_t id) = 0;
};

// The program's transport, over libcurl (the engine's library).
std::unique_ptr<DirectoryTransport> create_directory_transport();
