/*
 * Packs the station played last into one bar-separated settings value and takes such a value apart
 * again. Each field passes through as_stored on the way out and from_stored on the way in, so the
 * two must stay exact counterparts. Composing measures the stored form, references included,
 * because that is what has to fit the length limit.
 */
#include "catalogue/last_station.h"

#include "catalogue/catalogue_text.h"
#include "catalogue/station_catalogue.h"
#include "core/catalogue_sort.h"
#include "core/text_format.h"
#include "platform/codepage.h"
#include "platform/ini_file.h"

namespace {

// The settings file is Windows-1251 too: a station's name keeps the characters the
// code page lacks as the catalogue keeps them, as references.
QString as_stored(const QString& text)
{
    return decode_cp1251(encode_catalogue_text(text));
}

QString from_stored(const QString& text)
{
    return decode_catalogue_text(encode_cp1251(text));
}

} // namespace

std::optional<LastStation> parse_last_station(const QString& text)
{
    LastStation last;
    QString rest = text;
    // Each turn cuts one field off the front. "Rock|a|b" fills folder and row, then finds no third
    // bar: "b" is dropped and complete stays false.
    for (QString* field : {&last.folder, &last.row, &last.links}) {
        const qsizetype bar = rest.indexOf(u'|');
        if (bar < 0)
            return field == &last.folder ? std::nullopt : std::optional<LastStation>(last);
        *field = from_stored(rest.first(bar));
        rest = rest.sliced(bar + 1);
    }
    last.station = from_stored(rest);
    last.complete = true;
    return last;
}

QString compose_last_station(const QString& folder_text, const QString& station_text, const QString& links_text)
{
    const QString folder = as_stored(folder_text);
    const QString station = as_stored(station_text);
    const QString links = as_stored(links_text);
    const QString pattern = QStringLiteral("%1|%2|%3|%4");
    const QString whole = fill_pattern(pattern, {folder, station, links, station});
    if (whole.size() <= ini_file::k_max_value_length)
        return whole;

    constexpr qsizetype k_room = ini_file::k_max_value_length - 3; // three bars
    QString kept_links = links;
    if (links.size() > k_room) {
        QStringList blocks = link_blocks(links);
        catalogue_sort(blocks);
        kept_links.clear();
        for (const QString& block : blocks) {
            // The 2 is for the brackets. Stopping at the first block that does not fit, instead of
            // trying shorter ones, keeps the start of the sorted order.
            if (kept_links.size() + block.size() + 2 > k_room)
                break;
            kept_links += u'<' + block + u'>';
        }
        if (kept_links.isEmpty())
            return QString();
    }
    qsizetype left = k_room - kept_links.size();
    const QString kept_folder = folder.size() <= left / 2 ? folder : QString();
    left -= kept_folder.size();
    // Halved because the name is written twice. With a limit of 2047 and 2000 characters of links,
    // 44 are left: a folder of 10 stays, and each copy of the name gets 17.
    const QString name = first_characters(station, left / 2);
    return fill_pattern(pattern, {kept_folder, name, kept_links, name});
}
