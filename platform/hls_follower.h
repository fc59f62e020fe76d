#pragma once

#include "platform/curl_transfer.h"
#include "playback/hls_playlist.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

// Follows a segmented (HLS) station over libcurl on the calling thread: reads its
// playlist (through a master playlist to the audio), fetches the segments in the
// order of their media sequence numbers and reloads a live playlist as it grows. It
// remembers the next number it owes, so that after a failure the same follower goes
// on where it stopped while the server still lists that segment. Every transfer has
// the stream's timeout and a size cap; a live playlist that stops growing is a stall.
class HlsFollower {
public:
    struct Options {
        QByteArray user_agent;
        int timeout_ms = 10000;
        // Where a fresh start begins: near the newest segment of a live playlist (one
        // to fetch before the first sound), or the first one.
        bool start_at_live_edge = true;
        // How many segments before the newest a live start begins. At the newest one,
        // the next is not there yet when it has played, and the listener hears the
        // wait; one before it, the next is fetched at once and plays meanwhile.
        int live_start_back = 0;
    };

    static constexpr std::size_t k_max_playlist_bytes = std::size_t{1} << 20;
    static constexpr std::size_t k_max_init_bytes = std::size_t{1} << 20;
    // Master playlists that lead to further master playlists end here.
    static constexpr int k_max_playlist_depth = 3;
    // A stall is told this much after the network timeout at the earliest, as the
    // engine tells a stalled stream of FFmpeg's.
    static constexpr int k_stall_margin_ms = 2000;

    struct Segment {
        std::int64_t sequence = 0;
        // The segment does not follow on from the one before (a gap, a restart, or
        // the playlist's own discontinuity).
        bool discontinuity = false;
        // The init section when it is new (fMP4); empty otherwise.
        QByteArray init;
        QByteArray bytes;
    };

    enum class Step {
        segment,      // `out` holds the next one
        ended,        // a complete playlist was read to its end
        failed,       // error() says why
        stopped,
        other_reader, // the station needs what we do not read (encryption, byte ranges)
    };

    HlsFollower(QString url, Options options, const std::atomic<bool>& stop);
    ~HlsFollower();
    HlsFollower(const HlsFollower&) = delete;
    HlsFollower& operator=(const HlsFollower&) = delete;

    // The playlist body already fetched from `url` (saves a request on the first step).
    void set_first_playlist(const QByteArray& body, const QString& url);

    // Blocks until the next segment is in, or the end, a failure or the stop.
    Step next(Segment& out);

    // Any thread: ends a wait or a transfer at once (the stop flag is read then).
    void wake();

    // The engine error code of the last failure.
    int error() const { return error_; }
    // The playlist is complete (a recording, not a live window).
    bool finite() const { return playlist_.ended; }
    // The next media sequence number owed; none before the first segment.
    std::optional<std::int64_t> next_sequence() const { return next_; }

private:
    struct Fetched {
        long status = 0;
        QByteArray body;
        QString url; // after redirects
        int error = 0;
    };

    Fetched fetch(const QString& url, std::size_t max_bytes);
    bool load_playlist();
    bool sleep_ms(int ms);

    const QString url_;
    const Options options_;
    const std::atomic<bool>& stop_;
    CurlTransfer curl_;

    std::mutex wait_mutex_; // guards nothing but the sleep between reloads
    std::condition_variable wake_;

    // The calling thread only.
    QByteArray first_body_;
    QString first_url_;
    QString media_url_;
    hls::Playlist playlist_;
    bool loaded_ = false;
    std::optional<std::int64_t> next_;
    bool gap_ = false;
    QString init_url_;
    std::chrono::steady_clock::time_point last_growth_;
    std::chrono::steady_clock::time_point last_reload_;
    std::int64_t newest_listed_ = -1;
    int error_ = 0;
};
