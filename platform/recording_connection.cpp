#include "platform/recording_connection.h"

#include "app/log.h"
#include "app/text_format.h"
#include "platform/hls_remuxer.h"
#include "platform/record_tags.h"
#include "playback/stream_title.h"
#include "recording/record_names.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

const QByteArray k_user_agent = QByteArrayLiteral("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QString disk_failure_text(QFileDevice::FileError error)
{
    switch (error) {
    case QFileDevice::ResourceError: return text("Ошибка записи: нет места на диске");
    case QFileDevice::PermissionsError: return text("Ошибка записи: нет прав на запись в папку");
    case QFileDevice::OpenError: return text("Ошибка записи: папка для записи недоступна");
    default: return text("Ошибка записи на диск");
    }
}

QByteArray header_value(const QByteArray& line, const char* name)
{
    const qsizetype colon = line.indexOf(':');
    if (colon < 0 || line.first(colon).trimmed().toLower() != name)
        return {};
    return line.sliced(colon + 1).trimmed();
}

} // namespace

RecordingConnection::RecordingConnection(RecordingRequest request, QObject* context,
                                         std::function<void(const RecordingEvent&)> deliver)
    : request_(std::move(request)), context_(context), deliver_(std::move(deliver))
{
    // A segment playlist is known by its name before any answer.
    const QString path = QUrl(request_.url).path();
    hls_ = path.endsWith(QStringLiteral(".m3u8"), Qt::CaseInsensitive);
}

RecordingConnection::~RecordingConnection()
{
    stop();
    if (thread_.joinable())
        thread_.join();
}

RecordingSourceFactory RecordingConnection::factory()
{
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
    std::lock_guard lock(wait_mutex_);
    wake_.notify_all();
}

void RecordingConnection::cut_at_next_frame(const std::optional<QString>& title)
{
    std::lock_guard lock(cut_mutex_);
    cut_pending_ = true;
    cut_title_ = title;
}

// Worker thread.
void RecordingConnection::post(RecordingEvent event)
{
    std::lock_guard lock(queue_->mutex);
    if (event.kind == RecordingEvent::Kind::bytes && !queue_->events.empty()
        && queue_->events.back().kind == RecordingEvent::Kind::bytes) {
        queue_->events.back().total = event.total;
    } else {
        queue_->events.push_back(std::move(event));
    }
    if (queue_->posted || !context_)
        return;
    queue_->posted = true;
    QMetaObject::invokeMethod(
        context_,
        [queue = queue_, deliver = deliver_] {
            for (;;) {
                RecordingEvent next;
                {
                    std::lock_guard inner(queue->mutex);
                    if (queue->events.empty()) {
                        queue->posted = false;
                        return;
                    }
                    next = std::move(queue->events.front());
                    queue->events.pop_front();
                }
                if (deliver)
                    deliver(next);
            }
        },
        Qt::QueuedConnection);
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
    int wait_ms = k_first_wait_ms;
    while (!stop_) {
        const Outcome outcome = hls_ ? remux_once() : connect_once();
        if (outcome == Outcome::stopped)
            break;
        if (std::exchange(switch_to_hls_, false))
            continue;
        // Data that flowed means the station works: the next try comes soon again.
        if (received_)
            wait_ms = k_first_wait_ms;
        QString why;
        switch (outcome) {
        case Outcome::refused: why = refusal_; break;
        case Outcome::disk_failed: why = disk_failure_; break;
        default: why = text("Нет связи со станцией"); break;
        }
        qCInfo(log_recording) << "recording of" << request_.url << "broke off:" << why << "- again in" << wait_ms
                              << "ms";
        post({RecordingEvent::Kind::failed, {},
              fill_pattern(text("%1, повтор через %2 с"), {why, QString::number(wait_ms / 1000.0, 'g', 2)}), 0});
        if (!wait(wait_ms))
            break;
        wait_ms = std::min(wait_ms * 2, k_max_wait_ms);
    }
    if (splitter_) {
        std::vector<StreamSplitter::Action> actions;
        splitter_->finish(actions);
        for (const StreamSplitter::Action& action : actions) {
            if (!write(action))
                break;
        }
    }
    close_file();
    finished_ = true;
    post({RecordingEvent::Kind::ended, {}, {}, 0});
}

// Worker thread: one connection, until it ends, fails or is stopped.
RecordingConnection::Outcome RecordingConnection::connect_once()
{
    status_ = 0;
    content_type_.clear();
    metaint_ = 0;
    answer_checked_ = false;
    answer_refused_ = false;
    received_ = false;
    disk_failed_ = false;
    if (!transfer_.valid())
        return Outcome::dropped;
    CURL* e = transfer_.easy();
    CURLM* m = transfer_.multi();
    curl_easy_reset(e);
    transfer_.set_common_options(QUrl(request_.url).toEncoded(), k_user_agent, k_stall_ms);
    // SHOUTcast v1 answers "ICY 200 OK".
    static curl_slist* const aliases = curl_slist_append(nullptr, "ICY 200 OK");
    curl_easy_setopt(e, CURLOPT_HTTP200ALIASES, aliases);
    // The titles travel inside the body; a cache must never answer for a live stream.
    static curl_slist* const headers =
        curl_slist_append(curl_slist_append(curl_slist_append(nullptr, "Icy-MetaData: 1"), "Cache-Control: no-cache"),
                          "Pragma: no-cache");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(k_stall_ms / 1000));
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &RecordingConnection::header_callback);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &RecordingConnection::body_callback);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    curl_multi_add_handle(m, e);
    // Stalls end the transfer through the low-speed limit above.
    transfer_.perform(stop_);
    curl_multi_remove_handle(m, e);
    if (!answer_checked_ && !stop_) {
        // An answer with no body at all (a 404 page may be empty) is judged too.
        curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status_);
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
    const QByteArray line(data, static_cast<qsizetype>(size * count));
    // Each answer of a redirect chain brings its own headers.
    if (line.startsWith("HTTP/") || line.startsWith("ICY ")) {
        c->content_type_.clear();
        c->metaint_ = 0;
    } else if (const QByteArray type = header_value(line, "content-type"); !type.isEmpty()) {
        c->content_type_ = type;
    } else if (const QByteArray metaint = header_value(line, "icy-metaint"); !metaint.isEmpty()) {
        c->metaint_ = std::clamp<std::int64_t>(metaint.toLongLong(), 0, 1 << 20);
    }
    return size * count;
}

