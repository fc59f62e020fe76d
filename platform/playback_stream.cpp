#include "platform/playback_stream.h"

#include "core/log.h"
#include "core/user_agent.h"
#include "platform/audio_output.h"
#include "platform/codepage.h"
#include "platform/hls_stream_reader.h"
#include "platform/http_stream_reader.h"
#include "platform/stream_decoder.h"
#include "playback/engine_error_texts.h"
#include "playback/playlist_body.h"
#include "playback/stream_past.h"
#include "playback/stream_title.h"
#include "recording/frame_scanner.h"

#include <QUrl>

#include <algorithm>
#include <chrono>
#include <deque>
#include <utility>
#include <vector>

PlaybackStream::PlaybackStream(AudioOutput& output, std::uint32_t handle, std::uint64_t generation, Events events,
                               PastLimits past)
    : output_(output)
    , handle_(handle)
    , generation_(generation)
    , events_(std::move(events))
    , past_limits_(past)
{
}

PlaybackStream::~PlaybackStream()
{
    cancel();
    if (thread_.joinable())
        thread_.join();
    if (announcer_.joinable())
        announcer_.join();
    output_.detach(handle_);
    decoder_.reset();
    reader_.reset();
    segment_reader_.reset();
}

void PlaybackStream::cancel()
{
    cancel_ = true;
    {
        std::lock_guard lock(reader_mutex_);
        if (reader_)
            reader_->stop();
        if (segment_reader_)
            segment_reader_->stop();
    }
    {
        std::lock_guard lock(meta_mutex_);
        meta_wake_.notify_all();
    }
    std::lock_guard lock(state_mutex_);
    state_changed_.notify_all();
}

void PlaybackStream::set_reader(std::unique_ptr<HttpStreamReader> reader)
{
    std::unique_ptr<HttpStreamReader> old;
    {
        std::lock_guard lock(reader_mutex_);
        old = std::move(reader_);
        reader_ = std::move(reader);
        if (reader_) {
            reader_->start();
            if (cancel_)
                reader_->stop();
        }
    }
    // Joins the old reader's thread outside the lock (it was stopped or has ended).
    if (old)
        old->stop();
}

void PlaybackStream::set_segment_reader(std::unique_ptr<HlsStreamReader> reader)
{
    std::unique_ptr<HlsStreamReader> old;
    {
        std::lock_guard lock(reader_mutex_);
        old = std::move(segment_reader_);
        segment_reader_ = std::move(reader);
        if (segment_reader_) {
            segment_reader_->start();
            if (cancel_)
                segment_reader_->stop();
        }
    }
    if (old)
        old->stop();
}

int PlaybackStream::open(const QString& text)
{
    struct Link {
        QString url;
        int depth;
    };
    std::deque<Link> links;
    for (const QString& url : stream_urls_from_text(text))
        links.push_back({url, 0});
    if (links.empty())
        return engine_error::k_file_open;
    std::set<QString> visited;
    int code = engine_error::k_file_open;
    for (int attempt = 0; attempt < k_max_attempts && !links.empty();) {
        if (cancel_)
            return engine_error::k_unknown;
        const Link link = links.front();
        links.pop_front();
        // A playlist that leads back to itself, or to a link tried already, ends here.
        if (!visited.insert(link.url).second) {
            code = engine_error::k_file_format;
            continue;
        }
        ++attempt;
        QStringList entries;
        code = open_one(link.url, entries);
        if (code == 0) {
            url_ = link.url;
            qCInfo(log_engine) << "playing" << link.url;
            return 0;
        }
        if (cancel_)
            return engine_error::k_unknown;
        // Without an output no other link would play either.
        if (code == engine_error::k_no_output)
            return code;
        reset_attempt();
        if (code == k_is_playlist) {
            code = engine_error::k_file_format;
            if (link.depth >= k_playlist_depth || entries.isEmpty()) {
                qCInfo(log_engine) << "playlist leads nowhere:" << link.url;
                continue;
            }
            // A playlist's entries come before the links after it, in their order.
            for (auto it = entries.crbegin(); it != entries.crend(); ++it)
                links.push_front({*it, link.depth + 1});
            continue;
        }
        qCInfo(log_engine) << "cannot play" << link.url << "- code" << code << engine_error_text(code);
    }
    return code;
}

