/*
 * Events are appended under the mutex, and a post that finds no drain scheduled queues one on the
 * context, which delivers in order until nothing waits.
 */
#include "recording/recording_event_queue.h"

#include <QMetaObject>

RecordingEventQueue::RecordingEventQueue(QObject* context, std::function<void(const RecordingEvent&)> deliver)
    : context_(context), deliver_(std::move(deliver))
{
}

void RecordingEventQueue::post(RecordingEvent event)
{
    std::lock_guard lock(pending_->mutex);
    if (event.kind == RecordingEvent::Kind::bytes && !pending_->events.empty()
        && pending_->events.back().kind == RecordingEvent::Kind::bytes) {
        // Merging with the last event alone keeps counts behind their file_started: waiting totals
        // 100, 250 and 400 arrive as one event with 400.
        pending_->events.back().total = event.total;
    } else {
        pending_->events.push_back(std::move(event));
    }
    if (pending_->posted || !context_)
        return;
    pending_->posted = true;
    QMetaObject::invokeMethod(
        context_,
        [pending = pending_, deliver = deliver_] {
            for (;;) {
                RecordingEvent next;
                {
                    std::lock_guard inner(pending->mutex);
                    if (pending->events.empty()) {
                        // Cleared under the lock that saw the queue empty, so an event posted just
                        // afterwards is not stranded.
                        pending->posted = false;
                        return;
                    }
                    next = std::move(pending->events.front());
                    pending->events.pop_front();
                }
                if (deliver)
                    deliver(next);
            }
        },
        Qt::QueuedConnection);
}
