#include "platform/hls_stream_reader.h"

#include "app/log.h"
#include "platform/hls_follower.h"
#include "playback/engine_error_texts.h"

#include <algorithm>
#include <cstring>

HlsStreamReader::HlsStreamReader(QString url, QByteArray playlist, Options options)
    : url_(std::move(url))
    , playlist_(std::move(playlist))
    , options_(std::move(options))
{
}

HlsStreamReader::~HlsStreamReader()
{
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
    HlsFollower follower(url_, options, stop_);
    follower.set_first_playlist(playlist_, url_);
    {
        std::lock_guard lock(mutex_);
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
            if (!any && (unpacked.unsupported || unpacked.codec == hls::Codec::unknown)) {
                std::lock_guard lock(mutex_);
                other_reader_ = true;
                break;
            }
            if (any && unpacked.codec != hls::Codec::unknown && unpacked.codec != codec) {
                // A station that changes its coding is opened anew.
                qCInfo(log_engine) << "segments changed their coding at" << segment.sequence;
                error = engine_error::file_format;
                break;
            }
            if (!any) {
                any = true;
                std::lock_guard lock(mutex_);
                codec_ = unpacked.codec;
                changed_.notify_all();
            }
            if (!push(unpacked))
                break;
            continue;
        }
        if (step == HlsFollower::Step::ended)
            whole = true;
        else if (step == HlsFollower::Step::failed)
            error = follower.error();
        else if (step == HlsFollower::Step::other_reader) {
            std::lock_guard lock(mutex_);
            other_reader_ = !any;
            error = any ? engine_error::file_format : 0;
        }
        break;
    }
    {
        std::lock_guard lock(mutex_);
        follower_ = nullptr;
        whole_ = whole && error == 0 && !stop_;
    }
    finish(error);
}

bool HlsStreamReader::push(hls::Unpacked& segment)
{
    std::unique_lock lock(mutex_);
    for (const hls::TitleAt& t : segment.titles)
        meta_.push_back(MetaBlock{t.meta, written_ + t.offset});
    qsizetype at = 0;
    while (at < segment.audio.size()) {
        changed_.wait(lock, [this] { return stop_ || filled_ < options_.buffer_bytes; });
        if (stop_)
            return false;
        const qsizetype n = std::min<qsizetype>(segment.audio.size() - at,
                                                static_cast<qsizetype>(options_.buffer_bytes - filled_));
        chunks_.push_back(at == 0 && n == segment.audio.size() ? segment.audio : segment.audio.sliced(at, n));
        filled_ += static_cast<std::size_t>(n);
        written_ += n;
        at += n;
        changed_.notify_all();
    }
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

int HlsStreamReader::error() const
{
    std::lock_guard lock(mutex_);
    return error_;
}

std::size_t HlsStreamReader::wait_buffered(std::size_t bytes)
{
    bytes = std::min(bytes, options_.buffer_bytes);
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return filled_ >= bytes || ended_ || stop_; });
    return filled_;
}

std::size_t HlsStreamReader::buffered() const
{
    std::lock_guard lock(mutex_);
    return filled_;
}

QByteArray HlsStreamReader::peek(std::size_t bytes) const
{
    std::lock_guard lock(mutex_);
    QByteArray out;
    qsizetype offset = chunk_offset_;
    for (const QByteArray& chunk : chunks_) {
        if (static_cast<std::size_t>(out.size()) >= bytes)
            break;
        out.append(QByteArrayView(chunk).sliced(offset).first(
            std::min<qsizetype>(chunk.size() - offset, static_cast<qsizetype>(bytes) - out.size())));
        offset = 0;
    }
    return out;
}

std::ptrdiff_t HlsStreamReader::read(char* into, std::size_t size)
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return filled_ > 0 || ended_ || stop_; });
    if (stop_)
        return -1;
    std::size_t n = 0;
    while (n < size && !chunks_.empty()) {
        const QByteArray& chunk = chunks_.front();
        const std::size_t take = std::min(size - n, static_cast<std::size_t>(chunk.size() - chunk_offset_));
        std::memcpy(into + n, chunk.constData() + chunk_offset_, take);
        n += take;
        chunk_offset_ += static_cast<qsizetype>(take);
        if (chunk_offset_ == chunk.size()) {
            chunks_.pop_front();
            chunk_offset_ = 0;
        }
    }
    filled_ -= n;
    changed_.notify_all();
    return static_cast<std::ptrdiff_t>(n);
}

std::vector<AudioByteSource::MetaBlock> HlsStreamReader::take_meta(std::int64_t position)
{
    std::vector<MetaBlock> out;
    std::lock_guard lock(mutex_);
    while (!meta_.empty() && meta_.front().position <= position) {
        out.push_back(std::move(meta_.front()));
        meta_.pop_front();
    }
    return out;
}