void PlaybackStream::reset_attempt()
{
    {
        std::lock_guard lock(reader_mutex_);
        source_ = nullptr;
    }
    set_reader(nullptr);
    set_segment_reader(nullptr);
    decoder_.reset();
    staged_.clear();
}

int PlaybackStream::open_one(const QString& url, QStringList& entries)
{
    const QString scheme = QUrl(url).scheme().toLower();
    if (scheme == u"mms" || scheme == u"mmsh" || scheme == u"mmst") {
        // FFmpeg knows mms only by its two transports: try HTTP first, as players do.
        const QString rest = url.mid(url.indexOf(u':'));
        if (scheme != u"mmst") {
            const int code = open_native((QStringLiteral("mmsh") + rest).toUtf8(), {});
            if (code == 0 || scheme == u"mmsh" || cancel_)
                return code;
        }
        decoder_.reset();
        return open_native((QStringLiteral("mmst") + rest).toUtf8(), {});
    }
    if (scheme != u"http" && scheme != u"https")
        return engine_error::k_file_open;

    HttpStreamReader::Options options;
    options.user_agent = k_browser_user_agent;
    options.timeout_ms = k_timeout_ms;
    options.past_bytes = past_limits_.bytes;
    options.past_ms = past_limits_.ms;
    // Spaces and non-ASCII letters in a stored link are sent percent-encoded.
    set_reader(std::make_unique<HttpStreamReader>(QUrl(url).toEncoded(), options));
    HttpStreamReader& reader = *reader_;
    if (!reader.wait_for_response()) {
        if (cancel_)
            return engine_error::k_unknown;
        return reader.error() != 0 ? reader.error() : engine_error::k_file_open;
    }
    const HttpStreamReader::Response response = reader.response();
    log_step("answer", QString::fromLatin1(response.status_line + ' ' + response.content_type));
    if (!response.status_line.isEmpty() && events_.status)
        events_.status(QString::fromLatin1(response.status_line));
    if (response.code >= 400 || (response.status_line.startsWith("ICY ") && response.code != 200)) {
        qCInfo(log_engine) << "refused:" << url << response.status_line;
        return engine_error::k_file_open;
    }

    const QByteArray& type = response.content_type;
    if (needs_more_for_sniffing(type, reader.peek(4096)))
        reader.wait_buffered(512);
    if (cancel_)
        return engine_error::k_unknown;
    PlaylistKind kind = classify_response(type, reader.peek(4096));
    if (kind == PlaylistKind::none)
        return open_decoder(reader, demuxer_for_content_type(type));
    const QString base = QString::fromUtf8(response.url);
    const QByteArray body = read_body();
    if (cancel_)
        return engine_error::k_unknown;
    kind = classify_response(type, body);
    if (kind != PlaylistKind::hls) {
        entries = playlist_urls(kind, body, base);
        return k_is_playlist;
    }
    set_reader(nullptr);
    return open_segmented(base, body);
}

// A segmented station: our own reader takes the audio and the timed titles out of
// its segments; what it cannot read (encryption, byte ranges, unusual codecs) FFmpeg
// fetches itself.
int PlaybackStream::open_segmented(const QString& url, const QByteArray& playlist)
{
    HlsStreamReader::Options options;
    options.user_agent = k_browser_user_agent;
    options.timeout_ms = k_timeout_ms;
    options.past_bytes = past_limits_.bytes;
    options.past_ms = past_limits_.ms;
    set_segment_reader(std::make_unique<HlsStreamReader>(url, playlist, options));
    HlsStreamReader& reader = *segment_reader_;
    const hls::Codec codec = reader.wait_for_audio();
    if (cancel_)
        return engine_error::k_unknown;
    if (codec == hls::Codec::unknown) {
        if (!reader.needs_other_reader())
            return reader.error() != 0 ? reader.error() : engine_error::k_file_format;
        qCInfo(log_engine) << "segments left to FFmpeg:" << url;
        set_segment_reader(nullptr);
        return open_native(url.toUtf8(), QByteArrayLiteral("hls"));
    }
    return open_decoder(reader, hls::demuxer_name(codec));
}

QByteArray PlaybackStream::read_body()
{
    QByteArray body;
    char chunk[16384];
    while (static_cast<std::size_t>(body.size()) < k_playlist_limit) {
        const std::ptrdiff_t n = reader_->read(chunk, sizeof chunk);
        if (n <= 0)
            break;
        body.append(chunk, static_cast<qsizetype>(n));
    }
    if (static_cast<std::size_t>(body.size()) > k_playlist_limit)
        body.truncate(static_cast<qsizetype>(k_playlist_limit));
    return body;
}

