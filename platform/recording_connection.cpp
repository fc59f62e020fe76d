#include "platform/recording_connection.h"

#include "core/log.h"
#include "core/text_format.h"
#include "core/user_agent.h"
#include "platform/curl_library.h"
#include "platform/hls_remuxer.h"
#include "platform/icy_request.h"
#include "playback/stream_title.h"
#include "recording/record_names.h"

#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

const curl_library::Api& cu = curl_library::api();

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QByteArray header_value(const QByteArray& line, const char* name)
{
    const qsizetype colon = line.indexOf(':');
    // The name must be given in lower case, since only the line's side is lowered. A missing
    // header and an empty value both give an empty result.
    if (colon < 0 || line.first(colon).trimmed().toLower() != name)
        return {};
    return line.sliced(colon + 1).trimmed();
}

} // namespace

RecordingConnection::RecordingConnection(RecordingRequest request, QObject* context,
                                         std::function<void(const RecordingEvent&)> deliver, Waits waits)
    : request_(std::move(request)), waits_(waits), events_(context, std::move(deliver))
{
    // A segment playlist is known by its name before any answer.
    const QString path = QUrl(request_.url).path();
    hls_ = path.endsWith(QStringLiteral(".m3u8"), Qt::CaseInsensitive);
}

RecordingConnection::~RecordingConnection()
{
    // Without the stop, the join would last as long as the station keeps sending.
    stop();
    if (thread_.joinable())
        thread_.join();
}

RecordingSourceFactory RecordingConnection::factory()
{
    // The connection is handed over idle: nothing is requested until start().
    return [](const RecordingRequest& request, QObject* context, std::function<void(const RecordingEvent&)> deliver) {
        return std::make_unique<RecordingConnection>(request, context, std::move(deliver));
    };
}

void RecordingConnection::start()
{
    thread_ = std::thread([this] { run(); });
}

void RecordingConnection::stop()
{
    stop_ = true;
    transfer_.wake();
    {
        std::lock_guard lock(follower_mutex_);
        if (follower_)
            follower_->wake();
    }
    std::lock_guard lock(wait_mutex_);
    wake_.notify_all();
}

void RecordingConnection::cut_at_next_frame(const std::optional<QString>& title)
{
    std::lock_guard lock(cut_mutex_);
    // Flag and title change under one lock, so the worker never pairs a new request with an old
    // title. A second request before the next audio replaces the first: one cut, with the later
    // title.
    cut_pending_ = true;
    cut_title_ = title;
}

// Worker thread: sleeps, or returns false at once when stopped.
bool RecordingConnection::wait(int ms)
{
    std::unique_lock lock(wait_mutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_.load(); });
    return !stop_;
}

// Worker thread.
void RecordingConnection::run()
{
    int wait_ms = waits_.first_ms;
    while (!stop_) {
        const auto began = std::chrono::steady_clock::now();
        files_.take_written();
        const Outcome outcome = !hls_ ? connect_once() : remux_ ? remux_once() : segments_once();
        if (outcome == Outcome::stopped) {
            files_.report_size();
            break;
        }
        if (splitter_) {
            // What the connection brought goes to the file now, not after the wait;
            // a write that fails here is told by the next one.
            std::vector<StreamSplitter::Action> actions;
            splitter_->end_connection(actions);
            write(actions);
        }
        files_.report_size();
        if (std::exchange(switch_to_hls_, false))
            continue;
        // A station that keeps dropping, or a disk that takes nothing, is not asked
        // again and again: only a connection that held and filled the file earns a
        // quick try after it.
        const bool worked = files_.take_written() > 0
            && std::chrono::steady_clock::now() - began >= std::chrono::milliseconds(waits_.worked_ms);
        if (worked)
            wait_ms = waits_.first_ms;
        QString why;
        switch (outcome) {
        case Outcome::refused: why = refusal_; break;
        case Outcome::disk_failed: why = files_.failure(); break;
        default: why = text("Нет связи со станцией"); break;
        }
        qCInfo(log_recording) << "recording of" << request_.url << "broke off:" << why << "- again in" << wait_ms
                              << "ms";
        events_.post({RecordingEvent::Kind::failed, {},
                      fill_pattern(text("%1, повтор через %2 с"), {why, QString::number(wait_ms / 1000.0, 'g', 2)}), 0});
        if (!wait(wait_ms))
            break;
        wait_ms = std::min(wait_ms * 2, waits_.last_ms);
    }
    if (splitter_) {
        std::vector<StreamSplitter::Action> actions;
        splitter_->finish(actions);
        write(actions);
    }
    files_.close();
    finished_ = true;
    events_.post({RecordingEvent::Kind::ended, {}, {}, 0});
}

