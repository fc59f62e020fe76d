/*
 * Holds the rows of a two-column table as pairs of strings and answers the view's questions about
 * them. Rows are replaced as a whole: set_rows splits the texts into cells, and data then serves
 * them through cell, shortened for display. Captions and widths do not depend on the rows; they
 * are parsed from k_columns anew at each call.
 */
#include "catalogue/station_rows_model.h"

#include "core/numbers.h"
#include "core/text_format.h"

namespace {

QStringList column_lines()
{
    return QString::fromUtf8(StationRowsModel::k_columns).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

} // namespace

StationRowsModel::StationRowsModel(QObject* parent) : QAbstractTableModel(parent) {}

void StationRowsModel::set_rows(const QStringList& rows)
{
    // The reset makes attached views drop their selection, so a caller that wants a row selected
    // has to select it again afterwards.
    beginResetModel();
    rows_.clear();
    rows_.reserve(rows.size());
    for (const QString& text : rows) {
        const qsizetype first = text.indexOf(u'|');
        if (first < 0) {
            rows_.push_back({text, QString()});
            continue;
        }
        // With "Jazz|128|x" first is 4 and second is 8, which gives the cells "Jazz" and "128";
        // without a second bar the whole rest is taken.
        const qsizetype second = text.indexOf(u'|', first + 1);
        rows_.push_back({text.first(first),
                         second < 0 ? text.sliced(first + 1) : text.sliced(first + 1, second - first - 1)});
    }
    endResetModel();
}

void StationRowsModel::clear()
{
    set_rows({});
}

QString StationRowsModel::row_text(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    // A text that came without a bar gains one here: "Jazz" is read back as "Jazz|".
    return rows_[row].name + u'|' + rows_[row].second;
}

QString StationRowsModel::cell(int row, int column) const
{
    if (row < 0 || row >= rowCount())
        return {};
    return column == 0 ? rows_[row].name : column == 1 ? rows_[row].second : QString();
}

int StationRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int StationRowsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant StationRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // The table lays out every cell it paints: a cut text keeps a repaint short
    // whatever a record holds.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return cut_for_display(cell(index.row(), index.column()));
    return {};
}

QVariant StationRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    const QStringList captions = column_captions();
    return section >= 0 && section < captions.size() ? QVariant(captions[section]) : QVariant();
}

QStringList StationRowsModel::column_captions()
{
    QStringList captions;
    for (const QString& line : column_lines())
        captions.append(line.section(u'=', 0, 0));
    return captions;
}

QList<int> StationRowsModel::column_widths()
{
    QList<int> widths;
    // For a line ending in "=52" the parser gets "52".
    for (const QString& line : column_lines())
        widths.append(parse_int_lenient(line.section(u'=', 1)));
    return widths;
}
