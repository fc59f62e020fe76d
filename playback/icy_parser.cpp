/*
 * Separates a stream into audio and the metadata blocks set between its runs of metaint bytes. The
 * state and the remaining counts survive between calls to feed, so a chunk may end anywhere, even
 * inside a block. Without a positive metaint everything is audio.
 */
#include "playback/icy_parser.h"

#include <algorithm>

IcyParser::IcyParser(std::int64_t metaint)
    : metaint_(metaint > 0 ? metaint : 0)
    , audio_left_(metaint_)
{
}

void IcyParser::feed(const char* data, std::size_t size, Sink& sink)
{
    if (metaint_ == 0) {
        if (size > 0)
            sink.audio(data, size);
        audio_bytes_ += static_cast<std::int64_t>(size);
        return;
    }
    while (size > 0) {
        switch (state_) {
        case State::audio: {
            const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(audio_left_, static_cast<std::int64_t>(size)));
            sink.audio(data, n);
            audio_bytes_ += static_cast<std::int64_t>(n);
            audio_left_ -= static_cast<std::int64_t>(n);
            data += n;
            size -= n;
            if (audio_left_ == 0)
                state_ = State::length;
            break;
        }
        case State::length:
            // The length byte counts units of 16, so 3 announces 48 bytes and 0 no text at all.
            // The cast to unsigned keeps values from 128 up from turning negative.
            text_left_ = static_cast<std::size_t>(static_cast<unsigned char>(*data)) * 16;
            ++data;
            --size;
            if (text_left_ == 0) {
                state_ = State::audio;
                audio_left_ = metaint_;
            } else {
                text_.clear();
                state_ = State::text;
            }
            break;
        case State::text: {
            const std::size_t n = std::min(text_left_, size);
            text_.append(data, static_cast<qsizetype>(n));
            data += n;
            size -= n;
            text_left_ -= n;
            if (text_left_ == 0) {
                const qsizetype nul = text_.indexOf('\0');
                if (nul >= 0)
                    text_.truncate(nul);
                // The position counts audio bytes only, which tells the sink where in the audio
                // the text belongs.
                sink.meta(text_, audio_bytes_);
                state_ = State::audio;
                audio_left_ = metaint_;
            }
            break;
        }
        }
    }
}