// Worker thread: one connection, until it ends, fails or is stopped.
RecordingConnection::Outcome RecordingConnection::connect_once()
{
    status_ = 0;
    content_type_.clear();
    metaint_ = 0;
    answer_checked_ = false;
    answer_refused_ = false;
    disk_failed_ = false;
    if (!transfer_.valid())
        return Outcome::dropped;
    CURL* e = transfer_.easy();
    CURLM* m = transfer_.multi();
    cu.easy_reset(e);
    transfer_.set_common_options(QUrl(request_.url).toEncoded(), k_browser_user_agent, k_stall_ms);
    // The titles travel inside the body; a cache must never answer for a live stream.
    icy_request::set_options(e, icy_request::Cache::refused);
    cu.easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    cu.easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(k_stall_ms / 1000));
    cu.easy_setopt(e, CURLOPT_HEADERFUNCTION, &RecordingConnection::header_callback);
    cu.easy_setopt(e, CURLOPT_HEADERDATA, this);
    cu.easy_setopt(e, CURLOPT_WRITEFUNCTION, &RecordingConnection::body_callback);
    cu.easy_setopt(e, CURLOPT_WRITEDATA, this);
    cu.multi_add_handle(m, e);
    // Stalls end the transfer through the low-speed limit above.
    transfer_.perform(stop_);
    cu.multi_remove_handle(m, e);
    if (!answer_checked_ && !stop_) {
        // An answer with no body at all (a 404 page may be empty) is judged too.
        cu.easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status_);
        if (status_ >= 400) {
            answer_refused_ = true;
            refusal_ = fill_pattern(text("Станция ответила ошибкой %1"), {QString::number(status_)});
        }
    }
    if (stop_)
        return Outcome::stopped;
    if (disk_failed_)
        return Outcome::disk_failed;
    if (answer_refused_)
        return Outcome::refused;
    return Outcome::dropped;
}

std::size_t RecordingConnection::header_callback(char* data, std::size_t size, std::size_t count, void* self)
{
    auto* c = static_cast<RecordingConnection*>(self);
    // curl's header data has no terminating zero, so the length must be given.
    const QByteArray line(data, static_cast<qsizetype>(size * count));
    // Each answer of a redirect chain brings its own headers.
    if (line.startsWith("HTTP/") || line.startsWith("ICY ")) {
        c->content_type_.clear();
        c->metaint_ = 0;
    } else if (const QByteArray type = header_value(line, "content-type"); !type.isEmpty()) {
        c->content_type_ = type;
    } else if (const QByteArray metaint = header_value(line, "icy-metaint"); !metaint.isEmpty()) {
        c->metaint_ = icy_request::metaint_from_header(metaint);
    }
    return size * count;
}

std::size_t RecordingConnection::body_callback(char* data, std::size_t size, std::size_t count, void* self)
{
    auto* c = static_cast<RecordingConnection*>(self);
    // Any count other than the full one makes curl end the transfer; this is how a stop, a refused
    // answer or a disk failure breaks it off.
    return c->on_body(data, size * count) ? size * count : 0;
}

