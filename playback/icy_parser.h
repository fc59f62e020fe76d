#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// Takes the metadata blocks out of a SHOUTcast/Icecast body. The server puts one
// block after every `metaint` bytes of audio: a length byte (unsigned, times 16,
// so at most 4080 bytes) and the text, padded with NULs. Blocks may be split across
// reads in any way, down to single bytes.
class IcyParser {
public:
    class Sink {
    public:
        virtual void audio(const char* data, std::size_t size) = 0;
        // A non-empty block; `audio_position` is the count of audio bytes before it.
        virtual void meta(const QByteArray& text, std::int64_t audio_position) = 0;

    protected:
        ~Sink() = default;
    };

    // metaint 0: the body is audio only.
    explicit IcyParser(std::int64_t metaint);

    void feed(const char* data, std::size_t size, Sink& sink);

    std::int64_t audio_bytes() const { return audio_bytes_; }

private:
    enum class State { audio, length, text };

    std::int64_t metaint_;
    State state_ = State::audio;
    std::int64_t audio_left_;
    std::size_t text_left_ = 0;
    QByteArray text_;
    std::int64_t audio_bytes_ = 0;
};
