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
    , manager_(std::make_unique<RecordManagerWindow>(recorder_.get()))
{
    connect(recorder_.get(), &Recorder::recorder_report, manager_.get(), &RecordManagerWindow::recorder_report);
    connect(manager_.get(), &RecordManagerWindow::stop_requested, this, [this] {
        recorder_->set_recording(0);
        emit released(1);
    });
}

// The manager goes before the recorder it reads its reports from.
ListRecording::~ListRecording()
{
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
    manager_->follow_list_window(flag);
}
