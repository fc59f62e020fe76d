/*
 * Turns a station found in the directory into the texts the search table shows and into a record
 * for the catalogue. found_station_record checks the folder, the link and then the catalogue for
 * duplicates; the first check that fails ends it with an empty record and its message. A station
 * that passes is written with its name from catalogue_name() and its link from links_field(). The
 * duplicate search encodes links with the same storable_link() as the writer, so a station added
 * once is recognised again.
 */
#include "directory/found_station.h"

#include "catalogue/catalogue_text.h"
#include "catalogue/catalogue_view.h"
#include "catalogue/station_catalogue.h"
#include "catalogue/station_draft.h"
#include "core/text_format.h"
#include "platform/codepage.h"

#include <QUrl>

namespace {

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// A link the original platform can read as it stands: Windows-1251 text without
// the characters a links field or an address line cannot hold.
bool storable_as_is(const QString& url)
{
    // An entry reads <label&link>, so an angle bracket inside the link would break its bounds.
    for (const QChar c : url) {
        if (c.unicode() <= u' ' || c == u'<' || c == u'>' || c == u'"')
            return false;
    }
    return cp1251_can_encode(url);
}

QString storable_link(const QString& url)
{
    if (storable_as_is(url))
        return url;
    // The encoded form is plain ASCII, so fromLatin1 loses nothing: "a b" becomes "a%20b".
    return QString::fromLatin1(QUrl(url).toEncoded());
}

// The first record whose links hold this link, in any entry.
std::optional<int> record_with_link(const StationCatalogue& catalogue, const QString& link)
{
    if (link.isEmpty())
        return std::nullopt;
    // The & before and the > after pin the whole link, so one ending in "/live" does not match a
    // stored "/live2".
    const QByteArray wanted = '&' + encode_catalogue_text(link) + '>';
    for (int i = 0; i < catalogue.size(); ++i) {
        bool found = false;
        // Each links value overwrites found, so the callback returns false at a hit; a later value
        // without the link would otherwise reset it.
        for_each_field_value(catalogue.record_bytes(i), RecordField::links, [&](QByteArrayView links) {
            found = links.contains(QByteArrayView(wanted));
            return !found;
        });
        if (found)
            return i;
    }
    return std::nullopt;
}

} // namespace

QString FoundStation::stream_url() const
{
    return url.isEmpty() ? url_resolved : url;
}

QString FoundStation::bitrate_label() const
{
    if (bitrate <= 0)
        return text("Поток");
    return QString::number(bitrate) + text("Кбит");
}

QString FoundStation::format_cell() const
{
    // A known codec wins over "HLS". With no bitrate the cell holds the codec alone, not the
    // "Поток" label.
    QString cell = hls && codec.isEmpty() ? QStringLiteral("HLS") : codec;
    if (bitrate > 0) {
        if (!cell.isEmpty())
            cell += u' ';
        cell += bitrate_label();
    }
    return cell;
}

QString FoundStation::hint() const
{
    QStringList lines;
    if (!tags.isEmpty())
        lines << fill_pattern(text("Жанры: %1"), {QString(tags).replace(u',', QStringLiteral(", "))});
    if (!language.isEmpty())
        lines << fill_pattern(text("Язык: %1"), {QString(language).replace(u',', QStringLiteral(", "))});
    if (!homepage.isEmpty())
        lines << fill_pattern(text("Сайт: %1"), {homepage});
    return lines.join(u'\n');
}

QString FoundStation::links_field() const
{
    return u'<' + bitrate_label() + u'&' + storable_link(stream_url()) + u'>';
}

QString FoundStation::shown_name() const
{
    return name.trimmed().isEmpty() ? text("Без названия") : name;
}

QString FoundStation::catalogue_name() const
{
    QString out = shown_name();
    // A bar splits a row into its cells; this one looks the same and is no bar.
    out.replace(u'|', QChar(0x00A6));
    // Only the markers <1> to <6> are rewritten; other angle brackets in a name stay.
    for (int k = 1; k <= 6; ++k)
        out.replace(QStringLiteral("<%1>").arg(k), QStringLiteral("\u2039%1\u203A").arg(k));
    // Compared last, on the name as it would be stored, and only when the whole name equals the
    // back row's.
    if (out == text(CatalogueView::k_back_cell))
        out = QStringLiteral("\u2039...\u203A");
    return out;
}

FoundStationVerdict found_station_record(const StationCatalogue* catalogue, const QString& group,
                                         const FoundStation& station, const QDateTime& now)
{
    if (group.isEmpty())
        return {{}, text(StationDraft::k_empty_group_text)};
    if (const QString refusal = StationDraft::group_refusal(group); !refusal.isEmpty())
        return {{}, refusal};
    if (station.stream_url().isEmpty())
        return {{}, text("У станции нет ссылки, которую можно сохранить.")};
    const QString name = station.catalogue_name();
    if (catalogue) {
        // Both links are looked up, each first as links_field() would write it and then as the
        // directory gave it, since a record may hold either form.
        for (const QString& link : {station.url, station.url_resolved}) {
            std::optional<int> index = record_with_link(*catalogue, storable_link(link));
            if (!index)
                index = record_with_link(*catalogue, link);
            if (index) {
                const QString where = last_field_value(catalogue->record(*index), RecordField::group);
                return {{}, fill_pattern(text("Эта станция уже есть в списке, в папке \"%1\"."), {where})};
            }
        }
        if (catalogue->find_by_prefix_index(group, name))
            return {{}, fill_pattern(text("В папке \"%1\" уже есть станция \"%2\"."), {group, name})};
    }
    return {build_record(group, name, station.links_field(), now), found_station_added_text(group, station)};
}

QString found_station_added_text(const QString& group, const FoundStation& station)
{
    return fill_pattern(text("Станция \"%1\" добавлена в папку \"%2\"."), {station.catalogue_name(), group});
}
