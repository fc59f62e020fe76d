#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>

// Reads a segmented (HLS) station with FFmpeg and hands out its audio as a plain
// byte stream of whole frames, packets copied, nothing re-encoded: ADTS for AAC,
// MP3 as it is. Runs on the calling thread until the stream ends, fails or `stop`
// is set (which FFmpeg looks at while it waits).
class HlsRemuxer {
public:
    enum class Outcome { stopped, ended, failed, unsupported };

    // Called once the audio's kind is known, before any bytes: "aac" or "mp3".
    using Format = std::function<void(const QString& extension)>;
    // The bytes, in order; false stops the remuxing (a write that failed).
    using Sink = std::function<bool(const char* data, std::size_t size)>;

    static Outcome run(const QByteArray& url, const QByteArray& user_agent, const std::atomic<bool>& stop,
                       const Format& format, const Sink& sink, QString* why);
};
