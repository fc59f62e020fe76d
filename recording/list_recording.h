#pragma once

#include "app/value.h"
#include "recording/recording_source.h"

#include <QObject>

#include <memory>

class RecordManagerWindow;
class Recorder;

// The recorder and its manager window as the station list hosts them: the list
// passes on its show and hide requests, the record flag and the player's track
// changes; the manager's stop reaches the recorder and comes out as `released`.
class ListRecording : public QObject {
    Q_OBJECT
public:
    // The recorder connects with `factory`; the record folder opens on the desktop.
    explicit ListRecording(RecordingSourceFactory factory, QObject* parent = nullptr);
    ~ListRecording() override;

    Recorder* recorder() const { return recorder_.get(); }
    // Made the first time it is needed.
    RecordManagerWindow* manager();

public slots:
    void set_recording(int flag);
    // The player's title as the station sent it, and its change while recording.
    void title_changed(const QString& title);
    void track_changed(const QString& title);
    void follow_list_window(const Value& flag);

signals:
    // The manager's stop button, after the recorder was told to stop: 1 enables the
    // record button again.
    void released(int flag);

private:
    std::unique_ptr<Recorder> recorder_;
    std::unique_ptr<RecordManagerWindow> manager_;
};