// Worker thread: a segmented station, segment after segment, until it ends or fails.
RecordingConnection::Outcome RecordingConnection::segments_once()
{
    {
        std::lock_guard lock(follower_mutex_);
        if (!follower_) {
            HlsFollower::Options options;
            options.user_agent = k_browser_user_agent;
            options.timeout_ms = k_stall_ms;
            follower_ = std::make_unique<HlsFollower>(QUrl(request_.url).toString(QUrl::FullyEncoded), options, stop_);
        }
    }
    for (;;) {
        HlsFollower::Segment segment;
        switch (follower_->next(segment)) {
        case HlsFollower::Step::stopped:
            return Outcome::stopped;
        case HlsFollower::Step::ended:
        case HlsFollower::Step::failed:
            return stop_ ? Outcome::stopped : Outcome::dropped;
        case HlsFollower::Step::other_reader:
            remux_ = true;
            switch_to_hls_ = true;
            return Outcome::dropped;
        case HlsFollower::Step::segment:
            break;
        }
        if (!segment.init.isEmpty())
            unpacker_.set_init_section(segment.init);
        if (segment.discontinuity && splitter_)
            unpacker_.discontinuity();
        const hls::Unpacked unpacked = unpacker_.unpack(segment.bytes);
        if (unpacked.audio.isEmpty())
            continue;
        if (!splitter_) {
            if (unpacked.unsupported || unpacked.codec == hls::Codec::unknown) {
                remux_ = true;
                switch_to_hls_ = true;
                return Outcome::dropped;
            }
            const QString extension = QString::fromLatin1(hls::file_extension(unpacked.codec));
            files_.set_extension(extension);
            splitter_ = std::make_unique<StreamSplitter>(frame_scanner::format_for_extension(extension),
                                                         request_.first_title);
            write_kept(extension);
            // Segments follow on exactly after a drop: one connection for the splitter
            // (which meets the song kept before it like a reconnection).
            splitter_->begin_connection(0);
        }
        std::vector<StreamSplitter::TitleAt> titles;
        for (const hls::TitleAt& t : unpacked.titles)
            titles.push_back({t.offset, QString::fromUtf8(t.meta)});
        if (!on_audio(unpacked.audio, titles))
            return Outcome::disk_failed;
    }
}

// Worker thread: a segmented station we do not read ourselves, read with FFmpeg
// until it ends or fails.
RecordingConnection::Outcome RecordingConnection::remux_once()
{
    disk_failed_ = false;
    QString why;
    const HlsRemuxer::Outcome outcome = HlsRemuxer::run(
        QUrl(request_.url).toEncoded(), k_browser_user_agent, stop_,
        [this](const QString& extension) {
            if (!splitter_) {
                files_.set_extension(extension);
                splitter_ = std::make_unique<StreamSplitter>(frame_scanner::format_for_extension(extension),
                                                             request_.first_title);
            }
            // The remuxer goes on where its segments left off.
            splitter_->begin_connection(0, StreamSplitter::Resume::goes_on);
        },
        [this](const char* data, std::size_t size) {
            return on_audio(QByteArrayView(data, static_cast<qsizetype>(size)));
        },
        &why);
    switch (outcome) {
    case HlsRemuxer::Outcome::stopped: return Outcome::stopped;
    case HlsRemuxer::Outcome::unsupported:
        refusal_ = fill_pattern(text("Станция вещает в формате, который не записывается (%1)"), {why});
        return Outcome::refused;
    case HlsRemuxer::Outcome::failed:
        if (disk_failed_)
            return Outcome::disk_failed;
        break;
    case HlsRemuxer::Outcome::ended: break;
    }
    return stop_ ? Outcome::stopped : Outcome::dropped;
}

