/*
 * Turns the catalogue into the text rows of the station table, and a selected row back into the
 * record behind it. The build_rows without arguments passes the published catalogue and
 * folder_open to the other overload, which gives the root for an empty folder and the folder's
 * stations otherwise. selected_station goes the opposite way from the row's text and folder_open,
 * so folder_open must still name the folder the row was listed under.
 */
#include "catalogue/catalogue_view.h"

#include "app/shared_values.h"
#include "catalogue/catalogue_text.h"
#include "catalogue/station_catalogue.h"
#include "core/catalogue_sort.h"

namespace CatalogueView {

std::optional<QStringList> build_rows()
{
    const StationCatalogue* catalogue = shared().array_spisok;
    if (!catalogue)
        return std::nullopt;
    return build_rows(*catalogue, shared().folder_open);
}

QStringList build_rows(const StationCatalogue& catalogue, QString& folder)
{
    if (folder.isEmpty())
        return root_rows(catalogue);
    int count = 0;
    QStringList rows = folder_rows(catalogue, folder, &count);
    // The back row is in the list even when nothing matched, so the count decides, not the list's
    // size. Matches without a name count too: a folder holding nothing else stays open with the
    // back row alone.
    if (count > 0)
        return rows;
    folder.clear();
    return root_rows(catalogue);
}

QStringList root_rows(const StationCatalogue& catalogue)
{
    QStringList rows = catalogue.groups();
    const QString folder_suffix = u'|' + QString::fromUtf8(k_folder_cell);
    for (QString& row : rows)
        row += folder_suffix;
    // Whole rows are compared, suffix included: "|" is byte 124, so "Rock 2" sorts
    // before "Rock".
    catalogue_sort(rows);
    return rows;
}

QStringList folder_rows(const StationCatalogue& catalogue, const QString& folder, int* count)
{
    QStringList rows;
    int matched = 0;
    // Compared as the file's bytes: only the stations shown are decoded.
    const QByteArray wanted = encode_catalogue_text(folder);
    for (int i = 0; i < catalogue.size(); ++i) {
        const QByteArrayView record = catalogue.record_bytes(i);
        for_each_field_value(record, RecordField::group, [&](QByteArrayView g) {
            if (g != QByteArrayView(wanted))
                return true;
            // The walk goes on after a match, so a record that repeats this group is counted, and
            // listed, once per repeat.
            ++matched;
            const QByteArrayView name = last_field_value(record, RecordField::name);
            if (name.isEmpty())
                return true;
            QString cells;
            for_each_field_value(record, RecordField::links, [&](QByteArrayView links) {
                const QString part = bitrates_cell(decode_catalogue_text(links));
                if (!part.isEmpty()) {
                    if (!cells.isEmpty())
                        cells += u',';
                    cells += part;
                }
                return true;
            });
            rows.append(decode_catalogue_text(name) + u'|' + cells);
            return true;
        });
    }
    catalogue_sort(rows);
    // Added after the sort, which could otherwise move it in among the stations.
    rows.prepend(QString::fromUtf8(k_back_row));
    if (count)
        *count = matched;
    return rows;
}

// "<64&a><x><128&b>" gives "<64,<128": the block without "&" adds neither a label nor a comma.
QString bitrates_cell(QStringView links)
{
    QString cell;
    for_each_between(links, QStringView(u"<"), QStringView(u">"), [&](QStringView block) {
        const qsizetype amp = block.indexOf(u'&');
        if (amp < 0)
            return true;
        if (!cell.isEmpty())
            cell += u',';
        cell += u'<';
        cell += block.first(amp);
        return true;
    });
    return cell;
}

std::optional<StationMatch> selected_station()
{
    const StationCatalogue* catalogue = shared().array_spisok;
    const QString& row = shared().select_station;
    const qsizetype bar = row.indexOf(u'|');
    if (!catalogue || bar < 0)
        return std::nullopt;
    return catalogue->find_station(shared().folder_open, row.first(bar));
}

QString rows_text(const QStringList& rows)
{
    QString text;
    for (const QString& row : rows) {
        text += row;
        text += QStringLiteral("\r\n");
    }
    return text;
}

} // namespace CatalogueView
