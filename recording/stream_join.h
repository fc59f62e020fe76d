#pragma once

#include "recording/frame_scanner.h"

#include <QByteArrayView>

#include <cstddef>

// Where a stream read again (a new connection after a drop, or the live stream
// after a kept stretch of its past) meets what was already written, so that the
// two join with no byte twice. A server that bursts its recent past to a new
// listener repeats part of what was written; a long drop leaves a gap instead.
namespace stream_join {

struct Join {
    enum class Kind {
        // The new bytes before `resume_at` repeat what was written; from there on
        // they go on from its last byte.
        overlap,
        // The new bytes do not reach back to what was written: audio is missing
        // between the two. `resume_at` is the first whole frame (Ogg: the first
        // page worth writing).
        gap,
        // Too few new bytes to tell: ask again once more have come.
        need_more,
    };
    Kind kind = Kind::need_more;
    std::size_t resume_at = 0;
};

// `tail`: the last bytes written, ending where writing stopped (a whole frame or
// page); the longer, the longer an overlap it recognises at once. `fresh`: the
// new stream's audio from its first byte (metadata blocks taken out). `window`:
// how many new bytes may come without meeting the tail before it counts as a gap.
// MP3, ADTS and unframed streams are matched byte for byte; Ogg by the serial and
// sequence numbers of its pages, as a server sends a new listener the stream's
// header pages again before the pages it repeats.
Join find(frame_scanner::Format format, QByteArrayView tail, QByteArrayView fresh, std::size_t window);

} // namespace stream_join
