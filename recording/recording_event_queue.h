#pragma once

#include "recording/recording_source.h"

#include <QPointer>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

// Hands a recording's events from its worker to the UI thread without ever waiting
// for that thread: events queue up, one queued call drains them, and a busy UI
// thread sees the byte counts merged into the latest.
class RecordingEventQueue {
public:
    // `deliver` runs on `context`'s thread; once `context` is gone, nothing runs.
    RecordingEventQueue(QObject* context, std::function<void(const RecordingEvent&)> deliver);

    // Any thread.
    void post(RecordingEvent event);

private:
    // Shared with the queued call, which may run after this object is gone.
    struct Pending {
        std::mutex mutex;
        std::deque<RecordingEvent> events; // guarded by mutex
        bool posted = false;               // guarded by mutex: a drain is on its way
    };
    const std::shared_ptr<Pending> pending_ = std::make_shared<Pending>();
    const QPointer<QObject> context_;
    const std::function<void(const RecordingEvent&)> deliver_;
};