std::size_t RecordingConnection::body_callback(char* data, std::size_t size, std::size_t count, void* self)
{
    auto* c = static_cast<RecordingConnection*>(self);
    return c->on_body(data, size * count) ? size * count : 0;
}

// Worker thread: a segmented station, read with FFmpeg until it ends or fails.
RecordingConnection::Outcome RecordingConnection::remux_once()
{
    received_ = false;
    disk_failed_ = false;
    QString why;
    const HlsRemuxer::Outcome outcome = HlsRemuxer::run(
        QUrl(request_.url).toEncoded(), k_user_agent, stop_,
        [this](const QString& extension) {
            if (!splitter_) {
                extension_ = extension;
                splitter_ = std::make_unique<StreamSplitter>(frame_scanner::format_for_extension(extension_),
                                                             request_.first_title);
            }
            splitter_->begin_connection(0);
        },
        [this](const char* data, std::size_t size) {
            if (on_audio(data, size))
                return true;
            disk_failed_ = true;
            return false;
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

// Worker thread: what the station answered decides whether its body is written.
bool RecordingConnection::accept_answer()
{
    answer_checked_ = true;
    curl_easy_getinfo(transfer_.easy(), CURLINFO_RESPONSE_CODE, &status_);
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
        extension_ = record_names::extension_for_type(content_type_);
        if (extension_.isEmpty())
            extension_ = record_names::extension_for_link(request_.url);
        splitter_ = std::make_unique<StreamSplitter>(frame_scanner::format_for_extension(extension_),
                                                     request_.first_title);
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
    return on_audio(data, size);
}

// Worker thread: the stream's bytes, from curl or from the segment remuxer.
bool RecordingConnection::on_audio(const char* data, std::size_t size)
{
    received_ = true;
    {
        std::lock_guard lock(cut_mutex_);
        if (cut_pending_) {
            cut_pending_ = false;
            if (!splitter_->has_own_titles())
                splitter_->cut_at_next_frame(cut_title_);
        }
    }
    std::vector<StreamSplitter::Action> actions;
    splitter_->feed(data, size, actions);
    for (const StreamSplitter::Action& action : actions) {
        if (!write(action)) {
            disk_failed_ = true;
            return false;
        }
    }
    return true;
}

// Worker thread.
bool RecordingConnection::write(const StreamSplitter::Action& action)
{
    if (action.kind == StreamSplitter::Action::Kind::next_file) {
        close_file();
        const QString base = action.title ? clean_title(*action.title)
                                          : record_names::stamped_base(QDateTime::currentDateTime());
        path_.clear();
        file_title_ = action.title;
        file_bytes_ = 0;
        return open_file(base);
    }
    if (!file_.isOpen()) {
        if (path_.isEmpty())
            file_title_ = request_.first_title;
        if (!open_file(request_.first_base))
            return false;
    }
    // A file removed while open takes every later write with it, silently: look
    // for it now and then, and make it again when it went.
    if (std::chrono::steady_clock::now() >= next_presence_check_) {
        next_presence_check_ = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        if (!QFileInfo::exists(path_)) {
            disk_failure_ = text("Ошибка записи: файл или папка для записи пропали");
            file_.close();
            return false;
        }
    }
    const qint64 written = file_.write(action.bytes);
    if (written != action.bytes.size()) {
        disk_failure_ = disk_failure_text(file_.error());
        // What did reach the disk stays counted; the rest is lost with the failure.
        if (written > 0)
            file_bytes_ += written;
        file_.close();
        return false;
    }
    file_bytes_ += written;
    post({RecordingEvent::Kind::bytes, {}, {}, file_bytes_});
    return true;
}

// Worker thread: opens the current file, or names and creates a new one.
bool RecordingConnection::open_file(const QString& base)
{
    // A record folder removed while recording is made again.
    QDir().mkpath(request_.folder);
    const bool fresh = path_.isEmpty();
    if (fresh) {
        path_ = record_names::unused_file_path(request_.folder, request_.station, base, extension_,
                                               QDateTime::currentDateTime());
    }
    file_.setFileName(path_);
    // Unbuffered, so that a full disk shows at the write that hit it.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        disk_failure_ = disk_failure_text(file_.error());
        if (fresh)
            post({RecordingEvent::Kind::file_started, path_, {}, 0});
        return false;
    }
    if (fresh) {
        post({RecordingEvent::Kind::file_started, path_, {}, 0});
        if (takes_record_tag(extension_) && file_.size() == 0) {
            const QByteArray tag = render_record_tag(file_title_, request_.station, QDate::currentDate());
            if (file_.write(tag) != tag.size()) {
                disk_failure_ = disk_failure_text(file_.error());
                file_.close();
                return false;
            }
        }
    }
    return true;
}

void RecordingConnection::close_file()
{
    if (file_.isOpen())
        file_.close();
}