// Worker thread: the song heard so far, from the player's past, goes into the first
// file before the connection's own audio, which then goes on where it meets it as
// after a reconnection. A past of another kind of audio is left out.
void RecordingConnection::write_kept(const QString& extension)
{
    const std::optional<KeptStart> kept = std::exchange(kept_, std::nullopt);
    if (!kept || !kept->audio || kept->extension != extension)
        return;
    const std::int64_t end = kept->audio->end();
    const std::vector<KeptAudio::Title> later = kept->audio->titles(kept->from, end);
    std::size_t next = 0;
    std::vector<StreamSplitter::Action> actions;
    splitter_->begin_connection(0);
    // The song kept is named first, so the stream's next title is a change.
    std::vector<StreamSplitter::TitleAt> titles;
    if (kept->title)
        titles.push_back({0, meta_from_comments({}, *kept->title)});
    splitter_->feed_titled(kept->prefix, titles, actions);
    constexpr std::int64_t k_piece = 256 * 1024;
    for (std::int64_t at = kept->from; at < end && !stop_;) {
        const QByteArray piece = kept->audio->read(at, static_cast<std::size_t>(std::min(end - at, k_piece)));
        if (piece.isEmpty())
            break; // let go meanwhile: the connection's own audio goes on from here
        titles.clear();
        for (; next < later.size() && later[next].position < at + piece.size(); ++next)
            titles.push_back({std::max<std::int64_t>(0, later[next].position - at), later[next].text});
        splitter_->feed_titled(piece, titles, actions);
        at += piece.size();
        // A failed write is told by the next one, the connection's own.
        if (!write(actions)) {
            actions.clear();
            break;
        }
        actions.clear();
    }
    write(actions);
    qCInfo(log_recording) << "recording begins with" << (end - kept->from) << "bytes the player kept of"
                          << kept->title.value_or(QString());
}

// Worker thread: what the station answered decides whether its body is written.
bool RecordingConnection::accept_answer()
{
    answer_checked_ = true;
    cu.easy_getinfo(transfer_.easy(), CURLINFO_RESPONSE_CODE, &status_);
    if (status_ >= 400) {
        refusal_ = fill_pattern(text("Станция ответила ошибкой %1"), {QString::number(status_)});
        return false;
    }
    if (content_type_.toLower().contains("mpegurl")) {
        // A segment playlist: its text is no recording; FFmpeg reads the segments.
        hls_ = true;
        switch_to_hls_ = true;
        return false;
    }
    if (!record_names::is_recordable_type(content_type_)) {
        refusal_ = fill_pattern(text("Станция прислала не звук (%1)"), {QString::fromLatin1(content_type_)});
        return false;
    }
    if (!splitter_) {
        // The extension is chosen once and kept for every file of the recording.
        QString extension = record_names::extension_for_type(content_type_);
        if (extension.isEmpty())
            extension = record_names::extension_for_link(request_.url);
        files_.set_extension(extension);
        splitter_ = std::make_unique<StreamSplitter>(frame_scanner::format_for_extension(extension),
                                                     request_.first_title);
        write_kept(extension);
    }
    splitter_->begin_connection(metaint_);
    return true;
}

// Worker thread.
bool RecordingConnection::on_body(const char* data, std::size_t size)
{
    if (stop_)
        return false;
    if (!answer_checked_ && !accept_answer()) {
        answer_refused_ = true;
        return false;
    }
    return on_audio(QByteArrayView(data, static_cast<qsizetype>(size)));
}

// Worker thread: the stream's bytes, from curl, the segments or the remuxer.
bool RecordingConnection::on_audio(QByteArrayView data, const std::vector<StreamSplitter::TitleAt>& titles)
{
    {
        std::lock_guard lock(cut_mutex_);
        if (cut_pending_) {
            cut_pending_ = false;
            if (!splitter_->has_own_titles())
                splitter_->cut_at_next_frame(cut_title_);
        }
    }
    std::vector<StreamSplitter::Action> actions;
    if (titles.empty())
        splitter_->feed(data.data(), static_cast<std::size_t>(data.size()), actions);
    else
        splitter_->feed_titled(data, titles, actions);
    if (write(actions))
        return true;
    disk_failed_ = true;
    return false;
}

// Worker thread.
bool RecordingConnection::write(const std::vector<StreamSplitter::Action>& actions)
{
    // The first failure ends the loop and the block's remaining actions are dropped; the reason
    // stays in files_.failure() for run() to report.
    for (const StreamSplitter::Action& action : actions) {
        if (!files_.write(action))
            return false;
    }
    return true;
}
