#include "recording/recorder.h"

#include "app/shared_values.h"
#include "playback/stream_title.h"
#include "recording/record_names.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

Recorder::Recorder(RecordingSourceFactory factory, FolderOpener opener, QObject* parent)
    : QObject(parent), factory_(std::move(factory)), opener_(std::move(opener))
{
    SharedValues& s = shared();
    s.rec_aktiv = 0;
    s.trec_name.clear();
    s.open_folder = 1;
    s.rec_ins_trec = 0;
    track_timer_.setInterval(1000);
    connect(&track_timer_, &QTimer::timeout, this, &Recorder::tick);
}

Recorder::~Recorder()
{
    // The sources' threads end at once when stopped; their last events are dropped
    // with this object.
    if (current_)
        current_->stop();
    for (Held& held : retired_)
        held.source->stop();
}

void Recorder::set_recording(int flag)
{
    if (flag == 1)
        start();
    else if (flag == 0)
        stop();
}

void Recorder::start()
{
    report(Report::on_recording_started, std::nullopt);
    SharedValues& s = shared();
    if (s.rec_aktiv != 1)
        return;
    if (s.link_rec.isEmpty()) {
        // Nothing was played yet: the manager says so and its stop button ends it.
        report(Report::on_recording_failed, QString::fromUtf8("Нет станции для записи: сначала включите станцию"));
        return;
    }
    // A folder that cannot be made shows up as the file's failure.
    QDir().mkpath(s.folder_rec);
    const bool by_title = s.delit_trek == 1;
    // The song heard from its first note, when the player kept it: the file is
    // named after that song, which is what the player shows.
    std::optional<KeptStart> kept;
    if (s.zapis_s_nachala == 1 && kept_source_)
        kept = kept_source_();
    if (kept && kept->title) {
        const std::optional<QString> title = kept->title;
        start_source(by_title ? clean_title(*title) : record_names::stamped_base(QDateTime::currentDateTime()), title,
                     false, std::move(kept));
    } else if (!s.trec_name.isEmpty() && by_title)
        start_source(s.trec_name, player_title(), true);
    else
        start_source(record_names::stamped_base(QDateTime::currentDateTime()), std::nullopt, by_title);
}

std::optional<QString> Recorder::player_title() const
{
    const QString& safe = shared().trec_name;
    if (safe.isEmpty())
        return std::nullopt;
    return clean_title(title_) == safe ? title_ : safe;
}

void Recorder::set_title(const QString& title)
{
    title_ = title;
}

void Recorder::start_source(const QString& first_base, const std::optional<QString>& first_title,
                            bool first_takes_title, std::optional<KeptStart> kept)
{
    retire_current();
    SharedValues& s = shared();
    s.rec_ins_trec = 0;
    track_seconds_ = 0;
    track_timer_.start();
    bytes_so_far_.reset();
    report(Report::on_track_size, record_names::size_text(0));
    RecordingRequest request;
    request.url = s.link_rec;
    request.folder = s.folder_rec;
    request.station = s.link_station;
    request.first_base = first_base;
    request.first_title = first_title;
    request.first_takes_title = first_takes_title;
    request.kept = std::move(kept);
    current_url_ = s.link_rec;
    const std::uint64_t serial = next_serial_++;
    // Without a factory (a list built to be looked at) nothing is recorded.
    current_ = factory_ ? factory_(request, this, [this, serial](const RecordingEvent& event) { on_event(serial, event); })
                        : nullptr;
    current_serial_ = serial;
    if (current_)
        current_->start();
}

void Recorder::retire_current()
{
    if (!current_)
        return;
    current_->stop();
    retired_.push_back({current_serial_, std::move(current_)});
    // Serials start at 1, so 0 matches no source and late events of this one count as not current.
    current_serial_ = 0;
}

void Recorder::reap()
{
    std::erase_if(retired_, [](const Held& held) { return held.source->finished(); });
}

void Recorder::track_changed(const QString& title)
{
    title_ = title;
    if (!current_)
        return;
    SharedValues& s = shared();
    const std::optional<QString> named = player_title();
    if (s.link_rec != current_url_) {
        // Another station plays now: the recording follows what the user hears.
        s.rec_ins_trec = 1;
        start_source(named ? s.trec_name : record_names::stamped_base(QDateTime::currentDateTime()), named, true);
        return;
    }
    // A stream that names its own tracks is cut where its titles change, which
    // the player hears later than the recorder's own connection reads them.
    current_->cut_at_next_frame(named);
}

void Recorder::stop()
{
    track_timer_.stop();
    if (current_) {
        open_folder_after_ = current_serial_;
        retire_current();
    }
    bytes_so_far_.reset();
    report(Report::on_track_size, record_names::size_text(0));
    report(Report::on_recording_stopped, std::nullopt);
}

void Recorder::on_event(std::uint64_t serial, const RecordingEvent& event)
{
    SharedValues& s = shared();
    const bool current = serial == current_serial_ && current_;
    switch (event.kind) {
    case RecordingEvent::Kind::file_started:
        if (!current)
            return;
        s.save_rec = event.path;
        s.rec_ins_trec = 0;
        track_seconds_ = 0;
        track_timer_.start();
        // The finished file's row takes its last size before the new file shows.
        bytes_so_far_.reset();
        report(Report::on_track_size, record_names::size_text(0));
        report(Report::on_file_started, QFileInfo(event.path).fileName());
        return;
    case RecordingEvent::Kind::file_renamed:
        if (!current)
            return;
        s.save_rec = event.path;
        report(Report::on_file_renamed, QFileInfo(event.path).fileName());
        return;
    case RecordingEvent::Kind::audio_missing:
        if (current)
            report(Report::on_audio_missing, std::nullopt);
        return;
    case RecordingEvent::Kind::bytes:
        if (!current)
            return;
        bytes_so_far_ = event.total;
        report(Report::on_track_size, record_names::size_text(event.total));
        return;
    case RecordingEvent::Kind::failed:
        if (current)
            report(Report::on_recording_failed, event.text);
        return;
    case RecordingEvent::Kind::ended:
        reap();
        if (serial == open_folder_after_) {
            open_folder_after_ = 0;
            if (s.rec_aktiv != 1 && s.open_folder == 1 && opener_)
                opener_(s.folder_rec);
        }
        return;
    }
}

void Recorder::report(Report kind, std::optional<QString> value)
{
    // Stored before the signal goes out, because receivers read the value through last_report()
    // while handling it.
    last_report_ = std::move(value);
    emit recorder_report(kind);
}

void Recorder::tick()
{
    ++track_seconds_;
    report(Report::on_track_time, record_names::track_time(track_seconds_));
}
