#include "platform/record_file_writer.h"

#include "core/log.h"
#include "platform/record_tags.h"
#include "playback/stream_title.h"
#include "recording/record_names.h"
#include "recording/recording_event_queue.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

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

} // namespace

RecordFileWriter::RecordFileWriter(const RecordingRequest& request, RecordingEventQueue& events)
    : request_(request), events_(events), first_base_(request.first_base), first_title_(request.first_title)
{
}

bool RecordFileWriter::write(const StreamSplitter::Action& action)
{
    using Kind = StreamSplitter::Action::Kind;
    switch (action.kind) {
    case Kind::next_file: {
        close();
        const QString base = action.title ? clean_title(*action.title)
                                          : record_names::stamped_base(QDateTime::currentDateTime());
        path_.clear();
        first_file_ = false;
        file_title_ = action.title;
        file_bytes_ = 0;
        return open_file(base);
    }
    case Kind::rename_first:
        if (first_file_)
            rename_first(action.title);
        return true;
    case Kind::gap:
        events_.post({RecordingEvent::Kind::audio_missing, {}, {}, 0});
        return true;
    case Kind::append: break;
    }
    if (!file_.isOpen()) {
        if (path_.isEmpty())
            file_title_ = first_title_;
        if (!open_file(first_base_))
            return false;
    }
    return append(action.bytes);
}

bool RecordFileWriter::append(const QByteArray& bytes)
{
    // A file removed while open takes every later write with it, silently: look
    // for it now and then, and make it again when it went.
    if (std::chrono::steady_clock::now() >= next_presence_check_) {
        next_presence_check_ = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        if (!QFileInfo::exists(path_)) {
            failure_ = text("Ошибка записи: файл или папка для записи пропали");
            file_.close();
            return false;
        }
    }
    const qint64 written = file_.write(bytes);
    if (written > 0) {
        // What did reach the disk stays counted; the rest is lost with the failure.
        file_bytes_ += written;
        written_ += written;
        size_unreported_ = true;
    }
    if (written != bytes.size()) {
        failure_ = disk_failure_text(file_.error());
        report_size();
        file_.close();
        return false;
    }
    if (std::chrono::steady_clock::now() >= next_size_report_)
        report_size();
    return true;
}

void RecordFileWriter::report_size()
{
    if (!std::exchange(size_unreported_, false))
        return;
    next_size_report_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    events_.post({RecordingEvent::Kind::bytes, {}, {}, file_bytes_});
}

// Opens the current file, or names and creates a new one.
bool RecordFileWriter::open_file(const QString& base)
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
        failure_ = disk_failure_text(file_.error());
        if (fresh)
            events_.post({RecordingEvent::Kind::file_started, path_, {}, 0});
        return false;
    }
    if (fresh) {
        events_.post({RecordingEvent::Kind::file_started, path_, {}, 0});
        tag_bytes_ = 0;
        if (takes_record_tag(extension_) && file_.size() == 0) {
            const QByteArray tag = render_record_tag(file_title_, request_.station, QDate::currentDate());
            if (file_.write(tag) != tag.size()) {
                failure_ = disk_failure_text(file_.error());
                file_.close();
                return false;
            }
            tag_bytes_ = tag.size();
        }
    }
    return true;
}

// The station names the audio of the first file: the file takes that name (when
// the recording names files after titles) and its tag takes that title. The file
// is written anew beside the old one and takes its place: a failure on the way
// leaves the old file as it was.
void RecordFileWriter::rename_first(const std::optional<QString>& title)
{
    const bool named_after_title = request_.first_takes_title;
    const QString base = title ? clean_title(*title) : record_names::stamped_base(QDateTime::currentDateTime());
    if (path_.isEmpty()) {
        // Nothing written yet: the file to come takes the title.
        first_title_ = title;
        if (named_after_title)
            first_base_ = base;
        return;
    }
    if (file_title_ == title)
        return;
    const bool tagged = tag_bytes_ > 0;
    if (!named_after_title && !tagged) {
        file_title_ = title;
        return;
    }
    const bool was_open = file_.isOpen();
    file_.close();
    QString target = path_;
    if (named_after_title) {
        const QString wanted = record_names::file_path(request_.folder, request_.station, base, extension_);
        if (wanted != path_) {
            target = record_names::unused_file_path(request_.folder, request_.station, base, extension_,
                                                    QDateTime::currentDateTime());
        }
    }
    bool done = false;
    qsizetype new_tag_bytes = tag_bytes_;
    if (tagged) {
        QFile old(path_);
        QSaveFile replacement(target);
        if (old.open(QIODevice::ReadOnly) && old.seek(tag_bytes_) && replacement.open(QIODevice::WriteOnly)) {
            const QByteArray tag = render_record_tag(title, request_.station, QDate::currentDate());
            new_tag_bytes = tag.size();
            bool ok = replacement.write(tag) == tag.size();
            while (ok && !old.atEnd()) {
                const QByteArray block = old.read(256 * 1024);
                ok = !block.isEmpty() && replacement.write(block) == block.size();
            }
            done = ok && replacement.commit();
        }
        if (done && target != path_)
            QFile::remove(path_);
    } else {
        done = target == path_ || QFile::rename(path_, target);
    }
    if (done) {
        file_title_ = title;
        tag_bytes_ = new_tag_bytes;
        if (target != path_) {
            path_ = target;
            events_.post({RecordingEvent::Kind::file_renamed, path_, {}, 0});
        }
    } else {
        qCWarning(log_recording) << "could not name" << path_ << "after" << title.value_or(base);
    }
    // A file that does not open again fails the next write, which says why.
    file_.setFileName(path_);
    if (was_open)
        file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
}

void RecordFileWriter::close()
{
    // The finished file's last size reaches its row before the next file starts.
    report_size();
    if (file_.isOpen())
        file_.close();
}