// 0 once the output is there to decode for, else why not.
int PlaybackStream::await_output()
{
    if (!events_.wait_output || events_.wait_output())
        return 0;
    return cancel_ ? engine_error::k_unknown : engine_error::k_no_output;
}

int PlaybackStream::open_decoder(AudioByteSource& source, const QByteArray& format)
{
    if (const int code = await_output(); code != 0)
        return code;
    {
        std::lock_guard lock(reader_mutex_);
        source_ = &source;
    }
    log_step("decoder opening", QStringLiteral("%1 bytes buffered").arg(source.buffered()));
    decoder_ = std::make_unique<StreamDecoder>(cancel_);
    format_ = format;
    // Playback can start anew at any frame of these (Ogg with its stream's
    // headers in front); other kinds are only held and let go on.
    movable_ = source.has_past() && (format == "mp3" || format == "aac" || format == "ogg");
    StreamDecoder::Input input;
    input.reader = &source;
    input.format = format;
    input.user_agent = k_browser_user_agent;
    input.timeout_ms = k_timeout_ms;
    int code = decoder_->open(input, output_.rate());
    if (cancel_)
        return engine_error::k_unknown;
    // A connection that timed out or broke while the decoder waited says more than
    // "no audio".
    if (code != 0 && source.error() != 0)
        code = source.error();
    if (code == 0) {
        log_step("first audio decoded");
        take_meta();
        prefill();
        log_step("prebuffered", QStringLiteral("%1 ms").arg(staged_.size() / 2 * 1000 / static_cast<std::size_t>(output_.rate())));
    }
    return code;
}

int PlaybackStream::open_native(const QByteArray& url, const QByteArray& format)
{
    if (const int code = await_output(); code != 0)
        return code;
    decoder_ = std::make_unique<StreamDecoder>(cancel_);
    StreamDecoder::Input input;
    input.url = url;
    input.format = format;
    input.user_agent = k_browser_user_agent;
    input.timeout_ms = k_timeout_ms;
    const int code = decoder_->open(input, output_.rate());
    if (cancel_)
        return engine_error::k_unknown;
    if (code == 0) {
        log_step("first audio decoded");
        take_meta();
        // The first audio goes into the prebuffer.
        decoder_->decode_more(staged_);
    }
    return code;
}

void PlaybackStream::start()
{
    {
        std::lock_guard lock(meta_mutex_);
        announce_ = true;
    }
    thread_ = std::thread([this] { run(); });
    announcer_ = std::thread([this] { announce_heard(); });
}

void PlaybackStream::play()
{
    std::lock_guard lock(state_mutex_);
    want_play_ = true;
    state_changed_.notify_all();
}

void PlaybackStream::stop()
{
    std::lock_guard lock(state_mutex_);
    want_play_ = false;
    attached_ = false;
    paused_ = false;
    output_.set_paused(handle_, false);
    output_.detach(handle_);
    state_changed_.notify_all();
}

void PlaybackStream::pause(bool paused)
{
    std::lock_guard lock(state_mutex_);
    paused_ = paused;
    output_.set_paused(handle_, paused);
    state_changed_.notify_all();
}

PastView PlaybackStream::past() const
{
    PastView out;
    std::lock_guard lock(reader_mutex_);
    if (!source_ || !source_->has_past())
        return out;
    const AudioByteSource::PastSpan span = source_->past_span();
    std::int64_t heard = 0;
    double rate = 0;
    std::int64_t lag = 0;
    {
        std::lock_guard marks(marks_mutex_);
        heard = std::clamp(heard_position(), span.begin, span.end);
        rate = bytes_per_ms();
        lag = live_distance(rate);
    }
    {
        std::lock_guard state(state_mutex_);
        out.paused = paused_;
    }
    out.kept = true;
    out.movable = movable_;
    out.length_ms = static_cast<std::int64_t>(static_cast<double>(span.end - span.begin) / rate);
    out.position_ms = static_cast<std::int64_t>(static_cast<double>(heard - span.begin) / rate);
    out.behind_ms = std::max<std::int64_t>(0, static_cast<std::int64_t>(static_cast<double>(span.end - heard - lag) / rate));
    // The title shown is the one heard; its start is where Back goes.
    out.title_start = source_->title_start(heard).has_value();
    qCDebug(log_engine) << "past" << span.begin << span.end << "heard" << heard << "lag" << lag << "rate" << rate;
    return out;
}

