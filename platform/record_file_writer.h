#pragma once

#include "recording/recording_source.h"
#include "recording/stream_splitter.h"

#include <QFile>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

class RecordingEventQueue;

// The files of one recording, on its connection's worker thread: it names, opens
// and tags each file, appends the audio the splitter hands out, and tells a disk
// failure as a text for the user. A file that failed is opened again under the
// same name at the next write.
class RecordFileWriter {
public:
    RecordFileWriter(const RecordingRequest& request, RecordingEventQueue& events);

    // Chosen once, from the first answer, and kept for every file of the recording.
    void set_extension(const QString& extension) { extension_ = extension; }
    const QString& extension() const { return extension_; }

    // Carries out one of the splitter's actions; false when the disk failed
    // (failure() says how).
    bool write(const StreamSplitter::Action& action);
    void close();
    const QString& failure() const { return failure_; }

private:
    bool open_file(const QString& base);

    const RecordingRequest& request_;
    RecordingEventQueue& events_;
    QString extension_;
    QFile file_;
    QString path_;
    std::optional<QString> file_title_;
    std::int64_t file_bytes_ = 0;
    QString failure_;
    std::chrono::steady_clock::time_point next_presence_check_;
};
