#pragma once

#include "recording/recording_source.h"
#include "recording/stream_splitter.h"

#include <QFile>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>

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
    // Tells the current file's size if a write since the last report did not.
    void report_size();
    const QString& failure() const { return failure_; }
    // Bytes that reached the disk since the last call.
    std::int64_t take_written() { return std::exchange(written_, 0); }

private:
    bool open_file(const QString& base);
    bool append(const QByteArray& bytes);
    void rename_first(const std::optional<QString>& title);

    const RecordingRequest& request_;
    RecordingEventQueue& events_;
    QString extension_;
    QFile file_;
    QString path_;
    bool first_file_ = true;
    // What the first file is named and tagged after until it is made.
    QString first_base_;
    std::optional<QString> first_title_;
    std::optional<QString> file_title_;
    std::int64_t file_bytes_ = 0;
    qsizetype tag_bytes_ = 0; // our tag at the head of the current file
    std::int64_t written_ = 0;
    QString failure_;
    std::chrono::steady_clock::time_point next_presence_check_;
    // The size goes to the record manager twice a second, not at every
    // write: each report lays out a row of its list again.
    std::chrono::steady_clock::time_point next_size_report_;
    bool size_unreported_ = false;
};
