#pragma once

#include "platform/buffered_byte_source.h"
#include "playback/hls_segment.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

class HlsFollower;

// A segmented (HLS) station as one byte stream, on a thread of its own: it follows
// the playlist, fetches the segments, takes their audio out as whole frames of one
// elementary stream (ADTS, MPEG audio, AC-3) and their timed titles out at the audio
// byte where each is heard. It reads like the plain HTTP reader, so the decoder (and
// anything else that keeps the stream's bytes) treats both alike.
class HlsStreamReader final : public BufferedByteSource {
public:

    // `playlist` is the body already fetched from `url`.
    HlsStreamReader(QString url, QByteArray playlist, Options options);
    // Stops the reader and waits for its thread (which ends at once when stopped).
    ~HlsStreamReader() override;
    HlsStreamReader(const HlsStreamReader&) = delete;
    HlsStreamReader& operator=(const HlsStreamReader&) = delete;

    void start();

    // Blocks until the first audio is in, or the reader ended or was stopped. The
    // audio's codec, or unknown when there is none.
    hls::Codec wait_for_audio();
    // The station needs what this reader does not read (encryption, byte ranges,
    // a codec it cannot unpack): FFmpeg's own HLS reader is the one for it.
    bool needs_other_reader() const;
    // A complete playlist was read to its end without a failure: a recording, not a station.
    bool whole_recording() const;

    void stop() override;

private:
    void run();
    // Reader thread: the audio goes in as room frees up; false when stopped.
    bool push(const hls::Unpacked& segment, bool finite);
    void finish(int error);

    const QString url_;
    const QByteArray playlist_;
    const Options options_;
    std::thread thread_;

    // Guarded by mutex_.
    HlsFollower* follower_ = nullptr; // while the thread runs, to wake it
    hls::Codec codec_ = hls::Codec::unknown;
    bool other_reader_ = false;
    bool whole_ = false;
    bool named_ = false; // a tag has named a title: later changes begin where they are
};
