#pragma once

#include "playback/icy_parser.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

// What an ICY body holds, read the plain way, for the targets that check the
// reader against it.
struct Received final : IcyParser::Sink {
    QByteArray audio_bytes;
    std::vector<std::pair<QByteArray, std::int64_t>> blocks;

    void audio(const char* data, std::size_t size) override
    {
        audio_bytes.append(data, static_cast<qsizetype>(size));
    }
    void meta(const QByteArray& text, std::int64_t audio_position) override
    {
        blocks.emplace_back(text, audio_position);
    }
    bool operator==(const Received& other) const
    {
        return audio_bytes == other.audio_bytes && blocks == other.blocks;
    }
};

// The body read in one pass, as the format describes it; a block cut off by the
// end of the body is never reported.
inline Received read_plainly(const QByteArray& body, std::int64_t metaint)
{
    Received r;
    if (metaint <= 0) {
        r.audio_bytes = body;
        return r;
    }
    qsizetype at = 0;
    while (at < body.size()) {
        const qsizetype n = std::min<qsizetype>(metaint, body.size() - at);
        r.audio_bytes.append(body.sliced(at, n));
        at += n;
        if (at >= body.size())
            break;
        const qsizetype length = static_cast<unsigned char>(body[at]) * 16;
        ++at;
        if (length == 0)
            continue;
        if (at + length > body.size())
            break;
        QByteArray text = body.sliced(at, length);
        at += length;
        if (const qsizetype nul = text.indexOf('\0'); nul >= 0)
            text.truncate(nul);
        r.blocks.emplace_back(text, r.audio_bytes.size());
    }
    return r;
}
