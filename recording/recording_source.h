#pragma once

#include "recording/kept_audio.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QObject;

// What one recording asks of its connection: where to write, what to call the
// first file, and the link whose type decides the extension when the answer's
// Content-Type says nothing.
struct RecordingRequest {
    QString url;
    QString folder;
    QString station;
    QString first_base;                 // the first file's name between station and extension
    std::optional<QString> first_title; // the title that base came from (as the station sent it), if any
    // The first file takes the name of the title the station gives its audio, when
    // that differs from the one it was named after (the player hears a little late).
    bool first_takes_title = false;
    // The song heard, kept by the player from its first note: the recording begins
    // with it and goes on where the connection's own audio meets it.
    std::optional<KeptStart> kept;
};

// What a recording's connection tells the recorder, in the order it happened.
struct RecordingEvent {
    enum class Kind {
        file_started,  // a file was opened: `path`
        file_renamed,  // the current file was named anew after the audio it holds: `path`
        bytes,         // the current file holds `total` bytes (only the latest is kept)
        audio_missing, // the current file lacks audio where the connection was down
        failed,        // the connection or the disk failed: `text`; it is retried
        ended,         // stopped; every file is closed
    };
    Kind kind = Kind::bytes;
    QString path;
    QString text;
    std::int64_t total = 0;
};

// One connection to a station, held for a whole recording; it reconnects by
// itself after a drop and cuts its own files where the stream's titles change.
class RecordingSource {
public:
    virtual ~RecordingSource() = default;
    virtual void start() = 0;
    // Any thread: ends the connection at once, keeping every byte received.
    virtual void stop() = 0;
    // For a stream without titles of its own: the next file starts at the next frame.
    virtual void cut_at_next_frame(const std::optional<QString>& title) = 0;
    // The ended event has been sent; the object may go.
    virtual bool finished() const = 0;
};

// Makes a source whose events reach `deliver` on `context`'s thread.
using RecordingSourceFactory = std::function<std::unique_ptr<RecordingSource>(
    const RecordingRequest& request, QObject* context, std::function<void(const RecordingEvent&)> deliver)>;
