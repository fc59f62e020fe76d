#pragma once

#include "playback/icy_parser.h"
#include "recording/frame_scanner.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

// Turns the body of a recording's connection into what goes into its files: the
// metadata blocks are taken out, and the audio is cut where the stream's own title
// changes, moved forward to the next frame start, so that the files laid end to
// end hold every byte of audio once. A new connection (after a drop) starts on a
// frame and goes on in the same file.
class StreamSplitter : private IcyParser::Sink {
public:
    struct Action {
        enum class Kind { append, next_file };
        Kind kind = Kind::append;
        QByteArray bytes;             // append
        std::optional<QString> title; // next_file: the raw title (none: the stream named none)
    };

    // `title` is the one the first file is named after, so that the stream's first
    // report of the same title cuts nothing.
    StreamSplitter(frame_scanner::Format format, std::optional<QString> title);

    // Every connection, the first one too, before its body. metaint 0: no blocks.
    void begin_connection(std::int64_t metaint);
    void feed(const char* data, std::size_t size, std::vector<Action>& out);
    // Audio of a stream whose titles come apart from it (the timed tags of a
    // segmented station): each title's metadata text at its offset in `audio`.
    struct TitleAt {
        std::int64_t offset;
        QString text;
    };
    void feed_titled(QByteArrayView audio, const std::vector<TitleAt>& titles, std::vector<Action>& out);
    // A title change known from elsewhere (the player), for a stream that carries
    // none of its own: the cut goes at the next frame start.
    void cut_at_next_frame(std::optional<QString> title);
    // Hands out every byte still held: what was received goes into the file.
    void finish(std::vector<Action>& out);

    // Whether this stream names its tracks itself (ICY blocks or Ogg comments).
    bool has_own_titles() const { return metaint_ > 0 || format_ == frame_scanner::Format::ogg || timed_titles_; }
    const std::optional<QString>& current_title() const { return title_; }

private:
    void audio(const char* data, std::size_t size) override;
    void meta(const QByteArray& text, std::int64_t audio_position) override;
    void take_title(const std::optional<QString>& parsed);
    void scan(std::vector<Action>& out);
    void scan_raw(std::vector<Action>& out);
    bool take_ogg_page(const frame_scanner::FrameHeader& header, std::vector<Action>& out);
    void emit_append(std::vector<Action>& out);
    void emit_cut(std::vector<Action>& out, std::optional<QString> title);
    void skip_unsynced(qsizetype bytes);

    const frame_scanner::Format format_;
    std::optional<QString> title_;
    std::int64_t metaint_ = 0;
    IcyParser icy_{0};
    int connections_ = 0;
    bool timed_titles_ = false;
    bool first_block_ = true; // of this connection

    // Audio not yet handed out, and its position in this connection's audio.
    QByteArray held_;
    std::int64_t held_start_ = 0;
    std::int64_t fed_ = 0;
    QByteArray out_;          // appended at the next emit
    bool synced_ = false;
    // Whether the bytes before the first frame of this connection go out: never on
    // a connection's start (a burst starts mid-frame), always after a lost sync.
    bool keep_unsynced_ = false;
    // Cuts that wait for the next frame start at or after their position; one read
    // may bring several titles.
    struct Cut {
        std::int64_t position = 0;
        std::optional<QString> title;
    };
    std::deque<Cut> cuts_;
    // Takes the cuts due at `position`: the last title wins, as the ones before it
    // would name files without a frame.
    bool take_cuts_due(std::int64_t position, std::optional<QString>& title);

    // Ogg: pages of a new logical stream held until its comments name it.
    bool ogg_file_has_audio_ = false;
    bool ogg_reconnected_ = false;
    bool ogg_holding_ = false;
    QByteArray ogg_held_;
    QByteArray ogg_packet_;
    int ogg_pages_held_ = 0;
};
