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
// end hold every byte of audio once, in whole frames. A new connection (after a
// drop) goes on in the same file from where the last one's audio ended: what the
// server sends again is found and left out, and a gap is told.
class StreamSplitter : private IcyParser::Sink {
public:
    struct Action {
        enum class Kind {
            append,    // `bytes` go at the end of the current file
            next_file, // a new file begins, named after `title` (none: the stream named none)
            // The stream names the audio of the first file otherwise than that file
            // was named: `title` is its name (none: an Ogg stream without one),
            // before any cut.
            rename_first,
            // Audio is missing here: the connection came back after more than the
            // server repeats.
            gap,
        };
        Kind kind = Kind::append;
        QByteArray bytes;
        std::optional<QString> title;
    };

    // Whether a new connection may bring again audio already received: a server
    // bursts its recent past to a new listener, a segment reader goes on where it
    // stopped.
    enum class Resume { may_repeat, goes_on };

    // `title` is the one the first file is named after, so that the stream's first
    // report of the same title cuts nothing.
    StreamSplitter(frame_scanner::Format format, std::optional<QString> title);

    // Every connection, the first one too, before its body. metaint 0: no blocks.
    void begin_connection(std::int64_t metaint, Resume resume = Resume::may_repeat);
    void feed(const char* data, std::size_t size, std::vector<Action>& out);
    // Audio of a stream whose titles come apart from it (the timed tags of a
    // segmented station): each title's metadata text at its offset in `audio`.
    struct TitleAt {
        std::int64_t offset;
        QString text;
    };
    void feed_titled(QByteArrayView audio, const std::vector<TitleAt>& titles, std::vector<Action>& out);
    // The connection ended (dropped or refused): what it brought is all there is.
    void end_connection(std::vector<Action>& out);
    // A title change known from elsewhere (the player), for a stream that carries
    // none of its own: the cut goes at the next frame start.
    void cut_at_next_frame(std::optional<QString> title);
    // Hands out what is still held, in whole frames: a file never ends in part of
    // one. A stream in which no frame was ever found is kept as it came.
    void finish(std::vector<Action>& out);

    // Whether this stream names its tracks itself (ICY blocks or Ogg comments).
    bool has_own_titles() const { return metaint_ > 0 || format_ == frame_scanner::Format::ogg || timed_titles_; }
    const std::optional<QString>& current_title() const { return title_; }

    // How much of what was written is kept to find a new connection's repeat in,
    // and how many new bytes may come without meeting it before they count as a
    // gap (more than servers burst to a new listener).
    static constexpr qsizetype k_tail_bytes = 128 * 1024;
    static constexpr qsizetype k_join_window = 256 * 1024;

private:
    struct Title {
        std::int64_t position = 0;
        QString text;
    };

    void audio(const char* data, std::size_t size) override;
    void meta(const QByteArray& text, std::int64_t audio_position) override;
    void take_titles(std::vector<Action>& out);
    void on_title(const QString& title, std::int64_t position, std::vector<Action>& out);
    bool join(bool all_here, std::vector<Action>& out);
    void settle(std::vector<Action>& out);
    void hand_settled(std::vector<Action>& out);
    void scan(std::vector<Action>& out);
    void scan_raw(std::vector<Action>& out);
    void take_ogg_page(const frame_scanner::FrameHeader& header, std::vector<Action>& out);
    void keep(QByteArray& into, const char* data, qsizetype size);
    void emit_append(std::vector<Action>& out);
    void emit_cut(std::vector<Action>& out, std::optional<QString> title);
    void skip_unsynced(qsizetype bytes);

    const frame_scanner::Format format_;
    std::optional<QString> title_;
    std::int64_t metaint_ = 0;
    IcyParser icy_{0};
    bool timed_titles_ = false;
    bool first_block_ = true;   // of this connection
    bool stream_named_ = false; // the stream has named what plays at least once
    bool cut_made_ = false;

    // Audio not yet handed out, and its position in this connection's audio.
    QByteArray held_;
    std::int64_t held_start_ = 0;
    std::int64_t fed_ = 0;
    QByteArray out_;          // appended at the next emit
    bool synced_ = false;
    // Whether the bytes before the next frame go out: not on a connection's start
    // (a burst starts mid-frame) unless no frame turns up for long, always after a
    // lost sync.
    bool keep_unsynced_ = false;
    bool ever_synced_ = false;
    qsizetype sync_from_ = 0; // held_ before this is known to hold no frame start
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

    // Titles read and not yet acted on; a new connection's wait with its audio
    // until it is known where that audio meets the tail.
    std::vector<Title> titles_;
    // The last bytes taken for the files, to find a new connection's repeat in.
    QByteArray tail_;
    bool joining_ = false;
    // What an ended connection's audio came to, when its end was not told: handed
    // out with the next actions.
    std::vector<Action> settled_;

    // Ogg: pages of a new logical stream held until its comments name it.
    bool ogg_file_has_audio_ = false;
    bool ogg_comments_due_ = false; // the stream's comment packet is still to come
    bool ogg_holding_ = false;
    QByteArray ogg_held_;
    QByteArray ogg_packet_;
    int ogg_pages_held_ = 0;
};
