/*
 * Delivers the segments of an HLS station one at a time, in sequence order, on the calling thread.
 * Each next() call loads the playlist if needed, finds the first listed segment at or after the
 * number owed in next_, and fetches it; when nothing new is listed it sleeps and reloads. All
 * requests go through fetch() on one curl handle. A failure clears loaded_ but keeps next_, so a
 * later call rereads the playlist and resumes. Another thread ends the work by setting the stop
 * flag first and then calling wake().
 */
#include "platform/hls_follower.h"

#include "platform/curl_library.h"
#include "core/log.h"
#include "platform/http_stream_reader.h"
#include "playback/engine_errors.h"
#include "playback/hls_segment.h"

#include <curl/curl.h>

#include <algorithm>

namespace {

const curl_library::Api& cu = curl_library::api();

using Clock = std::chrono::steady_clock;

std::int64_t ms_since(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

struct Collect {
    QByteArray* body;
    std::size_t max;
    bool too_big = false;
    Clock::time_point* last_byte;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* self)
{
    auto* c = static_cast<Collect*>(self);
    const std::size_t n = size * count;
    *c->last_byte = Clock::now();
    // The chunk that would pass the limit is refused whole. With max 1000 and 900 bytes held, 100
    // more fit, but 101 set too_big and end the transfer.
    if (static_cast<std::size_t>(c->body->size()) + n > c->max) {
        c->too_big = true;
        return 0;
    }
    c->body->append(data, static_cast<qsizetype>(n));
    return n;
}

} // namespace

// The stop flag is held by reference, so it must outlive the follower.
HlsFollower::HlsFollower(QString url, Options options, const std::atomic<bool>& stop)
    : url_(std::move(url))
    , options_(std::move(options))
    , stop_(stop)
{
}

HlsFollower::~HlsFollower() = default;

// An empty body counts as none given, and the first step then fetches the playlist itself.
void HlsFollower::set_first_playlist(const QByteArray& body, const QString& url)
{
    first_body_ = body;
    first_url_ = url;
}

void HlsFollower::wake()
{
    // Taking the mutex before notifying closes a gap: a sleeper that has just read the flag as
    // false still holds the lock until it really waits, so the notification cannot slip in between
    // and be lost.
    curl_.wake();
    std::lock_guard lock(wait_mutex_);
    wake_.notify_all();
}

bool HlsFollower::sleep_ms(int ms)
{
    std::unique_lock lock(wait_mutex_);
    // The predicate ends the wait only for a stop. A wake() without the flag set leaves the sleep
    // running to its full time.
    wake_.wait_for(lock, std::chrono::milliseconds(std::max(ms, 0)), [this] { return stop_.load(); });
    return !stop_;
}

// The calling thread: one GET, its body collected up to `max_bytes`.
HlsFollower::Fetched HlsFollower::fetch(const QString& url, std::size_t max_bytes)
{
    Fetched f;
    if (!curl_.valid()) {
        f.error = engine_error::k_file_open;
        return f;
    }
    CURL* e = curl_.easy();
    // The same handle for every request keeps the server's connection open.
    cu.easy_reset(e);
    curl_.set_common_options(url.toUtf8(), options_.user_agent, options_.timeout_ms);
    cu.easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    Clock::time_point last_byte = Clock::now();
    Collect sink{&f.body, max_bytes, false, &last_byte};
    cu.easy_setopt(e, CURLOPT_WRITEFUNCTION, &collect);
    cu.easy_setopt(e, CURLOPT_WRITEDATA, &sink);
    cu.multi_add_handle(curl_.multi(), e);
    const int result = curl_.perform(stop_, {}, [&] { return ms_since(last_byte) > options_.timeout_ms; });
    // The handle has to leave the multi handle before the next fetch() can add it again.
    cu.multi_remove_handle(curl_.multi(), e);
    cu.easy_getinfo(e, CURLINFO_RESPONSE_CODE, &f.status);
    char* effective = nullptr;
    cu.easy_getinfo(e, CURLINFO_EFFECTIVE_URL, &effective);
    f.url = effective ? QString::fromUtf8(effective) : url;
    // Checked before curl's result, because the refused write would otherwise show up as a mere
    // transfer error. After a stop the error stays 0, so callers must look at stop_ before they
    // trust the status or the body.
    if (sink.too_big) {
        qCInfo(log_network) << url << "is larger than" << max_bytes << "bytes";
        f.error = engine_error::k_file_format;
    } else if (!stop_) {
        f.error = engine_error_from_curl(result);
    }
    return f;
}

// The calling thread: the media playlist, through master playlists on the first load.
bool HlsFollower::load_playlist()
{
    // Once a media playlist has been found, reloads go straight to it and skip the master.
    QString url = media_url_.isEmpty() ? url_ : media_url_;
    // Depths 0 to 3 allow four playlists in a row; if the fourth is still a master, the load fails
    // as a format error.
    for (int depth = 0; depth <= k_max_playlist_depth; ++depth) {
        Fetched f;
        if (!first_body_.isEmpty()) {
            // Emptied as it is used, so the body handed in serves one pass only and later loads go
            // to the network.
            f.body = std::exchange(first_body_, QByteArray());
            f.url = first_url_;
            f.status = 200;
        } else {
            f = fetch(url, k_max_playlist_bytes);
        }
        if (stop_)
            return false;
        if (f.error != 0 || f.status >= 400) {
            error_ = f.error != 0 ? f.error : engine_error::k_file_open;
            qCInfo(log_engine) << "segment playlist failed:" << url << "- HTTP status" << f.status;
            return false;
        }
        hls::Playlist p = hls::parse_playlist(f.body, f.url);
        if (p.master) {
            url = hls::choose_audio(p);
            if (url.isEmpty()) {
                error_ = engine_error::k_file_format;
                return false;
            }
            continue;
        }
        media_url_ = f.url;
        last_reload_ = Clock::now();
        const std::int64_t newest = p.segments.empty() ? -1 : p.segments.back().sequence;
        // last_growth_ moves only when the newest number changes. A reload that lists the same
        // segments leaves it alone, and that is how next() notices a stall.
        if (newest != newest_listed_) {
            newest_listed_ = newest;
            last_growth_ = last_reload_;
        }
        playlist_ = std::move(p);
        return true;
    }
    error_ = engine_error::k_file_format;
    return false;
}

HlsFollower::Step HlsFollower::next(Segment& out)
{
    bool grew = true;
    while (!stop_) {
        if (!loaded_) {
            // The first step, or the first after a failure: the playlist is read
            // anew, and the wait for it to grow starts now.
            if (!load_playlist())
                return stop_ ? Step::stopped : Step::failed;
            loaded_ = true;
            // Needed after a failure: if the newest number is still the same, load_playlist() kept
            // the old growth time, and the time spent offline would count as a stall.
            last_growth_ = Clock::now();
        }
        if (playlist_.needs_other_reader)
            return Step::other_reader;
        const std::vector<hls::Segment>& segments = playlist_.segments;
        if (!next_ && !segments.empty()) {
            const bool live = !playlist_.ended && options_.start_at_live_edge;
            const std::size_t back = static_cast<std::size_t>(std::max(options_.live_start_back, 0));
            // With segments 100 to 104 and live_start_back 1, the index is 4 - 1 = 3, so the start
            // is 103. A value of 9 is capped at 4 and starts at 100.
            next_ = live ? segments[segments.size() - 1 - std::min(back, segments.size() - 1)].sequence
                         : segments.front().sequence;
        }
        // The numbering went back (the server started over): go on at its newest.
        if (next_ && !segments.empty() && segments.back().sequence + 1 < *next_) {
            qCInfo(log_engine) << "segment numbers started over at" << segments.back().sequence;
            // Owing one past the newest is the normal wait: newest 50 and owed 51 do not come
            // here. Newest 12 and owed 51 do, and 12 is played next, marked as a discontinuity
            // through gap_.
            next_ = segments.back().sequence;
            gap_ = true;
        }
        const auto found = next_ ? std::find_if(segments.begin(), segments.end(),
                                                [&](const hls::Segment& s) { return s.sequence >= *next_; })
                                 : segments.end();
        if (found != segments.end()) {
            const hls::Segment segment = *found;
            out = Segment{};
            out.sequence = segment.sequence;
            // If 40 is owed but the list now begins at 43, the search lands on 43, and the
            // mismatch marks the jump.
            out.discontinuity = segment.discontinuity || gap_ || segment.sequence != *next_;
            if (segment.init_url != init_url_) {
                if (!segment.init_url.isEmpty()) {
                    const Fetched init = fetch(segment.init_url, k_max_init_bytes);
                    if (stop_)
                        return Step::stopped;
                    if (init.error != 0 || init.status >= 400) {
                        error_ = init.error != 0 ? init.error : engine_error::k_file_open;
                        loaded_ = false;
                        return Step::failed;
                    }
                    out.init = init.body;
                }
                init_url_ = segment.init_url;
            }
            const Fetched f = fetch(segment.url, hls::SegmentUnpacker::k_max_segment_bytes);
            if (stop_)
                return Step::stopped;
            // Moved on before the outcome is known, so that a skipped segment is not tried again;
            // the branch for a lost connection puts it back.
            next_ = segment.sequence + 1;
            if (f.error == 0 && f.status < 400) {
                // Cleared only on delivery, so the mark survives several skipped segments in a
                // row.
                gap_ = false;
                out.bytes = f.body;
                return Step::segment;
            }
            if (f.error == engine_error::k_no_network || f.error == engine_error::k_timeout) {
                // The connection is gone: the segment is owed still.
                next_ = segment.sequence;
                error_ = f.error;
                loaded_ = false;
                return Step::failed;
            }
            // A segment the server no longer has, or one too big to be audio: the
            // next one follows after a gap.
            qCInfo(log_engine) << "segment skipped:" << segment.url << "- HTTP status" << f.status;
            gap_ = true;
            continue;
        }
        // Reached only when no listed segment is left to read, so a complete playlist is played
        // out first.
        if (playlist_.ended)
            return Step::ended;
        const int target_ms = playlist_.target_duration > 0 ? static_cast<int>(playlist_.target_duration * 1000) : 1000;
        // With a 10000 ms timeout and 6 s segments, the limit is max(10000, 12000) + 2000 = 14000
        // ms without growth.
        if (ms_since(last_growth_) > std::max(options_.timeout_ms, 2 * target_ms) + k_stall_margin_ms) {
            qCInfo(log_engine) << "segment playlist stopped growing:" << media_url_;
            error_ = engine_error::k_timeout;
            loaded_ = false;
            return Step::failed;
        }
        // A playlist that grew is looked at again after a segment's time, one that
        // did not after half of it.
        const int interval = std::max(200, grew ? target_ms : target_ms / 2);
        // Time already spent since the last reload is taken off: for a 6000 ms interval with 4500
        // ms gone, 1500 ms remain. A negative rest is raised to 0 by sleep_ms().
        if (!sleep_ms(interval - static_cast<int>(ms_since(last_reload_))))
            return Step::stopped;
        const std::int64_t before = newest_listed_;
        if (!load_playlist()) {
            loaded_ = false;
            return stop_ ? Step::stopped : Step::failed;
        }
        grew = newest_listed_ != before;
    }
    return Step::stopped;
}