std::optional<std::int64_t> PlaybackStream::move(PastMove how, std::int64_t position_ms)
{
    if (!movable_)
        return std::nullopt;
    std::int64_t target = 0;
    std::int64_t begin = 0;
    double rate = 0;
    {
        std::lock_guard lock(reader_mutex_);
        if (!source_)
            return std::nullopt;
        const AudioByteSource::PastSpan span = source_->past_span();
        std::int64_t lag = 0;
        std::int64_t heard = 0;
        begin = span.begin;
        {
            std::lock_guard marks(marks_mutex_);
            rate = bytes_per_ms();
            lag = live_distance(rate);
            heard = heard_position();
        }
        // What is played from the live edge has as much ahead of it as the stream had
        // when it began: no less, or the next late packet is a gap.
        const std::int64_t live = std::max(span.begin, span.end - lag);
        switch (how) {
        case PastMove::to_position:
            target = span.begin + static_cast<std::int64_t>(static_cast<double>(std::max<std::int64_t>(position_ms, 0)) * rate);
            target = std::min(target, live);
            break;
        case PastMove::title_start: {
            const std::optional<std::int64_t> start = source_->title_start(heard);
            if (!start)
                return std::nullopt;
            target = *start;
            break;
        }
        case PastMove::live: target = live; break;
        }
    }
    {
        std::lock_guard lock(marks_mutex_);
        moving_to_ = target;
    }
    std::lock_guard lock(state_mutex_);
    move_to_ = target;
    state_changed_.notify_all();
    return static_cast<std::int64_t>(static_cast<double>(target - begin) / rate);
}

std::optional<std::int64_t> PlaybackStream::take_move()
{
    std::optional<std::int64_t> target;
    {
        std::lock_guard lock(state_mutex_);
        target.swap(move_to_);
    }
    // A pause longer than the past: the reader went on at the oldest audio kept.
    if (!target && movable_ && source_ && source_->take_fell_behind())
        target = source_->past_span().read;
    return target;
}

// Decoder thread.
namespace {

// The past of a stream as a recording reads it, on its own thread.
class StreamKeptAudio final : public KeptAudio {
public:
    explicit StreamKeptAudio(std::shared_ptr<const PlaybackStream> stream)
        : stream_(std::move(stream))
    {
    }
    QByteArray read(std::int64_t from, std::size_t size) const override { return stream_->kept_bytes(from, size); }
    std::int64_t end() const override { return stream_->kept_end(); }
    std::vector<Title> titles(std::int64_t from, std::int64_t to) const override
    {
        return stream_->kept_titles(from, to);
    }

private:
    std::shared_ptr<const PlaybackStream> stream_;
};

} // namespace

QByteArray PlaybackStream::kept_bytes(std::int64_t from, std::size_t size) const
{
    std::lock_guard lock(reader_mutex_);
    return source_ && from >= source_->past_span().begin ? source_->past_bytes(from, size) : QByteArray();
}

std::int64_t PlaybackStream::kept_end() const
{
    std::lock_guard lock(reader_mutex_);
    return source_ ? source_->past_span().end : 0;
}

std::vector<KeptAudio::Title> PlaybackStream::kept_titles(std::int64_t from, std::int64_t to) const
{
    std::vector<KeptAudio::Title> out;
    std::lock_guard lock(reader_mutex_);
    if (!source_)
        return out;
    for (const AudioByteSource::MetaBlock& block : source_->titles_between(from, to))
        out.push_back({block.position, decode_title_bytes(block.text)});
    return out;
}

