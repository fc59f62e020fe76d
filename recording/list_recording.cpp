#include "recording/list_recording.h"

#include "recording/record_manager_window.h"
#include "recording/recorder.h"
#include "ui/desktop_opener.h"

#include <QUrl>

ListRecording::ListRecording(RecordingSourceFactory factory, QObject* parent)
    : QObject(parent)
    , recorder_(std::make_unique<Recorder>(std::move(factory),
                                           [](const QString& folder) {
                                               desktop_opener::open(QUrl::fromLocalFile(folder));
                                           }))
{
    // The manager window is made with the recorder's first report: most runs never
    // record, and making it (its pictures, its texts, its tray icon) at start held
    // the windows back by about 2.5 ms.
    connect(recorder_.get(), &Recorder::recorder_report, this,
            [this](Recorder::Report kind) { manager()->recorder_report(kind); });
}

RecordManagerWindow* ListRecording::manager()
{
    if (!manager_) {
        manager_ = std::make_unique<RecordManagerWindow>(recorder_.get());
        connect(manager_.get(), &RecordManagerWindow::stop_requested, this, [this] {
            recorder_->set_recording(0);
            emit released(1);
        });
    }
    return manager_.get();
}

// The manager goes before the recorder it reads its reports from, and no report of
// the recorder's last moments may make it again.
ListRecording::~ListRecording()
{
    disconnect(recorder_.get(), nullptr, this, nullptr);
    manager_.reset();
}

void ListRecording::set_recording(int flag)
{
    recorder_->set_recording(flag);
}

void ListRecording::title_changed(const QString& title)
{
    recorder_->set_title(title);
}

void ListRecording::track_changed(const QString& title)
{
    recorder_->track_changed(title);
}

void ListRecording::follow_list_window(const Value& flag)
{
    // Without a manager nothing has been recorded, and it has nothing to follow.
    if (manager_)
        manager_->follow_list_window(flag);
}
