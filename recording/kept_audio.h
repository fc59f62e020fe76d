#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The player's kept past of the station it plays, as a recording may take it: any
// thread, for as long as it is held (the player may have moved on meanwhile).
class KeptAudio {
public:
    virtual ~KeptAudio() = default;
    // Up to `size` bytes from `from` on: fewer at the newest byte, none once `from`
    // was let go.
    virtual QByteArray read(std::int64_t from, std::size_t size) const = 0;
    // The position after the newest byte kept.
    virtual std::int64_t end() const = 0;
    // The titles the station announced after `from` and before `to`, each at its
    // position, as metadata text (read by title_from_tag).
    struct Title {
        std::int64_t position = 0;
        QString text;
    };
    virtual std::vector<Title> titles(std::int64_t from, std::int64_t to) const = 0;
};

// Where a recording of the song heard begins in the player's past.
struct KeptStart {
    std::shared_ptr<const KeptAudio> audio;
    std::int64_t from = 0;        // the song's first whole frame kept
    QByteArray prefix;            // Ogg: its stream's header pages, written before `from`
    std::optional<QString> title; // the song's title as the station sent it
    bool song_start = false;      // `from` is where the song began, not the oldest audio kept of it
    QString extension;            // the files' extension the stream's audio takes: mp3, aac, ogg
};