std::optional<KeptStart> PlaybackStream::kept_start(const std::shared_ptr<PlaybackStream>& stream)
{
    if (!stream->movable_)
        return std::nullopt;
    KeptStart kept;
    {
        std::lock_guard lock(stream->reader_mutex_);
        AudioByteSource* reader = stream->source_;
        if (!reader)
            return std::nullopt;
        std::int64_t shown = 0;
        {
            std::lock_guard marks(stream->marks_mutex_);
            shown = stream->heard_position();
        }
        const std::optional<QByteArray> text = reader->meta_at(shown);
        const std::optional<QString> title = text ? title_from_tag(decode_title_bytes(*text)) : std::nullopt;
        // A stream that names no song has no song to begin.
        if (!title || title->isEmpty())
            return std::nullopt;
        kept.title = flatten_title(*title);
        const std::optional<std::int64_t> begun = reader->title_start(shown);
        kept.song_start = begun.has_value();
        // A song that began before the station was tuned in starts at its oldest
        // audio kept.
        std::int64_t from = begun.value_or(reader->past_span().begin);
        const std::optional<Start> start = stream->whole_start(from);
        if (!start)
            return std::nullopt;
        kept.from = start->at;
        kept.prefix = start->prefix;
        kept.extension = QString::fromLatin1(stream->format_);
    }
    kept.audio = std::make_shared<StreamKeptAudio>(stream);
    return kept;
}

std::optional<PlaybackStream::Start> PlaybackStream::whole_start(std::int64_t target) const
{
    Start start{target, {}};
    if (format_ == "ogg") {
        const std::optional<AudioByteSource::OggStart> stream = source_->ogg_start(target);
        if (!stream)
            return std::nullopt;
        if (target < stream->start + stream->headers.size()) {
            start.at = stream->start;
            return start;
        }
        const QByteArray head = source_->past_bytes(target, 128 * 1024);
        const std::optional<qsizetype> at = first_whole_frame(frame_scanner::Format::ogg, head);
        if (!at)
            return std::nullopt;
        start.at += *at;
        const auto page = frame_scanner::read_header(frame_scanner::Format::ogg,
                                                     reinterpret_cast<const unsigned char*>(head.constData() + *at),
                                                     static_cast<std::size_t>(head.size() - *at));
        // A page that begins the next song brings its own headers.
        if (!page || !page->begins_stream)
            start.prefix = stream->headers;
        return start;
    }
    const frame_scanner::Format format = format_ == "aac" ? frame_scanner::Format::adts : frame_scanner::Format::mp3;
    if (const std::optional<qsizetype> at = first_whole_frame(format, source_->past_bytes(target, 64 * 1024)))
        start.at += *at;
    return start;
}

PlaybackStream::Reposition PlaybackStream::reposition(std::int64_t target)
{
    const std::optional<Start> start = whole_start(target);
    if (!start)
        return Reposition::refused;
    target = start->at;
    const QByteArray& prefix = start->prefix;
    // An MP3 frame borrows bits from the frames before it, and the sound of every
    // frame overlaps the one before: decoding starts a few frames earlier, and what
    // those give is dropped, so that the first frame sounds as it did the first time.
    std::int64_t from = target;
    if (prefix.isEmpty() && format_ != "ogg") {
        const std::int64_t oldest = source_->past_span().begin;
        if (target > oldest) {
            const std::optional<Start> earlier = whole_start(std::max(oldest, target - k_run_up_bytes));
            if (earlier && earlier->at < target)
                from = earlier->at;
        }
    }
    {
        std::lock_guard lock(state_mutex_);
        attached_ = false;
        output_.detach(handle_);
    }
    staged_.clear();
    // What was decoded and not handed over is gone: the next frame decoded is the
    // next handed over.
    delivered_ = produced_;
    from = source_->seek(from, prefix);
    target = std::max(target, from);
    drop_before_ = from < target ? target : -1;
    auto decoder = std::make_unique<StreamDecoder>(cancel_);
    StreamDecoder::Input input;
    input.reader = source_;
    input.format = format_;
    input.user_agent = k_browser_user_agent;
    input.timeout_ms = k_timeout_ms;
    if (decoder->open(input, output_.rate()) != 0)
        return Reposition::failed;
    decoder_ = std::move(decoder);
    base_ = from - prefix.size();
    {
        std::lock_guard lock(marks_mutex_);
        marks_.clear();
        frames_delivered_ = 0;
        first_position_ = -1;
        heard_hint_ = target;
    }
    qCInfo(log_engine) << "playing on from position" << target;
    {
        // Titles waiting to be heard belong to the place left; the one in force at
        // the new place is heard with its first frame.
        std::lock_guard lock(meta_mutex_);
        scheduled_.clear();
    }
    unscheduled_.clear();
    if (const std::optional<QByteArray> text = source_->meta_at(target))
        unscheduled_.push_back({produced_, *text});
    take_meta();
    return Reposition::moved;
}

