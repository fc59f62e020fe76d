#include "platform/record_file_writer.h"

#include "platform/record_tags.h"
#include "playback/stream_title.h"
#include "recording/record_names.h"
#include "recording/recording_event_queue.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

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
    : request_(request), events_(events)
{
}

bool RecordFileWriter::write(const StreamSplitter::Action& action)
{
    if (action.kind == StreamSplitter::Action::Kind::next_file) {
        close();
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
            failure_ = text("Ошибка записи: файл или папка для записи пропали");
            file_.close();
            return false;
        }
    }
    const qint64 written = file_.write(action.bytes);
    if (written != action.bytes.size()) {
        failure_ = disk_failure_text(file_.error());
        // What did reach the disk stays counted; the rest is lost with the failure.
        if (written > 0)
            file_bytes_ += written;
        file_.close();
        return false;
    }
    file_bytes_ += written;
    events_.post({RecordingEvent::Kind::bytes, {}, {}, file_bytes_});
    return true;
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
        if (takes_record_tag(extension_) && file_.size() == 0) {
            const QByteArray tag = render_record_tag(file_title_, request_.station, QDate::currentDate());
            if (file_.write(tag) != tag.size()) {
                failure_ = disk_failure_text(file_.error());
                file_.close();
                return false;
            }
        }
    }
    return true;
}

void RecordFileWriter::close()
{
    if (file_.isOpen())
        file_.close();
}
