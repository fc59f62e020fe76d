#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <vector>

class StationCatalogue;

// One station of the public station directory, its texts already made safe: no
// control characters, each cut to a length a window can show, the links checked.
// Any of them may be empty.
struct FoundStation {
    QString uuid;         // lower-case hex and dashes, or empty
    QString name;
    QString url;          // the station's own link (a playlist as often as a stream)
    QString url_resolved; // the stream the directory found behind it
    QString homepage;
    QString favicon;
    QString tags;         // comma-separated, as the directory keeps them
    QString countrycode;  // two capital letters, or empty
    QString language;
    QString codec;        // upper case: "MP3", "AAC+"
    int bitrate = 0;      // kbit/s; 0 when unknown
    bool hls = false;
    bool last_check_ok = true;

    // What the player is given: the station's own link, so a playlist goes through
    // the same resolution as a catalogue link; the resolved stream when the station
    // gave none that can be played.
    QString stream_url() const;
    // The link's label as the catalogue's links carry it: "128Кбит"; "Поток" when the
    // directory does not know the bitrate.
    QString bitrate_label() const;
    // The table's second column: codec and bitrate, "MP3 128Кбит".
    QString format_cell() const;
    // The row's hint: tags, language and home page, one per line, those there are.
    QString hint() const;
    // The links field of a catalogue record: one entry, "<128Кбит&url>". The link is
    // written so that the original platform reads it too: characters Windows-1251
    // lacks, spaces and angle brackets percent-encoded.
    QString links_field() const;
    // The name the table shows and the player is given: the station's own, or
    // "Без названия" when the directory gave none (missing, empty, not a text).
    QString shown_name() const;
    // The name as a record may hold it: never empty, no field markers or bars, not
    // the back row's name.
    QString catalogue_name() const;
};
Q_DECLARE_METATYPE(FoundStation)

// What adding a found station to the catalogue comes to.
struct FoundStationVerdict {
    QString record;  // the record to append; empty when nothing is to be added
    QString message; // what the user is told either way
};

// A record for `station` in `group`, dated like the editor's records, unless the
// catalogue holds it already: the same link anywhere, or a station of that name in
// that group. `catalogue` may be null (nothing loaded yet).
FoundStationVerdict found_station_record(const StationCatalogue* catalogue, const QString& group,
                                         const FoundStation& station,
                                         const QDateTime& now = QDateTime::currentDateTime());

// The message told once the record was added.
QString found_station_added_text(const QString& group, const FoundStation& station);