std::int64_t PlaybackStream::decoder_position() const
{
    return base_ + (decoder_ ? decoder_->position() : 0);
}

// Decoder thread: what was just written to the output, at which stream position.
void PlaybackStream::note_delivered(std::size_t frames)
{
    const std::int64_t position = decoder_position();
    const bool first = first_position_ < 0;
    const std::int64_t end = first && source_ && source_->has_past() ? source_->past_span().end : 0;
    const std::size_t queued = output_.queued_frames();
    std::lock_guard lock(marks_mutex_);
    if (first) {
        first_position_ = position;
        // How far behind the newest bytes the stream plays when nobody paused it.
        if (live_lag_ < 0 && end > 0)
            live_lag_ = std::max<std::int64_t>(0, end - position);
    }
    frames_delivered_ += frames;
    marks_.push_back({frames_delivered_, position});
    // Blocks already heard tell nothing more.
    const std::uint64_t heard = frames_delivered_ > queued ? frames_delivered_ - queued : 0;
    while (marks_.size() > 1 && marks_[1].frames_end <= heard)
        marks_.pop_front();
    if (const double rate = decoder_ ? decoder_->bytes_per_second() : 0.0; rate > 0)
        bytes_per_ms_ = rate / 1000.0;
}

std::int64_t PlaybackStream::heard_position() const
{
    if (moving_to_)
        return *moving_to_;
    const std::uint64_t queued = output_.queued_frames();
    const std::uint64_t heard = frames_delivered_ > queued ? frames_delivered_ - queued : 0;
    for (const Mark& mark : marks_)
        if (mark.frames_end > heard)
            return mark.position;
    return marks_.empty() ? heard_hint_ : marks_.back().position;
}

std::int64_t PlaybackStream::live_distance(double bytes_per_ms) const
{
    // Never closer to the edge than a second and a half: a jump there must find
    // whole frames (an Ogg page may hold half a second) and some audio ahead.
    return std::max(live_lag_, static_cast<std::int64_t>(k_live_margin_ms * bytes_per_ms));
}

double PlaybackStream::bytes_per_ms() const
{
    // Until a second was decoded, a common bitrate (128 kbit/s) stands in.
    return bytes_per_ms_ > 0 ? bytes_per_ms_ : 16.0;
}

bool PlaybackStream::playing() const
{
    {
        std::lock_guard lock(state_mutex_);
        if (!want_play_ || !attached_)
            return false;
    }
    return output_.queued_frames() > 0;
}

QStringList PlaybackStream::meta_tags() const
{
    std::lock_guard lock(meta_mutex_);
    if (!has_meta_)
        return {};
    return {decode_title_bytes(meta_)};
}

void PlaybackStream::take_meta()
{
    std::vector<QByteArray> texts;
    if (source_)
        for (AudioByteSource::MetaBlock& block : source_->take_meta(decoder_position()))
            texts.push_back(std::move(block.text));
    if (auto comments = decoder_->take_comment_meta())
        texts.push_back(std::move(*comments));
    for (QByteArray& text : texts) {
        // What the opening finds names the stream from its first sound on; later
        // titles begin with the frames decoded next.
        if (decoding_)
            unscheduled_.push_back({produced_, std::move(text)});
        else
            apply_meta(text);
    }
}

// Decoder thread: `count` frames from stream frame `first_frame` on went to the
// output at its frame `output_at`.
void PlaybackStream::schedule_meta(std::uint64_t first_frame, std::size_t count, std::uint64_t output_at)
{
    if (unscheduled_.empty() || unscheduled_.front().frame >= first_frame + count)
        return;
    std::lock_guard lock(meta_mutex_);
    while (!unscheduled_.empty() && unscheduled_.front().frame < first_frame + count) {
        FrameMeta m = std::move(unscheduled_.front());
        unscheduled_.pop_front();
        m.frame = output_at + (m.frame > first_frame ? m.frame - first_frame : 0);
        scheduled_.push_back(std::move(m));
    }
    meta_wake_.notify_all();
}

