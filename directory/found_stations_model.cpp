/*
 * Keeps the found stations in the order they came, with a set of their keys beside them. append()
 * passes a page through the row limit and the key set before it announces the new rows; clear()
 * empties both, so the next search can list the same stations again.
 */
#include "directory/found_stations_model.h"

namespace {

// Stations with neither an id nor a link share the empty key, so only the first of them is listed.
QString key(const FoundStation& s)
{
    return s.uuid.isEmpty() ? s.stream_url() : s.uuid;
}

} // namespace

FoundStationsModel::FoundStationsModel(QObject* parent) : QAbstractTableModel(parent) {}

void FoundStationsModel::clear()
{
    beginResetModel();
    stations_.clear();
    keys_.clear();
    endResetModel();
}

int FoundStationsModel::append(const std::vector<FoundStation>& stations)
{
    // Gathered first because beginInsertRows needs the exact range: with 100 rows and a page of 30
    // holding 5 repeats, rows 100 to 124 are announced.
    std::vector<FoundStation> fresh;
    for (const FoundStation& s : stations) {
        if (static_cast<int>(stations_.size() + fresh.size()) >= k_max_rows)
            break;
        const QString k = key(s);
        if (keys_.contains(k))
            continue;
        // Entered at once, so a repeat within the same page is caught too.
        keys_.insert(k);
        fresh.push_back(s);
    }
    if (fresh.empty())
        return 0;
    const int first = static_cast<int>(stations_.size());
    beginInsertRows({}, first, first + static_cast<int>(fresh.size()) - 1);
    for (FoundStation& s : fresh)
        stations_.push_back(std::move(s));
    endInsertRows();
    return static_cast<int>(fresh.size());
}

// The reference points into the row store and holds only until the next append() or clear().
const FoundStation& FoundStationsModel::station(int row) const
{
    static const FoundStation none;
    if (row < 0 || row >= rowCount())
        return none;
    return stations_[static_cast<std::size_t>(row)];
}

int FoundStationsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(stations_.size());
}

int FoundStationsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant FoundStationsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const FoundStation& s = stations_[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case 0: return s.shown_name();
        case 1: return s.format_cell();
        case 2: return s.countrycode;
        default: return {};
        }
    }
    if (role == Qt::ToolTipRole) {
        // The whole name heads the hint: the column shows only its start.
        const QString hint = s.hint();
        return hint.isEmpty() ? s.shown_name() : s.shown_name() + u'\n' + hint;
    }
    return {};
}
