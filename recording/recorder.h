#pragma once

#include "recording/recording_source.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Records the station that plays into the record folder, one file per track, over
// a connection of its own. It reports what it does to the record manager: the kind
// of report is the signal's value, the text that goes with it is `last_report`.
// UI thread; the connection runs on a worker that never waits for this thread.
class Recorder : public QObject {
    Q_OBJECT
public:
    // The manager's reports, numbered as the manager's table numbers them.
    enum class Report {
        on_recording_started = 0,
        on_file_started = 1,
        on_track_time = 2,
        on_track_size = 3,
        on_recording_stopped = 4,
        // The connection or the disk failed; the text says what. It is retried.
        on_recording_failed = 5,
        // The file being written took the name of the title its audio has: the
        // file's name with extension.
        on_file_renamed = 6,
        // The file being written lacks audio where the connection was down.
        on_audio_missing = 7,
    };

    // Opens the record folder in the desktop's file manager.
    using FolderOpener = std::function<void(const QString& folder)>;
    // The song heard, as the player keeps it from its first note, if it does.
    using KeptSource = std::function<std::optional<KeptStart>()>;

    Recorder(RecordingSourceFactory factory, FolderOpener opener, QObject* parent = nullptr);
    // Stops the connection and waits for it (only at the program's end).
    ~Recorder() override;

    const std::optional<QString>& last_report() const { return last_report_; }
    int track_seconds() const { return track_seconds_; }
    const std::optional<std::int64_t>& bytes_so_far() const { return bytes_so_far_; }
    bool recording() const { return current_ != nullptr; }
    QTimer& track_timer() { return track_timer_; }
    // A recording started from now on begins with the song heard, when the player
    // keeps it and the setting asks for it.
    void set_kept_source(KeptSource source) { kept_source_ = std::move(source); }

public slots:
    // 1 starts a recording, 0 stops it, anything else does nothing.
    void set_recording(int flag);
    // The player's title as the station sent it (file names take it made safe).
    void set_title(const QString& title);
    // The player's title changed while recording: the title as sent.
    void track_changed(const QString& title);

signals:
    void recorder_report(Recorder::Report kind);

private:
    void start();
    void stop();
    void start_source(const QString& first_base, const std::optional<QString>& first_title, bool first_takes_title,
                      std::optional<KeptStart> kept = std::nullopt);
    // The player's title as sent, if trec_name still holds its safe form.
    std::optional<QString> player_title() const;
    void retire_current();
    void reap();
    void on_event(std::uint64_t source, const RecordingEvent& event);
    void report(Report kind, std::optional<QString> value);
    void tick();

    RecordingSourceFactory factory_;
    FolderOpener opener_;
    KeptSource kept_source_;
    struct Held {
        std::uint64_t serial = 0;
        std::unique_ptr<RecordingSource> source;
    };
    std::unique_ptr<RecordingSource> current_;
    std::uint64_t current_serial_ = 0;
    std::uint64_t next_serial_ = 1;
    QString current_url_;
    // Stopped sources that may still be closing their files.
    std::vector<Held> retired_;
    // The source whose end opens the record folder (the one the user stopped).
    std::uint64_t open_folder_after_ = 0;
    QString title_;
    std::optional<QString> last_report_;
    std::optional<std::int64_t> bytes_so_far_;
    int track_seconds_ = 0;
    QTimer track_timer_;
};