// Announcer thread.
void PlaybackStream::announce_heard()
{
    std::unique_lock lock(meta_mutex_);
    while (!cancel_) {
        if (scheduled_.empty()) {
            meta_wake_.wait(lock, [this] { return cancel_.load() || !scheduled_.empty(); });
            continue;
        }
        const std::uint64_t played = output_.play_position();
        const std::uint64_t due = scheduled_.front().frame;
        if (played > due) {
            const QByteArray text = std::move(scheduled_.front().text);
            scheduled_.pop_front();
            lock.unlock();
            apply_meta(text);
            lock.lock();
            continue;
        }
        // Looked at again when it should be heard, and at least every 50 ms (the
        // output may stall or be stopped meanwhile).
        const auto ms = std::min<std::uint64_t>(50, (due - played) * 1000 / static_cast<std::uint64_t>(output_.rate()) + 1);
        meta_wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return cancel_.load(); });
    }
}

void PlaybackStream::apply_meta(const QByteArray& text)
{
    bool announce = false;
    {
        std::lock_guard lock(meta_mutex_);
        // Servers repeat the same title in every block; only a new text is a change.
        if (has_meta_ && meta_ == text)
            return;
        meta_ = text;
        has_meta_ = true;
        announce = announce_;
    }
    if (announce && events_.meta_changed)
        events_.meta_changed();
}

bool PlaybackStream::wait_while_playing(int ms)
{
    std::unique_lock lock(state_mutex_);
    state_changed_.wait_for(lock, std::chrono::milliseconds(ms),
                            [this] { return cancel_.load() || !want_play_ || move_to_.has_value(); });
    return !cancel_ && want_play_ && !move_to_;
}

bool PlaybackStream::write_out(const float* frames, std::size_t count)
{
    bool written = true;
    while (count > 0) {
        std::uint64_t at = 0;
        const std::size_t n = output_.write(handle_, frames, count, &at);
        schedule_meta(delivered_, n, at);
        delivered_ += n;
        frames += n * 2;
        count -= n;
        // Room is made only by the device: the first stream's audio may fill the ring
        // before it has started it.
        if (count > 0 && (!output_.open_device() || !wait_while_playing(10))) {
            written = false;
            break;
        }
    }
    // Frames given up (a stop) still count: the titles in them are due at once.
    schedule_meta(delivered_, count, output_.write_position());
    delivered_ += count;
    return written;
}

// Connection worker, after the first audio: decodes what the network buffer holds
// already, up to the prebuffer, so that play() can start the output at once. It
// never waits for the server here.
void PlaybackStream::prefill()
{
    if (!source_)
        return;
    const std::size_t prebuffer = static_cast<std::size_t>(output_.rate()) * k_prebuffer_ms / 1000;
    while (!cancel_ && staged_.size() / 2 < prebuffer && source_->buffered() >= k_prefill_bytes) {
        if (!decoder_->decode_more(staged_))
            break;
        take_meta();
    }
}

// Decoder thread.
bool PlaybackStream::deliver(const float* frames, std::size_t count)
{
    if (count == 0)
        return true;
    const bool whole = write_out(frames, count);
    note_delivered(count);
    return whole;
}

