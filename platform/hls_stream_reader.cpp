/*
 * Pulls segments from an HlsFollower on a separate thread, unpacks each into audio and timed
 * titles, and appends both to the buffer the decoder reads. start() launches run(), which hands
 * segments to push() until the playlist ends, something fails or stop_ is set, then reports
 * through finish(). State shared with callers is guarded by mutex_, and changed_ announces its
 * changes. Callers use wait_for_audio() first; if it returns unknown, needs_other_reader() tells
 * whether to hand the station over.
 */
#include "platform/hls_stream_reader.h"

#include "core/log.h"
#include "platform/hls_follower.h"
#include "playback/engine_errors.h"
#include "playback/stream_title.h"


HlsStreamReader::HlsStreamReader(QString url, QByteArray playlist, Options options)
    : BufferedByteSource({options.buffer_bytes, options.past_bytes, options.past_ms})
    , url_(std::move(url))
    , playlist_(std::move(playlist))
    , options_(std::move(options))
{
}

HlsStreamReader::~HlsStreamReader()
{
    // The thread uses this object's members, so it must be joined before they go. A reader that
    // was never started has nothing to join.
    stop();
    if (thread_.joinable())
        thread_.join();
}

void HlsStreamReader::start()
{
    thread_ = std::thread([this] { run(); });
}

void HlsStreamReader::stop()
{
    // Set before the lock, so a run() that has not yet published follower_ still sees it at its
    // loop condition.
    stop_ = true;
    std::lock_guard lock(mutex_);
    if (follower_)
        follower_->wake();
    changed_.notify_all();
}

void HlsStreamReader::finish(int error)
{
    std::lock_guard lock(mutex_);
    ended_ = true;
    // The first error stays; a later one does not replace it.
    if (error_ == 0)
        error_ = error;
    changed_.notify_all();
}

// Reader thread.
void HlsStreamReader::run()
{
    HlsFollower::Options options;
    options.user_agent = options_.user_agent;
    options.timeout_ms = options_.timeout_ms;
    // The sound goes on from the first segment to the next without a wait: the
    // station plays a segment further behind its live edge for it.
    options.live_start_back = 1;
    HlsFollower follower(url_, options, stop_);
    follower.set_first_playlist(playlist_, url_);
    {
        std::lock_guard lock(mutex_);
        // Points at a local of run(): it is set and cleared under mutex_, so stop() cannot wake a
        // follower that is already destroyed.
        follower_ = &follower;
    }
    hls::SegmentUnpacker unpacker;
    bool any = false;
    int error = 0;
    bool whole = false;
    while (!stop_) {
        HlsFollower::Segment segment;
        const HlsFollower::Step step = follower.next(segment);
        if (step == HlsFollower::Step::segment) {
            if (!segment.init.isEmpty())
                unpacker.set_init_section(segment.init);
            if (segment.discontinuity && any)
                unpacker.discontinuity();
            hls::Unpacked unpacked = unpacker.unpack(segment.bytes);
            if (unpacked.audio.isEmpty())
                continue;
            hls::Codec codec;
            {
                std::lock_guard lock(mutex_);
                codec = codec_;
            }
            // Only before the first audio can another reader take over. codec_ stays unknown and
            // error 0, so this is not reported as a failure.
            if (!any && (unpacked.unsupported || unpacked.codec == hls::Codec::unknown)) {
                std::lock_guard lock(mutex_);
                other_reader_ = true;
                break;
            }
            // A later segment of unknown codec is let through as more of the same stream.
            if (any && unpacked.codec != hls::Codec::unknown && unpacked.codec != codec) {
                // A station that changes its coding is opened anew.
                qCInfo(log_engine) << "segments changed their coding at" << segment.sequence;
                error = engine_error::k_file_format;
                break;
            }
            if (!any) {
                any = true;
                std::lock_guard lock(mutex_);
                codec_ = unpacked.codec;
                changed_.notify_all();
            }
            if (!push(unpacked, follower.finite()))
                break;
            continue;
        }
        if (step == HlsFollower::Step::ended)
            whole = true;
        else if (step == HlsFollower::Step::failed)
            error = follower.error();
        else if (step == HlsFollower::Step::other_reader) {
            std::lock_guard lock(mutex_);
            // Once audio has been handed out, the same step becomes a format error instead.
            other_reader_ = !any;
            error = any ? engine_error::k_file_format : 0;
        }
        break;
    }
    {
        std::lock_guard lock(mutex_);
        follower_ = nullptr;
        // Settled before finish() sets ended_, so whoever sees the end finds the final value.
        whole_ = whole && error == 0 && !stop_;
    }
    finish(error);
}

bool HlsStreamReader::push(const hls::Unpacked& segment, bool finite)
{
    std::unique_lock lock(mutex_);
    // A complete playlist is read as fast as it is played; a live window as it
    // comes, never held back (its segments leave the window meanwhile).
    buffer_.set_live(!finite);
    const std::size_t size = static_cast<std::size_t>(segment.audio.size());
    // A segment too large for takes() still goes in once nothing is unread; otherwise it would
    // wait forever.
    changed_.wait(lock, [&] { return stop_ || buffer_.takes(size) || buffer_.unread() == 0; });
    if (stop_)
        return false;
    // Taken before the append, as title offsets count from the segment's first byte: with start
    // 10000, a title at offset 400 lands at 10400.
    const std::int64_t start = buffer_.past().end();
    buffer_.append(segment.audio.constData(), size, now_ms());
    for (const hls::TitleAt& t : segment.titles) {
        // The first tag names what was playing when the station was tuned in; a
        // change after it begins at its frame.
        buffer_.past().add_title_at(start + t.offset, t.meta, named_);
        // An empty title does not count, so the next one is still treated as the first.
        if (const std::optional<QString> title = title_from_tag(QString::fromUtf8(t.meta)); title && !title->isEmpty())
            named_ = true;
    }
    changed_.notify_all();
    return true;
}

hls::Codec HlsStreamReader::wait_for_audio()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return codec_ != hls::Codec::unknown || ended_ || stop_; });
    return codec_;
}

bool HlsStreamReader::needs_other_reader() const
{
    std::lock_guard lock(mutex_);
    return other_reader_;
}

bool HlsStreamReader::whole_recording() const
{
    std::lock_guard lock(mutex_);
    return whole_;
}
