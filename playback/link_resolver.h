#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class PlaylistFetcher;

// Turns the chosen link (the shared value link_url) into what to connect to: direct
// stream links go straight on, "m3u" and "asx" links are downloaded and parsed
// first. A playlist's links are handed to `connect` together, one per line, in the
// order the engine tries them until one plays (stations list mirrors, and the first
// is often gone). A later hand-over supersedes an earlier one. A playlist that
// cannot be fetched, or names no stream, goes to `failed` with an engine error code,
// so the user is never left waiting in silence.
class LinkResolver {
public:
    using Connect = std::function<void(const QString& url)>;
    using Failed = std::function<void(int code)>;

    LinkResolver(PlaylistFetcher& fetcher, Connect connect, Failed failed = {});

    // UI thread; returns at once. A download still running for an earlier request
    // is dropped, and its result never handed over.
    void resolve_link();
    // UI thread: a download still running is dropped, and nothing is handed over.
    void cancel();

private:
    void on_m3u(std::uint64_t generation, const QString& link, const QByteArray& body);
    void on_asx(std::uint64_t generation, const QByteArray& body);
    void on_asx_nested(std::uint64_t generation, const QByteArray& body);

    void fail(std::uint64_t generation, int code);
    void hand_over(std::uint64_t generation, QStringList links);

    PlaylistFetcher& fetcher_;
    Connect connect_;
    Failed failed_;
    std::uint64_t generation_ = 0;
};

// The texts an M3U body hands over, in order: the block from the first "http://" or
// "https://" up to the next "#", then the same for "mms://", each with its "#"s
// removed. Line breaks stay in (the engine takes the first line of what it gets).
QStringList m3u_handovers(const QString& body);

// True for an M3U body that is really an HLS media or master playlist.
bool is_hls_body(const QString& body);

// The Windows ANSI lower-casing the ASX texts go through.
QString ansi_lower(const QString& text);

// The double-quoted strings of the first "entry" … "/entry" block (lower-cased text).
QStringList asx_first_entry_strings(const QString& lowered);

// The double-quoted strings of every "entry" … "/entry" block, in order.
QStringList asx_all_entry_strings(const QString& lowered);