// Decoder thread.
void PlaybackStream::run()
{
    decoding_ = true;
    produced_ = staged_.size() / 2;
    const int rate = output_.rate();
    const std::size_t prebuffer = static_cast<std::size_t>(rate) * k_prebuffer_ms / 1000;
    std::size_t wanted = prebuffer;
    int underruns = 0;
    const std::size_t high = static_cast<std::size_t>(rate) * k_queue_high_ms / 1000;
    const std::size_t low = static_cast<std::size_t>(rate) * k_queue_low_ms / 1000;
    std::vector<float> block;
    bool primed = false;
    bool ended = false;
    bool heard_logged = true;
    std::uint64_t late_seen = output_.late_frames();
    while (!cancel_) {
        if (const std::uint64_t late = output_.late_frames(); late != late_seen) {
            qCInfo(log_engine) << "the output played" << (late - late_seen) * 1000 / static_cast<std::size_t>(rate)
                               << "ms of silence: the audio came late";
            late_seen = late;
        }
        if (!heard_logged && output_.first_heard_ms() > 0) {
            heard_logged = true;
            log_step("the device took the first audio at", QString::asprintf("%.1f ms", output_.first_heard_ms()));
        }
        if (const std::optional<std::int64_t> target = take_move()) {
            const Reposition result = reposition(*target);
            {
                std::lock_guard lock(marks_mutex_);
                moving_to_.reset();
            }
            if (result == Reposition::failed) {
                ended = true;
                break;
            }
            if (result == Reposition::moved) {
                primed = false;
                wanted = prebuffer;
                ended = false;
                continue;
            }
        }
        if (!primed && (staged_.size() / 2 >= wanted || ended)) {
            // Enough to start (or all there is): the output begins once play() came.
            {
                std::unique_lock lock(state_mutex_);
                state_changed_.wait(lock, [this] { return cancel_.load() || want_play_; });
                if (cancel_)
                    break;
                output_.attach(handle_);
                attached_ = true;
            }
            {
                std::lock_guard marks(marks_mutex_);
                marks_.clear();
                frames_delivered_ = 0;
                first_position_ = -1;
            }
            primed = true;
            log_step("output attached", QStringLiteral("%1 ms handed over").arg(staged_.size() / 2 * 1000 / static_cast<std::size_t>(rate)));
            deliver(staged_.data(), staged_.size() / 2);
            staged_.clear();
            // The first stream starts the device here, with its audio in the ring, and
            // outside the stream's lock that the UI thread's play and stop take.
            if (!output_.open_device()) {
                // The driver listed a device at the start and none opens now:
                // nothing can be heard.
                qCInfo(log_engine) << "the output device did not open";
                no_device_ = true;
                std::lock_guard lock(state_mutex_);
                attached_ = false;
                output_.detach(handle_);
                ended = true;
                break;
            }
            heard_logged = false;
            if (ended)
                break;
            continue;
        }
        if (primed) {
            bool stopped = false;
            {
                std::lock_guard lock(state_mutex_);
                stopped = !want_play_;
            }
            if (stopped) {
                // What follows a resume is primed anew.
                primed = false;
                wanted = prebuffer;
                continue;
            }
            const std::size_t queued = output_.queued_frames();
            if (queued >= high) {
                // Sleep until the queue has run down to its low mark.
                wait_while_playing(static_cast<int>((queued - low) * 1000 / static_cast<std::size_t>(rate)));
                continue;
            }
        }
        if (ended)
            break;
        block.clear();
        if (!decoder_->decode_more(block))
            ended = true;
        take_meta();
        // The run-up to a move's place only fills the decoder.
        if (!ended && drop_before_ >= 0) {
            if (decoder_position() < drop_before_)
                continue;
            drop_before_ = -1;
        }
        const std::size_t frames = block.size() / 2;
        produced_ += frames;
        if (primed && frames > 0 && output_.queued_frames() == 0) {
            // The output ran dry while we waited for the network.
            primed = false;
            ++underruns;
            wanted = static_cast<std::size_t>(rate) * std::min(k_rebuffer_ms * underruns, k_rebuffer_max_ms) / 1000;
            qCInfo(log_engine) << "the output ran dry waiting for the network, time" << underruns << "- playing again after"
                               << wanted * 1000 / static_cast<std::size_t>(rate) << "ms";
        }
        if (!primed)
            staged_.insert(staged_.end(), block.begin(), block.end());
        else
            deliver(block.data(), frames);
    }
    if (ended)
        report_end();
}

// Decoder thread, once the stream gave its last audio.
void PlaybackStream::report_end()
{
    // The listener hears the end before being told of it: what is queued plays out.
    while (!cancel_ && output_.queued_frames() > 0 && wait_while_playing(20)) {
    }
    {
        std::lock_guard lock(state_mutex_);
        if (cancel_ || !want_play_)
            return;
    }
    const int code = end_code();
    const bool whole = code == engine_error::k_ended && whole_file();
    qCInfo(log_engine) << "stream ended:" << url_ << "- code" << code << engine_error_text(code)
                       << (whole ? "(a whole file)" : "");
    if (events_.ended)
        events_.ended(code, whole);
}

// A clean end after an announced length is a file played through; libcurl fails a
// transfer cut short of its length, so a live stream that drops is never taken for one.
bool PlaybackStream::whole_file() const
{
    if (segment_reader_)
        return segment_reader_->whole_recording();
    if (reader_)
        return reader_->error() == 0 && reader_->response().content_length >= 0;
    return decoder_ && decoder_->finite();
}

int PlaybackStream::end_code() const
{
    if (no_device_)
        return engine_error::k_no_output;
    if (source_ && source_->error() != 0)
        return source_->error();
    if (decoder_ && decoder_->read_error() != 0)
        return decoder_->read_error();
    return engine_error::k_ended;
}
