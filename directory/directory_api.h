#pragma once

#include "directory/found_station.h"

#include <QByteArrayView>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// The public station directory's JSON API: the addresses asked for and the answers
// read. Answers come from the network and are read as hostile: any field may be
// missing, null, of another type or of any length.

// A country the directory lists stations for.
struct DirectoryCountry {
    QString code; // two capital letters
    QString name;
    int stations = 0;
};

// One page of a search.
struct DirectoryQuery {
    QString name;
    QString tag;
    QString countrycode;
    QString language;
    QString codec;
    int bitrate_min = 0;
    int offset = 0;
    int limit = 100;

    bool operator==(const DirectoryQuery&) const = default;
};
Q_DECLARE_METATYPE(DirectoryQuery)

namespace directory_api {

// Stations asked for at a time, and the most a page may bring.
inline constexpr int k_page_size = 100;
inline constexpr int k_max_page = 500;
// A search's text: far longer than any station's name.
inline constexpr int k_max_query_length = 200;
inline constexpr std::int64_t k_max_answer_bytes = std::int64_t{2} << 20;
inline constexpr int k_timeout_ms = 15000;
// A server list longer than this is not a list of mirrors.
inline constexpr int k_max_mirrors = 16;
inline constexpr int k_max_countries = 400;

// The longest text kept of each field: a name fills a row, the others a hint.
inline constexpr int k_max_name = 200;
inline constexpr int k_max_url = 2048;
inline constexpr int k_max_hint_field = 300;

// A base address whose host is the directory's round-robin name ("all.…") stands
// for many servers: their list is asked for first, and each is used in turn. Any
// other base is the one server.
bool names_round_robin(const QString& base);
QString servers_address(const QString& base);
// The mirrors of a server list: each "name" that is a host (with a port at most),
// with the base's scheme, each once, at most k_max_mirrors. Empty when the body is
// no list.
QStringList parse_servers(QByteArrayView body, const QString& base);

QString search_address(const QString& server, const DirectoryQuery& query);
QString countries_address(const QString& server);
// The click report for a played station; empty when the id is not one the
// directory hands out (it goes into the path).
QString click_address(const QString& server, const QString& uuid);

// The stations of a search answer that can be played (those with a link), at most
// `max`. Nothing when the body is not a JSON array. `entries` (when given) receives
// the length of the list, stations that cannot be played included: a full page
// says there may be more.
std::optional<std::vector<FoundStation>> parse_stations(QByteArrayView body, int max = k_max_page,
                                                        int* entries = nullptr);
// The countries, each code once, sorted by name. Nothing when the body is no array.
std::optional<std::vector<DirectoryCountry>> parse_countries(QByteArrayView body);

// A text from the network made fit to show: control characters become spaces,
// runs of spaces one, at most `max` characters ("…" marks a cut).
QString clean_text(const QString& text, int max);
// A link that may be played: http, https or mms, with a host, no control
// characters, not longer than k_max_url. Empty otherwise.
QString clean_link(const QString& text);

} // namespace directory_api
